import QtQuick
import QtQuick.Templates as T
import Quorvane
import "Keyboard.js" as Keyboard

// An on/off switch: accent track when on, grey when off. Screens react to `checkedChanged`
// (compared with the controller's value), so a toggle by an assistive tool works like a click.
T.Switch {
    id: control

    implicitWidth: 38
    implicitHeight: 22
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: if (control.enabled) control.toggle()
    Accessible.onToggleAction: if (control.enabled) control.toggle()
    Keys.onPressed: event => Keyboard.pressOnKey(event, () => {
        control.toggle();
        control.toggled();
    })

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    ZalvoFocusRing {
        shown: control.visualFocus
        targetRadius: control.height / 2
    }

    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? ZalvoTokens.accent : ZalvoTokens.idleIndicator
        opacity: control.enabled ? 1 : 0.55

        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: ZalvoTokens.textOnAccent
            Behavior on x {
                NumberAnimation { duration: 120 }
            }
        }
    }
}
