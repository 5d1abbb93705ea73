import QtQuick
import QtQuick.Layouts
import Quorvane

// A hairline across a layout: horizontal (fills the width) or vertical (fills the height).
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    Layout.fillWidth: !vertical
    Layout.fillHeight: vertical
    color: ZalvoTokens.hairline
}
