pragma Singleton
import QtQuick

// The television layout's palette: dark, for a screen seen from the sofa. The desktop accent is
// too dark on this background, so the television uses a lighter teal of the same hue.
QtObject {
    readonly property color background: "#0B1412"
    readonly property color tile: "#15201E"
    readonly property color tileLit: "#22332F"        // focused or hovered
    readonly property color tileSelected: "#173B36"   // the current choice
    readonly property color tileSelectedLit: "#1E4A44"
    readonly property color accent: "#2DD4BF"
    readonly property color accentGlow: "#552DD4BF"
    readonly property color amber: "#F59E0B"
    readonly property color text: "#F9FAFB"
    readonly property color secondaryText: "#9CA3AF"
    readonly property color lightGrey: "#D1D5DB"
    readonly property color badgeFill: "#1F2937"
    // Type scale (pixel sizes), larger than the desktop's for reading from a distance.
    readonly property int captionSize: 13
    readonly property int bodySize: 14
    readonly property int labelSize: 15
    readonly property int titleSize: 16
    readonly property int headingSize: 22
    readonly property int figureSize: 34
    readonly property real focusBorder: 2.2
    readonly property int animationMs: 140
}
