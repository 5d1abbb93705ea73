import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvane
import QuorvaneTest

// The shell: which top-level screen the controller's state selects, navigation, toast, footer.
TestCase {
    id: tc
    name: "Shell"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    Component {
        id: appComponent
        QuorvaneApp { width: 1160; height: 760 }
    }

    function makeApp(loggedIn) {
        const c = Rig.makeController();
        Rig.setLoggedIn(c, loggedIn === undefined ? true : loggedIn);
        const app = createTemporaryObject(appComponent, tc, { controller: c });
        verify(app);
        return app;
    }
    function topScreen(app) {
        const loader = findChild(app, "topLoader");
        return loader.item ? loader.item.objectName : "";
    }
    function currentPage(app) {
        const pages = findChild(app, "pages");
        return pages.children[pages.currentIndex].objectName;
    }
    function visibleChild(app, name) {
        const item = findChild(app, name);
        return item !== null && item.visible;
    }

    // ---- top-level choice

    function test_top_level_data() {
        // Each step: what happens, then the screen that must show.
        return [
            { tag: "tv on while signed out, and back", loggedIn: false,
              steps: [["start", "loginScreen"], ["tv", "tvScreen"], ["desktop", "loginScreen"]] },
            { tag: "tv on while signed in, and back", loggedIn: true,
              steps: [["start", "mainLayout"], ["tv", "tvScreen"], ["desktop", "mainLayout"]] },
            { tag: "sign-out and sign-in", loggedIn: true,
              steps: [["start", "mainLayout"], ["logout", "loginScreen"], ["login", "mainLayout"]] },
            { tag: "sign-out while in tv mode stays tv", loggedIn: true,
              steps: [["tv", "tvScreen"], ["logout", "tvScreen"], ["desktop", "loginScreen"]] },
        ];
    }
    function test_top_level(data) {
        const app = makeApp(data.loggedIn);
        const c = app.controller;
        for (const [what, expected] of data.steps) {
            if (what === "tv")
                Rig.setTvMode(c, true);
            else if (what === "desktop")
                Rig.setTvMode(c, false);
            else if (what === "logout")
                Rig.logout(c);
            else if (what === "login")
                Rig.setLoggedIn(c, true);
            compare(topScreen(app), expected, what);
        }
    }

    function test_tab_survives_sign_out_and_tv_data() {
        return [ { tag: "bridge tab, sign-out", tab: 3, leave: "logout" },
                 { tag: "account tab, tv mode", tab: 4, leave: "tv" } ];
    }
    function test_tab_survives_sign_out_and_tv(data) {
        const app = makeApp(true);
        mouseClick(findChild(app, "railTile" + data.tab));
        compare(app.tabIndex, data.tab);
        if (data.leave === "logout") {
            Rig.logout(app.controller);
            compare(topScreen(app), "loginScreen");   // at once, whatever tab was selected
            Rig.setLoggedIn(app.controller, true);
        } else {
            Rig.setTvMode(app.controller, true);
            compare(topScreen(app), "tvScreen");
            Rig.setTvMode(app.controller, false);
        }
        compare(topScreen(app), "mainLayout");
        compare(app.tabIndex, data.tab);
        compare(currentPage(app), ["connectPage", "linesPage", "rulesPage", "bridgePage",
                                   "accountPage"][data.tab]);
        verify(findChild(app, "railTile" + data.tab).selected);
    }

    function test_tv_back_tile_leaves_tv_mode_data() {
        return [ { tag: "OK key", how: "key" }, { tag: "click", how: "click" },
                 { tag: "assistive press", how: "a11y" } ];
    }
    function test_tv_back_tile_leaves_tv_mode(data) {
        const app = makeApp(true);
        Rig.setTvMode(app.controller, true);
        const tile = findChild(app, "tvBackTile");
        compare(tile.text, "返回桌面/触屏版");
        if (data.how === "key") {
            tile.forceActiveFocus();
            keyClick(Qt.Key_Return);
        } else if (data.how === "click") {
            mouseClick(tile);
        } else {
            tile.Accessible.pressAction();
        }
        compare(app.controller.tvMode, false);
        compare(topScreen(app), "mainLayout");
    }

    // ---- navigation

    function test_width_switch_keeps_tab_data() {
        return [ { tag: "721 wide", width: 721, rail: true },
                 { tag: "720 narrow", width: 720, rail: false },
                 { tag: "660 narrow", width: 660, rail: false } ];
    }
    function test_width_switch_keeps_tab(data) {
        const app = makeApp(true);
        mouseClick(findChild(app, "railTile" + 2));
        const screenBefore = findChild(app, "rulesPage").item;
        verify(screenBefore);
        app.width = data.width;
        compare(visibleChild(app, "navigationRail"), data.rail);
        compare(visibleChild(app, "bottomTabBar"), !data.rail);
        compare(app.tabIndex, 2);
        compare(currentPage(app), "rulesPage");
        // The screen itself is kept, not rebuilt.
        compare(findChild(app, "rulesPage").item, screenBefore);
        if (!data.rail) {
            const cell = findChild(app, "tabCell2");
            verify(cell.current);
            const label = findChild(cell, "tabLabel");
            verify(Qt.colorEqual(label.color, ZalvoTokens.accent));
            verify(label.font.bold);
            mouseClick(findChild(app, "tabCell1"));
            compare(app.tabIndex, 1);
            // Back to wide: the rail shows the tab picked in the tab bar.
            app.width = 1160;
            verify(findChild(app, "railTile1").selected);
        }
    }

    // A tab built earlier and hidden while the window crosses the breakpoint is in the new form
    // as soon as it is shown again, not only after the next resize.
    function test_hidden_tab_follows_the_breakpoint_data() {
        return [ { tag: "connect narrowed", tab: 0, from: 1160, to: 660 },
                 { tag: "lines narrowed", tab: 1, from: 1160, to: 660 },
                 { tag: "lines widened", tab: 1, from: 660, to: 1160 },
                 { tag: "rules narrowed", tab: 2, from: 1160, to: 660 },
                 { tag: "bridge widened", tab: 3, from: 660, to: 1160 },
                 { tag: "account narrowed", tab: 4, from: 1160, to: 660 } ];
    }
    function test_hidden_tab_follows_the_breakpoint(data) {
        const app = makeApp(true);
        app.width = data.from;
        app._selectTab(data.tab);
        const pages = findChild(app, "pages");
        tryVerify(() => pages.children[data.tab].item !== null);
        const screen = pages.children[data.tab].item;
        tryCompare(screen, "narrow", data.from < 680);
        waitForRendering(app);
        app._selectTab((data.tab + 1) % 5);
        waitForRendering(app);
        app.width = data.to;
        waitForRendering(app);
        app._selectTab(data.tab);
        // What the first frame after the switch shows.
        compare(screen.width, pages.width);
        compare(screen.narrow, data.to < 680);
        compare(findChild(screen, "scroller").width, pages.width);
        if (data.tab === 1)
            compare(findChild(screen, "searchField").width, data.to < 680 ? 156 : 204);
    }

    function test_tabs_are_built_on_first_visit() {
        const app = makeApp(true);
        verify(findChild(app, "connectPage").item !== null);
        verify(findChild(app, "accountPage").item === null);
        mouseClick(findChild(app, "railTile4"));
        verify(findChild(app, "accountPage").item !== null);
        mouseClick(findChild(app, "railTile0"));
        verify(findChild(app, "accountPage").item !== null);   // kept
        verify(findChild(app, "linesPage").item === null);
    }

    function test_update_dot_data() {
        return [ { tag: "rail", width: 1160 }, { tag: "tab bar", width: 700 } ];
    }
    function test_update_dot(data) {
        const app = makeApp(true);
        app.width = data.width;
        const owner = findChild(app, data.width > 720 ? "railTile4" : "tabCell4");
        const dot = findChild(owner, "updateDot");
        verify(!dot.visible);
        Rig.setUpdate(app.controller, true);
        verify(dot.visible);
        // Only on "我的".
        const other = findChild(app, data.width > 720 ? "railTile1" : "tabCell1");
        verify(!findChild(other, "updateDot").visible);
        Rig.setUpdate(app.controller, false);
        verify(!dot.visible);
    }

    function test_rail_header() {
        const app = makeApp(true);
        const dot = findChild(app, "statusDot");
        verify(Qt.colorEqual(dot.color, ZalvoTokens.idleIndicator));
        Rig.setConnected(app.controller, true);
        verify(Qt.colorEqual(dot.color, ZalvoTokens.accent));

        const minimize = findChild(app, "minimizeButton");
        const hide = findChild(app, "hideButton");
        compare(minimize.tip, "最小化窗口");
        compare(hide.tip, "收起到顶部状态栏（后台运行）");
        mouseMove(minimize, 5, 5);
        tryVerify(() => minimize.ToolTip.toolTip.visible, 3000);
        compare(minimize.ToolTip.text, "最小化窗口");
        mouseClick(minimize);
        tryVerify(() => Rig.supervisorLog(app.controller).indexOf("minimize") >= 0);
        mouseClick(hide);
        tryVerify(() => Rig.supervisorLog(app.controller).indexOf("hide") >= 0);
    }

    // ---- account footer

    function test_footer_data() {
        return [
            { tag: "3 of 5, 357.2 GB left", used: 142.8, quota: 500, limit: 5, devices: 3,
              remain: "剩余 357.2 GB", count: "3/5 台", ratio: 142.8 / 500 },
            { tag: "used beyond quota", used: 600, quota: 500, limit: 5, devices: 6,
              remain: "剩余 0.0 GB", count: "6/5 台", ratio: 1 },
            { tag: "no quota", used: 0, quota: 0, limit: 0, devices: 0,
              remain: "剩余 0.0 GB", count: "0/0 台", ratio: 0 },
        ];
    }
    function test_footer(data) {
        const app = makeApp(true);
        Rig.setAccount(app.controller, "user@example.test", data.used, data.quota, data.limit,
                       data.devices);
        compare(findChild(app, "remainText").text, data.remain);
        compare(findChild(app, "deviceText").text, data.count);
        const bar = findChild(app, "usageBar");
        fuzzyCompare(findChild(app, "usageFill").width, bar.width * data.ratio, 0.5);
    }

    function test_footer_before_any_sync_shows_the_initial_account() {
        const app = makeApp(true);
        // The initial account: 142.8 GB used of 500, five devices allowed.
        compare(findChild(app, "remainText").text, "剩余 357.2 GB");
        verify(/^\d+\/5 台$/.test(findChild(app, "deviceText").text));
        verify(findChild(app, "footerEmail").text.indexOf("undefined") < 0);
    }

    function test_footer_long_email_is_cut() {
        const app = makeApp(true);
        Rig.setAccount(app.controller, "a.very.long.address.for.testing.the.rail@example.test",
                       1, 10, 5, 1);
        const email = findChild(app, "footerEmail");
        verify(email.truncated);
        verify(email.width <= ZalvoTokens.railWidth);
    }

    function test_footer_logout_shows_login() {
        const app = makeApp(true);
        const link = findChild(app, "logoutLink");
        compare(link.text, "退出");
        mouseClick(link);
        compare(app.controller.isLoggedIn, false);
        compare(topScreen(app), "loginScreen");
    }

    // ---- toast

    function toastLabel(app) {
        return findChild(app, "toastLabel");
    }
    function toastShown(app) {
        return findChild(app, "toast").visible;
    }

    function test_toast_blank_data() {
        return [ { tag: "empty", text: "" }, { tag: "spaces", text: "   " },
                 { tag: "tabs and newline", text: "\t\n " }, { tag: "undefined", text: undefined } ];
    }
    function test_toast_blank(data) {
        const app = makeApp(true);
        app._showToast(data.text);
        verify(!toastShown(app));
        app._showToast("已连接");
        verify(toastShown(app));
        app._showToast(data.text);      // leaves the visible toast as it is
        compare(toastLabel(app).text, "已连接");
        verify(toastShown(app));
    }

    function test_toast_untrimmed_and_two_lines() {
        const app = makeApp(true);
        app._showToast("  前后有空格  ");
        compare(toastLabel(app).text, "  前后有空格  ");
        compare(toastLabel(app).maximumLineCount, 2);
        compare(toastLabel(app).elide, Text.ElideRight);
        tryVerify(() => !toastShown(app), 5000);
    }

    function test_toast_second_replaces_first() {
        const app = makeApp(true);
        const t0 = Date.now();
        app._showToast("第一条");
        tryVerify(() => Date.now() - t0 >= 1000, 3000);
        const t1 = Date.now();
        app._showToast("第二条");
        compare(toastLabel(app).text, "第二条");
        // Past the first toast's end the second one is still up.
        tryVerify(() => Date.now() - t0 >= 2700, 4000);
        verify(toastShown(app));
        compare(toastLabel(app).text, "第二条");
        tryVerify(() => !toastShown(app), 5000);
        verify(Date.now() - t1 >= 2300, "hidden " + (Date.now() - t1) + " ms after the second");
    }

    function test_toast_passes_clicks_through() {
        const app = makeApp(true);
        app.width = 700;
        app._showToast("一条提示");
        const toast = findChild(app, "toast");
        const cell = findChild(app, "tabCell3");
        // The toast sits over the tab bar's cells; a click there reaches the cell.
        const p = cell.mapToItem(app, cell.width / 2, 4);
        verify(toast.contains(toast.mapFromItem(app, p.x, p.y)));
        mouseClick(app, p.x, p.y);
        compare(app.tabIndex, 3);
    }
}
