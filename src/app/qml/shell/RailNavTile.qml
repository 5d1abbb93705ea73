import QtQuick
import QtQuick.Layouts
import Quorvane

// One entry of the navigation rail.
ZalvoPressable {
    id: tile

    property string iconName
    property bool selected: false
    property bool showDot: false
    // The pointer is over the tile.
    readonly property bool hovering: hovered

    implicitHeight: 40
    focusRadius: 10

    Accessible.role: Accessible.PageTab
    Accessible.selectable: true
    Accessible.selected: selected

    Rectangle {
        objectName: "tileBackground"
        anchors.fill: parent
        radius: 10
        color: tile.selected ? ZalvoTokens.card : tile.hovering ? ZalvoTokens.tileHoverTint : ZalvoTokens.clear
        border.width: tile.selected ? 1 : 0
        border.color: ZalvoTokens.faintBorder
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        ZalvoIcon {
            objectName: "tileIcon"
            iconName: tile.iconName
            iconSize: 18
            color: tile.selected ? ZalvoTokens.accent : ZalvoTokens.secondaryText
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: tile.text
            elide: Text.ElideRight
            color: tile.selected ? ZalvoTokens.accent : ZalvoTokens.secondaryText
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.emphasisSize
            font.weight: tile.selected ? 600 : Font.Normal
        }
        Rectangle {
            objectName: "updateDot"
            visible: tile.showDot
            width: 7
            height: 7
            radius: 3.5
            color: ZalvoTokens.error
            Accessible.role: Accessible.Indicator
            Accessible.name: qsTr("发现新版本")
        }
        Rectangle {
            objectName: "selectedDot"
            visible: tile.selected
            width: 6
            height: 6
            radius: 3
            color: ZalvoTokens.accent
        }
    }
}
