import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// The first tab: the tunnel's state and the one big button, the path the traffic takes, the update
// banner, the enabled lines with one-tap connect, and the rail of quick settings. Holds no state:
// everything is read from the controller, and every command's toast waits for the command.
Item {
    id: screen

    required property ZalvoController controller
    // Selects a tab of the shell by its index (1 lines, 2 rules, 3 bridge).
    required property var navigate
    required property var showToast

    // Below 680 the narrow layout. Qt 6.4's layouts lose size changes made while another layout
    // is laying out (the shell's, handing the width down) and do not take up a Layout hint that
    // changes afterwards. So the choice is made once the width has settled, and what it changes
    // is carried by ordinary properties (implicit sizes, positions), not by Layout hints.
    property bool narrow: false
    onWidthChanged: Qt.callLater(_decideWidth)
    Component.onCompleted: _decideWidth()
    function _decideWidth() {
        narrow = width < ZalvoTokens.screenNarrowWidth;
    }
    readonly property bool connected: controller.tunnelState === Zalvo.TunnelState.connected
    readonly property bool connecting: controller.tunnelState === Zalvo.TunnelState.connecting
    readonly property var bridge: controller.bridge
    // The lines the screen names.
    readonly property var exitLine: controller.exitLine
    readonly property var entryLine: controller.entryLine
    readonly property var ovpnLine: controller.ovpnLine
    readonly property bool updateBusy: {
        const s = controller.updateStage;
        return s === Zalvo.UpdateStage.downloading || s === Zalvo.UpdateStage.verifying
                || s === Zalvo.UpdateStage.installing;
    }
    readonly property bool hasUpdate: !!controller.updateInfo && controller.updateInfo.hasUpdate

    readonly property string statusText: {
        if (connected) {
            if (controller.keepAliveEnabled)
                return bridge.enabled ? qsTr("已连接 · 桥接后台持续保活中") : qsTr("已连接 · 后台持续保活中");
            return bridge.enabled ? qsTr("已连接 · 双跳桥接加速中") : qsTr("已连接 · 专线保护中");
        }
        return connecting ? qsTr("正在握手探活...") : qsTr("未连接 · 点击即可接管网络");
    }
    readonly property color statusColor: connected ? ZalvoTokens.accent
                                                   : connecting ? ZalvoTokens.amber : ZalvoTokens.secondaryText
    readonly property color statusDotColor: connected ? ZalvoTokens.accent
                                                      : connecting ? ZalvoTokens.amber : ZalvoTokens.idleIndicator

    // Hours, minutes and seconds with at least two digits each; hours may take more.
    function _formatClock(seconds) {
        const s = Math.max(0, Math.floor(seconds));
        const two = n => (n < 10 ? "0" : "") + n;
        return two(Math.floor(s / 3600)) + ":" + two(Math.floor(s % 3600 / 60)) + ":" + two(s % 60);
    }
    // formatRate's text as [number, unit]; a text without a space is a number in KB/s.
    function _splitRate(bytesPerSecond) {
        const text = controller.formatRate(bytesPerSecond);
        const at = text.indexOf(" ");
        return at < 0 ? [text, "KB/s"] : [text.slice(0, at), text.slice(at + 1)];
    }
    function _isCurrentRow(id) {
        if (!connected)
            return false;
        return id === exitLine.id || (bridge.enabled && id === entryLine.id);
    }

    function toggleTunnel() {
        if (connecting)
            return;
        controller.toggleTunnel().then(() => showToast(controller.lastMessage));
    }
    function setRouteMode(mode) {
        controller.setRouteMode(mode);
        showToast(mode === "global" ? qsTr("已切换为全局模式（全流量走代理）") : qsTr("已切换为规则模式（8 组精细分流）"));
    }
    function connectRow(id, name) {
        controller.connectToLine(id).then(ok => showToast(ok
            ? qsTr("已连接至 ") + name + qsTr("（") + controller.lastLatencyMs + qsTr("ms）")
            : controller.lastMessage));
    }
    function connectOvpn(id, name) {
        controller.connectToLine(id).then(ok => showToast(ok ? qsTr("已连接至 ") + name : controller.lastMessage));
    }
    function checkForUpdate() {
        controller.checkForUpdate(true).then(() => showToast(controller.lastMessage));
    }
    function performSelfUpdate() {
        controller.performSelfUpdate().then(ok => {
            if (ok !== true)
                showToast(controller.lastMessage);
        });
    }
    function showZalvoImportDialog() {
        const dialog = screen._importDialogComponent().createObject(screen, {
            controller: screen.controller,
            showToast: screen.showToast
        });
        dialog.open();
    }

    // The dialogs are compiled on first use: they bring in QtQuick.Dialogs and stock Controls that
    // nothing on the first frame shows.
    property Component _importDialog: null
    function _importDialogComponent() {
        if (!screen._importDialog)
            screen._importDialog = Qt.createComponent("../dialogs/ZalvoImportDialog.qml", Component.PreferSynchronous, screen);
        return screen._importDialog;
    }

    Rectangle {
        anchors.fill: parent
        color: ZalvoTokens.pageBackground
    }

    Flickable {
        id: flick
        objectName: "connectFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * column.y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            readonly property real margin: screen.narrow ? 16 : 36
            x: margin
            y: screen.narrow ? 16 : 28
            width: flick.width - 2 * margin
            spacing: 16

            // ---- Header
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Text {
                    text: qsTr("连接")
                    font.family: ZalvoTokens.textFont
                font.pixelSize: 22
                font.weight: Font.DemiBold
                    color: ZalvoTokens.text
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ZalvoSegmentedMode {
                    objectName: "routeMode"
                    value: screen.controller.routeMode
                    onChanged: mode => screen.setRouteMode(mode)
                }
                ZalvoButton {
                    objectName: "importButton"
                    variant: "secondary"
                    label: screen.narrow ? qsTr("导入") : qsTr("导入线路 / 证书")
                    icon.source: ZalvoTokens.icon("plus")
                    implicitHeight: 34
                    pressAction: () => screen.showZalvoImportDialog()
                }
            }

            // ---- Update banner
            Rectangle {
                id: banner
                objectName: "updateBanner"
                visible: screen.hasUpdate || screen.updateBusy
                Layout.fillWidth: true
                implicitHeight: bannerColumn.implicitHeight + 24
                radius: 12
                color: ZalvoTokens.accentTint
                border.color: ZalvoTokens.accentBorder

                ColumnLayout {
                    id: bannerColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ZalvoIcon {
                            iconName: "circle-arrow-up"
                            color: ZalvoTokens.accent
                            iconSize: 20
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                font.family: ZalvoTokens.textFont
                                objectName: "bannerTitle"
                                Layout.fillWidth: true
                                text: {
                                    if (screen.updateBusy)
                                        return screen.controller.updateMessage;
                                    const info = screen.controller.updateInfo;
                                    if (!info)
                                        return "";
                                    return qsTr("发现新版本 v") + info.latestVersion + " "
                                            + (info.sizeLabel !== "" ? "· " + info.sizeLabel : "");
                                }
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: ZalvoTokens.text
                                Accessible.name: text
                            }
                            Text {
                                font.family: ZalvoTokens.textFont
                                objectName: "bannerNotes"
                                readonly property string firstLine: {
                                    const info = screen.controller.updateInfo;
                                    return info && info.notes ? info.notes.split(/\r?\n/)[0] : "";
                                }
                                visible: !screen.updateBusy && screen.hasUpdate
                                         && !!screen.controller.updateInfo.notes
                                Layout.fillWidth: true
                                text: firstLine
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 13
                                color: ZalvoTokens.secondaryText
                                Accessible.name: text
                            }
                        }
                        ZalvoButton {
                            objectName: "selfUpdateButton"
                            variant: "primary"
                            implicitHeight: 32
                            label: screen.updateBusy ? qsTr("升级中...") : qsTr("立即升级并重启")
                            pressAction: screen.updateBusy ? null : () => screen.performSelfUpdate()
                        }
                    }
                    ProgressBar {
                        objectName: "updateProgress"
                        visible: screen.updateBusy
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: screen.controller.updateProgress
                        Accessible.name: qsTr("升级进度")
                        background: Rectangle {
                            implicitHeight: 4
                            radius: 2
                            color: ZalvoTokens.track
                        }
                        contentItem: Item {
                            implicitHeight: 4
                            Rectangle {
                                width: parent.width * Math.max(0, Math.min(1, screen.controller.updateProgress))
                                height: parent.height
                                radius: 2
                                color: ZalvoTokens.accent
                            }
                        }
                    }
                }
            }

            // ---- Hero
            Rectangle {
                id: hero
                objectName: "hero"
                Layout.fillWidth: true
                implicitHeight: heroLoader.implicitHeight + 2 * heroLoader.anchors.margins
                radius: 16
                color: ZalvoTokens.track
                border.width: 1
                border.color: screen.connected ? ZalvoTokens.accentBorder : ZalvoTokens.hairline

                Loader {
                    id: heroLoader
                    anchors.fill: parent
                    anchors.margins: screen.narrow ? 16 : 22
                    sourceComponent: screen.narrow ? heroNarrow : heroWide
                }
            }

            // ---- Line table and rail: side by side (wide) or one after the other (narrow)
            Item {
                id: lower
                readonly property real railWidth: 264
                readonly property real gap: 24
                Layout.fillWidth: true
                implicitHeight: screen.narrow ? lineTable.implicitHeight + gap + sideRail.implicitHeight
                                              : Math.max(lineTable.implicitHeight, sideRail.implicitHeight)

                LineTable {
                    id: lineTable
                    objectName: "lineTable"
                    width: screen.narrow ? lower.width : lower.width - lower.railWidth - 2 * lower.gap - 1
                }
                Rectangle {
                    visible: !screen.narrow
                    x: lineTable.width + lower.gap
                    width: 1
                    height: lower.height
                    color: ZalvoTokens.hairline
                }
                SideRail {
                    id: sideRail
                    objectName: "sideRail"
                    x: screen.narrow ? 0 : lower.width - lower.railWidth
                    y: screen.narrow ? lineTable.implicitHeight + lower.gap : 0
                    width: screen.narrow ? lower.width : lower.railWidth
                }
            }
        }
    }

    // ---- Pieces

    component StatusLine: RowLayout {
        spacing: 8
        Rectangle {
            objectName: "statusDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: screen.statusDotColor
        }
        Text {
            font.family: ZalvoTokens.textFont
            objectName: "statusText"
            Layout.fillWidth: true
            text: screen.statusText
            color: screen.statusColor
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.weight: Font.Medium
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    component Clock: Text {
        objectName: "clock"
        text: screen._formatClock(screen.controller.connectedSeconds)
        font.family: ZalvoTokens.figureFont
        font.weight: Font.DemiBold
        color: ZalvoTokens.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component BigButton: ZalvoButton {
        property bool narrowForm: false
        objectName: "bigButton"
        variant: "primary"
        insets: 22
        label: screen.connected ? qsTr("断开连接")
                                : screen.connecting ? (narrowForm ? qsTr("握手探活...") : qsTr("正在握手..."))
                                                    : qsTr("一键连接")
        icon.source: screen.connected ? ZalvoTokens.icon("power") : screen.connecting ? "" : ZalvoTokens.icon("zap")
        pressAction: screen.connecting ? null : () => screen.toggleTunnel()
    }

    // A rate as a large number of equal-width digits and its unit small and grey.
    component RateFigure: ColumnLayout {
        id: rate
        property string caption
        property var bytesPerSecond
        property real numberSize: 22
        readonly property var parts: screen._splitRate(bytesPerSecond)
        spacing: 2
        Text {
            font.family: ZalvoTokens.textFont
            text: rate.caption
            font.pixelSize: 12
            color: ZalvoTokens.secondaryText
        }
        Row {
            objectName: rate.objectName + "Figure"
            spacing: 0
            Accessible.role: Accessible.StaticText
            Accessible.name: rate.caption + " " + rate.parts[0] + " " + rate.parts[1]
            Text {
                objectName: rate.objectName + "Number"
                text: rate.parts[0]
                font.family: ZalvoTokens.figureFont
                font.pixelSize: rate.numberSize
                font.weight: Font.DemiBold
                color: ZalvoTokens.text
            }
            Text {
                font.family: ZalvoTokens.textFont
                objectName: rate.objectName + "Unit"
                anchors.baseline: parent.children[0].baseline
                text: " " + rate.parts[1]
                font.pixelSize: 12
                color: ZalvoTokens.hint
            }
        }
    }

    component VRule: Rectangle {
        implicitWidth: 1
        Layout.fillHeight: true
        color: ZalvoTokens.hairline
    }

    component HRule: Rectangle {
        implicitHeight: 1
        Layout.fillWidth: true
        color: ZalvoTokens.hairline
    }

    Component {
        id: heroWide
        ColumnLayout {
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                spacing: 24
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 200
                    spacing: 6
                    StatusLine {
                        Layout.fillWidth: true
                    }
                    Clock {
                        font.pixelSize: 36
                    }
                }
                VRule {}
                RateFigure {
                    objectName: "downRate"
                    caption: qsTr("实时下行")
                    bytesPerSecond: screen.controller.downRate
                    Layout.preferredWidth: 120
                }
                RateFigure {
                    objectName: "upRate"
                    caption: qsTr("实时上行")
                    bytesPerSecond: screen.controller.upRate
                    Layout.preferredWidth: 120
                }
                VRule {}
                BigButton {
                    implicitHeight: 44
                }
            }
            HRule {}
            PathCards {
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                Text {
                    font.family: ZalvoTokens.textFont
                    objectName: "modeLine"
                    Layout.fillWidth: true
                    text: screen.controller.routeMode === "global"
                          ? qsTr("全局模式：所有国内外网页与应用流量均经加密出口转发（局域网除外）")
                          : qsTr("规则模式：国内网站与局域网直连满速，海外、流媒体与 AI 自动走加密出口")
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    color: ZalvoTokens.secondaryText
                    Accessible.name: text
                }
                ZalvoLink {
                    text: qsTr("分流规则 →")
                    onClicked: screen.navigate(2)
                }
                ZalvoLink {
                    text: qsTr("调整桥接 →")
                    onClicked: screen.navigate(3)
                }
            }
        }
    }

    // This device, the optional bridge entry and the exit, joined by arrows; 10:11:11 of the width.
    component PathCards: Item {
        id: path
        readonly property bool bridged: screen.bridge.enabled
        readonly property int cards: bridged ? 3 : 2
        readonly property real arrowWidth: 22
        readonly property real unit: (width - (cards - 1) * arrowWidth) / (bridged ? 32 : 21)
        implicitHeight: originCard.implicitHeight
        Row {
            anchors.fill: parent
            ZalvoPathStepCard {
                id: originCard
                objectName: "originCard"
                width: path.unit * 10
                active: screen.connected
                step: qsTr("起点 · 我的设备")
                title: screen.bridge.lanShare ? qsTr("本机 + 局域网共享") : qsTr("本机系统代理")
                detail: screen.controller.routeMode === "global"
                        ? qsTr("全局模式 · 全流量代理")
                        : qsTr("规则模式 · ") + screen.controller.groupModel.count + qsTr(" 组精细分流")
                badge: ""
            }
            PathArrow {}
            ZalvoPathStepCard {
                objectName: "entryCard"
                visible: path.bridged
                width: visible ? path.unit * 11 : 0
                active: screen.connected
                step: qsTr("第一步 · 中转加速")
                title: screen.entryLine.name
                detail: screen.entryLine.note + " · " + screen.entryLine.protocol
                badge: screen.entryLine.pingMs + " ms"
            }
            PathArrow {
                visible: path.bridged
            }
            ZalvoPathStepCard {
                objectName: "exitCard"
                width: path.unit * 11
                active: screen.connected
                step: path.bridged ? qsTr("第二步 · 最终出口") : qsTr("直连出口节点")
                title: screen.exitLine.name
                detail: (screen.exitLine.note !== "" ? screen.exitLine.note : screen.exitLine.protocol)
                        + " · " + screen.exitLine.protocol
                badge: screen.exitLine.pingMs + " ms"
            }
        }
    }

    component PathArrow: Item {
        objectName: "pathArrow"
        width: visible ? 22 : 0
        height: parent.height
        ZalvoIcon {
            anchors.centerIn: parent
            iconName: "arrow-right"
            iconSize: 14
            color: screen.connected ? ZalvoTokens.accent : ZalvoTokens.hint
        }
    }

    Component {
        id: heroNarrow
        ColumnLayout {
            spacing: 12
            StatusLine {
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                Clock {
                    Layout.fillWidth: true
                    font.pixelSize: 32
                }
                BigButton {
                    narrowForm: true
                    implicitHeight: 42
                    insets: 16
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: steps.implicitHeight + 20
                radius: 12
                color: ZalvoTokens.card
                border.color: ZalvoTokens.hairline
                ColumnLayout {
                    id: steps
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    StepRow {
                        objectName: "originStep"
                        tag: qsTr("起点")
                        title: screen.bridge.lanShare ? qsTr("本机 + 局域网共享") : qsTr("本机系统隧道")
                        side: screen.controller.routeMode === "global"
                              ? qsTr("全局模式")
                              : qsTr("规则模式 (") + screen.controller.groupModel.count + qsTr(" 组)")
                    }
                    StepRow {
                        objectName: "entryStep"
                        visible: screen.bridge.enabled
                        tag: qsTr("中转")
                        title: screen.entryLine.name
                        side: screen.entryLine.protocol + " · " + screen.entryLine.pingMs + " ms"
                    }
                    StepRow {
                        objectName: "exitStep"
                        tag: qsTr("出口")
                        title: screen.exitLine.name
                        side: (screen.exitLine.note !== "" ? screen.exitLine.note : screen.exitLine.protocol)
                              + " · " + screen.exitLine.pingMs + " ms"
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                RateFigure {
                    objectName: "downRate"
                    caption: qsTr("下行")
                    bytesPerSecond: screen.controller.downRate
                    numberSize: 18
                    Layout.fillWidth: true
                }
                VRule {}
                RateFigure {
                    objectName: "upRate"
                    caption: qsTr("上行")
                    bytesPerSecond: screen.controller.upRate
                    numberSize: 18
                    Layout.fillWidth: true
                }
            }
        }
    }

    component StepRow: RowLayout {
        id: stepRow
        property string tag
        property string title
        property string side
        Layout.fillWidth: true
        spacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: tag + " " + title + " " + side
        Rectangle {
            implicitWidth: tagLabel.implicitWidth + 12
            implicitHeight: tagLabel.implicitHeight + 4
            radius: 6
            color: screen.connected ? ZalvoTokens.accentTint : ZalvoTokens.track
            Text {
                font.family: ZalvoTokens.textFont
                id: tagLabel
                anchors.centerIn: parent
                text: stepRow.tag
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: screen.connected ? ZalvoTokens.accent : ZalvoTokens.secondaryText
            }
        }
        Text {
            font.family: ZalvoTokens.textFont
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            text: stepRow.title
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: ZalvoTokens.text
        }
        Text {
            font.family: ZalvoTokens.textFont
            text: stepRow.side
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            Layout.maximumWidth: 220
            font.pixelSize: 12
            color: ZalvoTokens.hint
        }
    }

    // ---- The enabled lines
    component LineTable: ColumnLayout {
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Text {
                font.family: ZalvoTokens.textFont
                objectName: "linesHeader"
                Layout.fillWidth: true
                text: qsTr("可用专线 (") + enabledLines.count + qsTr(")")
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: ZalvoTokens.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ZalvoLink {
                text: qsTr("全部与测速 →")
                onClicked: screen.navigate(1)
            }
        }
        Repeater {
            objectName: "connectLineRows"
            model: LineFilterModel {
                id: enabledLines
                sourceModel: screen.controller.lineModel
                enabledOnly: true
            }
            delegate: ConnectLineRow {
                Layout.fillWidth: true
            }
        }
    }

    component ConnectLineRow: Rectangle {
        id: row
        required property var model
        required property string name
        required property string note
        required property string protocol
        required property string warning
        required property int pingMs
        readonly property string lineId: model.id
        readonly property bool current: screen._isCurrentRow(lineId)
        readonly property bool isExit: screen.connected && lineId === screen.exitLine.id
        readonly property bool isEntry: screen.connected && screen.bridge.enabled && lineId === screen.entryLine.id
        // Just above the breakpoint the table beside the rail is narrow: the protocol column goes
        // first, so that the name keeps room.
        readonly property bool roomy: width >= 440
        objectName: "connectRow_" + lineId
        implicitHeight: rowLayout.implicitHeight + 16
        radius: current ? 10 : 0
        color: current ? ZalvoTokens.accentTint : "transparent"

        Rectangle {
            visible: !row.current
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: ZalvoTokens.hairline
        }

        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 8
            spacing: 10
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 90
                spacing: 2
                Text {
                    font.family: ZalvoTokens.textFont
                    Layout.fillWidth: true
                    text: row.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: ZalvoTokens.text
                    Accessible.name: text
                }
                Text {
                    font.family: ZalvoTokens.textFont
                    objectName: "rowSubtitle"
                    Layout.fillWidth: true
                    text: screen.narrow
                          ? row.note + " · " + row.protocol + (row.warning !== "" ? " · " + row.warning : "")
                          : row.note
                    color: screen.narrow && row.warning !== "" ? ZalvoTokens.amber : ZalvoTokens.secondaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    Accessible.name: text
                }
            }
            Text {
                font.family: ZalvoTokens.textFont
                objectName: "rowProtocol"
                visible: !screen.narrow && row.roomy
                Layout.preferredWidth: 86
                text: row.protocol
                elide: Text.ElideRight
                font.pixelSize: 13
                color: ZalvoTokens.secondaryText
            }
            Text {
                font.family: ZalvoTokens.textFont
                objectName: "rowStatus"
                visible: !screen.narrow
                Layout.preferredWidth: 78
                text: row.isExit ? qsTr("当前出口")
                                 : row.isEntry ? qsTr("中转加速") : (row.warning !== "" ? row.warning : qsTr("就绪"))
                color: row.isExit || row.isEntry ? ZalvoTokens.accent
                                                 : row.warning !== "" ? ZalvoTokens.amber : ZalvoTokens.hint
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: row.isExit || row.isEntry ? Font.DemiBold : Font.Normal
                Accessible.name: text
            }
            LatencyText {
                ms: row.pingMs
                Layout.preferredWidth: 62
            }
            Item {
                Layout.preferredWidth: 52
                implicitHeight: 28
                Text {
                    font.family: ZalvoTokens.textFont
                    objectName: "rowInUse"
                    visible: row.isExit
                    anchors.centerIn: parent
                    text: qsTr("使用中")
                    color: ZalvoTokens.accent
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    Accessible.name: text
                }
                ZalvoButton {
                    objectName: "rowConnect"
                    visible: !row.isExit
                    anchors.centerIn: parent
                    variant: "secondary"
                    implicitHeight: 28
                    insets: 12
                    label: qsTr("连接")
                    pressAction: () => screen.connectRow(row.lineId, row.name)
                }
            }
        }
    }

    // ---- The rail of quick settings
    component SideRail: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Text {
                font.family: ZalvoTokens.textFont
                Layout.fillWidth: true
                text: qsTr("OpenVPN 证书")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: ZalvoTokens.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ZalvoLink {
                objectName: "railImport"
                text: qsTr("+ 导入 .ovpn")
                onClicked: screen.showZalvoImportDialog()
            }
        }
        Rectangle {
            objectName: "ovpnBox"
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 10
            color: ZalvoTokens.card
            border.color: ZalvoTokens.hairline
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                Text {
                    font.family: ZalvoTokens.textFont
                    objectName: "ovpnName"
                    Layout.fillWidth: true
                    text: screen.ovpnLine ? screen.ovpnLine.name : qsTr("暂未导入企业 .ovpn 证书")
                    color: screen.ovpnLine ? ZalvoTokens.text : ZalvoTokens.hint
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    Accessible.name: text
                }
                ZalvoLink {
                    objectName: "ovpnConnect"
                    visible: !!screen.ovpnLine
                    text: screen.ovpnLine && screen.connected && screen.ovpnLine.id === screen.exitLine.id
                          ? qsTr("已连接") : qsTr("连接")
                    onClicked: screen.connectOvpn(screen.ovpnLine.id, screen.ovpnLine.name)
                }
            }
        }
        SwitchRow {
            objectName: "lanShareRow"
            Layout.fillWidth: true
            text: qsTr("共享给同 Wi-Fi 设备")
            checked: screen.bridge.lanShare
            trackOn: screen.connected
            onToggledTo: value => {
                screen.controller.setLanShare(value);
                screen.showToast(value ? qsTr("已开启局域网共享") : qsTr("已关闭局域网共享"));
            }
        }
        Row {
            objectName: "lanAddress"
            Layout.fillWidth: true
            Layout.topMargin: -6
            readonly property string prefix: screen.bridge.lanShare ? qsTr("同 Wi-Fi 设备代理 ") : qsTr("本机系统代理 ")
            readonly property string address: screen.bridge.listenAddress + ":" + screen.controller.localPort
            Accessible.role: Accessible.StaticText
            Accessible.name: prefix + address
            Text {
                font.family: ZalvoTokens.textFont
                text: parent.prefix
                font.pixelSize: 12
                color: ZalvoTokens.secondaryText
            }
            Text {
                text: parent.address
                font.family: ZalvoTokens.figureFont
                font.pixelSize: 12
                color: ZalvoTokens.secondaryText
            }
        }
        HRule {}
        SwitchRow {
            objectName: "keepAliveRow"
            Layout.fillWidth: true
            text: qsTr("后台持续保活")
            checked: screen.controller.keepAliveEnabled
            trackOn: true
            onToggledTo: value => {
                screen.controller.setKeepAliveEnabled(value);
                screen.showToast(value ? qsTr("已开启后台持续保活（关窗驻留 + 20 秒断线秒连）")
                                       : qsTr("已关闭后台自动巡检"));
            }
        }
        Text {
            font.family: ZalvoTokens.textFont
            objectName: "keepAliveText"
            Layout.fillWidth: true
            Layout.topMargin: -6
            text: {
                const c = screen.controller;
                if (!c.keepAliveEnabled)
                    return qsTr("已暂停后台自动重连巡检");
                if (!screen.connected)
                    return qsTr("关闭窗口不退出，每 20 秒巡检断线自动重连");
                return qsTr("关窗驻留后台 · 已巡检 ") + c.keepAliveCount + qsTr(" 次")
                        + (c.selfHealCount >= 1 ? qsTr(" · 自愈 ") + c.selfHealCount + qsTr(" 次") : "");
            }
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: ZalvoTokens.secondaryText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ZalvoButton {
                objectName: "minimizeButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "secondary"
                implicitHeight: 32
                label: qsTr("最小化")
                pressAction: () => screen.controller.minimizeWindow()
            }
            ZalvoButton {
                objectName: "hideButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "secondary"
                implicitHeight: 32
                label: qsTr("收起到状态栏")
                pressAction: () => screen.controller.hideToStatusBar()
            }
        }
        HRule {}
        RowLayout {
            Layout.fillWidth: true
            Text {
                font.family: ZalvoTokens.textFont
                objectName: "versionText"
                Layout.fillWidth: true
                text: qsTr("版本 ") + "v" + screen.controller.appVersion
                font.pixelSize: 12
                color: ZalvoTokens.secondaryText
                Accessible.name: text
            }
            ZalvoLink {
                objectName: "updateLink"
                text: screen.hasUpdate ? qsTr("升级 v") + screen.controller.updateInfo.latestVersion + qsTr(" →")
                                       : screen.controller.updateStage === Zalvo.UpdateStage.checking
                                         ? qsTr("检测中...") : qsTr("检查自动更新")
                color: screen.hasUpdate ? ZalvoTokens.accent : ZalvoTokens.hint
                onClicked: screen.checkForUpdate()
            }
        }
    }

    component LatencyText: Row {
        id: latency
        property int ms
        objectName: "latency"
        layoutDirection: Qt.RightToLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: ms + " ms"
        Text {
            font.family: ZalvoTokens.textFont
            text: " ms"
            font.pixelSize: 11
            color: latency.ms >= 500 ? ZalvoTokens.amber : ZalvoTokens.hint
            anchors.baseline: parent.children[1].baseline
        }
        Text {
            objectName: "latencyNumber"
            text: latency.ms
            font.family: ZalvoTokens.figureFont
            font.pixelSize: 13
            font.weight: Font.Medium
            color: latency.ms >= 500 ? ZalvoTokens.amber : ZalvoTokens.text
        }
    }

    // A caption with a switch at its right. The switch follows the controller's value; a user's
    // change is reported through toggledTo and the binding is put back, so the shown state is
    // always the controller's.
    component SwitchRow: RowLayout {
        id: switchRow
        property string text
        property bool checked
        property bool trackOn: true
        signal toggledTo(bool value)
        spacing: 8
        Text {
            font.family: ZalvoTokens.textFont
            Layout.fillWidth: true
            text: switchRow.text
            font.pixelSize: 13
            font.weight: Font.Medium
            color: ZalvoTokens.text
        }
        Switch {
            id: sw
            objectName: switchRow.objectName + "Switch"
            checked: switchRow.checked
            padding: 0
            implicitWidth: 36
            implicitHeight: 20
            Accessible.name: switchRow.text
            onCheckedChanged: {
                if (checked === switchRow.checked)
                    return;
                const value = checked;
                checked = Qt.binding(() => switchRow.checked);
                switchRow.toggledTo(value);
            }
            indicator: Rectangle {
                implicitWidth: 36
                implicitHeight: 20
                radius: 10
                color: sw.checked && switchRow.trackOn ? ZalvoTokens.accent : ZalvoTokens.idleIndicator
                Rectangle {
                    x: sw.checked ? parent.width - width - 2 : 2
                    y: 2
                    width: 16
                    height: 16
                    radius: 8
                    color: "white"
                    Behavior on x {
                        NumberAnimation {
                            duration: 120
                        }
                    }
                }
            }
            contentItem: null
        }
    }
}
