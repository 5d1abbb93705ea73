pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The enabled lines with one-tap connect; the exit and the bridge entry are marked while
// connected.
ColumnLayout {
    id: table
    required property ConnectScreenState screenState
    required property bool narrow
    readonly property var s: screenState
    spacing: 6
    RowLayout {
        Layout.fillWidth: true
        ZalvoText {
            objectName: "linesHeader"
            Layout.fillWidth: true
            text: qsTr("可用专线 (%1)").arg(enabledLines.count)
            font.pixelSize: ZalvoTokens.sectionSize
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZalvoLink {
            text: qsTr("全部与测速 →")
            onClicked: table.s.navigate(1)
        }
    }
    Repeater {
        objectName: "connectLineRows"
        model: LineFilterModel {
            id: enabledLines
            sourceModel: table.s.controller.lineModel
            enabledOnly: true
        }
        delegate: ZalvoLineRow {
            id: row
            required property var model
            required property string note
            required property string warning
            readonly property string lineId: model.id
            readonly property bool isExit: table.s.isExitRow(lineId)
            readonly property bool isEntry: table.s.isEntryRow(lineId)
            // Just above the breakpoint the table beside the rail is narrow: the protocol column
            // goes first, so that the name keeps room.
            readonly property bool roomy: width >= 440
            objectName: "connectRow_" + lineId
            Layout.fillWidth: true
            name: model.name
            protocol: model.protocol
            pingMs: model.pingMs
            realDelayKind: model.realDelayKind
            realDelayMs: model.realDelayMs
            realDelayText: model.realDelayText
            subtitle: table.narrow
                      ? note + " · " + protocol + (warning !== "" ? " · " + warning : "")
                      : note
            subtitleColor: table.narrow && warning !== "" ? ZalvoTokens.amber : ZalvoTokens.secondaryText
            current: isExit || isEntry
            showProtocol: !table.narrow && roomy
            showStatus: !table.narrow
            status: isExit ? qsTr("当前出口") : isEntry ? qsTr("中转加速") : (warning !== "" ? warning : qsTr("就绪"))
            statusColor: isExit || isEntry ? ZalvoTokens.accent : warning !== "" ? ZalvoTokens.amber : ZalvoTokens.hint
            statusStrong: isExit || isEntry
            inUse: isExit
            inUseText: qsTr("使用中")
            connectAction: () => table.s.connectRow(row.lineId, row.name)
            sidePadding: 10
            trailingPadding: 8
            verticalPadding: 16
            columnSpacing: 10
            nameSpacing: 2
            nameMinimumWidth: 90
            inUseWidth: 52
        }
    }
}
