import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The live connections page over the connect screen, on a real controller whose core's control
// API is a stand-in: reached from the hero while connected, its rows and the mark where the core
// and our rules disagree, the filter, closing a row, and reading only while it is on screen.
TestCase {
    id: tc
    name: "ConnectionsScreen"
    width: 1000
    height: 900
    visible: true
    when: windowShown

    property var toasts: []

    // The core sent the first to the proxy as our rules do; the second direct where our rules
    // would proxy it.
    readonly property var coreConnections: [
        { id: "c-agree", start: "2027-01-04T10:00:00Z", upload: 2048, download: 4096,
          chains: ["proxy-dev_hk_01"], rule: "domain_suffix=github.com => route(proxy-dev_hk_01)",
          metadata: { network: "tcp", type: "mixed/mixed-in", host: "api.github.com",
                      destinationIP: "", destinationPort: "443" } },
        { id: "c-odd", start: "2027-01-04T10:00:05Z", upload: 10, download: 20,
          chains: ["direct"], rule: "domain=video.test => route(direct)",
          metadata: { network: "tcp", type: "mixed/mixed-in", host: "video.test",
                      destinationIP: "", destinationPort: "443" } }
    ]

    Component {
        id: screenComponent
        ConnectScreen {
            navigate: index => {}
            showToast: text => tc.toasts.push(text)
        }
    }

    function makeScreen(width) {
        toasts = [];
        const c = Rig.makeController();
        Rig.setConnected(c, true);
        Rig.serveConnections(c, coreConnections);
        const s = createTemporaryObject(screenComponent, tc, { controller: c, width: width, height: 900 });
        verify(s);
        return s;
    }
    function item(parent, name) {
        const found = findChild(parent, name);
        verify(found, "no item " + name);
        return found;
    }
    function openPage(s) {
        const link = item(s, "connectionsLink");
        tryVerify(() => link.visible);
        mouseClick(link);
        const loader = item(s, "connectionsPage");
        tryVerify(() => loader.item !== null);
        return loader.item;
    }
    function rowOf(page, id) {
        let found = null;
        tryVerify(() => (found = findChild(page, "connectionRow_" + id)) !== null, 5000);
        return found;
    }

    function test_rows_and_mark_data() {
        return [ { tag: "wide", width: 1000 }, { tag: "narrow", width: 620 } ];
    }
    function test_rows_and_mark(data) {
        const s = makeScreen(data.width);
        const page = openPage(s);
        verify(s.covered, "the connect screen's content is hidden under the page");
        tryCompare(s.controller, "connectionsWatched", true);
        const odd = rowOf(page, "c-odd");
        const agree = rowOf(page, "c-agree");
        compare(odd.verdict, "不一致：核心直连，本地代理");
        compare(String(odd.color), String(ZalvoTokens.amberTint));
        compare(agree.verdict, "代理");
        verify(!agree.disagrees);
        compare(agree.chain, "proxy-dev_hk_01");
        compare(agree.target, "api.github.com:443");
        compare(item(page, "countText").text, "共 2 条连接");
        // Sorted by start.
        verify(agree.y < odd.y);
    }

    function test_filter() {
        const s = makeScreen(1000);
        const page = openPage(s);
        rowOf(page, "c-odd");
        const list = item(page, "connectionList");
        tryCompare(list, "count", 2);
        item(page, "filterField").text = "  ROUTE(DIRECT) ";
        tryCompare(list, "count", 1);
        compare(item(page, "countText").text, "显示 1 / 2 条连接");
        item(page, "filterField").text = "nothing.like.this";
        tryCompare(list, "count", 0);
        compare(item(page, "emptyText").text, "没有匹配的连接");
    }

    function test_close_one_and_all() {
        const s = makeScreen(1000);
        const page = openPage(s);
        const odd = rowOf(page, "c-odd");
        mouseClick(item(odd, "closeLink"));
        tryVerify(() => Rig.closedConnections(s.controller).join() === "c-odd", 5000);
        tryVerify(() => findChild(page, "connectionRow_c-odd") === null, 5000);
        mouseClick(item(page, "closeAllButton"));
        tryVerify(() => Rig.closedConnections(s.controller).indexOf("*") >= 0, 5000);
        compare(toasts[toasts.length - 1], "已断开全部连接");
        tryCompare(item(page, "connectionList"), "count", 0);
    }

    // Reading stops when the page leaves the screen (the tab hidden, the page closed by its link
    // or by Escape) and starts again when it is back.
    function test_reads_only_on_screen() {
        const s = makeScreen(1000);
        const page = openPage(s);
        tryVerify(() => Rig.connectionReads(s.controller) > 0, 5000);
        s.visible = false;
        tryCompare(s.controller, "connectionsWatched", false);
        s.visible = true;
        tryCompare(s.controller, "connectionsWatched", true);

        mouseClick(item(page, "backLink"));
        const loader = item(s, "connectionsPage");
        tryVerify(() => loader.item === null);
        compare(s.controller.connectionsWatched, false);
        verify(!s.covered);

        const again = openPage(s);
        tryCompare(s.controller, "connectionsWatched", true);
        keyClick(Qt.Key_Escape);
        tryVerify(() => loader.item === null);
        compare(s.controller.connectionsWatched, false);
    }

    function test_entry_only_while_connected() {
        const s = makeScreen(1000);
        const link = item(s, "connectionsLink");
        tryVerify(() => link.visible);
        Rig.setConnected(s.controller, false);
        tryVerify(() => !link.visible);
    }
}
