pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane
import "../../controls/Keyboard.js" as Keyboard

// A caption with a switch at its right. The switch follows the given value; a user's change is
// reported through toggledTo and the binding is put back, so the shown state is always the
// controller's.
RowLayout {
    id: switchRow
    property string text
    property bool checked
    property bool trackOn: true
    signal toggledTo(bool value)
    spacing: 8
    ZalvoText {
        Layout.fillWidth: true
        text: switchRow.text
        font.weight: Font.Medium
    }
    Switch {
        id: sw
        objectName: switchRow.objectName + "Switch"
        checked: switchRow.checked
        padding: 0
        implicitWidth: 36
        implicitHeight: 20
        Accessible.name: switchRow.text
        Keys.onPressed: event => Keyboard.pressOnKey(event, () => {
            sw.toggle();
            sw.toggled();
        })
        ZalvoFocusRing {
            shown: sw.visualFocus
            targetRadius: height / 2
        }
        onCheckedChanged: {
            if (checked === switchRow.checked)
                return;
            const value = checked;
            checked = Qt.binding(() => switchRow.checked);
            switchRow.toggledTo(value);
        }
        indicator: Rectangle {
            implicitWidth: 36
            implicitHeight: 20
            radius: 10
            color: sw.checked && switchRow.trackOn ? ZalvoTokens.accent : ZalvoTokens.idleIndicator
            Rectangle {
                x: sw.checked ? parent.width - width - 2 : 2
                y: 2
                width: 16
                height: 16
                radius: 8
                color: ZalvoTokens.textOnAccent
                Behavior on x {
                    NumberAnimation {
                        duration: 120
                    }
                }
            }
        }
        contentItem: null
    }
}
