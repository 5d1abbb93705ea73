pragma ComponentBehavior: Bound

import QtQuick
import Quorvane

// The card at the top: the tunnel's state, clock, rates, big button and path, wide or narrow.
// Only the form shown is built; it is loaded anew when the width crosses the breakpoint.
Rectangle {
    id: hero
    required property ConnectScreenState screenState
    required property bool narrow

    objectName: "hero"
    implicitHeight: heroLoader.implicitHeight + 2 * heroLoader.anchors.margins
    radius: 16
    color: ZalvoTokens.track
    border.width: 1
    border.color: screenState.connected ? ZalvoTokens.accentBorder : ZalvoTokens.hairline

    onNarrowChanged: _load()
    Component.onCompleted: _load()
    function _load() {
        heroLoader.setSource(hero.narrow ? "HeroNarrow.qml" : "HeroWide.qml", { screenState: hero.screenState });
    }

    Loader {
        id: heroLoader
        anchors.fill: parent
        anchors.margins: hero.narrow ? 16 : 22
    }
}
