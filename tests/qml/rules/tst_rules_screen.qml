import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvane
import QuorvaneTest

// The rules page: mode, fallback, group actions, custom rules and the add-rule dialog, each of
// which re-runs the routing test; what is read is what the page shows.
TestCase {
    id: tc
    name: "RulesScreen"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    property var toasts: []

    Component {
        id: screenComponent
        RulesScreen {
            width: 1160
            height: 760
            showToast: text => tc.toasts.push(text)
        }
    }

    function makeScreen(controller) {
        toasts = [];
        const c = controller || Rig.makeController();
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
    function resultText(screen) { return item(screen, "testResult").text; }
    function lastToast() { return toasts.length ? toasts[toasts.length - 1] : ""; }
    function typeTarget(screen, text) {
        const field = item(screen, "testField");
        field.text = text;
        return field;
    }
    function groupOf(screen, id) { return item(screen, "group_" + id); }
    // Scrolls the page until `target` is in view, as a user would, then clicks it.
    function clickOnPage(screen, target) {
        const flick = item(screen, "scroller").contentItem;
        const top = target.mapToItem(flick.contentItem, 0, 0).y;
        flick.contentY = Math.max(0, Math.min(top - 80, flick.contentHeight - flick.height));
        waitForRendering(screen);
        mouseClick(target);
    }

    // ---- the routing test

    function test_result_is_there_before_the_first_frame() {
        const c = Rig.makeController();
        const screen = createTemporaryObject(screenComponent, tc, { controller: c });
        // No event has been processed since creation: the page was built with its result.
        compare(resultText(screen), "走代理 / 桥接出口 · 命中 AI 与大模型服务（.chatgpt.com）");
        compare(item(screen, "testResult").color, ZalvoTokens.text);
        compare(item(screen, "testField").text, "chatgpt.com");
        verify(item(screen, "testField").placeholderText.startsWith("输入网址或 IP 测去向，如 chatgpt.com / "));
    }

    function test_triggers_and_colours_data() {
        return [
            { tag: "Enter, direct rule", how: "enter", target: "www.bilibili.com",
              text: "本地直连 · 命中 自定义规则 DOMAIN-SUFFIX: bilibili.com",
              colour: ZalvoTokens.secondaryText },
            { tag: "button, reject rule", how: "button", target: "ad.doubleclick.net",
              text: "直接拦截 · 命中 自定义规则 DOMAIN-SUFFIX: doubleclick.net",
              colour: ZalvoTokens.amber },
            { tag: "assistive press, proxy rule", how: "a11y", target: "api.openai.com",
              text: "走代理 / 桥接出口 · 命中 自定义规则 DOMAIN-SUFFIX: openai.com",
              colour: ZalvoTokens.text },
            { tag: "empty text gives the prompt", how: "button", target: "",
              text: "走代理 / 桥接出口 · 命中 请输入域名或 IP", colour: ZalvoTokens.text },
        ];
    }
    function test_triggers_and_colours(data) {
        const screen = makeScreen();
        const field = typeTarget(screen, data.target);
        if (data.how === "enter") {
            field.forceActiveFocus();
            keyClick(Qt.Key_Return);
        } else if (data.how === "button") {
            mouseClick(item(screen, "testButton"));
        } else {
            item(screen, "testButton").Accessible.pressAction();
        }
        compare(resultText(screen), data.text);
        compare(item(screen, "testResult").color, data.colour);
    }

    // ---- mode line

    function test_mode_segments_data() {
        return [
            { tag: "to global", tap: "global", toast: "已切换为：全局模式",
              description: "除局域网私有地址保留互通外，本机全部流量 100% 走当前代理或桥接出口",
              heading: "8 大精细场景规则组（切回规则模式即生效）",
              result: "走代理 / 桥接出口 · 命中 全局模式 · 所有流量走代理出口" },
            { tag: "the active rule segment", tap: "rule", toast: "已切换为：规则模式",
              description: "国内网站与局域网直连满速，海外 / AI / 4K 流媒体走代理，追踪广告直接拦截",
              heading: "8 大精细场景规则组",
              result: "本地直连 · 命中 国内网站、视频、网银与局域网（.taobao.com）" },
        ];
    }
    function test_mode_segments(data) {
        const screen = makeScreen();
        // Typed but not tested: only the segment's own re-run can bring this result.
        typeTarget(screen, "www.taobao.com");
        if (data.tap === "global")
            typeTarget(screen, "example.org");
        mouseClick(item(item(screen, "modeSwitch"), "segment_" + data.tap));
        compare(screen.controller.routeMode, data.tap);
        compare(lastToast(), data.toast);
        compare(item(screen, "modeDescription").text, data.description);
        compare(item(screen, "groupHeading").text, data.heading);
        compare(resultText(screen), data.result);
    }

    // ---- fallback link

    function test_fallback_link_data() {
        return [
            { tag: "proxy to direct", start: "proxy", before: "走代理出口 ▾", after: "direct",
              link: "走本地直连 ▾", toast: "兜底策略：白名单本地直连",
              result: "本地直连 · 命中 白名单兜底（未命中代理，走直连）" },
            { tag: "direct to proxy", start: "direct", before: "走本地直连 ▾", after: "proxy",
              link: "走代理出口 ▾", toast: "兜底策略：走代理出口",
              result: "走代理 / 桥接出口 · 命中 默认兜底规则（海外未知域名走代理）" },
            { tag: "reject reads direct and becomes proxy", start: "reject", before: "走本地直连 ▾",
              after: "proxy", link: "走代理出口 ▾", toast: "兜底策略：走代理出口",
              result: "走代理 / 桥接出口 · 命中 默认兜底规则（海外未知域名走代理）" },
        ];
    }
    function test_fallback_link(data) {
        const c = Rig.makeController();
        c.setFinalFallbackAction(data.start);
        const screen = makeScreen(c);
        const link = item(screen, "fallbackLink");
        compare(link.text, data.before);
        typeTarget(screen, "unknown-site.example");
        mouseClick(link);
        compare(c.finalAction, data.after);
        compare(link.text, data.link);
        compare(lastToast(), data.toast);
        compare(resultText(screen), data.result);
    }

    // ---- groups

    function test_group_pill_data() {
        return [
            { tag: "reject", tap: "reject", toast: "AI 与大模型服务 已设为：拦截",
              result: "直接拦截 · 命中 AI 与大模型服务（.chatgpt.com）", colour: ZalvoTokens.amber },
            { tag: "direct", tap: "direct", toast: "AI 与大模型服务 已设为：直连",
              result: "本地直连 · 命中 AI 与大模型服务（.chatgpt.com）",
              colour: ZalvoTokens.secondaryText },
            { tag: "the active proxy segment", tap: "proxy", toast: "AI 与大模型服务 已设为：代理",
              result: "走代理 / 桥接出口 · 命中 AI 与大模型服务（.chatgpt.com）",
              colour: ZalvoTokens.text },
        ];
    }
    function test_group_pill(data) {
        const screen = makeScreen();
        // Another result first, so that the pill's re-run is what brings the AI one back.
        typeTarget(screen, "");
        mouseClick(item(screen, "testButton"));
        typeTarget(screen, "chatgpt.com");
        const pill = item(groupOf(screen, "ai_services"), "groupPill");
        mouseClick(item(pill, "segment_" + data.tap));
        compare(pill.value, data.tap);
        compare(lastToast(), data.toast);
        compare(resultText(screen), data.result);
        compare(item(screen, "testResult").color, data.colour);
    }

    function test_groups_in_controller_order_with_counts() {
        const c = Rig.makeController();
        c.setRuleGroupAction("streaming_tv", "reject");   // order must not follow the action
        const screen = makeScreen(c);
        const ids = ["ai_services", "streaming_tv", "social_im", "dev_cloud", "google_apple_intl",
                     "corp_intranet", "cn_direct", "ad_privacy_block"];
        let lastY = -1;
        for (const id of ids) {
            const row = groupOf(screen, id);
            verify(row.y > lastY, id + " out of order");
            lastY = row.y;
        }
        // 15 suffixes, 3 keywords.
        compare(item(groupOf(screen, "ai_services"), "groupTitle").text,
                "AI 与大模型服务 · 18 条明细 ▾");
    }

    function test_expanded_entries_data() {
        return [
            { tag: "suffixes only", group: { id: "g_suffix", name: "只有后缀", description: "d",
                  action: "proxy", domainSuffix: ["a.example", ".b.example"] },
              count: " · 2 条明细 ", entries: ".a.example   .b.example" },
            { tag: "all three kinds, in order", group: { id: "g_all", name: "三类都有",
                  description: "d", action: "direct", domainSuffix: ["c.example"],
                  domainKeyword: ["kw"], ipCidr: ["10.9.0.0/16", "10.8.0.1"] },
              count: " · 4 条明细 ", entries: ".c.example   关键字:kw   10.9.0.0/16   10.8.0.1" },
        ];
    }
    function test_expanded_entries(data) {
        const c = Rig.makeController();
        Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {}, routingRules: { groups: [data.group] } }));
        const screen = makeScreen(c);
        const row = groupOf(screen, data.group.id);
        const title = item(row, "groupTitle");
        compare(title.text, data.group.name + data.count + "▾");
        verify(!item(row, "groupEntries").visible);
        clickOnPage(screen, title);
        compare(title.text, data.group.name + data.count + "▴");
        verify(item(row, "groupEntries").visible);
        compare(item(row, "groupEntriesText").text, data.entries);
        compare(item(row, "groupEntriesText").font.family, ZalvoTokens.figureFont);
        // A click on the description folds it again.
        clickOnPage(screen, item(row, "groupDescription"));
        verify(!item(row, "groupEntries").visible);
    }

    function test_narrow_group_row_puts_the_count_after_the_description() {
        const screen = makeScreen();
        screen.width = 660;
        waitForRendering(screen);
        const row = groupOf(screen, "cn_direct");
        compare(item(row, "groupTitle").text, "国内网站、视频、网银与局域网");
        verify(item(row, "groupDescription").text.endsWith(" 条明细 ▾"));
    }

    // ---- custom rules

    function test_delete_reruns_the_test() {
        const screen = makeScreen();
        const field = typeTarget(screen, "api.openai.com");
        mouseClick(item(screen, "testButton"));
        compare(resultText(screen), "走代理 / 桥接出口 · 命中 自定义规则 DOMAIN-SUFFIX: openai.com");
        clickOnPage(screen, item(item(screen, "rule_cr_1"), "ruleDelete"));
        // No confirmation: gone at once, and the result no longer comes from that rule.
        compare(item(screen, "ruleRepeater").count, 3);
        verify(!findVisibleText(screen, "openai.com"));
        compare(lastToast(), "已删除规则 openai.com");
        compare(resultText(screen), "走代理 / 桥接出口 · 命中 AI 与大模型服务（.openai.com）");
        compare(item(screen, "customHeading").text, "自定义精确规则（3 条 · 最高优先级）");
    }

    // Deleting at the bottom of a scrolled page: the page keeps its scroll position, so the rows
    // above the deleted one stay where they were and the next "删除" slides under the pointer; the
    // spare room at the end goes as the user scrolls back up.
    function test_delete_at_the_bottom_keeps_what_is_under_the_pointer_data() {
        return [ { tag: "wide", width: 1160, del: "ruleDelete", rule: "cr_3", next: "cr_4" },
                 { tag: "narrow", width: 660, del: "ruleDeleteNarrow", rule: "cr_3", next: "cr_4" },
                 { tag: "last row", width: 1160, del: "ruleDelete", rule: "cr_4", next: "" } ];
    }
    function test_delete_at_the_bottom_keeps_what_is_under_the_pointer(data) {
        const screen = makeScreen();
        screen.width = data.width;
        waitForRendering(screen);
        const flick = item(screen, "scroller").contentItem;
        flick.contentY = flick.contentHeight - flick.height;
        waitForRendering(screen);
        const bottom = flick.contentY;
        verify(bottom > 0, "the page does not scroll");
        const button = item(item(screen, "rule_" + data.rule), data.del);
        const pointer = button.mapToItem(screen, button.width / 2, button.height / 2);
        const heading = item(screen, "customHeading");
        const headingY = heading.mapToItem(screen, 0, 0).y;
        mouseClick(screen, pointer.x, pointer.y);
        tryVerify(() => findChild(screen, "rule_" + data.rule) === null);
        waitForRendering(screen);
        compare(flick.contentY, bottom);
        compare(heading.mapToItem(screen, 0, 0).y, headingY);
        if (data.next !== "") {
            const next = item(item(screen, "rule_" + data.next), data.del);
            const at = next.mapFromItem(screen, pointer.x, pointer.y);
            verify(next.contains(at), "the next row's 删除 is not under the pointer");
        }
        // Scrolling back up takes the spare room away: the page ends at its content again.
        const natural = flick.contentHeight;
        flick.contentY = 0;
        waitForRendering(screen);
        flick.contentY = flick.contentHeight - flick.height;
        waitForRendering(screen);
        verify(flick.contentY < bottom, "the spare room stayed after scrolling up");
        verify(flick.contentHeight <= natural);
    }

    function test_no_custom_rules_heading() {
        const c = Rig.makeController();
        for (const id of ["cr_1", "cr_2", "cr_3", "cr_4"])
            c.removeCustomRule(id);
        const screen = makeScreen(c);
        compare(item(screen, "customHeading").text, "自定义精确规则（0 条 · 最高优先级）");
    }

    function test_rule_rows_data() {
        return [ { tag: "wide", width: 1160, del: "ruleDelete" },
                 { tag: "narrow", width: 660, del: "ruleDeleteNarrow" } ];
    }
    function test_rule_rows(data) {
        const screen = makeScreen();
        screen.width = data.width;
        waitForRendering(screen);
        const row = item(screen, "rule_cr_4");
        const labels = [];
        for (const t of ["DOMAIN-SUFFIX", "doubleclick.net", "拦截广告追踪域名", "直接拦截"]) {
            const shown = findVisibleText(row, t);
            verify(shown, t + " not shown");
            labels.push(shown);
        }
        compare(labels[3].color, ZalvoTokens.amber);
        compare(labels[1].font.family, ZalvoTokens.figureFont);
        compare(findVisibleText(item(screen, "rule_cr_2"), "本地直连").color,
                ZalvoTokens.secondaryText);
        compare(findVisibleText(item(screen, "rule_cr_1"), "走代理出口").color, ZalvoTokens.text);
        verify(item(row, data.del).visible);
        // Narrow: the type and the label share a line, the pattern sits below them.
        if (data.width < 680)
            verify(labels[1].mapToItem(row, 0, 0).y > labels[0].mapToItem(row, 0, 0).y);
        else
            compare(labels[1].mapToItem(row, 0, 0).y, labels[0].mapToItem(row, 0, 0).y);
    }
    function findVisibleText(parent, text) {
        const stack = [parent];
        while (stack.length) {
            const it = stack.pop();
            if (it.text === text && it.visible && it.width > 0)
                return it;
            for (let i = 0; i < it.children.length; ++i)
                stack.push(it.children[i]);
        }
        return null;
    }

    // ---- add-rule dialog

    function openDialog(screen, how) {
        if (how === "link")
            clickOnPage(screen, item(screen, "addRuleLink"));
        else
            mouseClick(item(screen, "addRuleButton"));
        let dialog = null;
        tryVerify(() => (dialog = findDialog(screen)) !== null && dialog.opened, 5000);
        waitForRendering(dialog.contentItem);
        return dialog;
    }
    function findDialog(screen) { return findChild(screen, "addRuleDialog"); }
    function pickEntry(box, index) {
        mouseClick(box);
        tryVerify(() => box.popup.opened, 5000);
        waitForRendering(box.popup.contentItem);
        let entry = null;
        tryVerify(() => (entry = box.popup.contentItem.itemAtIndex(index)) !== null, 5000);
        mouseClick(entry);
        tryVerify(() => !box.popup.visible, 5000);
    }

    function test_dialog_texts() {
        const screen = makeScreen();
        const dialog = openDialog(screen, "button");
        compare(dialog.header.text, "新增自定义分流规则");
        const types = item(dialog.contentItem, "ruleTypeBox");
        compare(types.count, 5);
        compare(types.currentValue, "DOMAIN-SUFFIX");
        compare(types.displayText, "域名后缀 (DOMAIN-SUFFIX)");
        compare(types.model.map(e => e.value),
                ["DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN", "IP-CIDR", "PORT"]);
        const actions = item(dialog.contentItem, "ruleActionBox");
        compare(actions.model.map(e => e.text), ["走代理 / 桥接出口", "走本地直连", "直接拦截阻断"]);
        compare(actions.currentValue, "proxy");
        verify(findVisibleText(dialog.contentItem, "匹配内容（如 chatgpt.com 或 10.20.0.0/16）"));
        verify(findVisibleText(dialog.contentItem, "备注（选填）"));
        mouseClick(item(dialog.contentItem, "ruleCancel"));
        tryVerify(() => findDialog(screen) === null, 5000);
        compare(item(screen, "ruleRepeater").count, 4);
    }

    // What the compiled route would skip is refused with its reason; the dialog stays open.
    function test_dialog_refuses_unusable_patterns_data() {
        return [
            { tag: "port as text", type: 4, pattern: "abc", error: "端口需为 1–65535 之间的整数" },
            { tag: "port out of range", type: 4, pattern: "70000",
              error: "端口需为 1–65535 之间的整数" },
            { tag: "CIDR the core refuses", type: 3, pattern: "10.0.0.0/33",
              error: "IP 网段格式不正确，例如 192.168.0.0/16 或 10.0.0.1" },
            { tag: "bare dot suffix", type: 0, pattern: ".", error: "域名后缀不能只有一个点" },
        ];
    }
    function test_dialog_refuses_unusable_patterns(data) {
        const screen = makeScreen();
        const before = item(screen, "ruleRepeater").count;
        const dialog = openDialog(screen, "button");
        const content = dialog.contentItem;
        const types = item(content, "ruleTypeBox");
        pickEntry(types, data.type);
        item(content, "rulePatternField").text = data.pattern;
        mouseClick(item(content, "ruleSave"));
        compare(item(content, "ruleError").text, data.error);
        verify(dialog.opened);
        compare(item(screen, "ruleRepeater").count, before);
    }

    // The heading counts the groups there are; a disabled group says so and looks it.
    function test_group_heading_and_disabled_groups() {
        const c = Rig.makeController();
        const group = (id, enabled) => ({ id: id, name: "组 " + id, description: "", action: "proxy",
                                          enabled: enabled, domainSuffix: ["a.test"] });
        Rig.applyBootstrap(c, JSON.stringify({ ok: true, user: {}, routingRules: {
            groups: [group("g1", true), group("g2", false), group("g3", true)] } }));
        const screen = makeScreen(c);
        compare(item(screen, "groupHeading").text, "3 大精细场景规则组");
        compare(groupOf(screen, "g1").opacity, 1);
        verify(groupOf(screen, "g2").opacity < 1);
        compare(item(groupOf(screen, "g2"), "groupTitle").text, "组 g2（已停用） · 1 条明细 ▾");
    }

    function test_dialog_error_then_save_data() {
        return [ { tag: "from the header button", how: "button" },
                 { tag: "from the heading link", how: "link" } ];
    }
    function test_dialog_error_then_save(data) {
        const screen = makeScreen();
        const dialog = openDialog(screen, data.how);
        const content = dialog.contentItem;
        item(content, "rulePatternField").text = "   ";
        mouseClick(item(content, "ruleSave"));
        // The controller's message, inside the dialog, which stays open with what was typed.
        compare(item(content, "ruleError").text, "请输入域名、关键字、IP 网段或端口");
        verify(item(content, "ruleError").visible);
        compare(item(content, "ruleError").color, ZalvoTokens.error);
        verify(dialog.opened);
        compare(toasts.length, 0);

        typeTarget(screen, "tracker.example.org");
        item(content, "rulePatternField").text = " example.org ";
        item(content, "ruleNoteField").text = "测试拦截";
        const actions = item(content, "ruleActionBox");
        pickEntry(actions, 2);
        compare(actions.currentValue, "reject");
        mouseClick(item(content, "ruleSave"));
        tryVerify(() => findDialog(screen) === null, 5000);
        compare(lastToast(), "自定义规则已添加");
        compare(item(screen, "customHeading").text, "自定义精确规则（5 条 · 最高优先级）");
        // Newest first, trimmed, and the test ran with it.
        compare(resultText(screen), "直接拦截 · 命中 自定义规则 DOMAIN-SUFFIX: example.org");
        const first = item(screen, "ruleRepeater").itemAt(0);
        verify(findVisibleText(first, "example.org"));
        verify(findVisibleText(first, "测试拦截"));
    }

    // ---- leaving the page

    function test_leaving_the_page_ends_its_state() {
        const screen = makeScreen();
        mouseClick(item(groupOf(screen, "ai_services"), "groupTitle"));
        typeTarget(screen, "www.bilibili.com");
        mouseClick(item(screen, "testButton"));
        screen.visible = false;
        screen.visible = true;
        verify(!item(groupOf(screen, "ai_services"), "groupEntries").visible);
        compare(item(screen, "testField").text, "chatgpt.com");
        compare(resultText(screen), "走代理 / 桥接出口 · 命中 AI 与大模型服务（.chatgpt.com）");
    }
}
