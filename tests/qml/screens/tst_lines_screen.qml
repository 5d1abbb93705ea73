import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The lines screen and its two dialogs on a real controller (scripted supervisor).
TestCase {
    id: tc
    name: "LinesScreen"
    width: 940
    height: 900
    visible: true
    when: windowShown

    property var toasts: []

    Component {
        id: appComponent
        QuorvaneApp {}
    }
    Component {
        id: screenComponent
        LinesScreen {
            showToast: text => tc.toasts.push(text)
        }
    }

    function makeScreen(width, controller) {
        toasts = [];
        const c = controller || Rig.makeController();
        const s = createTemporaryObject(screenComponent, tc, { controller: c, width: width, height: 900 });
        verify(s);
        return s;
    }
    function item(parent, name) {
        const found = findChild(parent, name);
        verify(found, "no item " + name);
        return found;
    }
    function list(s) {
        const l = item(s, "lineList");
        l.forceLayout();
        return l;
    }
    // The ids of the rows shown, top to bottom.
    function shownIds(s) {
        const l = list(s);
        const out = [];
        for (let i = 0; i < l.count; ++i) {
            const r = l.itemAtIndex(i);
            verify(r, "row " + i + " is not built");
            out.push(r.lineId);
        }
        return out;
    }
    function rowOf(s, id) {
        const l = list(s);
        for (let i = 0; i < l.count; ++i) {
            const r = l.itemAtIndex(i);
            if (r && r.lineId === id)
                return r;
        }
        return null;
    }
    function typeSearch(s, text) {
        const field = item(s, "searchField");
        mouseClick(field);
        field.selectAll();
        keyClick(Qt.Key_Backspace);
        // Key clicks for what a keyboard types; an input method commits other scripts whole.
        if (/^[ -~]*$/.test(text)) {
            for (const ch of text)
                keyClick(ch);
        } else {
            field.insert(0, text);
        }
        compare(field.text, text);
    }
    function ids(lines) {
        return lines.map(l => l.id);
    }

    // ---- search and tabs

    function test_search_data() {
        // Filled in from the controller's own lines in test_search, by what each row names.
        return [
            { tag: "part of a note", pick: l => l.note.slice(1, 3) },
            { tag: "part of a host, upper case, blanks around", pick: l => "  " + l.host.slice(0, 5).toUpperCase() + " " },
            { tag: "the protocol in lower case", pick: l => l.protocol.toLowerCase() },
        ];
    }
    function test_search(data) {
        const s = makeScreen(940);
        const c = s.controller;
        const all = [];
        for (let i = 0; i < c.lineModel.count; ++i)
            all.push(c.lineModel.get(i));
        const target = all[3];
        const query = data.pick(target);
        typeSearch(s, query);
        const q = query.trim().toLowerCase();
        const expected = all.filter(l => [l.name, l.host, l.protocol, l.note].join(" ").toLowerCase().indexOf(q) >= 0);
        verify(expected.length >= 1);
        tryCompare(list(s), "count", expected.length);
        compare(shownIds(s), ids(expected));
        verify(shownIds(s).indexOf(target.id) >= 0);
    }

    function test_tabs_and_empty_texts_data() {
        return [
            { tag: "OpenVPN with none", tab: "OpenVPN", query: "", empty: "暂未导入企业 OpenVPN (.ovpn) 证书，点击右上角即可导入" },
            { tag: "nothing matches", tab: "all", query: "zz-no-such-line", empty: "未找到匹配的线路" },
            { tag: "a tab with nothing matching the search", tab: "QUIC", query: "trojan", empty: "未找到匹配的线路" },
            { tag: "all", tab: "all", query: "", empty: null },
        ];
    }
    function test_tabs_and_empty_texts(data) {
        const s = makeScreen(940);
        mouseClick(item(s, "tab_" + data.tab));
        compare(s.selectedTab, data.tab);
        if (data.query !== "")
            typeSearch(s, data.query);
        const empty = item(s, "emptyText");
        if (data.empty === null) {
            compare(empty.visible, false);
            compare(list(s).count, s.controller.lineModel.count);
        } else {
            tryCompare(list(s), "count", 0);
            verify(empty.visible);
            compare(empty.text, data.empty);
        }
    }

    function test_openvpn_tab_lists_imported_profile() {
        const s = makeScreen(940);
        const c = s.controller;
        compare(c.importLine(c.sampleOvpnProfile(), "东京公司内网.ovpn"), "");
        mouseClick(item(s, "tab_OpenVPN"));
        compare(list(s).count, 1);
        compare(rowOf(s, c.lineModel.get(0).id).name, "东京公司内网.ovpn");
        compare(item(s, "emptyText").visible, false);
    }

    // ---- rows

    function test_rows_while_disconnected_and_connected() {
        const s = makeScreen(940);
        const c = s.controller;
        for (const id of shownIds(s)) {
            const r = rowOf(s, id);
            compare(r.current, false);
            verify(findChild(r, "rowConnect").visible);
            compare(findChild(r, "rowInUse").visible, false);
        }
        c.setBridgeEnabled(true);
        Rig.setTunnelState(c, 2);
        const exitId = c.activeExitLine().id;
        const entryId = c.bridge.entryId;
        for (const id of shownIds(s)) {
            const r = rowOf(s, id);
            compare(r.current, id === exitId || id === entryId, id);
            compare(findChild(r, "rowInUse").visible, id === exitId, id);
            compare(findChild(r, "rowConnect").visible, id !== exitId, id);
        }
        compare(findChild(rowOf(s, exitId), "rowInUse").text, "当前使用");
    }

    function test_row_columns_by_width_data() {
        return [
            { tag: "wide", width: 940, columns: true },
            { tag: "narrow", width: 660, columns: false },
        ];
    }
    function test_row_columns_by_width(data) {
        const s = makeScreen(data.width);
        const line = s.controller.lineModel.get(0);
        const r = rowOf(s, line.id);
        compare(findChild(r, "rowAddress").visible, data.columns);
        compare(findChild(r, "rowProtocol").visible, data.columns);
        compare(findChild(r, "rowAddress").text, line.host + ":" + line.port);
        compare(findChild(r, "rowSubtitle").text, line.note + " · " + line.protocol);
        compare(item(s, "searchField").width, data.columns ? 204 : 156);
        compare(item(s, "importButton").label, data.columns ? "导入线路 / 证书" : "导入");
    }

    // Crossing the breakpoint re-lays the header out: nothing sticks out of the page.
    function test_header_follows_width_changes() {
        const s = makeScreen(660);
        for (const width of [940, 660, 940]) {
            s.width = width;
            const button = item(s, "importButton");
            tryCompare(item(s, "searchField"), "width", width < 680 ? 156 : 204);
            tryVerify(() => button.mapToItem(s, button.width, 0).x <= s.width - 16,
                      1000, "the import button sticks out at " + width);
        }
    }

    // The same inside the shell, where the width arrives through the shell's own layout and the
    // rail comes and goes at 720.
    function test_header_in_the_shell_follows_width_changes() {
        const app = createTemporaryObject(appComponent, tc, { controller: Rig.makeController(), width: 660, height: 760 });
        app.tabIndex = 1;
        const page = findChild(app, "linesPage");
        tryVerify(() => page.item !== null);
        const s = page.item;
        for (const width of [1160, 660, 1160]) {
            app.width = width;
            const button = item(s, "importButton");
            tryCompare(item(s, "searchField"), "width", s.width < 680 ? 156 : 204);
            tryVerify(() => button.mapToItem(s, button.width, 0).x <= s.width - 16,
                      1000, "the import button sticks out at " + width);
        }
    }

    function test_latency_colour_data() {
        return [
            { tag: "499", ping: 499, colour: "#111827" },
            { tag: "500", ping: 500, colour: "#b45309" },
            { tag: "999", ping: 999, colour: "#b45309" },
        ];
    }
    function test_latency_colour(data) {
        const s = makeScreen(940);
        const id = s.controller.lineModel.get(1).id;
        Rig.setLine(s.controller, id, { pingMs: data.ping });
        const n = findChild(rowOf(s, id), "latencyNumber");
        compare(n.text, String(data.ping));
        compare(String(n.color), data.colour);
    }

    function test_warning_subtitle_is_amber() {
        const s = makeScreen(940);
        const line = s.controller.lineModel.get(2);
        Rig.setLine(s.controller, line.id, { warning: "远端维护中" });
        const sub = findChild(rowOf(s, line.id), "rowSubtitle");
        compare(sub.text, line.note + " · " + line.protocol + " · 远端维护中");
        compare(String(sub.color), "#b45309");
    }

    // A line whose certificate is not checked says so in its row; the others do not.
    function test_insecure_badge() {
        const s = makeScreen(940);
        const line = s.controller.lineModel.get(2);
        const badge = () => findChild(rowOf(s, line.id), "rowBadge");
        verify(!badge().visible);
        Rig.setLine(s.controller, line.id, { insecure: true });
        tryVerify(() => badge().visible);
        compare(badge().text, "未校验证书");
        verify(!findChild(rowOf(s, s.controller.lineModel.get(1).id), "rowBadge").visible);
    }

    function test_disabled_line_cannot_be_connected() {
        const s = makeScreen(940);
        const c = s.controller;
        const id = c.lineModel.get(3).id;
        Rig.setLine(c, id, { enabled: false });
        const r = rowOf(s, id);
        verify(r, "a disabled line is still listed");
        const button = findChild(r, "rowConnect");
        compare(button.enabled, false);
        mouseClick(button);
        wait(0);
        compare(toasts.length, 0);
        compare(Rig.supervisorLog(c).filter(l => l.startsWith("start:")).length, 0);
        // Even when asked directly, the controller refuses and says so.
        let result = null;
        c.connectToLine(id).then(ok => { result = ok; });
        tryVerify(() => result === false, 5000);
        compare(c.lastMessage, "线路已停用，无法连接");
        compare(Rig.supervisorLog(c).filter(l => l.startsWith("start:")).length, 0);
    }

    function test_connect_toast() {
        const s = makeScreen(940);
        const c = s.controller;
        c.setBridgeEnabled(false);
        const line = c.lineModel.get(2);
        mouseClick(findChild(rowOf(s, line.id), "rowConnect"));
        tryVerify(() => toasts.length === 1, 5000);
        compare(toasts[0], "已连接至 " + line.name + "（" + c.lastLatencyMs + "ms）");
        tryVerify(() => findChild(rowOf(s, line.id), "rowInUse").visible);
    }

    // A ping rewrites latencies in the rows that exist: no row is rebuilt, the list stays where
    // the user scrolled it.
    function test_ping_updates_rows_in_place() {
        const s = makeScreen(940);
        s.height = 260;
        const c = s.controller;
        const l = list(s);
        l.contentY = 60;
        const before = [];
        for (let i = 0; i < l.count; ++i)
            before.push(l.itemAtIndex(i));
        const latencyBefore = before.map(r => r ? r.pingMs : -1);
        mouseClick(item(s, "pingButton"));
        tryVerify(() => toasts.length === 1, 10000);
        compare(toasts[0], "全部节点 TCP 测速已更新");
        compare(l.contentY, 60);
        let changed = 0;
        for (let i = 0; i < l.count; ++i) {
            if (before[i])
                compare(l.itemAtIndex(i), before[i], "row " + i + " was rebuilt");
            if (before[i] && before[i].pingMs !== latencyBefore[i])
                ++changed;
        }
        verify(before.filter(r => r).length >= 2);
        verify(changed > 0, "the measurement changed no latency");
    }

    // ---- the edit dialog

    function openEdit(s, id) {
        mouseClick(findChild(rowOf(s, id), "rowEdit"));
        const dialog = findChild(s, "editDialog");
        verify(dialog, "the edit dialog did not open");
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    function test_edit_prefilled_and_saved() {
        const s = makeScreen(940);
        const c = s.controller;
        const line = c.lineModel.get(1);
        const dialog = openEdit(s, line.id);
        compare(item(dialog, "editName").text, line.name);
        compare(item(dialog, "editNote").text, line.note);
        compare(item(dialog, "editInfo").Accessible.name,
                "协议：" + line.protocol + " · 地址：" + line.host + ":" + line.port + " · 摘要：" + line.credentialMask);
        item(dialog, "editName").text = "  新名字 ";
        item(dialog, "editNote").text = " 新备注  ";
        mouseClick(item(dialog, "editSave"));
        tryCompare(dialog, "visible", false);
        compare(toasts, ["线路信息已保存"]);
        compare(c.findLine(line.id).name, "新名字");
        compare(c.findLine(line.id).note, "新备注");
        compare(rowOf(s, line.id).name, "新名字");
    }

    function test_edit_blank_name_ignored() {
        const s = makeScreen(940);
        const c = s.controller;
        const line = c.lineModel.get(1);
        const dialog = openEdit(s, line.id);
        item(dialog, "editName").text = "   ";
        item(dialog, "editNote").text = "改了备注";
        mouseClick(item(dialog, "editSave"));
        wait(0);
        verify(dialog.opened);
        compare(toasts.length, 0);
        compare(c.findLine(line.id).name, line.name);
        compare(c.findLine(line.id).note, line.note);
        // Cancel discards, and the next opening starts from the line again.
        mouseClick(item(dialog, "editCancel"));
        tryVerify(() => findChild(s, "editDialog") === null);
        const again = openEdit(s, line.id);
        compare(item(again, "editNote").text, line.note);
    }

    // ---- the import dialog

    function openImport(s) {
        mouseClick(item(s, "importButton"));
        const dialog = findChild(s, "importDialog");
        verify(dialog, "the import dialog did not open");
        tryCompare(dialog, "opened", true);
        compare(item(dialog, "linkField").text, "");
        compare(item(dialog, "nameField").text, "");
        compare(item(dialog, "importError").visible, false);
        return dialog;
    }

    function test_import_empty_text_stays_open() {
        const s = makeScreen(940);
        const count = s.controller.lineModel.count;
        const dialog = openImport(s);
        mouseClick(item(dialog, "importNow"));
        wait(0);
        verify(dialog.opened);
        verify(item(dialog, "importError").visible);
        compare(item(dialog, "importError").text, "请输入线路链接或选择 .ovpn 证书文件");
        compare(String(item(dialog, "importError").color), "#b91c1c");
        compare(s.controller.lineModel.count, count);
        compare(toasts.length, 0);
        // The message stays until the next attempt, pick or sample; the sample clears it.
        mouseClick(item(dialog, "fillSample"));
        compare(item(dialog, "importError").visible, false);
        compare(item(dialog, "nameField").text, "东京公司内网.ovpn");
        verify(item(dialog, "linkField").text.indexOf("remote ") >= 0);
    }

    function test_import_link_lands_on_top() {
        const s = makeScreen(940);
        const c = s.controller;
        const dialog = openImport(s);
        item(dialog, "linkField").text = "trojan://s3cret@127.0.0.1:8443?sni=edge.example.invalid#Imported";
        item(dialog, "nameField").text = "  我的线路  ";
        mouseClick(item(dialog, "importNow"));
        tryCompare(dialog, "visible", false);
        compare(toasts, ["线路已导入"]);
        compare(c.lineModel.get(0).name, "我的线路");
        compare(shownIds(s)[0], c.lineModel.get(0).id);
    }

    // The system's chooser (a stand-in that takes a moment, then picks a fixture): the button
    // is busy while it is open, a second press asks for no second one, and the pick fills the form.
    function test_native_chooser_is_busy_while_open() {
        const c = Rig.makeController({ osascriptPath: Qt.resolvedUrl("slow-chooser") });
        const s = makeScreen(940, c);
        const dialog = openImport(s);
        const button = item(dialog, "pickFileButton");
        mouseClick(button);
        compare(button.enabled, false);
        mouseClick(button);
        tryCompare(item(dialog, "nameField"), "text", "office profile.ovpn", 10000);
        compare(button.enabled, true);
        verify(item(dialog, "linkField").text.startsWith("client\n"));
    }

    function test_import_chosen_file() {
        const s = makeScreen(940);
        const dialog = openImport(s);
        item(dialog, "linkField").text = "not a link";
        mouseClick(item(dialog, "importNow"));
        verify(item(dialog, "importError").visible);
        // What the file dialog hands over on accept: a file of the fixtures.
        dialog.readChosenFile(Qt.resolvedUrl("office profile.ovpn"));
        compare(item(dialog, "importError").visible, false);
        compare(item(dialog, "nameField").text, "office profile.ovpn");
        verify(item(dialog, "linkField").text.startsWith("client\n"));
        // A folder is refused with the reader's message and changes neither field.
        dialog.readChosenFile(Qt.resolvedUrl("."));
        compare(item(dialog, "importError").text, "所选项目不是文件，请选择 .ovpn 证书文件");
        compare(item(dialog, "nameField").text, "office profile.ovpn");
        mouseClick(item(dialog, "importNow"));
        tryCompare(dialog, "visible", false);
        compare(toasts, ["线路已导入"]);
        compare(s.controller.lineModel.get(0).name, "office profile.ovpn");
    }
}
