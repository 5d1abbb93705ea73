pragma ComponentBehavior: Bound

import QtQuick
import Quorvane

// The arrow between two steps of the path; accent-coloured while connected.
Item {
    property bool lit: false
    objectName: "pathArrow"
    width: visible ? 22 : 0
    height: parent.height
    ZalvoIcon {
        anchors.centerIn: parent
        iconName: "arrow-right"
        iconSize: 14
        color: parent.lit ? ZalvoTokens.accent : ZalvoTokens.hint
    }
}
