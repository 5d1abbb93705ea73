pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// Every line the controller holds, filtered by protocol tab and search text, with latency, one-tap
// connect, rename and import. The tab and the search text are this page's own state; the rows are
// the controller's lines model seen through a filter, so a ping or an edit changes rows in place.
ZalvoPage {
    id: screen

    required property ZalvoController controller
    required property var showToast

    property string selectedTab: "all"
    property string searchText: ""

    readonly property bool connected: controller.tunnelState === Zalvo.TunnelState.connected
    readonly property var exitLine: controller.exitLine
    readonly property var entryLine: controller.entryLine

    readonly property var tabs: [
        { key: "all", label: qsTr("全部") },
        { key: "AnyTLS", label: qsTr("AnyTLS") },
        { key: "QUIC", label: qsTr("Hysteria2 / TUIC") },
        { key: "CLASSIC", label: qsTr("VLESS / Trojan") },
        { key: "OpenVPN", label: qsTr("OpenVPN 证书") }
    ]

    function _isCurrentRow(id) {
        if (!connected)
            return false;
        return id === exitLine.id || (controller.bridge.enabled && id === entryLine.id);
    }
    function pingAll() {
        controller.pingAllLines().then(() => showToast(qsTr("全部节点 TCP 测速已更新")));
    }
    // The real-latency test runs in the controller; a run that could not measure at all says why.
    readonly property bool realLatencyRunning: controller.realLatencyRunning
    onRealLatencyRunningChanged: {
        if (!realLatencyRunning && controller.realLatencyMessage !== "")
            showToast(controller.realLatencyMessage);
    }
    function connectRow(id, name) {
        controller.connectToLine(id).then(ok => showToast(ok
            ? qsTr("已连接至 %2（%1ms）").arg(controller.lastLatencyMs).arg(name)
            : controller.lastMessage));
    }
    function showZalvoImportDialog() {
        const dialog = screen._importDialogComponent().createObject(screen, {
            controller: screen.controller,
            showToast: screen.showToast
        });
        dialog.open();
    }
    function showZalvoEditLineDialog(line) {
        const dialog = screen._editDialogComponent().createObject(screen, {
            controller: screen.controller,
            showToast: screen.showToast,
            line: line
        });
        dialog.open();
    }

    // The dialogs are compiled on first use: they bring in QtQuick.Dialogs and stock Controls that
    // nothing on the first frame shows.
    property Component _importDialog: null
    property Component _editDialog: null
    function _importDialogComponent() {
        if (!screen._importDialog)
            screen._importDialog = Qt.createComponent("../dialogs/ZalvoImportDialog.qml", Component.PreferSynchronous, screen);
        return screen._importDialog;
    }
    function _editDialogComponent() {
        if (!screen._editDialog)
            screen._editDialog = Qt.createComponent("../dialogs/ZalvoEditLineDialog.qml", Component.PreferSynchronous, screen);
        return screen._editDialog;
    }

    LineFilterModel {
        id: visibleLines
        sourceModel: screen.controller.lineModel
        tab: screen.selectedTab
        query: screen.searchText
    }

    title: qsTr("全部线路")
    scrolls: false
    spacing: 12
    headerActions: [
        ZalvoTextField {
            id: search
            objectName: "searchField"
            implicitWidth: screen.narrow ? 156 : 204
            placeholderText: qsTr("搜索名称或地区...")
            leftPadding: 32
            onTextChanged: screen.searchText = text
            Accessible.name: qsTr("搜索名称或地区...")
            ZalvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                x: 10
                iconName: "search"
                iconSize: 15
                color: ZalvoTokens.hint
            }
        },
        ZalvoButton {
            objectName: "pingButton"
            variant: ZalvoButton.Secondary
            implicitHeight: 34
            label: qsTr("测速")
            pressAction: () => screen.pingAll()
        },
        ZalvoButton {
            objectName: "realLatencyButton"
            variant: ZalvoButton.Secondary
            implicitHeight: 34
            enabled: !screen.realLatencyRunning
            label: screen.realLatencyRunning
                   ? qsTr("测速中 %1/%2").arg(screen.controller.realLatencyDone).arg(screen.controller.realLatencyTotal)
                   : screen.narrow ? qsTr("真实延迟") : qsTr("测真实延迟")
            Accessible.name: screen.realLatencyRunning
                             ? qsTr("真实延迟测速中，已完成 %1/%2").arg(screen.controller.realLatencyDone).arg(screen.controller.realLatencyTotal)
                             : qsTr("测真实延迟")
            pressAction: () => screen.controller.startRealLatencyTest()
        },
        ZalvoButton {
            objectName: "realLatencyCancel"
            visible: screen.realLatencyRunning
            variant: ZalvoButton.Ghost
            implicitHeight: 34
            label: qsTr("取消")
            Accessible.name: qsTr("取消真实延迟测速")
            pressAction: () => screen.controller.cancelRealLatencyTest()
        },
        ZalvoButton {
            objectName: "importButton"
            variant: ZalvoButton.Primary
            implicitHeight: 34
            icon.source: ZalvoTokens.icon("plus")
            label: screen.narrow ? qsTr("导入") : qsTr("导入线路 / 证书")
            pressAction: () => screen.showZalvoImportDialog()
        }
    ]

    // ---- Protocol tabs
    Flickable {
        objectName: "tabStrip"
        Layout.fillWidth: true
        implicitHeight: tabRow.implicitHeight
        contentWidth: tabRow.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: tabRow
            spacing: 22
            Repeater {
                model: screen.tabs
                delegate: ZalvoPressable {
                    id: tab
                    required property var modelData
                    readonly property bool selected: screen.selectedTab === modelData.key
                    objectName: "tab_" + modelData.key
                    text: modelData.label
                    implicitWidth: tabLabel.implicitWidth
                    implicitHeight: tabLabel.implicitHeight + 16
                    Text {
                        textFormat: Text.PlainText
                        id: tabLabel
                        y: 6
                        text: tab.text
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: ZalvoTokens.emphasisSize
                        font.weight: tab.selected ? Font.Bold : Font.Normal
                        color: tab.selected ? ZalvoTokens.text : ZalvoTokens.secondaryText
                    }
                    Rectangle {
                        visible: tab.selected
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        radius: 1
                        color: ZalvoTokens.accent
                    }
                    onClicked: screen.selectedTab = modelData.key
                    Accessible.role: Accessible.PageTab
                    Accessible.selected: selected
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: -12
        implicitHeight: 1
        color: ZalvoTokens.hairline
    }

    // ---- Rows
    ListView {
        id: list
        objectName: "lineList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: visibleLines
        ScrollBar.vertical: ScrollBar {}
        delegate: ZalvoLineRow {
            id: row
            required property var model
            required property string note
            required property string warning
            required property bool insecure
            required property string host
            required property int port
            readonly property string lineId: model.id
            readonly property bool lineEnabled: model.enabled
            width: ListView.view.width
            objectName: "lineRow_" + lineId
            name: model.name
            protocol: model.protocol
            pingMs: model.pingMs
            realDelayKind: model.realDelayKind
            realDelayMs: model.realDelayMs
            realDelayText: model.realDelayText
            subtitle: note + " · " + protocol + (warning !== "" ? " · " + warning : "")
            subtitleColor: warning !== "" ? ZalvoTokens.amber : ZalvoTokens.secondaryText
            // The line's link turned certificate checks off.
            badge: insecure ? qsTr("未校验证书") : ""
            current: screen._isCurrentRow(lineId)
            inUse: screen.connected && lineId === screen.exitLine.id
            inUseText: qsTr("当前使用")
            address: host + ":" + port
            showAddress: !screen.narrow
            showProtocol: !screen.narrow
            protocolWidth: 78
            // A disabled line is listed but cannot be chosen.
            connectAction: lineEnabled ? () => screen.connectRow(row.lineId, row.name) : null
            editAction: () => screen.showZalvoEditLineDialog({
                id: row.lineId,
                name: row.name,
                note: row.note,
                protocol: row.protocol,
                host: row.host,
                port: row.port,
                credentialMask: row.model.credentialMask
            })
        }
        footer: Item {
            width: 1
            height: 16
        }

        Text {
            textFormat: Text.PlainText
            font.family: ZalvoTokens.textFont
            objectName: "emptyText"
            visible: visibleLines.count === 0
            anchors.horizontalCenter: parent.horizontalCenter
            y: 48
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.selectedTab === "OpenVPN"
                  ? qsTr("暂未导入企业 OpenVPN (.ovpn) 证书，点击右上角即可导入")
                  : qsTr("未找到匹配的线路")
            font.pixelSize: ZalvoTokens.bodySize
            color: ZalvoTokens.hint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
