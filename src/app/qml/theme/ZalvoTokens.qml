pragma Singleton
import QtQuick

// The one theme: colours, fonts, sizes and the two width breakpoints every screen shares.
QtObject {
    // ---- colours that carry meaning across the screens
    readonly property color accent: "#0F766E"
    readonly property color accentHover: "#115E59"
    readonly property color error: "#B91C1C"
    readonly property color text: "#111827"
    readonly property color secondaryText: "#4B5563"
    readonly property color hint: "#6B7280"
    readonly property color pageBackground: "#FAFAFA"
    readonly property color idleIndicator: "#D6DCDA"
    readonly property color amber: "#B45309"
    readonly property color fieldFill: "#EFEFEF"
    readonly property color card: "#FFFFFF"
    readonly property color track: "#F0F3F2"
    readonly property color trackHover: "#E5E9E8"
    // Faint borders and tints (#AARRGGBB).
    readonly property color faintBorder: "#16111827"
    readonly property color hairline: "#0D111827"
    readonly property color accentTint: "#160F766E"
    readonly property color accentBorder: "#4D0F766E"
    readonly property color amberTint: "#16B45309"
    readonly property color hoverTint: "#0A111827"
    readonly property color textOnAccent: "#FFFFFF"       // text and icons on an accent fill
    readonly property color clear: "transparent"
    readonly property color railBackground: "#F3F5F4"
    readonly property color hoverStrongTint: "#14111827" // a window button under the pointer
    readonly property color tileHoverTint: "#0F111827"   // a rail entry under the pointer
    readonly property color scrim: "#66111827"           // behind a dialog
    readonly property color shadow: "#14000000"
    readonly property color shadowFaint: "#0D000000"

    // ---- fonts: the first family of each list that this machine has
    readonly property var textFamilies: ["PingFang SC", "Heiti SC", "STHeiti", ".AppleSystemUIFont",
        "Microsoft YaHei UI", "Noto Sans CJK SC", "Roboto", "sans-serif"]
    // Figures (addresses, ports, rates, quotas, times). Qt 6.4 cannot switch on OpenType features
    // from QML, so tabular digits come from the fonts themselves: the monospaced families at the
    // head of the list, and the CJK families, whose digits are of equal width already.
    readonly property var figureFamilies: ["Menlo", "SF Mono", "JetBrains Mono", "Consolas",
        "PingFang SC", "Heiti SC", "STHeiti", "Microsoft YaHei UI", "Noto Sans CJK SC", "monospace"]
    readonly property string textFont: firstAvailable(textFamilies)
    readonly property string figureFont: firstAvailable(figureFamilies)

    // ---- type scale (pixel sizes by role; ZalvoText picks body, caption and heading)
    readonly property int unitSize: 11        // a unit after a figure, tags, chart labels
    readonly property int captionSize: 12     // second lines, captions, addresses
    readonly property int bodySize: 13        // running text, links, table cells
    readonly property int emphasisSize: 14    // row names, field and button text, card titles
    readonly property int sectionSize: 15     // a section's heading inside a page
    readonly property int dialogTitleSize: 17 // a dialog's or the login card's title
    readonly property int rateNarrowSize: 18  // a rate figure in the narrow hero
    readonly property int headingSize: 22     // a page's heading, a rate figure
    readonly property int clockNarrowSize: 32 // the connection clock, narrow
    readonly property int clockSize: 36       // the connection clock, wide

    // ---- layout
    // The shell shows the rail above this width and the bottom tab bar at or below it.
    readonly property int shellNarrowWidth: 720
    // Screens switch to their narrow layout below this available width.
    readonly property int screenNarrowWidth: 680
    readonly property int railWidth: 220
    // A tab screen's margins: sides and top, wide and narrow.
    readonly property int pageMargin: 36
    readonly property int pageMarginNarrow: 16
    readonly property int pageTopMargin: 28
    readonly property int radius: 8

    function firstAvailable(families) {
        const installed = Qt.fontFamilies();
        for (let i = 0; i < families.length; ++i) {
            if (installed.indexOf(families[i]) >= 0)
                return families[i];
        }
        return families[families.length - 1];
    }

    // A vendored icon by its file name without the extension.
    function icon(name) {
        return "qrc:/Quorvane/qml/icons/" + name + ".svg";
    }
}
