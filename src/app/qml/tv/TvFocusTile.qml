import QtQuick
import Quorvane

// One focusable tile of the television layout. OK (Select, Return, Numpad Enter, Space), a click
// or a tap runs `select`; the direction keys are left to the screen, which moves the focus.
// The content is the tile's children; they read `focused` to show their OK hint only then.
Item {
    id: tile

    // Marks the items the screen's directional focus moves between.
    readonly property bool tvFocusTile: true
    property bool autofocus: false
    property bool selected: false
    property real padding: 16
    readonly property bool focused: activeFocus
    readonly property bool hovered: hover.hovered
    default property alias content: body.data
    // The text assistive technology reads for the tile.
    property string text

    signal select()

    activeFocusOnTab: true
    Component.onCompleted: if (autofocus) forceActiveFocus()

    // The keys that mean OK: a remote's centre key arrives as Select; Enter and Numpad Enter from
    // keyboards and keyboard-like remotes. Auto-repeat of a held key does not fire twice.
    function isOkKey(event) {
        return event.key === Qt.Key_Select || event.key === Qt.Key_Enter
                || event.key === Qt.Key_Return || event.key === Qt.Key_Space;
    }
    Keys.onPressed: event => {
        if (isOkKey(event)) {
            event.accepted = true;
            if (!event.isAutoRepeat)
                tile.select();
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.selected: selected
    Accessible.onPressAction: tile.select()

    // Glow: a soft halo only while focused.
    Rectangle {
        anchors.fill: frame
        anchors.margins: -5
        radius: frame.radius + 5
        color: ZalvoTokens.clear
        border.width: 5
        border.color: TvTheme.accentGlow
        opacity: tile.focused ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: TvTheme.animationMs } }
    }

    Rectangle {
        id: frame
        objectName: "tileFrame"
        anchors.fill: parent
        radius: 12
        readonly property bool lit: tile.focused || tile.hovered
        color: tile.selected ? (lit ? TvTheme.tileSelectedLit : TvTheme.tileSelected)
                             : (lit ? TvTheme.tileLit : TvTheme.tile)
        border.width: tile.focused ? TvTheme.focusBorder : 0
        border.color: TvTheme.accent
        Behavior on color { ColorAnimation { duration: TvTheme.animationMs } }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: tile.padding
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: {
            tile.forceActiveFocus();
            tile.select();
        }
    }
}
