import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The television layout, driven with the direction keys and OK only.
TestCase {
    id: tc
    name: "Tv"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    property var toasts: []

    Component {
        id: screenComponent
        TvShellScreen {
            width: 1160
            height: 760
            showToast: text => tc.toasts.push(text)
        }
    }
    Component {
        id: appComponent
        QuorvaneApp { width: 1160; height: 760 }
    }

    function init() {
        tc.toasts = [];
    }

    function makeScreen(props) {
        const c = Rig.makeController();
        Rig.setTvMode(c, true);
        const s = createTemporaryObject(screenComponent, tc,
                                        Object.assign({ controller: c }, props || {}));
        verify(s);
        tryVerify(() => focused(s) !== "", 5000, "a tile has the focus");
        // The grid lays its tiles out on the first frame.
        tryVerify(() => findChild(s, "tvLine_builtin_1") !== null, 5000, "the grid is filled");
        return s;
    }
    // The objectName of the focused tile, "" when none.
    function focused(s) {
        const tile = s._focusedTile();
        return tile ? tile.objectName : "";
    }
    function press(keys) {
        const names = { left: Qt.Key_Left, right: Qt.Key_Right, up: Qt.Key_Up, down: Qt.Key_Down,
                        ok: Qt.Key_Return };
        for (const k of keys)
            keyClick(names[k]);
    }
    function textOf(s, tileName, childName) {
        const tile = findChild(s, tileName);
        verify(tile, tileName);
        const child = findChild(tile, childName);
        verify(child, tileName + "/" + childName);
        return child.visible ? child.text : "";
    }
    function lastToast() {
        return tc.toasts.length ? tc.toasts[tc.toasts.length - 1] : "";
    }

    // ---- first display and the connection tile

    function test_first_display_focuses_connection_and_ok_connects() {
        const s = makeScreen();
        compare(focused(s), "tvConnectionTile");
        compare(findChild(s, "tvStatusText").text, "未连接 · 按 OK 键立即开启");
        verify(Qt.colorEqual(findChild(s, "tvStatusText").color, TvTheme.accent)); // focused
        compare(findChild(s, "tvClock").text, "00:00:00");
        compare(s.tabIndex, 0);
        press(["ok"]);
        tryCompare(s.controller, "tunnelState", Zalvo.TunnelState.connected, 5000);
        verify(Rig.supervisorLog(s.controller).some(l => l.startsWith("start:")));
        compare(findChild(s, "tvStatusText").text, "已连接 · 后台持续保活中（OK 断开）");
        verify(findChild(s, "tvConnectionTile").selected);
        tryCompare(tc, "toasts", [s.controller.lastMessage]);
        verify(lastToast() !== "");
        // Rates come from the traffic samples, formatted by the controller.
        verify(Rig.playTraffic(s.controller, 1048576, 512));
        compare(findChild(s, "tvDownRate").text, "下行 1.00 MB/s");
        compare(findChild(s, "tvUpRate").text, "上行 0.5 KB/s");
    }

    function test_ok_keys_data() {
        return [ { tag: "Enter", key: Qt.Key_Return, modifiers: Qt.NoModifier },
                 { tag: "Numpad Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
                 { tag: "Select", key: Qt.Key_Select, modifiers: Qt.NoModifier } ];
    }
    function test_ok_keys(data) {
        const s = makeScreen();
        press(["down"]);
        compare(focused(s), "tvModeTile");
        compare(textOf(s, "tvModeTile", "tileHint"), "按 OK 切换");
        keyClick(data.key, data.modifiers);
        compare(s.controller.routeMode, "global");
        compare(textOf(s, "tvModeTile", "tileTitle"), "分流模式：全局模式");
        compare(textOf(s, "tvModeTile", "tileSubtitle"), "全机流量走海外出口，保留家庭局域网投屏互通");
        compare(lastToast(), "已切换：全局模式");
        keyClick(data.key, data.modifiers);
        compare(s.controller.routeMode, "rule");
        compare(lastToast(), "已切换：规则模式");
        // The hint is for the focused tile only.
        press(["down"]);
        compare(textOf(s, "tvModeTile", "tileHint"), "");
    }

    function test_bridge_tile() {
        const s = makeScreen();
        verify(s.controller.bridge.enabled);  // the initial settings have the bridge on
        press(["down", "down"]);
        compare(focused(s), "tvBridgeTile");
        compare(textOf(s, "tvBridgeTile", "tileTitle"), "两步中转桥接：已开启");
        compare(textOf(s, "tvBridgeTile", "tileHint"), "OK 开关");
        press(["ok"]);
        verify(!s.controller.bridge.enabled);
        compare(textOf(s, "tvBridgeTile", "tileTitle"), "两步中转桥接：已关闭");
        compare(lastToast(), "已改为单线直连");
        verify(findChild(s, "tvRoute").text.startsWith("直连："));
        press(["ok"]);
        compare(lastToast(), "已开启两步桥接加速");
        verify(findChild(s, "tvRoute").text.startsWith("桥接："));
    }

    // The tile names a bridge only once it has two lines.
    function test_bridge_tile_without_two_lines() {
        const s = makeScreen();
        const c = s.controller;
        const l = id => ({ id: id, name: "线路 " + id, note: "", protocol: "AnyTLS", scheme: "anytls",
                           host: "127.0.0.1", port: 443, pingMs: 20, secret: "s", enabled: true });
        Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {}, lines: [l("n1"), l("n2")],
            bridge: { enabled: false, entryId: "n1", exitId: "n1" } }));
        tryCompare(findChild(findChild(s, "tvBridgeTile"), "tileSubtitle"), "text",
                   "未设置中转线路", 5000);
        Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {}, lines: [l("n1"), l("n2")],
            bridge: { enabled: true, entryId: "n2", exitId: "n1" } }));
        tryCompare(findChild(findChild(s, "tvBridgeTile"), "tileSubtitle"), "text",
                   "经 线路 n2 加速至 线路 n1", 5000);
    }

    function test_pairing_success_toasts() {
        const s = makeScreen();
        s.controller.tvPairApproved(); // what the controller emits when the phone approves
        compare(lastToast(), "配对成功，已同步账户");
    }

    function test_friendly_line_name() {
        const s = makeScreen();
        const from = s.controller.tvFriendlyLineFrom;
        verify(from !== "" && s.controller.tvFriendlyLineTo !== "");
        // builtin_6 is the exit line of the initial bridge.
        Rig.setLine(s.controller, "builtin_6", { name: from });
        compare(textOf(s, "tvLine_builtin_6", "lineName"), s.controller.tvFriendlyLineTo);
        verify(findChild(s, "tvRoute").text.endsWith(" → " + s.controller.tvFriendlyLineTo),
               findChild(s, "tvRoute").text);
        Rig.setLine(s.controller, "builtin_6", { name: from + "0" });
        compare(textOf(s, "tvLine_builtin_6", "lineName"), from + "0");
    }

    // ---- line grid

    function test_line_tile_data() {
        // builtin_6 is the exit line; "current" also connects the tunnel.
        return [
            { tag: "ping 500 is maintenance", id: "builtin_3", ping: 500, warning: "",
              pingText: "--", badge: "维护中", badgeColor: TvTheme.amber },
            { tag: "ping 499", id: "builtin_3", ping: 499, warning: "",
              pingText: "499 ms", badge: "", badgeColor: null },
            { tag: "warning", id: "builtin_3", ping: 30, warning: "建议走桥接",
              pingText: "30 ms", badge: "建议桥接", badgeColor: TvTheme.lightGrey },
            { tag: "current line with a warning", id: "builtin_6", ping: 136, warning: "建议走桥接",
              current: true, pingText: "136 ms", badge: "当前出口", badgeColor: TvTheme.accent },
            { tag: "current line under maintenance", id: "builtin_6", ping: 999, warning: "",
              current: true, pingText: "--", badge: "当前出口", badgeColor: TvTheme.accent },
            { tag: "exit line while disconnected", id: "builtin_6", ping: 136, warning: "",
              pingText: "136 ms", badge: "", badgeColor: null },
        ];
    }
    function test_line_tile(data) {
        const s = makeScreen();
        Rig.setLine(s.controller, data.id, { pingMs: data.ping, warning: data.warning });
        if (data.current)
            Rig.setConnected(s.controller, true);
        const name = "tvLine_" + data.id;
        compare(textOf(s, name, "linePing"), data.pingText);
        verify(Qt.colorEqual(findChild(findChild(s, name), "linePing").color,
                             data.ping >= 500 ? TvTheme.amber : TvTheme.lightGrey));
        compare(textOf(s, name, "lineBadge"), data.badge);
        if (data.badgeColor !== null)
            verify(Qt.colorEqual(findChild(findChild(s, name), "lineBadge").color, data.badgeColor));
        compare(findChild(s, name).selected, data.current === true);
    }

    function test_line_ok_connects_and_shows_the_badge_while_focused() {
        const s = makeScreen();
        press(["right"]);
        compare(focused(s), "tvLine_builtin_6");
        compare(textOf(s, "tvLine_builtin_6", "lineBadge"), "按 OK 连接");
        verify(findChild(findChild(s, "tvLine_builtin_6"), "lineBadge").font.bold);
        press(["right"]);
        compare(focused(s), "tvLine_builtin_3");
        compare(textOf(s, "tvLine_builtin_6", "lineBadge"), "");
        press(["ok"]);
        tryCompare(tc, "toasts", ["电视已切换至 " + findChild(s, "tvLine_builtin_3").name], 5000);
        compare(s.controller.tunnelState, Zalvo.TunnelState.connected);
        compare(s.controller.bridge.exitId === "builtin_3" || s.controller.activeLineId === "builtin_3",
                true);
        compare(textOf(s, "tvLine_builtin_3", "lineBadge"), "当前出口");
    }

    function test_line_ok_failure_shows_last_message() {
        const s = makeScreen();
        Rig.failNextStart(s.controller, "节点握手未通过（远端响应超时），请切换其他线路");
        press(["right", "ok"]);
        tryVerify(() => tc.toasts.length === 1, 5000);
        compare(lastToast(), s.controller.lastMessage);
        verify(lastToast().indexOf("节点握手未通过") >= 0, lastToast());
    }

    // ---- tabs and rule groups

    function test_tabs_and_counts() {
        const s = makeScreen();
        compare(textOf(s, "tvTab0", "tabLabel"), "专线节点 (8)");
        const groups = s.controller.groupModel.count;
        verify(groups > 0);
        compare(textOf(s, "tvTab1", "tabLabel"), "精细分流规则 (" + groups + " 组)");
        verify(findChild(findChild(s, "tvTab0"), "tabLabel").font.bold);
        verify(findChild(findChild(s, "tvTab0"), "tabUnderline").visible);
        verify(!findChild(findChild(s, "tvTab1"), "tabUnderline").visible);
        // A disabled line leaves the grid and the count.
        Rig.setLine(s.controller, "builtin_7", { enabled: false });
        compare(textOf(s, "tvTab0", "tabLabel"), "专线节点 (7)");
        tryVerify(() => findChild(s, "tvLine_builtin_7") === null);
        Rig.setLine(s.controller, "builtin_7", { enabled: true });
        compare(textOf(s, "tvTab0", "tabLabel"), "专线节点 (8)");
        // The keys walk the grid as laid out: wait until the line is back in it.
        tryVerify(() => findChild(s, "tvLine_builtin_7") !== null);
        // The new count widens the tab, and the row lays the tabs out again on the next polish:
        // moving before that would move on stale positions.
        tryVerify(() => s._rectOf(findChild(s, "tvTab1")).x > s._rectOf(findChild(s, "tvTab0")).right,
                  5000, "the tab row is laid out");

        press(["right", "up", "right", "ok"]);
        compare(focused(s), "tvTab1");
        compare(s.tabIndex, 1);
        verify(findChild(s, "tvRulesList").visible);
        verify(!findChild(s, "tvLinesGrid").visible);
        verify(findChild(findChild(s, "tvTab1"), "tabUnderline").visible);
        verify(Qt.colorEqual(findChild(findChild(s, "tvTab0"), "tabLabel").color,
                             TvTheme.secondaryText));
        press(["down"]);
        verify(focused(s).startsWith("tvGroup_"));
    }

    function test_rule_group_cycle_data() {
        return [ { tag: "proxy to direct", from: "proxy", to: "direct", label: "本地直连" },
                 { tag: "direct to reject", from: "direct", to: "reject", label: "拦截广告" },
                 { tag: "reject to proxy", from: "reject", to: "proxy", label: "走代理专线" },
                 { tag: "unknown to proxy", from: "block", to: "proxy", label: "走代理专线" } ];
    }
    function test_rule_group_cycle(data) {
        const s = makeScreen();
        const first = s.controller.groupModel.get(0);
        s.controller.setRuleGroupAction(first.id, data.from);
        press(["right", "up", "right", "ok", "down"]);
        const tileName = "tvGroup_" + first.id;
        compare(focused(s), tileName);
        verify(textOf(s, tileName, "tileTitle").startsWith(first.name + "（"));
        verify(textOf(s, tileName, "tileTitle").endsWith(" 条规则）"));
        verify(textOf(s, tileName, "tileHint").endsWith(" · 按 OK 切换"));
        press(["ok"]);
        compare(s.controller.groupModel.get(0).action, data.to);
        compare(lastToast(), first.name + " 已切换策略");
        compare(textOf(s, tileName, "tileHint"), data.label + " · 按 OK 切换");
        const colours = { "本地直连": TvTheme.lightGrey, "拦截广告": TvTheme.amber,
                          "走代理专线": TvTheme.accent };
        verify(Qt.colorEqual(findChild(findChild(s, tileName), "tileHint").color,
                             colours[data.label]));
        compare(focused(s), tileName);  // the delegate was updated, not rebuilt
        press(["up"]);
        compare(textOf(s, tileName, "tileHint"), data.label);
    }

    // ---- pairing and update

    function test_pair_code_data() {
        return [ { tag: "six characters", code: "123456", shown: "123 456" },
                 { tag: "five characters", code: "12345", shown: "12345" },
                 { tag: "seven characters", code: "1234567", shown: "1234567" },
                 { tag: "none", code: "", shown: "" } ];
    }
    function test_pair_code(data) {
        const s = makeScreen();
        Rig.setPairCode(s.controller, data.code);
        compare(textOf(s, "tvPairTile", "tileBadgeText"), data.shown);
        compare(findChild(findChild(s, "tvPairTile"), "tileBadge").visible, data.code !== "");
        compare(textOf(s, "tvPairTile", "tileSubtitle"),
                data.code !== "" ? "手机打开 /pair 输入右侧 6 位码"
                                 : "按 OK 生成 6 位码，手机打开 /pair 同步");
    }

    function test_pairing_ok_shows_the_backend_code() {
        const s = makeScreen();
        press(["down", "down", "down"]);
        compare(focused(s), "tvPairTile");
        press(["ok"]);
        tryVerify(() => s.controller.tvPairCode.length === 6, 5000);
        compare(textOf(s, "tvPairTile", "tileBadgeText"),
                s.controller.tvPairCode.slice(0, 3) + " " + s.controller.tvPairCode.slice(3));
        tryCompare(tc, "toasts", ["已生成最新 6 位手机配对码"]);
    }

    function test_update_tile_data() {
        return [ { tag: "update known", update: true }, { tag: "none known", update: false } ];
    }
    function test_update_tile(data) {
        const s = makeScreen();
        Rig.setUpdate(s.controller, data.update);
        const tile = "tvUpdateTile";
        compare(textOf(s, tile, "tileTitle"), data.update ? "发现新版本 v1.5.0" : "版本自动更新 · v" + s.controller.appVersion);
        // Shown without the focus when an update is known.
        compare(textOf(s, tile, "tileHint"), data.update ? "按 OK 升级" : "");
        compare(findChild(s, tile).selected, data.update);
        compare(textOf(s, tile, "tileSubtitle"),
                data.update ? "SHA-256 校验包已就绪，按 OK 自动下载安装"
                            : "后台自动检测新版 TV 安装包并一键升级");
        press(["down", "down", "down", "down"]);
        compare(focused(s), tile);
        compare(textOf(s, tile, "tileHint"), data.update ? "按 OK 升级" : "按 OK 检测");
        const stages = [], subtitles = [];
        const record = () => {
            stages.push(s.controller.updateStage);
            subtitles.push(textOf(s, tile, "tileSubtitle"));
        };
        s.controller.changed.connect(record);
        press(["ok"]);
        s.controller.changed.disconnect(record);
        // The first stage the OK leads to tells the self-update from a check.
        compare(stages[0], data.update ? Zalvo.UpdateStage.downloading : Zalvo.UpdateStage.checking);
        // While it downloads, the tile shows the controller's progress text.
        if (data.update)
            verify(subtitles[0].startsWith("正在下载 v1.5.0"), subtitles[0]);
        tryVerify(() => tc.toasts.length === 1, 15000);
        compare(lastToast(), s.controller.lastMessage);
    }

    // ---- directional focus

    function test_focus_moves_data() {
        // From the connection tile (the first focus), the keys, then the tile that has the focus.
        return [
            { tag: "connection right to the grid", keys: ["right"], to: "tvLine_builtin_6" },
            { tag: "mode right to the grid", keys: ["down", "right"], to: "tvLine_builtin_7" },
            { tag: "bridge right to the grid", keys: ["down", "down", "right"], to: "tvLine_builtin_5" },
            { tag: "pairing right to the grid", keys: ["down", "down", "down", "right"],
              to: "tvLine_builtin_8" },
            { tag: "update right to the grid", keys: ["down", "down", "down", "down", "right"],
              to: "tvLine_builtin_8" },
            { tag: "down the grid", keys: ["right", "down", "down"], to: "tvLine_builtin_5" },
            { tag: "across the grid", keys: ["right", "right", "down"], to: "tvLine_builtin_4" },
            { tag: "grid left to the column", keys: ["right", "down", "down", "left"],
              to: "tvBridgeTile" },
            { tag: "first row up to tab 0", keys: ["right", "up"], to: "tvTab0" },
            { tag: "first row up to tab 1", keys: ["right", "right", "up"], to: "tvTab1" },
            { tag: "tab down to the grid", keys: ["right", "up", "right", "down"],
              to: "tvLine_builtin_3" },
            { tag: "tab 1 up to the back tile", keys: ["right", "right", "up", "up"],
              to: "tvBackTile" },
            { tag: "back tile down to tab 1", keys: ["right", "right", "up", "up", "down"],
              to: "tvTab1" },
            { tag: "tab 0 left to the column", keys: ["right", "up", "left"], to: "tvConnectionTile" },
            { tag: "rule group left to the column, not up to a tab",
              keys: ["right", "up", "right", "ok", "down", "left"], to: "tvConnectionTile" },
            { tag: "edge: left of the column", keys: ["left"], to: "tvConnectionTile" },
            // Nothing above the column: Up goes across to the top bar's way out.
            { tag: "column up to the back tile", keys: ["up"], to: "tvBackTile" },
            { tag: "tab 0 up to the back tile", keys: ["right", "up", "up"], to: "tvBackTile" },
            { tag: "mode up to the connection tile", keys: ["down", "up"], to: "tvConnectionTile" },
            { tag: "update up the column", keys: ["down", "down", "down", "down", "up"],
              to: "tvPairTile" },
            { tag: "edge: below the column", keys: ["down", "down", "down", "down", "down"],
              to: "tvUpdateTile" },
            { tag: "edge: right of the grid", keys: ["right", "right", "right"],
              to: "tvLine_builtin_3" },
            { tag: "edge: below the grid", keys: ["right", "down", "down", "down", "down"],
              to: "tvLine_builtin_8" },
            { tag: "edge: above the back tile", keys: ["right", "right", "up", "up", "up"],
              to: "tvBackTile" },
            { tag: "edge: right of the back tile", keys: ["right", "right", "up", "up", "right"],
              to: "tvBackTile" },
        ];
    }
    function test_focus_moves(data) {
        const s = makeScreen();
        press(data.keys);
        compare(focused(s), data.to);
    }

    function test_small_window_has_one_line_per_row() {
        const s = makeScreen({ width: 660 });
        press(["right"]);
        compare(focused(s), "tvLine_builtin_6");
        press(["right"]);
        compare(focused(s), "tvLine_builtin_6");  // nothing beside it
        press(["down"]);
        compare(focused(s), "tvLine_builtin_3");
        const back = findChild(s, "tvBackTile");
        verify(back.mapToItem(s, back.width, 0).x <= s.width, "the back tile is inside the window");
        // Up the grid, to the tabs, then across to the way out.
        press(["up", "up", "up"]);
        compare(focused(s), "tvBackTile");
    }

    // Every text of the left column's tiles lies inside its tile, uncut, with a code shown: in a
    // small window the code went beside a cut title and the state's second line pushed the
    // rates past the tile's bottom.
    function test_left_tiles_hold_their_texts_data() {
        return [ { tag: "wide", width: 1160 }, { tag: "small window", width: 660 } ];
    }
    function test_left_tiles_hold_their_texts(data) {
        const s = makeScreen({ width: data.width });
        Rig.setPairCode(s.controller, "123456");
        const texts = (item, out) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (!child.visible)
                    continue;
                if (child.text !== undefined && child.truncated !== undefined)
                    out.push(child);
                texts(child, out);
            }
            return out;
        };
        for (const name of ["tvConnectionTile", "tvModeTile", "tvBridgeTile", "tvPairTile", "tvUpdateTile"]) {
            const tile = findChild(s, name);
            waitForRendering(s);
            for (const t of texts(tile, [])) {
                const r = t.mapToItem(tile, 0, 0, t.width, t.height);
                const label = name + ": \"" + t.text + "\"";
                verify(r.y >= 0 && r.y + r.height <= tile.height, label + " runs past the tile");
                verify(r.x >= 0 && r.x + Math.min(t.width, t.implicitWidth) <= tile.width, label + " runs past the side");
                if (t.objectName !== "tvRoute")  // the line's name is data and may elide
                    verify(!t.truncated, label + " is cut");
            }
        }
        const badge = findChild(findChild(s, "tvPairTile"), "tileBadge");
        verify(badge.visible);
    }

    function test_focus_scores_data() {
        const from = { x: 0, y: 0, width: 100, height: 100 };
        return [
            { tag: "aligned beats nearer but offset", from: from, direction: "right",
              candidates: [{ x: 150, y: 120, width: 100, height: 100 },
                           { x: 300, y: 0, width: 100, height: 100 }], pick: 0 },
            { tag: "gap outweighs offset", from: from, direction: "right",
              candidates: [{ x: 110, y: 60, width: 100, height: 100 },
                           { x: 400, y: 0, width: 100, height: 100 }], pick: 0 },
            { tag: "centre must lie beyond", from: from, direction: "down",
              candidates: [{ x: 0, y: 40, width: 100, height: 20 }], pick: -1 },
            { tag: "far across, out of the beam", from: from, direction: "down",
              candidates: [{ x: 500, y: 150, width: 100, height: 100 }], pick: -1 },
            { tag: "up: out of the beam when nothing is above", from: from, direction: "up",
              candidates: [{ x: 500, y: -150, width: 100, height: 100 }], pick: 0 },
            { tag: "up: the column's tile before one across", from: from, direction: "up",
              candidates: [{ x: 500, y: -60, width: 100, height: 40 },
                           { x: 0, y: -400, width: 100, height: 100 }], pick: 1 },
            { tag: "up: nearest across wins", from: from, direction: "up",
              candidates: [{ x: 900, y: -150, width: 100, height: 100 },
                           { x: 400, y: -150, width: 100, height: 100 }], pick: 1 },
            { tag: "up: a tile level with this one is not above", from: from, direction: "up",
              candidates: [{ x: 500, y: 0, width: 100, height: 60 }], pick: -1 },
            { tag: "a tile above that starts at the same edge is not to the left",
              from: { x: 100, y: 100, width: 600, height: 80 }, direction: "left",
              candidates: [{ x: 100, y: 0, width: 300, height: 50 },
                           { x: -400, y: 90, width: 300, height: 200 }], pick: 1 },
            { tag: "out of the beam but more along", from: from, direction: "left",
              candidates: [{ x: -400, y: 150, width: 100, height: 100 }], pick: 0 },
        ];
    }
    function test_focus_scores(data) {
        const s = makeScreen();
        compare(s.focusMath.pick(data.from, data.candidates, data.direction), data.pick);
    }

    // ---- what survives and what does not

    function test_focus_lands_on_a_neighbour_when_the_focused_tile_goes() {
        const s = makeScreen();
        press(["right", "down"]);
        compare(focused(s), "tvLine_builtin_7");
        Rig.setLine(s.controller, "builtin_7", { enabled: false });
        tryVerify(() => focused(s) !== "" && focused(s) !== "tvLine_builtin_7");
        verify(focused(s).startsWith("tvLine_"), focused(s));
    }

    function test_focus_and_scroll_survive_ticking() {
        // A short window, so that both the column and the grid scroll.
        const s = makeScreen({ height: 330 });
        // Signed in first, so that no bootstrap replaces the lines while the test runs.
        let synced = false;
        s.controller.trySyncFromServer().then(() => synced = true);
        tryVerify(() => synced && findChild(s, "tvLine_dev_sg_01") !== null, 10000);
        const grid = findChild(s, "tvLinesGrid");
        const column = findChild(s, "tvLeftColumn");
        // Pairing: the poll runs every 2 s from here on.
        press(["down", "down", "down", "ok"]);
        tryVerify(() => s.controller.tvPairCode.length === 6, 5000);
        press(["down"]);
        compare(focused(s), "tvUpdateTile");
        verify(column.contentY > 0, "the column scrolled to the update tile");
        press(["right", "right"]);
        compare(focused(s), "tvLine_dev_sg_01");
        verify(grid.contentY > grid.originY, "the grid scrolled to the last row");
        const tile = findChild(s, "tvLine_dev_sg_01");
        verify(tile.mapToItem(grid, 0, tile.height).y <= grid.height, "the last row is in view");
        press(["ok"]);
        tryCompare(s.controller, "tunnelState", Zalvo.TunnelState.connected, 5000);
        const gridY = grid.contentY, columnY = column.contentY;
        const start = s.controller.connectedSeconds;
        let sample = 0;
        tryVerify(() => {
            Rig.playTraffic(s.controller, 2048 * ++sample, 1024);
            return s.controller.connectedSeconds >= start + 3;
        }, 10000);
        compare(focused(s), "tvLine_dev_sg_01");
        verify(s._focusedTile() === tile, "the same tile, not a rebuilt one");
        compare(grid.contentY, gridY);
        compare(column.contentY, columnY);
        compare(s.tabIndex, 0);
        verify(findChild(s, "tvClock").text >= "00:00:03");
        verify(findChild(s, "tvDownRate").text.endsWith(" KB/s"));
    }

    function test_leaving_and_entering_starts_afresh() {
        const c = Rig.makeController();
        const app = createTemporaryObject(appComponent, tc, { controller: c });
        Rig.setTvMode(c, true);
        let s = findChild(app, "tvScreen");
        tryVerify(() => focused(s) === "tvConnectionTile");
        tryVerify(() => findChild(s, "tvLine_builtin_1") !== null, 5000, "the grid is filled");
        press(["right", "up", "right", "ok"]);
        compare(s.tabIndex, 1);
        // Leave through the back tile, with OK.
        press(["up", "ok"]);
        compare(c.tvMode, false);
        compare(findChild(app, "tvScreen"), null);
        Rig.setTvMode(c, true);
        s = findChild(app, "tvScreen");
        compare(s.tabIndex, 0);
        tryVerify(() => focused(s) === "tvConnectionTile");
    }
}
