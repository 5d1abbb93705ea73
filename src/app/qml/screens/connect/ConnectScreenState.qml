pragma ComponentBehavior: Bound

import QtQuick
import Quorvane
import "../../controls/Format.js" as Format

// What the connect screen's sections read and do, derived from the controller once and handed to
// each section: the tunnel's state and texts, the lines it names, the update's state, and the
// commands, each of which toasts when it has ended.
QtObject {
    id: state

    required property ZalvoController controller
    required property var showToast
    // Selects a tab of the shell by its index (1 lines, 2 rules, 3 bridge).
    required property var navigate
    // Opens the live connections page over the connect screen.
    property var openConnections: () => {}

    readonly property bool connected: controller.tunnelState === Zalvo.TunnelState.connected
    readonly property bool connecting: controller.tunnelState === Zalvo.TunnelState.connecting
    readonly property var bridge: controller.bridge
    // The lines the screen names.
    readonly property var exitLine: controller.exitLine
    readonly property var entryLine: controller.entryLine
    readonly property var ovpnLine: controller.ovpnLine
    readonly property bool updateBusy: {
        const s = controller.updateStage;
        return s === Zalvo.UpdateStage.downloading || s === Zalvo.UpdateStage.verifying
                || s === Zalvo.UpdateStage.installing;
    }
    readonly property bool hasUpdate: !!controller.updateInfo && controller.updateInfo.hasUpdate

    readonly property string statusText: {
        if (connected) {
            if (controller.keepAliveEnabled)
                return bridge.enabled ? qsTr("已连接 · 桥接后台持续保活中") : qsTr("已连接 · 后台持续保活中");
            return bridge.enabled ? qsTr("已连接 · 双跳桥接加速中") : qsTr("已连接 · 专线保护中");
        }
        return connecting ? qsTr("正在握手探活...") : qsTr("未连接 · 点击即可接管网络");
    }
    readonly property color statusColor: connected ? ZalvoTokens.accent
                                                   : connecting ? ZalvoTokens.amber : ZalvoTokens.secondaryText
    readonly property color statusDotColor: connected ? ZalvoTokens.accent
                                                      : connecting ? ZalvoTokens.amber : ZalvoTokens.idleIndicator
    readonly property string modeText: controller.routeMode === "global"
          ? qsTr("全局模式：所有国内外网页与应用流量均经加密出口转发（局域网除外）")
          : qsTr("规则模式：国内网站与局域网直连满速，海外、流媒体与 AI 自动走加密出口")

    function rateParts(bytesPerSecond) {
        return Format.rateParts(controller.formatRate(bytesPerSecond));
    }
    function isExitRow(id) {
        return connected && id === exitLine.id;
    }
    function isEntryRow(id) {
        return connected && bridge.enabled && id === entryLine.id;
    }

    function toggleTunnel() {
        if (connecting)
            return;
        controller.toggleTunnel().then(() => showToast(controller.lastMessage));
    }
    function setRouteMode(mode) {
        controller.setRouteMode(mode);
        showToast(mode === "global" ? qsTr("已切换为全局模式（全流量走代理）") : qsTr("已切换为规则模式（8 组精细分流）"));
    }
    function connectRow(id, name) {
        controller.connectToLine(id).then(ok => showToast(ok
            ? qsTr("已连接至 %2（%1ms）").arg(controller.lastLatencyMs).arg(name)
            : controller.lastMessage));
    }
    function connectOvpn(id, name) {
        controller.connectToLine(id).then(ok => showToast(ok ? qsTr("已连接至 %1").arg(name) : controller.lastMessage));
    }
    function checkForUpdate() {
        controller.checkForUpdate(true).then(() => showToast(controller.lastMessage));
    }
    function performSelfUpdate() {
        controller.performSelfUpdate().then(ok => {
            if (ok !== true)
                showToast(controller.lastMessage);
        });
    }
}
