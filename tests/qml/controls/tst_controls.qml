import QtQuick
import QtTest
import Quorvane

// The shared controls, each drawn from the values it is given.
TestCase {
    id: tc
    name: "Controls"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component { id: buttonComponent; ZalvoButton { label: "按钮"; width: 160; height: 36 } }
    Component { id: modeComponent; ZalvoSegmentedMode {} }
    Component { id: pillComponent; ZalvoRuleActionPill {} }
    Component { id: cardComponent; ZalvoPathStepCard { width: 260 } }
    Component { id: chartComponent; ZalvoSinglePeakChart { width: 420 } }
    Component { id: spyComponent; SignalSpy {} }
    Component { id: iconComponent; ZalvoIcon {} }
    Component { id: realLatencyComponent; ZalvoRealLatency {} }
    Component {
        id: pageComponent
        ZalvoPage {
            id: page
            property bool extraShown: false
            height: 300
            headerActions: [
                Rectangle { objectName: "actionA"; implicitWidth: 200; implicitHeight: 34 },
                Rectangle { objectName: "actionB"; implicitWidth: 120; implicitHeight: 34 },
                // Shown later, as a running test's cancel button is.
                Rectangle { objectName: "actionExtra"; visible: page.extraShown; implicitWidth: 320; implicitHeight: 34 },
                // A link is lower than a button.
                Rectangle { objectName: "actionLink"; implicitWidth: 60; implicitHeight: 18 }
            ]
        }
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, tc, { target: target, signalName: signalName });
    }

    function hoverOver(item) {
        mouseMove(item, item.width / 2, item.height / 2);
    }
    function leave(item) {
        mouseMove(tc, tc.width - 1, tc.height - 1);
    }
    function sameColor(a, b) {
        return Qt.colorEqual(a, b);
    }

    // ---- ZalvoButton

    function test_button_fills_data() {
        return [
            { tag: "primary", variant: ZalvoButton.Primary, fill: "#FF0F766E", hover: "#FF115E59",
              text: "#FFFFFFFF", border: 0 },
            { tag: "secondary", variant: ZalvoButton.Secondary, fill: "#FFF0F3F2", hover: "#FFE5E9E8",
              text: "#FF111827", border: 1 },
            { tag: "ghost", variant: ZalvoButton.Ghost, fill: "transparent", hover: "#160F766E",
              text: "#FF0F766E", border: 0 },
        ];
    }
    function test_button_fills(data) {
        const b = createTemporaryObject(buttonComponent, tc, { variant: data.variant,
                                                                pressAction: () => {} });
        leave(b);
        verify(sameColor(b.background.color, data.fill), "fill " + b.background.color);
        compare(b.background.border.width, data.border);
        if (data.border)
            verify(sameColor(b.background.border.color, "#16111827"));
        verify(sameColor(b.contentColor, data.text));
        compare(b.opacity, 1);
        hoverOver(b);
        tryVerify(() => b.hovered);
        verify(sameColor(b.background.color, data.hover), "hover " + b.background.color);
        leave(b);
        tryVerify(() => !b.hovered);
        verify(sameColor(b.background.color, data.fill));
    }

    function test_button_tap_runs_action() {
        let taps = 0;
        const b = createTemporaryObject(buttonComponent, tc, { pressAction: () => ++taps });
        mouseClick(b);
        compare(taps, 1);
        // The assistive press does what a click does.
        b.Accessible.pressAction();
        compare(taps, 2);
    }

    function test_button_without_action_data() {
        return [ { tag: "primary", variant: ZalvoButton.Primary, fill: "#FF0F766E" },
                 { tag: "ghost", variant: ZalvoButton.Ghost, fill: "transparent" } ];
    }
    function test_button_without_action(data) {
        const b = createTemporaryObject(buttonComponent, tc, { variant: data.variant });
        const spy = spyOn(b, "clicked");
        verify(!b.enabled);
        compare(b.opacity, 0.55);
        hoverOver(b);
        // The normal fill whatever the pointer does, and taps (pointer or assistive) are ignored.
        verify(sameColor(b.background.color, data.fill));
        mouseClick(b);
        b.Accessible.pressAction();
        compare(spy.count, 0);
        // A busy button becomes a working one when it is given its action again.
        let taps = 0;
        b.pressAction = () => ++taps;
        verify(b.enabled);
        compare(b.opacity, 1);
        mouseClick(b);
        compare(taps, 1);
    }

    // ---- ZalvoSegmentedMode

    function segment(control, key) {
        return findChild(control, "segment_" + key);
    }

    function test_segmented_mode_data() {
        return [
            { tag: "rule raised", value: "rule", raised: "rule", flat: "global" },
            { tag: "global raised", value: "global", raised: "global", flat: "rule" },
            { tag: "neither", value: "other", raised: "", flat: "rule" },
        ];
    }
    function test_segmented_mode(data) {
        const m = createTemporaryObject(modeComponent, tc, { value: data.value });
        if (data.raised !== "") {
            const r = segment(m, data.raised);
            verify(r.raised);
            verify(sameColor(r.background.color, "#FFFFFFFF"));
            verify(sameColor(r.contentItem.color, "#FF111827"));
            compare(r.contentItem.font.weight, 600);
            compare(r.implicitHeight, 30);
        } else {
            verify(!segment(m, "global").raised);
        }
        const f = segment(m, data.flat);
        verify(!f.raised);
        compare(f.background.color.a, 0);
        verify(sameColor(f.contentItem.color, "#FF4B5563"));
        compare(f.contentItem.font.weight, Font.Normal);
        compare(segment(m, "rule").text, "规则模式");
        compare(segment(m, "global").text, "全局模式");
    }

    function test_segmented_mode_reports_every_tap() {
        const m = createTemporaryObject(modeComponent, tc, { value: "global" });
        const spy = spyOn(m, "changed");
        mouseClick(segment(m, "global"));       // the raised one: still reported
        mouseClick(segment(m, "rule"));
        segment(m, "rule").Accessible.pressAction();
        compare(spy.count, 3);
        compare(spy.signalArguments[0][0], "global");
        compare(spy.signalArguments[1][0], "rule");
        compare(spy.signalArguments[2][0], "rule");
        compare(m.value, "global");             // the control itself changes nothing
    }

    // ---- ZalvoRuleActionPill

    function test_pill_data() {
        return [
            { tag: "proxy", value: "proxy", fill: "#FFFFFFFF", text: "#FF111827", border: 1 },
            { tag: "direct", value: "direct", fill: "#FFFFFFFF", text: "#FF111827", border: 1 },
            { tag: "reject is amber", value: "reject", fill: "#16B45309", text: "#FFB45309",
              border: 0 },
        ];
    }
    function test_pill(data) {
        const p = createTemporaryObject(pillComponent, tc, { value: data.value });
        for (const key of ["proxy", "direct", "reject"]) {
            const s = segment(p, key);
            compare(s.implicitHeight, 26);
            if (key === data.value) {
                verify(s.raised, key);
                verify(sameColor(s.background.color, data.fill), key + " " + s.background.color);
                verify(sameColor(s.contentItem.color, data.text));
                compare(s.background.border.width, data.border);
                compare(s.contentItem.font.weight, 600);
            } else {
                verify(!s.raised, key);
                compare(s.background.color.a, 0);
                compare(s.contentItem.font.weight, Font.Normal);
            }
        }
        const spy = spyOn(p, "changed");
        mouseClick(segment(p, data.value));
        compare(spy.count, 1);
        compare(spy.signalArguments[0][0], data.value);
    }

    // ---- ZalvoPathStepCard

    function test_path_step_card_data() {
        return [
            { tag: "active with badge", active: true, badge: "42 ms", border: "#4D0F766E",
              step: "#FF0F766E", badgeColor: "#FF0F766E" },
            { tag: "idle with badge", active: false, badge: "42 ms", border: "#0D111827",
              step: "#FF6B7280", badgeColor: "#FF4B5563" },
            { tag: "empty badge", active: false, badge: "", border: "#0D111827",
              step: "#FF6B7280", badgeColor: "" },
        ];
    }
    function test_path_step_card(data) {
        const c = createTemporaryObject(cardComponent, tc, {
            step: "起点 · 我的设备", title: "本机系统代理", detail: "规则模式 · 8 组精细分流",
            badge: data.badge, active: data.active });
        verify(sameColor(c.border.color, data.border));
        compare(c.radius, 10);
        const step = findChild(c, "stepText");
        verify(sameColor(step.color, data.step));
        compare(step.font.weight, data.active ? 600 : Font.Normal);
        const badge = findChild(c, "badgeText");
        compare(badge.visible, data.badge !== "");
        if (data.badge !== "")
            verify(sameColor(badge.color, data.badgeColor));
        compare(findChild(c, "titleText").text, "本机系统代理");
        compare(findChild(c, "detailText").elide, Text.ElideRight);
    }

    // ---- ZalvoSinglePeakChart

    function bar(chart, i) {
        return findChild(chart, "bar" + i);
    }

    function test_chart_data() {
        return [
            { tag: "leftmost of equal peaks", values: [1, 5, 5], peak: 1,
              heights: [88 * 0.2, 88, 88] },
            { tag: "floor at 12 %", values: [0.05, 5], peak: 1, heights: [88 * 0.12, 88] },
            { tag: "all zero", values: [0, 0, 0], peak: 0, heights: [8.8, 8.8, 8.8] },
            { tag: "negative peak", values: [-2, -1], peak: 1, heights: [8.8, 8.8] },
            { tag: "one bar", values: [3], peak: 0, heights: [88] },
        ];
    }
    function test_chart(data) {
        const c = createTemporaryObject(chartComponent, tc, { values: data.values });
        for (let i = 0; i < data.values.length; ++i) {
            const b = bar(c, i);
            fuzzyCompare(b.height, data.heights[i], 0.001, "bar " + i);
            verify(sameColor(b.color, i === data.peak ? "#FF0F766E" : "#FFD6DCDA"), "bar " + i);
            // Bars stand on a common base line.
            compare(b.mapToItem(c, 0, b.height).y, 92);
        }
    }

    // ---- icons: every vendored one renders (Qt's SVG image plugin is there at run time)

    function test_icons_data() {
        return ["zap", "server", "sliders-horizontal", "split", "user", "minus", "chevron-up",
                "link", "tv"].map(n => ({ tag: n, name: n }));
    }
    function test_icons(data) {
        // Large enough that a two-unit stroke covers whole pixels.
        const icon = createTemporaryObject(iconComponent, tc, { iconName: data.name, iconSize: 36 });
        tryCompare(icon, "status", Image.Ready);
        compare(icon.sourceSize.width, 36);
        const shot = grabImage(icon);
        // Tinted in its one colour: some pixel of the drawing carries it.
        const ink = ZalvoTokens.text;
        const near = (p) => p.a > 0.3 && Math.abs(p.r - ink.r) < 0.08
                            && Math.abs(p.g - ink.g) < 0.08 && Math.abs(p.b - ink.b) < 0.08;
        let inked = false;
        for (let x = 0; x < shot.width && !inked; ++x)
            for (let y = 0; y < shot.height && !inked; ++y)
                inked = near(shot.pixel(x, y));
        verify(inked, data.name + " drew nothing in its colour");
    }

    // ---- ZalvoRealLatency: each state of a line's real latency, as it reads and in its colour

    function test_real_latency_data() {
        return [
            { tag: "never measured", kind: "", ms: 0, text: "", shown: false },
            { tag: "pending", kind: "pending", ms: 0, text: "", shown: true, value: "测速中…",
              color: "#FF6B7280" },
            { tag: "fast", kind: "delay", ms: 499, text: "499 ms", shown: true, value: "499",
              color: "#FF111827" },
            { tag: "slow is amber", kind: "delay", ms: 500, text: "500 ms", shown: true,
              value: "500", color: "#FFB45309" },
            { tag: "time-out is red", kind: "timeout", ms: 0, text: "超时", shown: true,
              value: "超时", color: "#FFB91C1C" },
            { tag: "core's error is red", kind: "failed", ms: 0,
              text: "An error occurred in the delay test", shown: true,
              value: "An error occurred in the delay test", color: "#FFB91C1C" },
            { tag: "untested", kind: "untested", ms: 0, text: "未测试（无凭据）", shown: true,
              value: "未测试（无凭据）", color: "#FF6B7280" },
        ];
    }
    function test_real_latency(data) {
        const r = createTemporaryObject(realLatencyComponent, tc,
                                        { kind: data.kind, ms: data.ms, text: data.text });
        compare(r.visible, data.shown);
        if (!data.shown)
            return;
        const value = findChild(r, "realLatencyValue");
        compare(value.text, data.value);
        verify(sameColor(value.color, data.color), "colour " + value.color);
        // Labelled for a screen reader as for the eye, with the whole reason.
        compare(r.Accessible.name, "真实延迟 " + (data.kind === "pending" ? "测速中…" : data.text));
    }

    // ---- ZalvoPage's header: the title is never cut by its actions, which go under it and on to
    // further lines as the room runs out.

    function test_page_header_data() {
        const longTitle = "一个相当长的页面标题占去大半行";
        return [
            { tag: "beside the title", width: 900, title: "标题", extra: false, besideTitle: true, lines: 1 },
            { tag: "under the title", width: 700, title: longTitle, extra: false, besideTitle: false, lines: 1 },
            { tag: "on two lines", width: 700, title: longTitle, extra: true, besideTitle: false, lines: 2 },
            { tag: "shown later, beside", width: 900, title: "标题", extra: "later", besideTitle: true, lines: 1 },
            { tag: "shown later, wrapping", width: 700, title: longTitle, extra: "later", besideTitle: false, lines: 2 },
        ];
    }
    function test_page_header(data) {
        const page = createTemporaryObject(pageComponent, tc, { width: data.width, title: data.title,
                                                                 extraShown: data.extra === true });
        waitForRendering(page);
        if (data.extra === "later")
            page.extraShown = true;
        const header = findChild(page, "pageHeader");
        const title = findChild(page, "pageTitle");
        const names = ["actionA", "actionB", "actionLink"].concat(data.extra ? ["actionExtra"] : []);
        const boxes = names.map(name => {
            const a = findChild(page, name);
            return { name: name, item: a, r: a.mapToItem(header, 0, 0, a.width, a.height) };
        });
        tryVerify(() => !title.truncated && title.width >= title.implicitWidth, 1000, "the title is cut");
        const t = title.mapToItem(header, 0, 0, title.width, title.height);
        const overlaps = (p, q) => p.x < q.x + q.width && q.x < p.x + p.width
                                   && p.y < q.y + q.height && q.y < p.y + p.height;
        // Only the title's text counts: its box is the header's width once the actions are under it.
        const text = { x: t.x, y: t.y, width: title.implicitWidth, height: t.height };
        for (const b of boxes) {
            verify(b.r.x >= 0 && b.r.x + b.r.width <= header.width, b.name + " sticks out");
            verify(!overlaps(b.r, text), b.name + " covers the title");
            for (const c of boxes)
                verify(b === c || !overlaps(b.r, c.r), b.name + " covers " + c.name);
            compare(b.r.y < t.y + t.height, data.besideTitle, b.name + " beside the title");
        }
        // Beside the title they end at the header's right edge.
        if (data.besideTitle)
            compare(Math.max(...boxes.map(b => b.r.x + b.r.width)), header.width);
        const lineTops = new Set(boxes.filter(b => b.item.height === 34).map(b => b.r.y));
        compare(lineTops.size, data.lines);
        // The low link sits centred on its line, not at its top.
        const link = boxes[2].r;
        const neighbour = boxes.find(b => b.item.height === 34 && b.r.y <= link.y && link.y < b.r.y + 34);
        verify(neighbour, "the link is on no line");
        compare(link.y, neighbour.r.y + 8);
        // The content starts under the whole header.
        const bottom = Math.max(t.y + t.height, ...boxes.map(b => b.r.y + b.r.height));
        compare(header.height, bottom);
    }
}
