import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quorvane
import QuorvaneTest

// "运行日志" over the account screen: opened and closed as a sub-page, its level and text
// filters, following new lines only while at the end, delegates reused over 2,000 lines, and the
// diagnostic report on the clipboard.
TestCase {
    id: tc
    name: "LogScreen"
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
    Component {
        id: pasteTarget
        TextEdit { textFormat: TextEdit.PlainText }
    }

    function item(parent, name) {
        const found = findChild(parent, name);
        verify(found, "no item " + name);
        return found;
    }
    property Item account: null
    // The account screen (kept in `account`) with its log page open; the page item.
    function openLog(controller) {
        toasts = [];
        account = createTemporaryObject(screenComponent, tc, { controller: controller });
        verify(account);
        waitForRendering(account);
        mouseClick(item(account, "logPageButton"));
        const loader = item(account, "logPageLoader");
        tryVerify(() => loader.item !== null && loader.status === Loader.Ready);
        waitForRendering(loader.item);
        return loader.item;
    }

    function test_opensOverAccountAndGoesBack_data() {
        return [{ tag: "返回", viaKey: false }, { tag: "Escape", viaKey: true }];
    }
    function test_opensOverAccountAndGoesBack(data) {
        const c = Rig.makeController();
        const page = openLog(c);
        const loader = item(account, "logPageLoader");
        compare(page.title, "运行日志");
        verify(!item(account, "scroller").visible, "the account content stays hidden");
        verify(page.activeFocus, "the page takes the keys");
        if (data.viaKey)
            keyClick(Qt.Key_Escape);
        else
            mouseClick(item(page, "backLink"));
        // Not hidden but gone: closing destroys the page.
        tryCompare(loader, "item", null);
        compare(loader.status, Loader.Null);
        verify(item(account, "scroller").visible);
    }

    function test_filters_data() {
        return [
            { tag: "all levels", level: 0, query: "", count: 7 },
            { tag: "from INFO up", level: 1, query: "", count: 6 },
            { tag: "from WARN up", level: 2, query: "", count: 3 },
            { tag: "ERROR only", level: 3, query: "", count: 1 },
            { tag: "text, case and blanks do not count", level: 0, query: "  KEEP-ALIVE ",
              count: 2 },
            { tag: "text and level together", level: 3, query: "keep-alive", count: 0 },
            { tag: "the source is searchable", level: 0, query: "[core]", count: 2 },
            { tag: "no match", level: 0, query: "nothing like this", count: 0 },
        ];
    }
    function test_filters(data) {
        const c = Rig.makeController();
        const page = openLog(c);
        const list = item(page, "logList");
        const before = list.count;
        Rig.writeClientLog(c, 0, "core", "DEBUG[0000] dns: cache hit");
        Rig.writeClientLog(c, 1, "client", "connect: up after 80 ms");
        Rig.writeClientLog(c, 1, "core", "INFO[0001] router: match");
        Rig.writeClientLog(c, 1, "client", "keep-alive: pass ok");
        Rig.writeClientLog(c, 2, "client", "keep-alive: tunnel check failed (1 in a row)");
        Rig.writeClientLog(c, 2, "client", "sign-in: refused");
        Rig.writeClientLog(c, 3, "client", "core: ended on its own, killed by signal 9");
        tryCompare(list, "count", before + 7);
        // Only what this test wrote: the controller's own start-up line is older.
        item(page, "logQuery").text = data.query;
        if (data.level > 0)
            mouseClick(item(page, "level_" + data.level));
        const expected = data.query !== "" ? data.count
                                           : data.count + (data.level <= 1 ? before : 0);
        tryCompare(list, "count", expected);
        verify(item(page, "level_" + data.level).checked);
        verify(item(page, "logSummary").text.startsWith("显示 " + expected + " 行"));
    }

    function test_followsOnlyAtTheEnd() {
        const c = Rig.makeController();
        Rig.writeClientLog(c, 1, "client", "earlier line", 300);
        const page = openLog(c);
        const list = item(page, "logList");
        tryVerify(() => list.atYEnd, 5000, "opens at the newest line");
        Rig.writeClientLog(c, 1, "client", "new line", 40);
        tryVerify(() => list.atYEnd && page.following, 5000, "new lines are followed");
        // The user scrolls back: new lines no longer move the view.
        mouseDrag(list, list.width / 2, 40, 0, list.height - 80);
        tryVerify(() => !list.atYEnd && !page.following, 5000);
        const y = list.contentY;
        const before = list.count;
        Rig.writeClientLog(c, 1, "client", "while reading", 40);
        tryCompare(list, "count", before + 40);
        waitForRendering(list);
        verify(!list.atYEnd);
        fuzzyCompare(list.contentY, y, 1);
    }

    // 2,000 lines (the memory bound) in a window-sized view: a handful of delegates, reused.
    function test_fullRingKeepsFewDelegates() {
        const c = Rig.makeController();
        Rig.writeClientLog(c, 1, "client", "line", 2100);
        const page = openLog(c);
        const list = item(page, "logList");
        compare(list.count, 2000);
        list.positionViewAtBeginning();
        waitForRendering(list);
        list.positionViewAtEnd();
        waitForRendering(list);
        verify(list.contentItem.children.length < 120,
               "delegates made: " + list.contentItem.children.length);
    }

    function test_copyDiagnostics() {
        const c = Rig.makeController();
        Rig.writeClientLog(c, 2, "client", "the line support asked for");
        const page = openLog(c);
        mouseClick(item(page, "copyDiagnosticsButton"));
        compare(toasts[toasts.length - 1], "诊断信息已复制，可粘贴给客服");
        const target = createTemporaryObject(pasteTarget, tc);
        target.paste();
        const report = target.text;
        verify(report.startsWith("Quorvane "), report.slice(0, 80));
        verify(report.includes("build: "));
        verify(report.includes("routing: mode "));
        verify(report.includes("last 200 log lines:"));
        verify(report.trim().endsWith("WARN  [client] the line support asked for"));
        verify(!report.includes(Rig.backendUrl + "?token"), "no token in the report");
    }
}
