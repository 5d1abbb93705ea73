import QtQuick
import QtQuick.Layouts
import Quorvane

// One line of the television grid: name and latency, then note · protocol and one badge.
TvFocusTile {
    id: tile

    property string name
    property string detail
    property int pingMs
    property string warning
    // Connected through this line.
    property bool current: false
    readonly property bool maintenance: pingMs >= 500
    // The first that applies.
    readonly property string badge: current ? qsTr("当前出口")
                                  : maintenance ? qsTr("维护中")
                                  : warning !== "" ? qsTr("建议桥接")
                                  : focused ? qsTr("按 OK 连接") : ""
    readonly property color badgeColor: current || (focused && !maintenance && warning === "")
                                        ? TvTheme.accent
                                        : maintenance ? TvTheme.amber : TvTheme.lightGrey

    selected: current
    padding: 14
    text: name

    ColumnLayout {
        anchors.fill: parent
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                textFormat: Text.PlainText
                objectName: "lineName"
                Layout.fillWidth: true
                text: tile.name
                elide: Text.ElideRight
                maximumLineCount: 1
                color: TvTheme.text
                font.family: ZalvoTokens.textFont
                font.pixelSize: TvTheme.titleSize
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "linePing"
                text: tile.maintenance ? "--" : tile.pingMs + " ms"
                color: tile.maintenance ? TvTheme.amber : TvTheme.lightGrey
                font.family: ZalvoTokens.figureFont
                font.pixelSize: TvTheme.bodySize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                textFormat: Text.PlainText
                objectName: "lineDetail"
                Layout.fillWidth: true
                text: tile.detail
                elide: Text.ElideRight
                maximumLineCount: 1
                color: TvTheme.secondaryText
                font.family: ZalvoTokens.textFont
                font.pixelSize: TvTheme.captionSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lineBadge"
                visible: tile.badge !== ""
                text: tile.badge
                color: tile.badgeColor
                font.family: ZalvoTokens.textFont
                font.pixelSize: TvTheme.captionSize
                font.bold: tile.current || tile.focused
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
