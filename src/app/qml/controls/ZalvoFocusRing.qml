import QtQuick
import Quorvane

// The keyboard focus ring: an accent outline just outside the item it is placed in (its parent),
// following that item's corner radius. Each control says when it shows: while it has focus
// from the keyboard.
Rectangle {
    id: ring

    property bool shown: false
    // Corner radius of the control it surrounds.
    property real targetRadius: ZalvoTokens.radius
    // Space between the control's edge and the ring.
    property real gap: 2

    objectName: "focusRing"
    visible: shown
    z: 10
    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    radius: targetRadius > 0 ? targetRadius + gap + border.width : 0
    color: ZalvoTokens.clear
    border.width: 2
    border.color: ZalvoTokens.accent
    // Drawn only: it takes no input and is not part of the accessible tree.
    Accessible.ignored: true
}
