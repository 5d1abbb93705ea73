import QtQuick
import QtQuick.Layouts
import Quorvane

// One line in a table of lines (the connect screen's enabled lines, the lines screen's list):
// name and subtitle, the optional address, protocol and status columns, the latency, and
// "in use" or a connect button, with an optional edit button at the end. The current line is
// tinted; the others are separated by a hairline. What a column says is the caller's; the row
// only lays it out.
Rectangle {
    id: row

    property string name
    property string subtitle
    property color subtitleColor: ZalvoTokens.secondaryText
    // A short warning under the subtitle ("" = none).
    property string badge
    property bool current: false
    property bool inUse: false
    property string inUseText
    property int pingMs
    // The real latency beside the TCP figure (shown once the line has a result or is being
    // measured; see ZalvoRealLatency).
    property string realDelayKind
    property int realDelayMs
    property string realDelayText
    readonly property bool showRealDelay: realDelayKind !== ""
    // Optional columns, each shown while its flag is on.
    property string address
    property bool showAddress: false
    property string protocol
    property bool showProtocol: true
    property real protocolWidth: 86
    property string status
    property bool showStatus: false
    property color statusColor: ZalvoTokens.hint
    property bool statusStrong: false
    // The connect button's action (null: disabled); the edit button shows only with an action.
    property var connectAction: null
    property var editAction: null
    // Metrics: the two tables differ slightly in density.
    property real sidePadding: 12
    property real trailingPadding: sidePadding
    property real verticalPadding: 18
    property real columnSpacing: 14
    property real nameSpacing: 3
    property real nameMinimumWidth: 0
    property real inUseWidth: 64

    implicitHeight: rowLayout.implicitHeight + verticalPadding
    radius: current ? 10 : 0
    color: current ? ZalvoTokens.accentTint : ZalvoTokens.clear

    Rectangle {
        visible: !row.current
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: ZalvoTokens.hairline
    }

    RowLayout {
        id: rowLayout
        anchors.fill: parent
        anchors.leftMargin: row.sidePadding
        anchors.rightMargin: row.trailingPadding
        spacing: row.columnSpacing
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: row.nameMinimumWidth
            spacing: row.nameSpacing
            ZalvoText {
                objectName: "rowName"
                Layout.fillWidth: true
                text: row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: ZalvoTokens.emphasisSize
                font.weight: Font.Medium
                Accessible.name: text
            }
            ZalvoText {
                objectName: "rowSubtitle"
                role: ZalvoText.Caption
                Layout.fillWidth: true
                text: row.subtitle
                color: row.subtitleColor
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.name: text
            }
            ZalvoText {
                objectName: "rowBadge"
                role: ZalvoText.Caption
                visible: row.badge !== ""
                text: row.badge
                color: ZalvoTokens.amber
                font.weight: Font.Medium
                Accessible.name: text
            }
        }
        ZalvoText {
            objectName: "rowAddress"
            visible: row.showAddress
            role: ZalvoText.Figure
            Layout.preferredWidth: 190
            text: row.address
            elide: Text.ElideMiddle
            font.pixelSize: ZalvoTokens.captionSize
            color: ZalvoTokens.secondaryText
            Accessible.name: text
        }
        ZalvoText {
            objectName: "rowProtocol"
            visible: row.showProtocol
            Layout.preferredWidth: row.protocolWidth
            text: row.protocol
            elide: Text.ElideRight
            color: ZalvoTokens.secondaryText
        }
        ZalvoText {
            objectName: "rowStatus"
            visible: row.showStatus
            Layout.preferredWidth: 78
            text: row.status
            color: row.statusColor
            elide: Text.ElideRight
            font.weight: row.statusStrong ? Font.DemiBold : Font.Normal
            Accessible.name: text
        }
        Column {
            objectName: "rowLatency"
            Layout.preferredWidth: row.showRealDelay ? 124 : 62
            spacing: 2
            ZalvoLatency {
                anchors.right: parent.right
                ms: row.pingMs
                label: row.showRealDelay ? "TCP" : ""
            }
            ZalvoRealLatency {
                anchors.right: parent.right
                kind: row.realDelayKind
                ms: row.realDelayMs
                text: row.realDelayText
                valueWidth: 124 - 52
            }
        }
        Item {
            Layout.preferredWidth: row.inUseWidth
            implicitHeight: 28
            ZalvoText {
                objectName: "rowInUse"
                visible: row.inUse
                anchors.centerIn: parent
                text: row.inUseText
                color: ZalvoTokens.accent
                font.weight: Font.DemiBold
                Accessible.name: text
            }
            ZalvoButton {
                objectName: "rowConnect"
                visible: !row.inUse
                anchors.centerIn: parent
                variant: ZalvoButton.Secondary
                implicitHeight: 28
                insets: 12
                label: qsTr("连接")
                // Said with the line it acts on: a screen reader lists many of them.
                Accessible.name: qsTr("连接 %1").arg(row.name)
                pressAction: row.connectAction
            }
        }
        ZalvoButton {
            objectName: "rowEdit"
            visible: row.editAction !== null
            variant: ZalvoButton.Ghost
            implicitHeight: 28
            insets: 10
            label: qsTr("编辑")
            Accessible.name: qsTr("编辑 %1").arg(row.name)
            pressAction: row.editAction
        }
    }
}
