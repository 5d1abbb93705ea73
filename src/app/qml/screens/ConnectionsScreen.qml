pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane
import "../controls/Format.js" as Format

// What is connected through the tunnel right now and why it went there: one row per connection
// of the running core, with the rule the core matched, its chain, and what our own routing test
// says for the same target (a row where the two differ is marked). Opened from the connect
// screen; the list is read only while this page is on screen.
ZalvoPage {
    id: page

    required property ZalvoController controller
    required property var showToast
    // Leaves the page (the parent screen destroys it).
    required property var close

    readonly property bool connected: controller.tunnelState === Zalvo.TunnelState.connected
    // On screen: shown, in a shown window that is not minimised.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
                                     && Window.window.visibility !== Window.Minimized
    onOnScreenChanged: controller.setConnectionsWatched(onScreen)
    Component.onCompleted: controller.setConnectionsWatched(onScreen)
    Component.onDestruction: controller.setConnectionsWatched(false)

    function actionText(action) {
        if (action === "direct")
            return qsTr("直连");
        if (action === "reject")
            return qsTr("拦截");
        return action === "proxy" ? qsTr("代理") : qsTr("未知");
    }
    function bytesText(n) {
        if (n < 1024)
            return qsTr("%1 B").arg(n);
        if (n < 1024 * 1024)
            return qsTr("%1 KB").arg((n / 1024).toFixed(1));
        if (n < 1024 * 1024 * 1024)
            return qsTr("%1 MB").arg((n / 1024 / 1024).toFixed(1));
        return qsTr("%1 GB").arg((n / 1024 / 1024 / 1024).toFixed(2));
    }
    function closeAll() {
        controller.closeAllConnections();
        showToast(qsTr("已断开全部连接"));
    }

    Keys.onEscapePressed: page.close()

    ConnectionFilterModel {
        id: shown
        sourceModel: page.controller.connectionModel
        query: filterField.text
    }

    title: qsTr("连接详情")
    scrolls: false
    spacing: 12
    headerActions: [
        ZalvoButton {
            objectName: "closeAllButton"
            variant: ZalvoButton.Secondary
            implicitHeight: 34
            label: qsTr("全部断开")
            enabled: page.controller.connectionModel.count > 0
            pressAction: () => page.closeAll()
        },
        ZalvoLink {
            objectName: "backLink"
            text: qsTr("返回")
            onClicked: page.close()
            Accessible.name: text
        }
    ]

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ZalvoTextField {
            id: filterField
            objectName: "filterField"
            Layout.fillWidth: true
            Layout.maximumWidth: 360
            placeholderText: qsTr("筛选主机、规则或链路")
            leftPadding: 32
            Accessible.name: qsTr("筛选主机、规则或链路")
            ZalvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                x: 10
                iconName: "search"
                iconSize: 15
                color: ZalvoTokens.hint
            }
        }
        ZalvoText {
            objectName: "countText"
            Layout.fillWidth: true
            role: ZalvoText.Caption
            color: ZalvoTokens.secondaryText
            elide: Text.ElideRight
            text: filterField.text.trim() === ""
                  ? qsTr("共 %1 条连接").arg(page.controller.connectionModel.count)
                  : qsTr("显示 %1 / %2 条连接").arg(shown.count).arg(page.controller.connectionModel.count)
            Accessible.name: text
        }
    }

    ZalvoText {
        objectName: "errorText"
        Layout.fillWidth: true
        visible: text !== ""
        text: page.controller.connectionsError
        color: ZalvoTokens.amber
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    // Column heads (wide only); the rows use the same widths.
    RowLayout {
        id: heads
        visible: !page.narrow
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        spacing: 12
        readonly property var captions: [qsTr("目标"), qsTr("链路"), qsTr("匹配规则"), qsTr("本地判断"),
                                         qsTr("上传 / 下载"), qsTr("时长")]
        Repeater {
            model: heads.captions
            ZalvoText {
                required property string modelData
                required property int index
                role: ZalvoText.Caption
                color: ZalvoTokens.hint
                text: modelData
                elide: Text.ElideRight
                Layout.preferredWidth: page._columnWidth(index)
                Layout.minimumWidth: page._fills(index) ? 80 : page._columnWidth(index)
                Layout.fillWidth: page._fills(index)
            }
        }
        Item {
            Layout.preferredWidth: 40
            Layout.minimumWidth: 40
        }
    }

    // Target and rule share what is left; the other columns keep their width.
    function _columnWidth(index) {
        return [170, 120, 240, 100, 120, 60][index];
    }
    function _fills(index) {
        return index === 0 || index === 2;
    }

    ListView {
        id: list
        objectName: "connectionList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: shown
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: row
            required property string connectionId
            required property string target
            required property string network
            required property string inbound
            required property string chain
            required property string rule
            required property double upload
            required property double download
            required property int seconds
            required property string coreAction
            required property string ourAction
            required property string ourExplanation
            required property bool disagrees

            readonly property string verdict: disagrees
                ? qsTr("不一致：核心%1，本地%2").arg(page.actionText(coreAction)).arg(page.actionText(ourAction))
                : page.actionText(ourAction)
            readonly property string traffic: qsTr("↑ %1 / ↓ %2").arg(page.bytesText(upload)).arg(page.bytesText(download))
            readonly property string duration: seconds < 0 ? "—" : Format.clock(seconds)

            objectName: "connectionRow_" + connectionId
            width: ListView.view.width
            implicitHeight: page.narrow ? narrowBody.implicitHeight + 16 : 48
            radius: 6
            color: disagrees ? ZalvoTokens.amberTint : hover.hovered ? ZalvoTokens.hoverTint : ZalvoTokens.clear
            Accessible.role: Accessible.ListItem
            Accessible.name: [target, rule, chain, verdict].join(" · ")

            HoverHandler {
                id: hover
            }

            // ---- wide: one line of columns
            RowLayout {
                visible: !page.narrow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 12
                ColumnLayout {
                    Layout.preferredWidth: page._columnWidth(0)
                    Layout.minimumWidth: 80
                    Layout.fillWidth: true
                    spacing: 1
                    ZalvoText {
                        objectName: "targetText"
                        Layout.fillWidth: true
                        text: row.target
                        elide: Text.ElideMiddle
                        font.family: ZalvoTokens.figureFont
                    }
                    ZalvoText {
                        Layout.fillWidth: true
                        role: ZalvoText.Caption
                        color: ZalvoTokens.hint
                        text: row.inbound + " · " + row.network
                        elide: Text.ElideRight
                    }
                }
                ZalvoText {
                    objectName: "chainText"
                    Layout.preferredWidth: page._columnWidth(1)
                    Layout.minimumWidth: page._columnWidth(1)
                    text: row.chain
                    elide: Text.ElideRight
                }
                ZalvoText {
                    objectName: "ruleText"
                    Layout.preferredWidth: page._columnWidth(2)
                    Layout.minimumWidth: 80
                    Layout.fillWidth: true
                    // The whole rule when it is cut.
                    ToolTip.visible: truncated && ruleHover.hovered
                    ToolTip.text: row.rule
                    ToolTip.delay: 500
                    HoverHandler {
                        id: ruleHover
                    }
                    role: ZalvoText.Caption
                    text: row.rule
                    elide: Text.ElideRight
                    color: ZalvoTokens.secondaryText
                }
                ZalvoText {
                    objectName: "verdictText"
                    Layout.preferredWidth: page._columnWidth(3)
                    Layout.minimumWidth: page._columnWidth(3)
                    text: row.verdict
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    role: row.disagrees ? ZalvoText.Caption : ZalvoText.Body
                    color: row.disagrees ? ZalvoTokens.amber : ZalvoTokens.text
                    font.weight: row.disagrees ? Font.DemiBold : Font.Normal
                }
                ZalvoText {
                    Layout.preferredWidth: page._columnWidth(4)
                    Layout.minimumWidth: page._columnWidth(4)
                    role: ZalvoText.Caption
                    text: row.traffic
                    font.family: ZalvoTokens.figureFont
                    elide: Text.ElideRight
                }
                ZalvoText {
                    Layout.preferredWidth: page._columnWidth(5)
                    Layout.minimumWidth: page._columnWidth(5)
                    role: ZalvoText.Caption
                    text: row.duration
                    font.family: ZalvoTokens.figureFont
                }
                ZalvoLink {
                    objectName: "closeLink"
                    Layout.preferredWidth: 40
                    Layout.minimumWidth: 40
                    text: qsTr("断开")
                    onClicked: page.controller.closeConnection(row.connectionId)
                    Accessible.name: qsTr("断开 %1").arg(row.target)
                }
            }

            // ---- narrow: the target and its close link, then the why, then the figures
            ColumnLayout {
                id: narrowBody
                visible: page.narrow
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    ZalvoText {
                        Layout.fillWidth: true
                        text: row.target
                        elide: Text.ElideMiddle
                        font.family: ZalvoTokens.figureFont
                    }
                    ZalvoLink {
                        text: qsTr("断开")
                        onClicked: page.controller.closeConnection(row.connectionId)
                        Accessible.name: qsTr("断开 %1").arg(row.target)
                    }
                }
                ZalvoText {
                    Layout.fillWidth: true
                    role: ZalvoText.Caption
                    // The chain is the core's text: last, so that no later arg() reaches into it.
                    text: qsTr("%2 · 本地判断：%1").arg(row.verdict).arg(row.chain)
                    color: row.disagrees ? ZalvoTokens.amber : ZalvoTokens.secondaryText
                    elide: Text.ElideRight
                }
                ZalvoText {
                    Layout.fillWidth: true
                    role: ZalvoText.Caption
                    color: ZalvoTokens.secondaryText
                    text: row.rule
                    elide: Text.ElideRight
                }
                ZalvoText {
                    Layout.fillWidth: true
                    role: ZalvoText.Caption
                    color: ZalvoTokens.hint
                    text: row.traffic + " · " + row.duration
                    font.family: ZalvoTokens.figureFont
                    elide: Text.ElideRight
                }
            }
        }

        ZalvoText {
            objectName: "emptyText"
            visible: shown.count === 0
            anchors.horizontalCenter: parent.horizontalCenter
            y: 48
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: ZalvoTokens.hint
            text: !page.connected ? qsTr("未连接，没有经过隧道的连接")
                  : page.controller.connectionModel.count > 0 ? qsTr("没有匹配的连接")
                  : qsTr("暂无活动连接")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
