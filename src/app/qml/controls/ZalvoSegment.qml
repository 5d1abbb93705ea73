import QtQuick
import QtQuick.Templates as T
import Quorvane

// One segment of a segmented track: raised (the current value) or flat.
T.AbstractButton {
    id: control

    property bool raised: false
    property color raisedFill: ZalvoTokens.card
    property color raisedBorder: ZalvoTokens.faintBorder
    property color raisedText: ZalvoTokens.text
    property color flatText: ZalvoTokens.secondaryText
    readonly property color textColor: raised ? raisedText : flatText

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12
    implicitWidth: Math.ceil(label.implicitWidth) + leftPadding + rightPadding
    implicitHeight: 30

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: raised
    Accessible.onPressAction: control.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Text {
        textFormat: Text.PlainText
        id: label
        text: control.text
        color: control.textColor
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.bodySize
        font.weight: control.raised ? 600 : Font.Normal
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 6
        color: control.raised ? control.raisedFill : ZalvoTokens.clear
        border.width: control.raised && control.raisedBorder.a > 0 ? 1 : 0
        border.color: control.raisedBorder
    }
}
