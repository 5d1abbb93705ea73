import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The application used with the keyboard alone: in the shell, against devbackend's default
// scenario, with key events only (no pointer) except where a click is the point. Controls are
// told apart by their accessible names, which is what a keyboard user hears from a screen
// reader.
TestCase {
    id: tc
    name: "Keyboard"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    Component {
        id: appComponent
        QuorvaneApp {}
    }

    function makeApp(data) {
        const c = Rig.makeController(data.loggedIn === false ? tc.demoAccount : {});
        Rig.setLoggedIn(c, data.loggedIn !== false);
        const app = createTemporaryObject(appComponent, tc, {
            controller: c,
            width: data.width || 1160,
            height: 760
        });
        app.tabIndex = data.tab || 0;
        waitForRendering(app);
        return app;
    }
    readonly property var demoAccount: ({ demoEmail: "demo@quorvane.test", demoPassword: "quorvane-dev" })

    function focused() {
        return tc.Window.activeFocusItem;
    }
    function nameOf(item) {
        return item ? String(item.Accessible.name) : "";
    }
    // The ring drawn for an item: its own, or the one of the frame around it (a text area's
    // scroll view).
    function ringOf(item) {
        for (let i = item, depth = 0; i && depth < 4; i = i.parent, ++depth) {
            for (let k = 0; k < i.children.length; ++k) {
                if (i.children[k].objectName === "focusRing")
                    return i.children[k];
            }
        }
        return null;
    }
    // The focused control is drawn with its ring, wholly in view: inside its page's scrolled
    // area (a page scrolls to it), or inside the window.
    function verifyFocusShown(where) {
        const f = focused();
        const ring = ringOf(f);
        verify(ring !== null && ring.visible, where + ": no ring on " + nameOf(f));
        let view = f.parent;
        while (view && view.objectName !== "scroller")
            view = view.parent;
        const v = view ? view.mapToItem(tc, 0, 0, view.width, view.height) : Qt.rect(0, 0, tc.width, tc.height);
        const r = f.mapToItem(tc, 0, 0, f.width, f.height);
        verify(r.y >= v.y && r.y + r.height <= v.y + v.height && r.x >= v.x && r.x + r.width <= v.x + v.width,
               where + ": " + nameOf(f) + " is out of view at " + r.y);
    }
    // Tab until the control named `name` has the focus; fails after `limit` steps.
    function tabTo(name, limit) {
        for (let i = 0; i < (limit || 80); ++i) {
            keyClick(Qt.Key_Tab);
            if (nameOf(focused()) === name)
                return focused();
        }
        fail("Tab never reached " + name);
    }
    function keyOpen(data) {
        if (data.open) {
            tabTo(data.open);
            keyClick(Qt.Key_Return);
        }
    }

    // ---- Tab order: the navigation, then the page from top to bottom; then around again.

    readonly property var connectLines: ["连接 洛杉矶 原生住宅 01", "连接 香港 高速中转 03",
        "连接 圣何塞 dc9 主线 07", "连接 东京 游戏专线 04", "连接 新加坡 直连 05",
        "连接 台北 日常 02", "连接 达拉斯 静态住宅 08", "连接 法兰克福 备用 01"]
    readonly property var connectRail: ["+ 导入 .ovpn", "共享给同 Wi-Fi 设备", "后台持续保活",
        "最小化", "收起到状态栏", "检查自动更新"]
    readonly property var rail: ["最小化窗口", "收起到顶部状态栏（后台运行）", "连接", "线路", "规则",
        "桥接", "我的", "退出"]
    function groupStops(header) {
        return [header, "代理", "直连", "拦截"];
    }

    function test_tab_order_data() {
        return [
            { tag: "login", loggedIn: false,
              order: ["邮箱账号", "密码", "登录", "▸ 高级：自定义服务器地址"] },
            { tag: "connect, wide", tab: 0,
              order: rail.concat(["规则模式", "全局模式", "导入线路 / 证书", "一键连接", "分流规则 →",
                                  "调整桥接 →", "全部与测速 →"], connectLines, connectRail) },
            { tag: "connect, narrow", tab: 0, width: 660,
              order: ["连接", "线路", "规则", "桥接", "我的", "规则模式", "全局模式", "导入", "一键连接",
                      "全部与测速 →"].concat(connectLines, connectRail) },
            { tag: "rules", tab: 2,
              order: rail.concat(["新增规则", "规则模式", "全局模式", "测试去向的网址或 IP", "测试去向",
                                  "走代理出口 ▾"],
                                 groupStops("AI 与大模型服务 · 18 条明细 ▾"),
                                 groupStops("4K 流媒体与客厅影音（TV 优选） · 21 条明细 ▾"),
                                 groupStops("国际通讯与社交平台 · 22 条明细 ▾"),
                                 groupStops("开发者、代码库与云服务 · 15 条明细 ▾"),
                                 groupStops("Google 全系与海外办公服务 · 11 条明细 ▾"),
                                 groupStops("企业内网与 OpenVPN 专网段 · 5 条明细 ▾"),
                                 groupStops("国内网站、视频、网银与局域网 · 34 条明细 ▾"),
                                 groupStops("广告追踪与隐私遥测拦截 · 10 条明细 ▾"),
                                 ["+ 新增规则", "删除 openai.com", "删除 bilibili.com",
                                  "删除 192.168.31.0/24", "删除 doubleclick.net"]) },
            // Dialogs keep the focus to themselves; the link field passes Tab on.
            { tag: "import dialog", tab: 0, open: "导入线路 / 证书", startsAt: "线路链接或证书内容",
              order: ["关闭", "选择文件", "填入示例证书", "线路链接或证书内容", "备注名称（选填）", "取消",
                      "立即导入"] },
            { tag: "add-rule dialog", tab: 2, open: "新增规则", startsAt: "匹配内容",
              order: ["匹配类型", "匹配内容", "流量去向", "备注（选填）", "取消", "保存规则"] },
        ];
    }
    function test_tab_order(data) {
        makeApp(data);
        keyOpen(data);
        const order = data.order;
        let start = 0;
        if (data.startsAt !== undefined) {
            // A dialog opens with the focus on its first field.
            tryVerify(() => nameOf(focused()) === data.startsAt, 3000, "focus on opening");
            start = order.indexOf(data.startsAt);
        }
        // Twice around forwards (it wraps), then once backwards.
        const steps = 2 * order.length;
        for (let i = 1; i <= steps; ++i) {
            keyClick(Qt.Key_Tab);
            const expected = order[(start + i - (data.startsAt !== undefined ? 0 : 1)) % order.length];
            compare(nameOf(focused()), expected, "Tab " + i);
            verifyFocusShown("Tab " + i);
        }
        let at = order.indexOf(nameOf(focused()));
        for (let i = 1; i <= order.length; ++i) {
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            at = (at - 1 + order.length) % order.length;
            compare(nameOf(focused()), order[at], "Shift+Tab " + i);
            verifyFocusShown("Shift+Tab " + i);
        }
    }

    // ---- Return, Enter and Space do what a click does

    function test_press_keys_data() {
        const groupOpen = app => findChild(findChild(app, "group_ai_services"), "groupEntries").visible;
        return [
            { tag: "link (advanced)", loggedIn: false, target: "▸ 高级：自定义服务器地址",
              keys: [Qt.Key_Return, Qt.Key_Space, Qt.Key_Enter],
              holds: [app => findChild(app, "apiField").visible, app => !findChild(app, "apiField").visible,
                      app => findChild(app, "apiField").visible] },
            { tag: "button (sign in) by Return", loggedIn: false, target: "登录", keys: [Qt.Key_Return],
              holds: [app => app.topLevel === "main"] },
            { tag: "button (sign in) by Space", loggedIn: false, target: "登录", keys: [Qt.Key_Space],
              holds: [app => app.topLevel === "main"] },
            { tag: "button (connect)", target: "一键连接", keys: [Qt.Key_Enter],
              holds: [app => app.controller.tunnelState === Zalvo.TunnelState.connected] },
            { tag: "segment (mode) by Return", target: "全局模式", keys: [Qt.Key_Return],
              holds: [app => app.controller.routeMode === "global"] },
            { tag: "segment (mode) by Space", target: "规则模式", keys: [Qt.Key_Space],
              prepare: app => app.controller.setRouteMode("global"),
              holds: [app => app.controller.routeMode === "rule"] },
            { tag: "switch", target: "后台持续保活", keys: [Qt.Key_Return, Qt.Key_Space, Qt.Key_Enter],
              holds: [app => !app.controller.keepAliveEnabled, app => app.controller.keepAliveEnabled,
                      app => !app.controller.keepAliveEnabled] },
            { tag: "rail tile", target: "规则", keys: [Qt.Key_Return], holds: [app => app.tabIndex === 2] },
            { tag: "link on the page", target: "调整桥接 →", keys: [Qt.Key_Space],
              holds: [app => app.tabIndex === 3] },
            { tag: "tab bar cell", width: 660, target: "我的", keys: [Qt.Key_Return],
              holds: [app => app.tabIndex === 4] },
            { tag: "rules group header", tab: 2, target: "AI 与大模型服务 · 18 条明细 ▾",
              keys: [Qt.Key_Return, Qt.Key_Space],
              holds: [app => groupOpen(app) && nameOf(focused()) === "AI 与大模型服务 · 18 条明细 ▴",
                      app => !groupOpen(app)] },
            { tag: "group action segment", tab: 2, target: "拦截", keys: [Qt.Key_Return],
              holds: [app => findChild(findChild(app, "group_ai_services"), "groupPill").value === "reject"] },
            { tag: "dialog button, and Escape", tab: 2, target: "新增规则", keys: [Qt.Key_Return, Qt.Key_Escape],
              holds: [app => nameOf(focused()) === "匹配内容", app => findChild(app, "addRuleDialog") === null] },
        ];
    }
    function test_press_keys(data) {
        const app = makeApp(data);
        if (data.prepare)
            data.prepare(app);
        tabTo(data.target);
        verifyFocusShown(data.target);
        for (let i = 0; i < data.keys.length; ++i) {
            keyClick(data.keys[i]);
            tryVerify(() => data.holds[i](app), 5000, "after key " + i);
        }
    }

    // ---- details

    // Typing stays in the link field, Tab leaves it (no tab character), Shift+Tab comes back.
    function test_import_link_field_passes_tab() {
        const opened = { tab: 0, open: "导入线路 / 证书" };
        makeApp(opened);
        keyOpen(opened);
        const field = tabTo("线路链接或证书内容", 10);
        keyClick("a");
        keyClick(Qt.Key_Tab);
        compare(nameOf(focused()), "备注名称（选填）");
        compare(field.text, "a");
        // Shift+Tab as the platforms send it.
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
        compare(focused(), field);
        verifyFocusShown("back in the link field");
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
        compare(nameOf(focused()), "填入示例证书");
        keyClick(Qt.Key_Escape);
        tryVerify(() => findChild(tc, "importDialog") === null);
    }

    // After "退出设备" by keyboard the question has the focus; "取消" gives it back to the button.
    function test_device_sign_out_question_takes_focus() {
        const app = makeApp({ tab: 4 });
        let button = null;
        for (let i = 0; i < 80 && !button; ++i) {
            keyClick(Qt.Key_Tab);
            if (nameOf(focused()).startsWith("退出设备 "))
                button = focused();
        }
        verify(button, "no device to sign out");
        keyClick(Qt.Key_Return);
        compare(nameOf(focused()), "确认退出");
        verifyFocusShown("question");
        keyClick(Qt.Key_Tab);
        compare(nameOf(focused()), "取消");
        keyClick(Qt.Key_Space);
        compare(focused(), button);
        verifyFocusShown("back");
        compare(app.controller.deviceModel.count > 0, true);
    }

    // A click focuses a control without a ring; back by the keyboard, it has one.
    function test_click_shows_no_ring_data() {
        return [
            { tag: "segment", tab: 0, name: "segment_global" },
            { tag: "button", tab: 2, name: "testButton" },
            { tag: "text field", tab: 2, name: "testField" },
        ];
    }
    function test_click_shows_no_ring(data) {
        const app = makeApp(data);
        const control = findChild(app, data.name);
        mouseClick(control);
        verify(control.activeFocus);
        verify(!ringOf(control).visible);
        keyClick(Qt.Key_Tab);
        verify(!control.activeFocus);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        compare(focused(), control);
        verify(ringOf(control).visible);
    }
}
