pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// A bar chart that marks its highest bar (the leftmost one when several share the peak). The
// labels under it are fixed texts.
Item {
    id: chart

    property var values: []

    readonly property real bandHeight: 92
    readonly property real fullBar: 88
    readonly property real peak: values.length ? Math.max.apply(null, values) : 0
    readonly property int peakIndex: values.length ? values.indexOf(peak) : -1

    function barHeight(v) {
        if (peak <= 0)
            return fullBar * 0.1;
        return fullBar * Math.min(1, Math.max(0.12, v / peak));
    }

    implicitWidth: 300
    implicitHeight: bandHeight + 7 + labels.implicitHeight

    Accessible.role: Accessible.Chart
    Accessible.name: qsTr("近 14 天每日流量")

    Row {
        id: band
        objectName: "band"
        width: parent.width
        height: chart.bandHeight
        Repeater {
            id: bars
            model: chart.values
            Item {
                id: cell
                required property real modelData
                required property int index
                width: band.width / Math.max(1, chart.values.length)
                height: band.height
                Rectangle {
                    objectName: "bar" + cell.index
                    readonly property bool isPeak: cell.index === chart.peakIndex
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 3
                    anchors.rightMargin: 3
                    height: chart.barHeight(cell.modelData)
                    radius: 3.5
                    color: isPeak ? ZalvoTokens.accent : ZalvoTokens.idleIndicator
                    // Square bottom corners.
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: Math.min(parent.height, parent.radius)
                        color: parent.color
                    }
                }
            }
        }
    }

    RowLayout {
        id: labels
        y: chart.bandHeight + 7
        width: parent.width
        spacing: 0
        Text {
            textFormat: Text.PlainText
            text: "12/07"
            color: ZalvoTokens.hint
            font.family: ZalvoTokens.figureFont
            font.pixelSize: ZalvoTokens.unitSize
        }
        Item { Layout.fillWidth: true }
        Text {
            textFormat: Text.PlainText
            text: "12/13"
            color: ZalvoTokens.hint
            font.family: ZalvoTokens.figureFont
            font.pixelSize: ZalvoTokens.unitSize
        }
        Item { Layout.fillWidth: true }
        Row {
            Text {
                textFormat: Text.PlainText
                text: "12/18"
                color: ZalvoTokens.accent
                font.family: ZalvoTokens.figureFont
                font.pixelSize: ZalvoTokens.unitSize
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr(" 最高")
                color: ZalvoTokens.accent
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.unitSize
                font.weight: Font.Medium
            }
        }
        Item { Layout.fillWidth: true }
        Text {
            textFormat: Text.PlainText
            text: qsTr("今天")
            color: ZalvoTokens.hint
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.unitSize
        }
    }
}
