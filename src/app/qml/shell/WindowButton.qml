import QtQuick
import QtQuick.Templates as T
import Quorvane
import "../controls/Keyboard.js" as Keyboard

// A small icon-only button of the rail's header; its tooltip is its accessible name.
T.AbstractButton {
    id: control

    property string iconName
    property string tip

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 26
    implicitHeight: 26

    // The attached tooltip builds its popup on first use, so the style's controls are not loaded
    // for the first frame.
    T.ToolTip.visible: hovered
    T.ToolTip.delay: 400
    T.ToolTip.text: tip

    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.description: tip
    Accessible.onPressAction: control.clicked()
    Keys.onPressed: event => Keyboard.pressOnKey(event, () => control.clicked())

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    ZalvoFocusRing {
        shown: control.visualFocus
        targetRadius: 6
    }

    background: Rectangle {
        radius: 6
        color: control.hovered ? ZalvoTokens.hoverStrongTint : ZalvoTokens.clear
    }
    contentItem: Item {
        ZalvoIcon {
            anchors.centerIn: parent
            iconName: control.iconName
            iconSize: 15
            color: ZalvoTokens.secondaryText
        }
    }
}
