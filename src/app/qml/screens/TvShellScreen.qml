pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQml.Models
import Quorvane
import "../tv/TvFocus.js" as TvFocus
import "../controls/Format.js" as Format

// The television layout: everything is a tile reached with the four direction keys and OK. The
// focus moves to the nearest tile in the pressed direction (tv/TvFocus.js); every figure that
// ticks binds to its own field, and the lists come from the controller's models, so a redraw
// never takes the focus, the selected tab or the scroll position away.
FocusScope {
    id: screen

    required property ZalvoController controller
    required property var showToast

    // 0 = lines, 1 = rule groups. The screen is built anew on every entry into television mode,
    // so it starts on the lines tab with the focus on the connection tile.
    property int tabIndex: 0
    // A small window (the layout is made for a television): a narrower column, one line per row.
    readonly property bool narrow: width < 900

    readonly property bool connected: controller.tunnelState === Zalvo.TunnelState.connected
    readonly property bool connecting: controller.tunnelState === Zalvo.TunnelState.connecting
    readonly property bool hasUpdate: controller.updateInfo.valid && controller.updateInfo.hasUpdate
    readonly property bool updateBusy: controller.updateStage === Zalvo.UpdateStage.downloading
                                       || controller.updateStage === Zalvo.UpdateStage.verifying
                                       || controller.updateStage === Zalvo.UpdateStage.installing

    // Notified by changed(), never by the per-second traffic ticks.
    readonly property var exitLine: controller.exitLine
    readonly property var entryLine: controller.entryLine
    readonly property string exitName: _friendlyTvLineName(exitLine.name ?? "")
    readonly property string entryName: entryLine.name ?? ""

    // For tests: the geometry of the directional focus.
    readonly property var focusMath: ({ score: TvFocus.score, pick: TvFocus.pick })

    function _friendlyTvLineName(name) {
        const from = controller.tvFriendlyLineFrom;
        return from !== "" && name === from ? controller.tvFriendlyLineTo : name;
    }
    function _formatPairCode(code) {
        return code.length === 6 ? code.slice(0, 3) + " " + code.slice(3) : code;
    }
    function _clock(seconds) {
        return Format.clock(seconds);
    }
    function _actionLabel(action) {
        return Format.actionLabel(action, "tv");
    }
    function _actionColor(action) {
        return action === "direct" ? TvTheme.lightGrey
             : action === "reject" ? TvTheme.amber : TvTheme.accent;
    }
    function _nextAction(action) {
        return action === "proxy" ? "direct" : action === "direct" ? "reject" : "proxy";
    }

    // ---- the tiles' actions

    function _toggleConnection() {
        controller.toggleTunnel().then(() => screen.showToast(controller.lastMessage));
    }
    function _toggleRouteMode() {
        const next = controller.routeMode === "global" ? "rule" : "global";
        controller.setRouteMode(next);
        showToast(next === "global" ? qsTr("已切换：全局模式") : qsTr("已切换：规则模式"));
    }
    function _toggleBridge() {
        const on = !controller.bridge.enabled;
        controller.setBridgeEnabled(on);
        showToast(on ? qsTr("已开启两步桥接加速") : qsTr("已改为单线直连"));
    }
    Connections {
        target: screen.controller
        function onTvPairApproved() { screen.showToast(qsTr("配对成功，已同步账户")); }
    }

    function _startPairing() {
        controller.startTvPairing().then(() => screen.showToast(qsTr("已生成最新 6 位手机配对码")));
    }
    function _update() {
        if (hasUpdate)
            controller.performSelfUpdate().then(() => screen.showToast(controller.lastMessage));
        else
            controller.checkForUpdate(true).then(() => screen.showToast(controller.lastMessage));
    }
    function _connectLine(id, name) {
        controller.connectToLine(id).then(ok => screen.showToast(
            ok ? qsTr("电视已切换至 %1").arg(screen._friendlyTvLineName(name)) : controller.lastMessage));
    }
    function _cycleGroup(id, name, action) {
        controller.setRuleGroupAction(id, _nextAction(action));
        showToast(qsTr("%1 已切换策略").arg(name));
    }

    // ---- directional focus

    // Every tile the focus can go to now: shown and enabled.
    function _tiles() {
        const out = [];
        const visit = item => {
            if (!item.visible || !item.enabled)
                return;
            if (item.tvFocusTile === true)
                out.push(item);
            for (let i = 0; i < item.children.length; ++i)
                visit(item.children[i]);
        };
        visit(screen);
        return out;
    }
    function _focusedTile() {
        let item = screen.Window.activeFocusItem;
        while (item && item.tvFocusTile !== true)
            item = item.parent;
        return item;
    }
    function _rectOf(item) {
        return item.mapToItem(screen, 0, 0, item.width, item.height);
    }
    // Moves the focus one tile in `direction`; at an edge it stays where it is.
    function moveFocus(direction) {
        const from = _focusedTile();
        if (!from) {
            _restoreFocus();
            return;
        }
        const tiles = _tiles().filter(t => t !== from);
        const index = TvFocus.pick(_rectOf(from), tiles.map(_rectOf), direction);
        if (index >= 0)
            _focusTile(tiles[index]);
    }
    function _focusTile(tile) {
        tile.forceActiveFocus();
        _scrollIntoView(tile);
    }
    // Scrolls every flickable around `tile` so that the tile, with its glow, is in view.
    function _scrollIntoView(tile) {
        const margin = 8;
        for (let f = tile.parent; f && f !== screen; f = f.parent) {
            if (f.contentItem === undefined || f.contentY === undefined || f.flick === undefined)
                continue;
            const top = tile.mapToItem(f.contentItem, 0, 0).y;
            const bottom = top + tile.height;
            let y = f.contentY;
            if (top - margin < y)
                y = top - margin;
            else if (bottom + margin > y + f.height)
                y = bottom + margin - f.height;
            const lowest = f.originY;
            const highest = f.originY + Math.max(0, f.contentHeight - f.height);
            f.contentY = Math.max(lowest, Math.min(highest, y));
        }
    }
    property var _lastFocusRect: null
    // Focus never lands on nothing: when the focused tile goes away (a model reset, a tab whose
    // view is hidden), the tile nearest to where the focus was takes it.
    function _restoreFocus() {
        if (!screen.visible || _focusedTile())
            return;
        const tiles = _tiles();
        if (tiles.length === 0)
            return;
        let best = connectionTile;
        if (_lastFocusRect) {
            const c = TvFocus.centre(_lastFocusRect);
            let bestDistance = -1;
            for (const t of tiles) {
                const d = TvFocus.centre(_rectOf(t));
                const distance = (d.x - c.x) * (d.x - c.x) + (d.y - c.y) * (d.y - c.y);
                if (bestDistance < 0 || distance < bestDistance) {
                    best = t;
                    bestDistance = distance;
                }
            }
        }
        _focusTile(best);
    }
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() {
            const tile = screen._focusedTile();
            if (tile)
                screen._lastFocusRect = screen._rectOf(tile);
            else
                restoreTimer.restart();
        }
    }
    // After the change that took the focus has settled; goes with the screen.
    Timer {
        id: restoreTimer
        interval: 0
        onTriggered: screen._restoreFocus()
    }

    Keys.onPressed: event => {
        const direction = TvFocus.directionOf(event.key);
        if (direction !== "") {
            event.accepted = true;
            moveFocus(direction);
        }
    }

    Rectangle {
        anchors.fill: parent
        color: TvTheme.background
    }

    // ---- top bar

    RowLayout {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 24
        spacing: 14

        ZalvoIcon {
            iconName: "tv"
            iconSize: 26
            color: TvTheme.accent
        }
        Text {
            textFormat: Text.PlainText
            text: "Quorvane TV"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: TvTheme.text
            font.family: ZalvoTokens.textFont
            font.pixelSize: TvTheme.headingSize
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            visible: !screen.narrow
            text: qsTr("方向键移焦 · OK 确认")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: TvTheme.secondaryText
            font.family: ZalvoTokens.textFont
            font.pixelSize: TvTheme.bodySize
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tvAccountLine"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideMiddle
            text: qsTr("%2 · 剩余 %1 GB").arg(Number(screen.controller.user.remainGb ?? 0).toFixed(1))
                  .arg(screen.controller.user.email ?? "")
            color: TvTheme.lightGrey
            font.family: ZalvoTokens.textFont
            font.pixelSize: TvTheme.bodySize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TvFocusTile {
            id: backTile
            objectName: "tvBackTile"
            text: backLabel.text
            padding: 0
            Layout.preferredWidth: Math.ceil(backLabel.implicitWidth) + 32
            Layout.preferredHeight: 44
            onSelect: screen.controller.setTvMode(false)
            Text {
                textFormat: Text.PlainText
                id: backLabel
                anchors.centerIn: parent
                text: qsTr("返回桌面/触屏版")
                color: TvTheme.text
                font.family: ZalvoTokens.textFont
                font.pixelSize: TvTheme.labelSize
            }
        }
    }

    // ---- left column: connection, mode, bridge, pairing, update

    Flickable {
        id: leftColumn
        objectName: "tvLeftColumn"
        anchors.left: parent.left
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 26
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        width: screen.narrow ? Math.max(280, Math.round(screen.width * 0.45)) : 392
        contentWidth: width
        contentHeight: leftTiles.implicitHeight + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: leftTiles
            x: 6
            y: 6
            width: leftColumn.width - 12
            spacing: 12

            TvFocusTile {
                id: connectionTile
                objectName: "tvConnectionTile"
                autofocus: true
                selected: screen.connected
                text: statusText.text
                Layout.fillWidth: true
                // Taller when the state takes two lines, so the rates stay inside.
                Layout.preferredHeight: Math.max(156, connectionColumn.implicitHeight + 2 * padding)
                padding: 18
                onSelect: screen._toggleConnection()

                ColumnLayout {
                    id: connectionColumn
                    anchors.fill: parent
                    spacing: 6
                    RowLayout {
                        spacing: 10
                        Rectangle {
                            objectName: "tvStatusDot"
                            width: 10
                            height: 10
                            radius: 5
                            color: screen.connecting ? TvTheme.amber : TvTheme.accent
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: statusText
                            objectName: "tvStatusText"
                            Layout.fillWidth: true
                            // Two lines in a small window, rather than a cut state.
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: screen.connected ? qsTr("已连接 · 后台持续保活中（OK 断开）")
                                : screen.connecting ? qsTr("正在握手探活...")
                                : qsTr("未连接 · 按 OK 键立即开启")
                            color: screen.connected || connectionTile.focused ? TvTheme.accent
                                                                             : TvTheme.secondaryText
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: TvTheme.labelSize
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "tvClock"
                        text: screen._clock(screen.controller.connectedSeconds)
                        color: TvTheme.text
                        font.family: ZalvoTokens.figureFont
                        font.pixelSize: TvTheme.figureSize
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "tvRoute"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: screen.controller.bridge.enabled
                              ? qsTr("桥接：%1 → %2").arg(screen.entryName).arg(screen.exitName)
                              : qsTr("直连：%1").arg(screen.exitName)
                        color: TvTheme.lightGrey
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: TvTheme.captionSize
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    RowLayout {
                        spacing: 18
                        Text {
                            textFormat: Text.PlainText
                            objectName: "tvDownRate"
                            text: qsTr("下行 %1").arg(screen.controller.formatRate(screen.controller.downRate))
                            color: TvTheme.secondaryText
                            font.family: ZalvoTokens.figureFont
                            font.pixelSize: TvTheme.captionSize
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "tvUpRate"
                            text: qsTr("上行 %1").arg(screen.controller.formatRate(screen.controller.upRate))
                            color: TvTheme.secondaryText
                            font.family: ZalvoTokens.figureFont
                            font.pixelSize: TvTheme.captionSize
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            TvTitledTile {
                objectName: "tvModeTile"
                Layout.fillWidth: true
                title: screen.controller.routeMode === "global" ? qsTr("分流模式：全局模式")
                                                                : qsTr("分流模式：规则模式")
                hint: focused ? qsTr("按 OK 切换") : ""
                subtitle: screen.controller.routeMode === "global"
                          ? qsTr("全机流量走海外出口，保留家庭局域网投屏互通")
                          : qsTr("海外 4K 与 AI 走专线，国内影视直连并拦截广告")
                onSelect: screen._toggleRouteMode()
            }

            TvTitledTile {
                objectName: "tvBridgeTile"
                Layout.fillWidth: true
                title: screen.controller.bridge.enabled ? qsTr("两步中转桥接：已开启")
                                                       : qsTr("两步中转桥接：已关闭")
                hint: focused ? qsTr("OK 开关") : ""
                // A bridge needs two lines; one line "accelerated to" itself is no bridge.
                subtitle: screen.entryLine.id && screen.entryLine.id !== screen.exitLine.id
                          ? qsTr("经 %1 加速至 %2").arg(screen.entryName).arg(screen.exitName)
                          : qsTr("未设置中转线路")
                onSelect: screen._toggleBridge()
            }

            TvTitledTile {
                objectName: "tvPairTile"
                Layout.fillWidth: true
                title: qsTr("手机免打字配对同步")
                subtitle: screen.controller.tvPairCode !== ""
                          ? qsTr("手机打开 /pair 输入右侧 6 位码")
                          : qsTr("按 OK 生成 6 位码，手机打开 /pair 同步")
                badge: screen._formatPairCode(screen.controller.tvPairCode)
                onSelect: screen._startPairing()
            }

            TvTitledTile {
                objectName: "tvUpdateTile"
                Layout.fillWidth: true
                selected: screen.hasUpdate
                title: screen.hasUpdate
                       ? qsTr("发现新版本 v%1").arg(screen.controller.updateInfo.latestVersion)
                       : qsTr("版本自动更新 · v%1").arg(screen.controller.appVersion)
                hint: screen.hasUpdate ? qsTr("按 OK 升级") : focused ? qsTr("按 OK 检测") : ""
                subtitle: screen.updateBusy ? screen.controller.updateMessage
                        : screen.hasUpdate ? qsTr("SHA-256 校验包已就绪，按 OK 自动下载安装")
                        : qsTr("后台自动检测新版 TV 安装包并一键升级")
                onSelect: screen._update()
            }
        }
    }

    // ---- right area: two tab tiles, then the selected tab

    Item {
        id: rightArea
        anchors.left: leftColumn.right
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 26
        anchors.topMargin: 18
        anchors.bottomMargin: 18

        Row {
            id: tabRow
            x: 6
            y: 6
            spacing: 12
            Repeater {
                model: [qsTr("专线节点 (%1)").arg(enabledLines.count),
                        qsTr("精细分流规则 (%1 组)").arg(screen.controller.groupModel.count)]
                delegate: TvFocusTile {
                    id: tab
                    required property int index
                    required property string modelData
                    objectName: "tvTab" + index
                    text: modelData
                    Accessible.role: Accessible.PageTab
                    Accessible.selected: screen.tabIndex === index
                    width: (rightArea.width - 12 - 12) / 2
                    height: 52
                    padding: 0
                    onSelect: screen.tabIndex = index
                    Text {
                        textFormat: Text.PlainText
                        objectName: "tabLabel"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: tab.modelData
                        color: screen.tabIndex === tab.index ? TvTheme.text : TvTheme.secondaryText
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: screen.narrow ? TvTheme.bodySize : TvTheme.titleSize
                        font.bold: screen.tabIndex === tab.index
                        Rectangle {
                            objectName: "tabUnderline"
                            visible: screen.tabIndex === tab.index
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: parent.bottom
                            anchors.topMargin: 4
                            width: 28
                            height: 3
                            radius: 1.5
                            color: TvTheme.accent
                        }
                    }
                }
            }
        }

        // Enabled lines only, filtered in place: rows keep their delegates across changes.
        DelegateModel {
            id: enabledLines
            model: screen.controller.lineModel
            groups: [DelegateModelGroup { id: shownLines; name: "shown"; includeByDefault: false }]
            filterOnGroup: "shown"
            readonly property int count: shownLines.count
            function refilter() {
                for (let i = 0; i < items.count; ++i) {
                    const entry = items.get(i);
                    if (entry.inShown !== entry.model.enabled)
                        entry.inShown = entry.model.enabled;
                }
            }
            items.onChanged: refilter()
            Component.onCompleted: refilter()
            delegate: Item {
                id: cell
                required property var model
                width: linesGrid.cellWidth
                height: linesGrid.cellHeight
                TvLineTile {
                    objectName: "tvLine_" + cell.model.id
                    x: 6
                    width: parent.width - 12
                    height: 84
                    name: screen._friendlyTvLineName(cell.model.name)
                    detail: cell.model.note + " · " + cell.model.protocol
                    pingMs: cell.model.pingMs
                    warning: cell.model.warning
                    current: screen.connected && cell.model.isActive
                    onSelect: screen._connectLine(cell.model.id, cell.model.name)
                }
            }
        }
        Connections {
            target: screen.controller.lineModel
            function onDataChanged() { enabledLines.refilter(); }
        }

        GridView {
            id: linesGrid
            objectName: "tvLinesGrid"
            visible: screen.tabIndex === 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabRow.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: 12
            topMargin: 6
            bottomMargin: 6
            // Two per row (one in a small window), 12 apart, with 6 on the outer sides for the
            // focus glow.
            cellWidth: screen.narrow ? width : width / 2
            cellHeight: 84 + 12
            clip: true
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            // Every tile exists, so that the directional focus can reach the rows out of view.
            cacheBuffer: 100000
            model: enabledLines
        }

        ListView {
            id: rulesList
            objectName: "tvRulesList"
            visible: screen.tabIndex === 1
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabRow.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: 12
            leftMargin: 6
            rightMargin: 6
            topMargin: 6
            bottomMargin: 6
            spacing: 10
            clip: true
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 100000
            model: screen.controller.groupModel
            delegate: TvTitledTile {
                id: groupTile
                required property var model
                objectName: "tvGroup_" + model.id
                width: ListView.view.width - 12
                title: qsTr("%2（%1 条规则）").arg(model.totalRuleCount).arg(model.name)
                subtitle: model.description
                hint: focused ? qsTr("%1 · 按 OK 切换").arg(screen._actionLabel(model.action))
                              : screen._actionLabel(model.action)
                hintColor: screen._actionColor(model.action)
                onSelect: screen._cycleGroup(model.id, model.name, model.action)
            }
        }
    }
}
