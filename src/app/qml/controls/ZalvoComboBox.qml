pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Quorvane

// A drop-down in the text fields' look: light grey fill, rounded, accent border while focused.
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 38
    leftPadding: 12
    rightPadding: 34
    font.family: ZalvoTokens.textFont
    font.pixelSize: ZalvoTokens.emphasisSize
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.ComboBox
    Accessible.description: displayText
    Accessible.onPressAction: control.popup.open()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    ZalvoFocusRing {
        shown: control.visualFocus
        targetRadius: 8
    }

    // Both kinds of model: a JavaScript array of entries (its entry is `model.modelData`) and a
    // list model with roles.
    delegate: T.ItemDelegate {
        id: entry
        required property var model
        required property int index
        readonly property int entryIndex: index

        width: ListView.view.width
        implicitHeight: 34
        leftPadding: 12
        rightPadding: 12
        hoverEnabled: true
        highlighted: control.highlightedIndex === entryIndex
        text: Array.isArray(control.model) ? entry.model.modelData[control.textRole] : entry.model[control.textRole]

        Accessible.role: Accessible.ListItem
        Accessible.name: text
        Accessible.onPressAction: entry.clicked()

        contentItem: Text {
            textFormat: Text.PlainText
            text: entry.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.emphasisSize
            font.weight: control.currentIndex === entry.entryIndex ? Font.DemiBold : Font.Normal
            color: control.currentIndex === entry.entryIndex ? ZalvoTokens.accent : ZalvoTokens.text
        }
        background: Rectangle {
            color: entry.highlighted || entry.hovered ? ZalvoTokens.track : ZalvoTokens.clear
        }
    }

    indicator: ZalvoIcon {
        x: control.width - width - 12
        y: (control.height - height) / 2
        iconName: "chevron-down"
        iconSize: 16
        color: ZalvoTokens.secondaryText
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.displayText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font: control.font
        color: ZalvoTokens.text
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: ZalvoTokens.fieldFill
        border.width: control.activeFocus || control.popup.visible ? 1.5 : 0
        border.color: ZalvoTokens.accent
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 320)
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            // The entries exist only while the popup is shown. Kept, they are deleted with the
            // combo box's delegate model after this list, their parent, is gone; with an
            // accessibility client listening that teardown touches the freed list and crashes.
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: Rectangle {
            radius: 8
            color: ZalvoTokens.card
            border.color: ZalvoTokens.faintBorder
        }
    }
}
