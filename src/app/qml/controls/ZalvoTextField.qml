import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Quorvane
import "Keyboard.js" as Keyboard

// A dense filled text field: light grey, rounded, no border except an accent one while focused.
T.TextField {
    id: control

    // The figure style (addresses, ports) instead of the text font.
    property bool figures: false
    property color fill: ZalvoTokens.fieldFill
    // Border while not focused (none by default).
    property color idleBorder: ZalvoTokens.clear

    implicitWidth: 240
    implicitHeight: 38
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    color: ZalvoTokens.text
    selectionColor: ZalvoTokens.accent
    selectedTextColor: ZalvoTokens.textOnAccent
    placeholderTextColor: ZalvoTokens.hint
    verticalAlignment: TextInput.AlignVCenter
    font.family: figures ? ZalvoTokens.figureFont : ZalvoTokens.textFont
    font.pixelSize: ZalvoTokens.emphasisSize
    selectByMouse: true
    passwordCharacter: "•"

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText

    // The accent border shows where typing goes; the ring adds that the keyboard moved there.
    ZalvoFocusRing {
        shown: control.activeFocus && Keyboard.byKeyboard(control.focusReason)
        targetRadius: 8
    }

    PlaceholderText {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
        renderType: control.renderType
    }

    background: Rectangle {
        radius: 8
        color: control.fill
        border.width: control.activeFocus ? 1.5 : control.idleBorder.a > 0 ? 1 : 0
        border.color: control.activeFocus ? ZalvoTokens.accent : control.idleBorder
    }
}
