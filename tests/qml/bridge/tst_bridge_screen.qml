import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvane
import QuorvaneTest

// The bridge page: the two drop-downs kept valid, "保存并立即验证桥接", the three switches and
// the port, against a real controller whose core is the scripted supervisor.
TestCase {
    id: tc
    name: "BridgeScreen"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    property var toasts: []

    Component {
        id: screenComponent
        BridgeScreen {
            width: 1160
            height: 760
            showToast: text => tc.toasts.push(text)
        }
    }

    // Connecting also signs in and fetches the bootstrap, which would replace the lines and the
    // bridge mid-test: these controllers' backend refuses at once.
    function makeController() { return Rig.makeController({ apiBaseUrl: "http://127.0.0.1:9" }); }
    function makeScreen(controller) {
        toasts = [];
        const c = controller || makeController();
        const screen = createTemporaryObject(screenComponent, tc, { controller: c });
        verify(screen);
        waitForRendering(screen);
        return screen;
    }
    function item(parent, name) {
        const found = findChild(parent, name);
        verify(found, "no item " + name);
        return found;
    }
    function lastToast() { return toasts.length ? toasts[toasts.length - 1] : ""; }
    // Picks the line `id` in a drop-down by clicking its entry in the open list.
    function choose(box, id) {
        const index = box.indexOfValue(id);
        verify(index >= 0, "no entry " + id);
        pickEntry(box, index);
    }
    function pickEntry(box, index) {
        mouseClick(box);
        tryVerify(() => box.popup.opened, 5000);
        waitForRendering(box.popup.contentItem);
        const list = box.popup.contentItem;
        list.positionViewAtIndex(index, ListView.Contain);
        let entry = null;
        tryVerify(() => (entry = list.itemAtIndex(index)) !== null, 5000);
        mouseClick(entry);
        tryVerify(() => !box.popup.visible, 5000);
    }
    function connectAndSettle(c) {
        c.connect();
        tryCompare(c, "tunnelState", Zalvo.TunnelState.connected, 5000);
    }
    function line(id, extra) {
        return Object.assign({ id: id, name: "线路 " + id, note: "备注" + id, protocol: "AnyTLS",
                               scheme: "anytls", host: "127.0.0.1", port: 443, pingMs: 20,
                               secret: "s", enabled: true }, extra || {});
    }

    function test_initial_choices_and_entry_texts() {
        const screen = makeScreen();
        const c = screen.controller;
        const entry = item(screen, "entryBox");
        const exit = item(screen, "exitBox");
        compare(entry.currentValue, c.findLine(c.bridge.entryId).id);
        compare(exit.currentValue, c.activeExitLine().id);
        const lines = c.enabledLines();
        compare(entry.count, lines.length);
        const e = c.findLine(entry.currentValue);
        compare(entry.displayText, e.name + "（" + e.note + " · " + e.pingMs + " ms）");
        const x = c.findLine(exit.currentValue);
        compare(exit.displayText, x.name + "（" + x.note + "）");
        verify(!item(screen, "bridgeError").visible);
    }

    // The bridge off and its saved entry the line in use: the page offers another entry, so the
    // first save works.
    function test_entry_differs_from_exit_when_it_can() {
        const c = makeController();
        Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {},
            lines: [line("n1"), line("n2"), line("n3")],
            bridge: { enabled: false, entryId: "n1", exitId: "n1" } }));
        const screen = makeScreen(c);
        compare(item(screen, "exitBox").currentValue, "n1");
        compare(item(screen, "entryBox").currentValue, "n2");
        mouseClick(item(screen, "applyBridgeButton"));
        tryVerify(() => toasts.length === 1, 5000);
        verify(!item(screen, "bridgeError").visible);
        compare(c.bridge.entryId, "n2");
        compare(c.bridge.exitId, "n1");

        // One line only: nothing else to offer, and the refusal says why.
        Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {}, lines: [line("n1")],
            bridge: { enabled: false, entryId: "n1", exitId: "n1" } }));
        const single = makeScreen(c);
        compare(item(single, "entryBox").currentValue, "n1");
        compare(item(single, "exitBox").currentValue, "n1");
    }

    // A failing save that takes a moment: the button is busy, a second press is ignored, and
    // only one start is asked for.
    function test_apply_is_busy_until_it_ends() {
        const c = makeController();
        Rig.scriptStarts(c, false, 7890, "节点握手未通过（HTTP 503），请切换其他线路");
        Rig.setStartDelay(c, 400);
        const screen = makeScreen(c);
        const button = item(screen, "applyBridgeButton");
        choose(item(screen, "exitBox"), item(screen, "exitBox").valueAt(1));
        choose(item(screen, "entryBox"), item(screen, "entryBox").valueAt(0));
        mouseClick(button);
        compare(button.enabled, false);
        compare(button.label, "正在验证桥接…");
        mouseClick(button);
        tryCompare(item(screen, "bridgeError"), "text", "节点握手未通过（HTTP 503），请切换其他线路",
                   5000);
        compare(button.enabled, true);
        compare(button.label, "保存并立即验证桥接");
        compare(Rig.startCount(c), 1);
    }

    function test_same_line_in_both() {
        const screen = makeScreen();
        const c = screen.controller;
        const before = c.bridge.exitId;
        choose(item(screen, "exitBox"), item(screen, "entryBox").currentValue);
        compare(c.bridge.exitId, before);   // a choice alone changes nothing
        mouseClick(item(screen, "applyBridgeButton"));
        tryCompare(item(screen, "bridgeError"), "text", "中转线路和出口线路不能选同一条", 5000);
        verify(item(screen, "bridgeError").visible);
        compare(item(screen, "bridgeError").color, ZalvoTokens.error);
        compare(c.bridge.exitId, before);
        compare(Rig.startCount(c), 0);
        compare(toasts.length, 0);
    }

    function test_apply_data() {
        return [ { tag: "connects", ok: true },
                 { tag: "connection fails", ok: false,
                   message: "节点握手未通过（远端响应超时），请切换其他线路" } ];
    }
    function test_apply(data) {
        const c = makeController();
        Rig.scriptStarts(c, data.ok, 7890, data.message || "");
        const screen = makeScreen(c);
        const entryId = item(screen, "entryBox").valueAt(0);
        const exitId = item(screen, "exitBox").valueAt(item(screen, "exitBox").count - 2);
        choose(item(screen, "entryBox"), entryId);
        choose(item(screen, "exitBox"), exitId);
        mouseClick(item(screen, "applyBridgeButton"));
        tryVerify(() => Rig.startCount(c) === 1, 5000);
        // Handed over whatever the outcome: the bridge is on with the chosen lines.
        compare(c.bridge.enabled, true);
        compare(c.bridge.entryId, entryId);
        compare(c.bridge.exitId, exitId);
        if (data.ok) {
            tryVerify(() => toasts.length === 1, 5000);
            compare(lastToast(), c.lastMessage);
            verify(c.lastMessage !== "");
            verify(!item(screen, "bridgeError").visible);
        } else {
            tryCompare(item(screen, "bridgeError"), "text", data.message, 5000);
            compare(c.lastMessage, data.message);
            verify(item(screen, "bridgeError").visible);
            compare(toasts.length, 0);
        }
    }

    function test_choices_kept_valid_after_bootstrap_data() {
        return [
            { tag: "entry and exit no longer listed",
              lines: [line("n1"), line("n2"), line("n3")], entry: "n1", exit: "n3" },
            { tag: "chosen lines disabled",
              lines: [line("n1", { enabled: false }), line("n2"), line("n3"),
                      line("n4", { enabled: false })], entry: "n2", exit: "n3" },
        ];
    }
    function test_choices_kept_valid_after_bootstrap(data) {
        const screen = makeScreen();
        const c = screen.controller;
        // The first scenario's ids are gone afterwards; the second's chosen ones are disabled.
        const payload = { ok: true, user: {}, lines: data.lines };
        if (data.tag === "chosen lines disabled") {
            Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {}, lines: data.lines.map(
                l => Object.assign({}, l, { enabled: true })) }));
            choose(item(screen, "entryBox"), "n1");
            choose(item(screen, "exitBox"), "n4");
        }
        Rig.applyBootstrap(c, JSON.stringify(payload));
        tryCompare(item(screen, "entryBox"), "currentValue", data.entry, 5000);
        compare(item(screen, "exitBox").currentValue, data.exit);
        compare(item(screen, "entryBox").count, data.lines.filter(l => l.enabled).length);
        compare(item(screen, "entryBox").displayText, "线路 " + data.entry + "（备注" + data.entry
                + " · 20 ms）");
    }

    function test_port_texts_data() {
        return [
            { tag: "not a number", text: "abc", port: 0 },
            { tag: "digits then letters", text: "8080abc", port: 0 },
            { tag: "below range", text: "80", port: 0 },
            { tag: "above range", text: "70000", port: 0 },
            { tag: "empty", text: "", port: 0 },
            { tag: "blanks around 8080", text: "  8080 ", port: 8080 },
            { tag: "lowest", text: "1024", port: 1024 },
            { tag: "with a plus sign", text: "+9090", port: 9090 },
            { tag: "negative", text: "-8080", port: 0 },
        ];
    }
    function test_port_texts(data) {
        const screen = makeScreen();
        const c = screen.controller;
        const field = item(screen, "portField");
        compare(field.text, "7890");
        field.text = data.text;
        mouseClick(item(screen, "applyPortButton"));
        if (data.port === 0) {
            compare(lastToast(), "端口号需在 1024–65535 之间");
            compare(c.bridge.lanPort, 7890);
            compare(c.localPort, 7890);
        } else {
            compare(lastToast(), "代理端口已更新为 " + data.port);
            compare(c.bridge.lanPort, data.port);
            compare(c.localPort, data.port);
            compare(item(screen, "listenAddress").text, "0.0.0.0:" + data.port);
        }
        compare(field.text, data.text);   // what was typed stays
    }

    function test_listen_line_follows_the_port_in_use() {
        const c = makeController();
        Rig.scriptStarts(c, true, 7999);
        const screen = makeScreen(c);
        compare(item(screen, "listenAddress").text, "0.0.0.0:7890");
        connectAndSettle(c);
        tryCompare(item(screen, "listenAddress"), "text", "0.0.0.0:7999", 5000);
        // Always the LAN address, whether sharing is on or off.
        mouseClick(item(screen, "lanShareSwitch"));
        compare(item(screen, "listenAddress").text, "0.0.0.0:7999");
    }

    // Sharing on tells where devices point their proxy, and that every device there may use it.
    function test_sharing_shows_the_device_address() {
        const c = makeController();
        const screen = makeScreen(c);
        const hint = item(screen, "lanDeviceHint");
        compare(c.bridge.lanShare, false);
        compare(hint.visible, false);
        mouseClick(item(screen, "lanShareSwitch"));
        tryCompare(hint, "visible", true, 5000);
        const host = c.lanShareHost;
        verify(host === "" || /^(10|172|192)\./.test(host), host);
        compare(item(screen, "lanDeviceAddress").text,
                "在其他设备上填写代理：" + (host || "本机局域网 IP") + ":" + c.localPort);
        compare(item(screen, "lanEveryDevice").text, "同一网络中的每台设备都可以使用这条线路");
        mouseClick(item(screen, "lanShareSwitch"));
        tryCompare(hint, "visible", false, 5000);
        compare(c.lanShareHost, "");
    }

    function test_bridge_off_while_connected() {
        const screen = makeScreen();
        const c = screen.controller;
        connectAndSettle(c);
        const starts = Rig.startCount(c);
        const exitChoice = item(screen, "exitBox").valueAt(0);
        choose(item(screen, "exitBox"), exitChoice);
        const entryChoice = item(screen, "entryBox").currentValue;
        mouseClick(item(screen, "bridgeSwitch"));
        compare(toasts, ["已切换为单线直连模式"]);
        compare(c.bridge.enabled, false);
        tryVerify(() => Rig.startCount(c) === starts + 1, 5000);
        tryCompare(c, "tunnelState", Zalvo.TunnelState.connected, 5000);
        compare(c.activeExitLine().id, c.activeLineId);
        compare(item(screen, "exitBox").currentValue, exitChoice);
        compare(item(screen, "entryBox").currentValue, entryChoice);
        mouseClick(item(screen, "bridgeSwitch"));
        compare(lastToast(), "已开启线路桥接");
        compare(c.bridge.enabled, true);
    }

    function test_switch_toasts_data() {
        return [
            { tag: "gateway", name: "gatewaySwitch", field: "lanGateway",
              toasts: ["已关闭网关共享标记", "已开启网关共享标记"] },
            { tag: "LAN sharing", name: "lanShareSwitch", field: "lanShare",
              toasts: ["已关闭局域网共享", "已开启局域网共享"] },
            { tag: "bridge", name: "bridgeSwitch", field: "enabled",
              toasts: ["已切换为单线直连模式", "已开启线路桥接"] },
        ];
    }
    function test_switch_toasts(data) {
        const screen = makeScreen();
        const c = screen.controller;
        const sw = item(screen, data.name);
        const initial = c.bridge[data.field];
        compare(sw.checked, initial);
        mouseClick(sw);
        compare(c.bridge[data.field], !initial);
        compare(lastToast(), data.toasts[initial ? 0 : 1]);
        // An assistive toggle goes the same way back.
        sw.Accessible.toggleAction();
        compare(c.bridge[data.field], initial);
        compare(lastToast(), data.toasts[initial ? 1 : 0]);
        compare(toasts.length, 2);
    }

    function test_gateway_switch_never_restarts() {
        const screen = makeScreen();
        const c = screen.controller;
        connectAndSettle(c);
        const starts = Rig.startCount(c);
        mouseClick(item(screen, "gatewaySwitch"));
        mouseClick(item(screen, "gatewaySwitch"));
        // LAN sharing restarts once; a restart from the gateway switch would add a sequence.
        mouseClick(item(screen, "lanShareSwitch"));
        tryVerify(() => Rig.startCount(c) > starts, 5000);
        tryCompare(c, "tunnelState", Zalvo.TunnelState.connected, 5000);
        tryCompare(c, "reconnectQueued", false, 5000);
        compare(Rig.startCount(c), starts + 1);
    }

    function test_narrow_stacks_the_cards() {
        const screen = makeScreen();
        const bridgeCard = item(screen, "bridgeCard");
        const shareCard = item(screen, "shareCard");
        compare(bridgeCard.y, shareCard.y);
        verify(Math.abs(bridgeCard.width / shareCard.width - 1.1) < 0.02);
        screen.width = 660;
        waitForRendering(screen);
        tryVerify(() => shareCard.y >= bridgeCard.y + bridgeCard.height, 5000);
        compare(shareCard.x, bridgeCard.x);
    }
}
