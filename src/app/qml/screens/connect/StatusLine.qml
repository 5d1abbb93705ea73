pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The tunnel's state: a coloured dot and its text.
RowLayout {
    id: status
    required property ConnectScreenState screenState
    spacing: 8
    Rectangle {
        objectName: "statusDot"
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: status.screenState.statusDotColor
    }
    ZalvoText {
        objectName: "statusText"
        Layout.fillWidth: true
        text: status.screenState.statusText
        color: status.screenState.statusColor
        // Two lines where the hero is narrow, rather than a cut state.
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 2
        font.pixelSize: ZalvoTokens.emphasisSize
        font.weight: Font.Medium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
