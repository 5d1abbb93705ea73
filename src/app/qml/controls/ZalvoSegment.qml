import QtQuick
import QtQuick.Templates as T
import Quorvane
import "Keyboard.js" as Keyboard

// One segment of a segmented track: raised (the current value) or flat. A radio button to
// assistive technology, checked while raised; what is raised is the caller's value, never a tap's.
T.RadioButton {
    id: control

    property bool raised: false
    property color raisedFill: ZalvoTokens.card
    property color raisedBorder: ZalvoTokens.faintBorder
    property color raisedText: ZalvoTokens.text
    property color flatText: ZalvoTokens.secondaryText
    readonly property color textColor: raised ? raisedText : flatText

    // The tap is only reported: the value comes back through `raised`.
    autoExclusive: false
    checked: raised
    onToggled: checked = Qt.binding(() => control.raised)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12
    implicitWidth: Math.ceil(label.implicitWidth) + leftPadding + rightPadding
    implicitHeight: 30

    Accessible.name: text
    Accessible.onPressAction: control.clicked()
    Accessible.onToggleAction: control.clicked()
    Keys.onPressed: event => Keyboard.pressOnKey(event, () => control.clicked())

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    // Inside the track, so that it does not run into the neighbouring segment.
    ZalvoFocusRing {
        shown: control.visualFocus
        targetRadius: 6
        gap: -2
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
