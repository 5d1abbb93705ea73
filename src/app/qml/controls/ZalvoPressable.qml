import QtQuick
import Quorvane
import "Keyboard.js" as Keyboard

// A plain pressable area for things that are not push buttons (tabs, links): in Qt 6.4 a Qt
// Quick Controls button reports itself as a push button to assistive technology whatever
// Accessible.role says, so these are built on Item, where the role given is the one reported.
// A click does not take the focus, so its active focus is always keyboard focus: that shows the
// ring.
Item {
    id: area

    property string text
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    signal clicked()
    // The focus ring's corner radius and its distance outside the item (negative: inside).
    property alias focusRadius: ring.targetRadius
    property alias focusGap: ring.gap

    activeFocusOnTab: true
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: if (area.enabled) area.clicked()
    Keys.onPressed: event => Keyboard.pressOnKey(event, () => area.clicked(), true)

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: area.clicked()
    }

    ZalvoFocusRing {
        id: ring
        shown: area.activeFocus
        targetRadius: 4
    }
}
