import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvane
import QuorvaneTest

// The account page: figures in both layouts, the update card in each stage, the device rows and
// their one question at a time.
TestCase {
    id: tc
    name: "AccountScreen"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    property var toasts: []

    Component {
        id: screenComponent
        AccountScreen {
            width: 1160
            height: 760
            showToast: text => tc.toasts.push(text)
        }
    }

    function makeScreen(controller, width) {
        toasts = [];
        const c = controller || Rig.makeController();
        const screen = createTemporaryObject(screenComponent, tc, { controller: c });
        verify(screen);
        if (width)
            screen.width = width;
        waitForRendering(screen);
        return screen;
    }
    function item(parent, name) {
        const found = findChild(parent, name);
        verify(found, "no item " + name);
        return found;
    }
    function lastToast() { return toasts.length ? toasts[toasts.length - 1] : ""; }
    // [title, value, unit or null when hidden, line] as shown.
    function figure(screen, name) {
        const block = item(screen, name);
        const unit = item(block, "figureUnit");
        return [block.title, item(block, "figureValue").text, unit.visible ? unit.text : null,
                item(block, "figureLine").text];
    }

    function test_figures_data() {
        return [
            { tag: "wide, sample account", width: 1160, account: null,
              used: ["已用流量", "142.8", " GB", "还剩 357.2 GB"],
              quota: ["套餐总流量", "500", " GB", "Pro 套餐"],
              devices: ["已登录设备", "3 / 5", " 台", "支持电脑、手机与电视同时在线"],
              expiry: ["到期时间", "2027-12-31", null, ""] },
            { tag: "narrow, sample account", width: 660, account: null,
              used: ["已用流量", "142.8", " GB", "剩余 357.2 GB"],
              quota: ["套餐总额度", "500", " GB", "Pro 套餐"],
              devices: ["在线设备", "3 / 5", " 台", "支持多端同时在线"],
              expiry: ["有效期至", "2027-12-31", null, ""] },
            { tag: "used above quota, more devices than allowed", width: 1160,
              account: ["me@example.org", 612.34, 500.4, 5, 6],
              used: ["已用流量", "612.3", " GB", "还剩 0.0 GB"],
              quota: ["套餐总流量", "500", " GB", "Pro 套餐"],
              devices: ["已登录设备", "6 / 5", " 台", "支持电脑、手机与电视同时在线"],
              expiry: ["到期时间", "2027-12-31", null, "me@example.org"] },
        ];
    }
    function test_figures(data) {
        const c = Rig.makeController();
        if (data.account)
            Rig.setAccount(c, ...data.account);
        const screen = makeScreen(c, data.width);
        compare(figure(screen, "usedFigure"), data.used);
        compare(figure(screen, "quotaFigure"), data.quota);
        compare(figure(screen, "deviceFigure"), data.devices);
        compare(figure(screen, "expiryFigure"), data.expiry);
    }

    function test_layouts_data() {
        return [ { tag: "wide", width: 1160, narrow: false },
                 { tag: "narrow", width: 660, narrow: true } ];
    }
    function test_layouts(data) {
        const screen = makeScreen(null, data.width);
        compare(item(screen, "tvPreviewButton").visible, !data.narrow);
        compare(item(screen, "syncButton").label, data.narrow ? "同步额度" : "同步最新额度");
        const used = item(screen, "usedFigure"), quota = item(screen, "quotaFigure");
        const devices = item(screen, "deviceFigure"), expiry = item(screen, "expiryFigure");
        compare(quota.y, used.y);
        compare(expiry.y, devices.y);
        if (data.narrow) {
            verify(devices.y > used.y);
            compare(devices.x, used.x);
        } else {
            compare(devices.y, used.y);
            verify(expiry.x > devices.x && devices.x > quota.x && quota.x > used.x);
        }
    }

    function test_header_buttons() {
        const screen = makeScreen();
        const c = screen.controller;
        mouseClick(item(screen, "tvPreviewButton"));
        compare(c.tvMode, true);
    }

    // The resynchronisation uses the session's token: its toast is the outcome, and the button
    // is busy (a second press ignored) until the answer is in.
    function test_sync_reports_its_outcome() {
        const screen = makeScreen();
        const c = screen.controller;
        const button = item(screen, "syncButton");
        // Not signed in: no token to sync with.
        mouseClick(button);
        tryCompare(tc, "toasts", ["同步失败，请稍后重试"], 10000);

        let signedIn = null;
        c.login("demo@quorvane.test", "quorvane-dev", "").then(text => signedIn = text);
        tryVerify(() => signedIn === "", 10000, "sign-in");
        verify(Rig.setBackendFaults({ bootstrap: { delayMs: 600, times: 1 } }));
        toasts = [];
        mouseClick(button);
        compare(button.enabled, false);
        compare(button.label, "正在同步…");
        mouseClick(button); // ignored
        tryCompare(tc, "toasts", ["已同步最新账户与分流策略"], 10000);
        tryVerify(() => button.enabled);
        compare(toasts.length, 1);

        // The backend no longer knows the session: its own text, not the success text.
        verify(Rig.setBackendFaults({
            bootstrap: { status: 401, body: { ok: false, error: "登录已失效，请重新登录" } }
        }));
        toasts = [];
        mouseClick(button);
        tryCompare(tc, "toasts", ["登录已失效，请重新登录"], 10000);
        verify(Rig.setBackendFaults({}));
    }

    // ---- update card

    function test_update_card_data() {
        const S = Zalvo.UpdateStage;
        return [
            { tag: "idle, nothing known", stage: S.idle, has: false, notes: "",
              check: "检查更新", checkOn: true, upgrade: null, progress: false, notesShown: false,
              accent: false },
            { tag: "checking, nothing known", stage: S.checking, has: false, notes: "",
              check: "检测中...", checkOn: false, upgrade: null, progress: false,
              notesShown: false, accent: false },
            { tag: "checking with an update known", stage: S.checking, has: true, notes: "修复",
              check: "检测中...", checkOn: false, upgrade: "一键升级至 v1.5.0", upgradeOn: true,
              progress: false, notesShown: true, accent: true },
            { tag: "available with notes", stage: S.available, has: true,
              notes: "第一行\n第二行\n第三行", check: "检查更新", checkOn: true,
              upgrade: "一键升级至 v1.5.0", upgradeOn: true, progress: false, notesShown: true,
              accent: true },
            { tag: "available, empty notes", stage: S.available, has: true, notes: "",
              check: "检查更新", checkOn: true, upgrade: "一键升级至 v1.5.0", upgradeOn: true,
              progress: false, notesShown: false, accent: true },
            { tag: "downloading", stage: S.downloading, has: true, notes: "修复",
              check: "检查更新", checkOn: false, upgrade: "正在升级...", upgradeOn: false,
              progress: true, notesShown: false, accent: true },
            { tag: "installing without update info", stage: S.installing, has: false, notes: "",
              check: "检查更新", checkOn: false, upgrade: "正在升级...", upgradeOn: false,
              progress: true, notesShown: false, accent: false },
        ];
    }
    function test_update_card(data) {
        const c = Rig.makeController();
        Rig.setUpdateState(c, data.stage, 0.42, data.has, data.notes);
        const screen = makeScreen(c);
        const check = item(screen, "checkUpdateButton");
        compare(check.label, data.check);
        compare(check.enabled, data.checkOn);
        const upgrade = item(screen, "upgradeButton");
        compare(upgrade.visible, data.upgrade !== null);
        if (data.upgrade !== null) {
            compare(upgrade.label, data.upgrade);
            compare(upgrade.enabled, data.upgradeOn);
        }
        const progress = item(screen, "updateProgress");
        compare(progress.visible, data.progress);
        if (data.progress)
            compare(progress.value, 0.42);
        const notes = item(screen, "updateNotes");
        compare(notes.visible, data.notesShown);
        if (data.notesShown)
            compare(notes.text, data.notes);
        compare(item(screen, "updateMessage").color,
                data.accent ? ZalvoTokens.accent : ZalvoTokens.secondaryText);
        compare(item(screen, "updateCard").border.color,
                data.accent ? ZalvoTokens.accentBorder : ZalvoTokens.hairline);
    }

    function test_check_for_update_shows_the_result() {
        const screen = makeScreen();
        const c = screen.controller;
        mouseClick(item(screen, "checkUpdateButton"));
        tryVerify(() => toasts.length === 1, 10000);
        compare(lastToast(), c.lastMessage);
        compare(lastToast(), "当前 v" + c.appVersion + " 已是最新版本");
        compare(item(screen, "checkUpdateButton").label, "检查更新");
    }

    function test_auto_update_switch() {
        const screen = makeScreen();
        const c = screen.controller;
        const sw = item(screen, "autoUpdateSwitch");
        compare(sw.checked, true);
        mouseClick(sw);
        compare(c.autoUpdateEnabled, false);
        compare(lastToast(), "已关闭后台自动更新检测");
        sw.Accessible.toggleAction();
        compare(c.autoUpdateEnabled, true);
        compare(lastToast(), "已开启后台自动更新检测");
    }

    // ---- devices

    function test_device_rows() {
        const screen = makeScreen();
        const current = item(screen, "device_d_mac");
        compare(item(current, "deviceOnline").visible, true);
        compare(item(current, "deviceOnline").text, "本机在线");
        compare(item(current, "deviceOnline").color, ZalvoTokens.accent);
        compare(item(current, "deviceSignOut").visible, false);
        compare(item(item(screen, "device_d_win"), "deviceSignOut").visible, true);
    }

    function test_one_row_asks_at_a_time_then_confirm() {
        const screen = makeScreen();
        const c = screen.controller;
        const win = item(screen, "device_d_win"), ios = item(screen, "device_d_ios");
        mouseClick(item(win, "deviceSignOut"));
        verify(item(win, "deviceConfirm").visible);
        compare(item(win, "deviceConfirm").text, "确认退出");
        compare(item(win, "deviceConfirm").color, ZalvoTokens.error);
        verify(item(win, "deviceCancel").visible);
        // The second row takes the question.
        mouseClick(item(ios, "deviceSignOut"));
        verify(!item(win, "deviceConfirm").visible);
        verify(item(win, "deviceSignOut").visible);
        verify(item(ios, "deviceConfirm").visible);
        mouseClick(item(ios, "deviceConfirm"));
        compare(findChild(screen, "device_d_ios"), null);
        compare(lastToast(), "已下线该设备");
        compare(figure(screen, "deviceFigure")[1], "2 / 5");
        compare(screen.pendingRemoveId, "");
        verify(item(item(screen, "device_d_win"), "deviceSignOut").visible);
    }

    function test_cancel_keeps_the_device() {
        const screen = makeScreen(null, 660);
        const win = item(screen, "device_d_win");
        mouseClick(item(win, "deviceSignOut"));
        mouseClick(item(win, "deviceCancel"));
        verify(item(win, "deviceSignOut").visible);
        compare(item(screen, "deviceRepeater").count, 3);
        compare(toasts.length, 0);
    }
}
