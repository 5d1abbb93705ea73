import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The connect screen on a real controller (scripted supervisor): what the user reads in each
// state, and what each control does and says afterwards.
TestCase {
    id: tc
    name: "ConnectScreen"
    width: 940
    height: 1400
    visible: true
    when: windowShown

    property var toasts: []
    property var navigations: []

    Component {
        id: screenComponent
        ConnectScreen {
            navigate: index => tc.navigations.push(index)
            showToast: text => tc.toasts.push(text)
        }
    }

    function makeScreen(width, controller) {
        toasts = [];
        navigations = [];
        const c = controller || Rig.makeController();
        const s = createTemporaryObject(screenComponent, tc, { controller: c, width: width, height: 1400 });
        verify(s);
        return s;
    }
    function item(s, name) {
        const found = findChild(s, name);
        verify(found, "no item " + name);
        return found;
    }
    function colour(c) {
        return String(c);
    }
    function row(s, id) {
        return item(s, "connectRow_" + id);
    }
    function lastToast() {
        return toasts.length ? toasts[toasts.length - 1] : "";
    }

    // ---- the big button

    function test_big_button_data() {
        return [
            { tag: "disconnected, wide", state: 0, width: 940, label: "一键连接", enabled: true },
            { tag: "connecting, wide", state: 1, width: 940, label: "正在握手...", enabled: false },
            { tag: "connecting, narrow", state: 1, width: 660, label: "握手探活...", enabled: false },
            { tag: "connected, narrow", state: 2, width: 660, label: "断开连接", enabled: true },
            { tag: "connected, wide", state: 2, width: 940, label: "断开连接", enabled: true },
        ];
    }
    function test_big_button(data) {
        const s = makeScreen(data.width);
        Rig.setTunnelState(s.controller, data.state);
        const button = item(s, "bigButton");
        compare(button.label, data.label);
        compare(button.enabled, data.enabled);
        compare(button.icon.source.toString() !== "", data.state !== 1);
        // While connecting a press is inert: the supervisor hears nothing.
        if (data.state === 1) {
            mouseClick(button);
            wait(0);
            compare(Rig.supervisorLog(s.controller).filter(l => l.startsWith("start:")).length, 0);
            compare(s.controller.tunnelState, Zalvo.TunnelState.connecting);
            compare(toasts.length, 0);
        }
    }

    function test_big_button_connects_then_toasts() {
        const s = makeScreen(940);
        mouseClick(item(s, "bigButton"));
        tryCompare(s.controller, "tunnelState", Zalvo.TunnelState.connected, 5000);
        tryVerify(() => toasts.length === 1, 5000);
        compare(toasts[0], s.controller.lastMessage);
        verify(toasts[0].startsWith("已连通"), toasts[0]);
        compare(item(s, "bigButton").label, "断开连接");
        mouseClick(item(s, "bigButton"));
        tryCompare(s.controller, "tunnelState", Zalvo.TunnelState.disconnected, 5000);
        tryVerify(() => toasts.length === 2, 5000);
        compare(toasts[1], "已断开连接，系统网络已恢复");
    }

    // ---- status, clock and rates

    function test_status_text_data() {
        return [
            { tag: "connected, keep-alive, bridge", state: 2, keepAlive: true, bridge: true,
              text: "已连接 · 桥接后台持续保活中", colour: "#0f766e", dot: "#0f766e" },
            { tag: "connected, keep-alive", state: 2, keepAlive: true, bridge: false,
              text: "已连接 · 后台持续保活中", colour: "#0f766e", dot: "#0f766e" },
            { tag: "connected, bridge", state: 2, keepAlive: false, bridge: true,
              text: "已连接 · 双跳桥接加速中", colour: "#0f766e", dot: "#0f766e" },
            { tag: "connected", state: 2, keepAlive: false, bridge: false,
              text: "已连接 · 专线保护中", colour: "#0f766e", dot: "#0f766e" },
            { tag: "connecting", state: 1, keepAlive: true, bridge: true,
              text: "正在握手探活...", colour: "#b45309", dot: "#b45309" },
            { tag: "disconnected", state: 0, keepAlive: false, bridge: false,
              text: "未连接 · 点击即可接管网络", colour: "#4b5563", dot: "#d6dcda" },
        ];
    }
    function test_status_text(data) {
        const s = makeScreen(940);
        const c = s.controller;
        c.setKeepAliveEnabled(data.keepAlive);
        c.setBridgeEnabled(data.bridge);
        Rig.setTunnelState(c, data.state);
        const status = item(s, "statusText");
        compare(status.text, data.text);
        compare(colour(status.color), data.colour);
        compare(colour(item(s, "statusDot").color), data.dot);
    }

    function test_clock_and_rates_data() {
        return [
            { tag: "disconnected zero", seconds: 0, down: 0, up: 0,
              clock: "00:00:00", downNumber: "0.0", downUnit: " KB/s", upNumber: "0.0" },
            { tag: "an hour and a bit", seconds: 3725, down: 512, up: 1048576,
              clock: "01:02:05", downNumber: "0.5", downUnit: " KB/s", upNumber: "1.00" },
            { tag: "hours past 99", seconds: 360000, down: 1572864, up: 1048575,
              clock: "100:00:00", downNumber: "1.50", downUnit: " MB/s", upNumber: "1024.0" },
        ];
    }
    function test_clock_and_rates(data) {
        for (const width of [940, 660]) {
            const s = makeScreen(width);
            Rig.setTraffic(s.controller, data.seconds, data.down, data.up);
            compare(item(s, "clock").text, data.clock);
            compare(item(s, "downRateNumber").text, data.downNumber);
            compare(item(s, "downRateUnit").text, data.downUnit);
            compare(item(s, "upRateNumber").text, data.upNumber);
        }
    }

    function test_splitRate_without_space_is_kilobytes() {
        const s = makeScreen(940);
        // formatRate always writes a unit; a text without one still reads as KB/s.
        compare(s._splitRate(0), ["0.0", "KB/s"]);
        compare(s._formatClock(59), "00:00:59");
    }

    // ---- the path

    function test_path_data() {
        return [
            { tag: "bridge off: two cards, one arrow", bridge: false, width: 940, cards: 2,
              exitStep: "直连出口节点" },
            { tag: "bridge on: three cards", bridge: true, width: 940, cards: 3,
              exitStep: "第二步 · 最终出口" },
        ];
    }
    function test_path(data) {
        const s = makeScreen(data.width);
        const c = s.controller;
        c.setBridgeEnabled(data.bridge);
        c.setLanShare(true); // the origin card names the LAN only while it is shared
        Rig.setTunnelState(c, 2);
        const entry = item(s, "entryCard");
        compare(entry.visible, data.bridge);
        compare(entry.width > 0, data.bridge);
        const exit = item(s, "exitCard");
        compare(exit.step, data.exitStep);
        verify(exit.active);
        const exitLine = c.activeExitLine();
        compare(exit.title, exitLine.name);
        compare(exit.badge, exitLine.pingMs + " ms");
        const origin = item(s, "originCard");
        compare(origin.title, "本机 + 局域网共享");
        compare(origin.detail, "规则模式 · 8 组精细分流");
        // 10 shares for the device, 11 for each line.
        const unit = origin.width / 10;
        compare(Math.round(exit.width), Math.round(unit * 11));
        let arrows = 0;
        const cards = origin.parent.children;
        for (let i = 0; i < cards.length; ++i)
            if (cards[i].objectName === "pathArrow" && cards[i].visible)
                ++arrows;
        compare(arrows, data.cards - 1);
    }

    function test_exit_line_without_note() {
        const s = makeScreen(940);
        const c = s.controller;
        c.setBridgeEnabled(false);
        const exitLine = c.activeExitLine();
        Rig.setLine(c, exitLine.id, { note: "" });
        compare(item(s, "exitCard").detail, exitLine.protocol + " · " + exitLine.protocol);
    }

    function test_origin_by_lan_share_and_mode() {
        const s = makeScreen(940);
        const c = s.controller;
        c.setLanShare(false);
        c.setRouteMode("global");
        compare(item(s, "originCard").title, "本机系统代理");
        compare(item(s, "originCard").detail, "全局模式 · 全流量代理");
        verify(item(s, "modeLine").text.startsWith("全局模式："));
        const narrow = makeScreen(660, c);
        compare(item(narrow, "originStep").title, "本机系统隧道");
        compare(item(narrow, "originStep").side, "全局模式");
    }

    // ---- the update banner

    function test_banner_data() {
        return [
            { tag: "nothing known", update: { hasUpdate: false, stage: 0 }, visible: false },
            { tag: "found, with size and notes",
              update: { hasUpdate: true, sizeBytes: 1048576, notes: "修复连接\n第二行", stage: 2 },
              visible: true, title: "发现新版本 v1.5.0 · 1.0 MB", notes: "修复连接",
              button: "立即升级并重启", enabled: true, progress: false },
            { tag: "found, size unknown", update: { hasUpdate: true, sizeBytes: 0, stage: 2 },
              visible: true, title: "发现新版本 v1.5.0 ", notes: null,
              button: "立即升级并重启", enabled: true, progress: false },
            { tag: "downloading",
              update: { hasUpdate: true, sizeBytes: 1048576, notes: "修复连接", stage: 4,
                        progress: 0.4, message: "正在下载 v1.5.0 · 40%" },
              visible: true, title: "正在下载 v1.5.0 · 40%", notes: null,
              button: "升级中...", enabled: false, progress: true },
            { tag: "installing without a known update",
              update: { hasUpdate: false, stage: 6, progress: 1, message: "正在安装..." },
              visible: true, title: "正在安装...", notes: null,
              button: "升级中...", enabled: false, progress: true },
        ];
    }
    function test_banner(data) {
        const s = makeScreen(940);
        Rig.setUpdateState(s.controller, data.update);
        const banner = item(s, "updateBanner");
        compare(banner.visible, data.visible);
        if (!data.visible)
            return;
        compare(item(s, "bannerTitle").text, data.title);
        const notes = item(s, "bannerNotes");
        compare(notes.visible, data.notes !== null);
        if (data.notes !== null)
            compare(notes.text, data.notes);
        const button = item(s, "selfUpdateButton");
        compare(button.label, data.button);
        compare(button.enabled, data.enabled);
        compare(item(s, "updateProgress").visible, data.progress);
        if (data.progress)
            compare(item(s, "updateProgress").value, data.update.progress);
    }

    // ---- the line table

    function test_line_table_rows() {
        const s = makeScreen(940);
        const c = s.controller;
        const lines = c.enabledLines();
        compare(item(s, "linesHeader").text, "可用专线 (" + lines.length + ")");
        // Disconnected: nothing highlighted, every row offers "连接".
        for (const line of lines) {
            const r = row(s, line.id);
            compare(r.current, false);
            verify(findChild(r, "rowConnect").visible);
            compare(findChild(r, "rowInUse").visible, false);
        }
        // A disabled line is not in this table.
        Rig.setLine(c, lines[2].id, { enabled: false });
        compare(item(s, "linesHeader").text, "可用专线 (" + (lines.length - 1) + ")");
        compare(findChild(s, "connectRow_" + lines[2].id), null);
    }

    // Just above the breakpoint the table beside the side rail is at its narrowest: every column
    // stays inside its row and clear of its neighbours, so the buttons keep off the divider.
    function test_line_table_columns_fit_data() {
        const out = [];
        for (const width of [680, 690, 700, 714, 760, 940])
            for (const connected of [false, true])
                out.push({ tag: width + (connected ? " connected" : ""), width: width, connected: connected });
        return out;
    }
    function test_line_table_columns_fit(data) {
        const s = makeScreen(data.width);
        const c = s.controller;
        const lines = c.enabledLines();
        Rig.setLine(c, lines[1].id, { warning: "建议走桥接" });
        if (data.connected)
            Rig.setTunnelState(c, 2);
        waitForRendering(s);
        const table = item(s, "lineTable");
        for (const line of lines) {
            const r = row(s, line.id);
            const right = r.mapToItem(table, r.width, 0).x;
            verify(right <= table.width, line.name + ": the row is wider than its table");
            let end = 0;
            for (const name of ["rowName", "rowProtocol", "rowStatus", "latency", "rowConnect", "rowInUse"]) {
                const part = findChild(r, name);
                if (!part || !part.visible)
                    continue;
                const left = part.mapToItem(r, 0, 0).x;
                verify(left >= end - 0.5, line.name + ": " + name + " overlaps the column before it");
                end = left + part.width;
                verify(end <= r.width + 0.5, line.name + ": " + name + " sticks out of the row by "
                                               + (end - r.width));
            }
            compare(findChild(r, "rowName").width >= 90, true);
        }
    }

    function test_line_table_while_connected() {
        const s = makeScreen(940);
        const c = s.controller;
        c.setBridgeEnabled(true);
        Rig.setTunnelState(c, 2);
        const exitId = c.activeExitLine().id;
        const entryId = c.bridge.entryId;
        const exitRow = row(s, exitId);
        verify(exitRow.current);
        verify(findChild(exitRow, "rowInUse").visible);
        compare(findChild(exitRow, "rowConnect").visible, false);
        compare(findChild(exitRow, "rowStatus").text, "当前出口");
        const entryRow = row(s, entryId);
        verify(entryRow.current);
        compare(findChild(entryRow, "rowStatus").text, "中转加速");
        verify(findChild(entryRow, "rowConnect").visible);
        c.setBridgeEnabled(false);
        verify(!row(s, entryId).current || entryId === c.activeExitLine().id);
    }

    function test_line_status_and_latency_data() {
        return [
            { tag: "499 ms, no warning", ping: 499, warning: "", latency: "#111827",
              status: "就绪", statusColour: "#6b7280" },
            { tag: "500 ms is amber", ping: 500, warning: "", latency: "#b45309",
              status: "就绪", statusColour: "#6b7280" },
            { tag: "a warning", ping: 30, warning: "建议走桥接", latency: "#111827",
              status: "建议走桥接", statusColour: "#b45309" },
        ];
    }
    function test_line_status_and_latency(data) {
        const s = makeScreen(940);
        const c = s.controller;
        const id = c.enabledLines()[3].id;
        Rig.setLine(c, id, { pingMs: data.ping, warning: data.warning });
        const r = row(s, id);
        compare(findChild(r, "latencyNumber").text, String(data.ping));
        compare(colour(findChild(r, "latencyNumber").color), data.latency);
        compare(findChild(r, "rowStatus").text, data.status);
        compare(colour(findChild(r, "rowStatus").color), data.statusColour);
        // Narrow: the warning joins the subtitle, which turns amber with it.
        const n = makeScreen(660, c);
        const sub = findChild(row(n, id), "rowSubtitle");
        const line = c.findLine(id);
        compare(sub.text, line.note + " · " + line.protocol + (data.warning ? " · " + data.warning : ""));
        compare(colour(sub.color), data.warning ? "#b45309" : "#4b5563");
        compare(findChild(row(n, id), "rowStatus").visible, false);
    }

    function test_row_connect_toasts_name_and_latency() {
        const s = makeScreen(940);
        const c = s.controller;
        c.setBridgeEnabled(false);
        const target = c.enabledLines()[2];
        mouseClick(findChild(row(s, target.id), "rowConnect"));
        tryVerify(() => toasts.length === 1, 5000);
        compare(toasts[0], "已连接至 " + target.name + "（" + c.lastLatencyMs + "ms）");
        compare(c.activeExitLine().id, target.id);
        verify(findChild(row(s, target.id), "rowInUse").visible);
    }

    function test_navigation_links() {
        const s = makeScreen(940);
        for (const [text, index] of [["全部与测速 →", 1], ["分流规则 →", 2], ["调整桥接 →", 3]]) {
            const link = findLinkByText(s, text);
            verify(link, text);
            mouseClick(link);
        }
        compare(navigations, [1, 2, 3]);
    }
    function findLinkByText(parent, text) {
        for (let i = 0; i < parent.children.length; ++i) {
            const child = parent.children[i];
            if (child.text === text && child.clicked !== undefined && child.Accessible.role === Accessible.Link)
                return child;
            const deeper = findLinkByText(child, text);
            if (deeper)
                return deeper;
        }
        return null;
    }

    // ---- layout by width

    function test_layout_by_width_data() {
        return [
            { tag: "wide", width: 940, importLabel: "导入线路 / 证书", railBeside: true },
            { tag: "just wide enough", width: 680, importLabel: "导入线路 / 证书", railBeside: true },
            { tag: "narrow", width: 679, importLabel: "导入", railBeside: false },
        ];
    }
    function test_layout_by_width(data) {
        const s = makeScreen(data.width);
        compare(s.narrow, !data.railBeside);
        compare(item(s, "importButton").label, data.importLabel);
        const table = item(s, "lineTable");
        const rail = item(s, "sideRail");
        const t = table.mapToItem(s, 0, 0);
        const r = rail.mapToItem(s, 0, 0);
        if (data.railBeside) {
            verify(r.x >= t.x + table.width, "the rail is to the right of the table");
            compare(rail.width, 264);
        } else {
            verify(r.y >= t.y + table.height, "the rail follows the table");
            compare(Math.round(rail.width), Math.round(table.width));
        }
    }

    // ---- the rail

    function test_ovpn_box() {
        const s = makeScreen(940);
        const c = s.controller;
        compare(item(s, "ovpnName").text, "暂未导入企业 .ovpn 证书");
        compare(colour(item(s, "ovpnName").color), "#6b7280");
        compare(item(s, "ovpnConnect").visible, false);
        compare(c.importLine(c.sampleOvpnProfile(), "东京公司内网.ovpn"), "");
        compare(item(s, "ovpnName").text, "东京公司内网.ovpn");
        verify(item(s, "ovpnConnect").visible);
        compare(item(s, "ovpnConnect").text, "连接");
        mouseClick(item(s, "ovpnConnect"));
        tryVerify(() => toasts.length === 1, 5000);
        compare(toasts[0], "已连接至 东京公司内网.ovpn");
        compare(item(s, "ovpnConnect").text, "已连接");
    }

    function test_lan_address_data() {
        return [
            { tag: "sharing on", share: true, port: 7890, text: "同 Wi-Fi 设备代理 0.0.0.0:7890" },
            { tag: "sharing off", share: false, port: 7891, text: "本机系统代理 127.0.0.1:7891" },
        ];
    }
    function test_lan_address(data) {
        const s = makeScreen(940);
        s.controller.setLanShare(data.share);
        Rig.setLocalPort(s.controller, data.port);
        compare(item(s, "lanAddress").Accessible.name, data.text);
    }

    function test_keep_alive_text_data() {
        return [
            { tag: "off", on: false, state: 2, patrols: 3, heals: 1, text: "已暂停后台自动重连巡检" },
            { tag: "on, disconnected", on: true, state: 0, patrols: 3, heals: 1,
              text: "关闭窗口不退出，每 20 秒巡检断线自动重连" },
            { tag: "on, connected, no self-heal", on: true, state: 2, patrols: 4, heals: 0,
              text: "关窗驻留后台 · 已巡检 4 次" },
            { tag: "on, connected, self-healed", on: true, state: 2, patrols: 4, heals: 2,
              text: "关窗驻留后台 · 已巡检 4 次 · 自愈 2 次" },
        ];
    }
    function test_keep_alive_text(data) {
        const s = makeScreen(940);
        const c = s.controller;
        c.setKeepAliveEnabled(data.on);
        Rig.setKeepAliveCounts(c, data.patrols, data.heals);
        Rig.setTunnelState(c, data.state);
        compare(item(s, "keepAliveText").text, data.text);
    }

    function test_switches_call_and_toast_data() {
        return [
            { tag: "LAN sharing off", row: "lanShareRow", read: c => c.bridge.lanShare,
              prepare: c => c.setLanShare(true),
              toast: "已关闭局域网共享", back: "已开启局域网共享" },
            { tag: "keep-alive off", row: "keepAliveRow", read: c => c.keepAliveEnabled,
              toast: "已关闭后台自动巡检", back: "已开启后台持续保活（关窗驻留 + 20 秒断线秒连）" },
        ];
    }
    function test_switches_call_and_toast(data) {
        const s = makeScreen(940);
        const c = s.controller;
        if (data.prepare)
            data.prepare(c);
        verify(data.read(c));
        const sw = item(s, data.row + "Switch");
        mouseClick(sw);
        compare(data.read(c), false);
        compare(sw.checked, false);
        compare(lastToast(), data.toast);
        mouseClick(sw);
        compare(data.read(c), true);
        compare(lastToast(), data.back);
        // The switch follows the controller afterwards too (its binding was put back).
        if (data.row === "lanShareRow")
            c.setLanShare(false);
        else
            c.setKeepAliveEnabled(false);
        compare(sw.checked, false);
        compare(toasts.length, 2);
    }

    function test_route_mode_toasts() {
        const s = makeScreen(940);
        const c = s.controller;
        mouseClick(item(s, "segment_global"));
        compare(c.routeMode, "global");
        compare(lastToast(), "已切换为全局模式（全流量走代理）");
        mouseClick(item(s, "segment_rule"));
        compare(c.routeMode, "rule");
        compare(lastToast(), "已切换为规则模式（8 组精细分流）");
    }

    function test_version_and_update_link_data() {
        return [
            { tag: "nothing known", update: { hasUpdate: false, stage: 0 }, text: "检查自动更新", colour: "#6b7280" },
            { tag: "checking", update: { hasUpdate: false, stage: 1 }, text: "检测中...", colour: "#6b7280" },
            { tag: "update found", update: { hasUpdate: true, stage: 2 }, text: "升级 v1.5.0 →", colour: "#0f766e" },
        ];
    }
    function test_version_and_update_link(data) {
        const s = makeScreen(940);
        Rig.setUpdateState(s.controller, data.update);
        compare(item(s, "versionText").text, "版本 v" + s.controller.appVersion);
        compare(item(s, "updateLink").text, data.text);
        compare(colour(item(s, "updateLink").color), data.colour);
    }
}
