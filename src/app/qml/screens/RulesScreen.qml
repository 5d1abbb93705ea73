pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane
import "../controls/Format.js" as Format

// The routing policy: route mode, the scene groups' actions, the fallback, the custom rules, and a
// "where would this go?" test that is re-run after every change made here, so the shown result
// always matches the policy the core runs with.
ZalvoPage {
    id: root
    required property ZalvoController controller
    required property var showToast

    // Examples shown to the user: an AI chat service and a domestic shopping site.
    readonly property string exampleAiDomain: "chatgpt.com"
    readonly property string exampleShopDomain: "taobao.com"

    // Page state; it lasts while the page is shown (see resetPageState).
    property string testAction: "proxy"
    property string testLine: ""
    property var expandedGroups: ({})

    // "走代理 / 桥接出口" and friends: how an action reads in the test result and on a rule row.
    function actionLabel(action, onRuleRow) {
        return Format.actionLabel(action, onRuleRow ? "rule" : "group");
    }
    function actionColor(action) {
        if (action === "reject")
            return ZalvoTokens.amber;
        if (action === "direct")
            return ZalvoTokens.secondaryText;
        return ZalvoTokens.text;
    }
    function groupToastWord(action) {
        if (action === "direct")
            return qsTr("直连");
        if (action === "reject")
            return qsTr("拦截");
        return qsTr("代理");
    }

    function runTest() {
        const result = controller.testRoutingTarget(testField.text);
        testAction = result.action;
        testLine = qsTr("%1 · 命中 %2").arg(actionLabel(result.action, false)).arg(result.explanation);
    }

    function selectMode(mode) {
        controller.setRouteMode(mode);
        runTest();
        showToast(mode === "rule" ? qsTr("已切换为：规则模式") : qsTr("已切换为：全局模式"));
    }

    function toggleFallback() {
        const next = controller.finalAction === "proxy" ? "direct" : "proxy";
        controller.setFinalFallbackAction(next);
        runTest();
        showToast(next === "proxy" ? qsTr("兜底策略：走代理出口") : qsTr("兜底策略：白名单本地直连"));
    }

    function setGroupAction(groupId, groupName, action) {
        controller.setRuleGroupAction(groupId, action);
        runTest();
        showToast(qsTr("%2 已设为：%1").arg(groupToastWord(action)).arg(groupName));
    }

    function toggleGroup(groupId) {
        const next = Object.assign({}, expandedGroups);
        if (next[groupId])
            delete next[groupId];
        else
            next[groupId] = true;
        expandedGroups = next;
    }

    function removeRule(ruleId, pattern) {
        controller.removeCustomRule(ruleId);
        runTest();
        showToast(qsTr("已删除规则 %1").arg(pattern));
    }

    function openAddRuleDialog() {
        const dialog = root._addRuleDialogComponent().createObject(root, {
            "controller": root.controller,
            "exampleAiDomain": root.exampleAiDomain
        });
        dialog.added.connect(() => {
            runTest();
            showToast(qsTr("自定义规则已添加"));
        });
        dialog.open();
        return dialog;
    }

    // Leaving the page ends its state: the next visit starts with the example domain again.
    function resetPageState() {
        testField.text = exampleAiDomain;
        expandedGroups = {};
        runTest();
    }

    // The first test runs while the page is built, so its first frame already shows a result.
    Component.onCompleted: runTest()
    onVisibleChanged: if (visible) resetPageState()

    // The dialogs are compiled on first use: they bring in QtQuick.Dialogs and stock Controls that
    // nothing on the first frame shows.
    property Component _addRuleDialog: null
    function _addRuleDialogComponent() {
        if (!root._addRuleDialog)
            root._addRuleDialog = Qt.createComponent("../dialogs/AddRuleDialog.qml", Component.PreferSynchronous, root);
        return root._addRuleDialog;
    }

    spacing: 0
    topMargin: narrow ? 18 : 30
    bottomMargin: 0
    title: qsTr("分流规则")
    headerSpacing: 12
    headerActions: [
        ZalvoButton {
            objectName: "addRuleButton"
            label: qsTr("新增规则")
            variant: ZalvoButton.Primary
            icon.source: ZalvoTokens.icon("plus")
            pressAction: () => root.openAddRuleDialog()
        }
    ]

    // ---- mode line
    GridLayout {
        Layout.fillWidth: true
        Layout.topMargin: 18
        columns: root.narrow ? 1 : 2
        columnSpacing: 14
        rowSpacing: 8

        ZalvoSegmentedMode {
            objectName: "modeSwitch"
            value: root.controller.routeMode
            onChanged: mode => root.selectMode(mode)
        }
        Label {
            textFormat: Text.PlainText
            objectName: "modeDescription"
            Layout.fillWidth: true
            text: root.controller.routeMode === "global"
                  ? qsTr("除局域网私有地址保留互通外，本机全部流量 100% 走当前代理或桥接出口")
                  : qsTr("国内网站与局域网直连满速，海外 / AI / 4K 流媒体走代理，追踪广告直接拦截")
            wrapMode: Text.Wrap
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.bodySize
            color: ZalvoTokens.secondaryText
        }
    }

    // ---- routing test
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 18
        spacing: 10

        ZalvoTextField {
            id: testField
            objectName: "testField"
            Layout.fillWidth: true
            text: root.exampleAiDomain
            figures: true
            leftPadding: 36

            ZalvoIcon {
                iconName: "globe"
                iconSize: 16
                color: ZalvoTokens.hint
                x: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            placeholderText: qsTr("输入网址或 IP 测去向，如 %1 / %2").arg(root.exampleAiDomain)
                             .arg(root.exampleShopDomain)
            Accessible.name: qsTr("测试去向的网址或 IP")
            onAccepted: root.runTest()
        }
        ZalvoButton {
            objectName: "testButton"
            label: qsTr("测试去向")
            variant: ZalvoButton.Secondary
            pressAction: () => root.runTest()
        }
    }
    Label {
        textFormat: Text.PlainText
        objectName: "testResult"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: root.testLine
        color: root.actionColor(root.testAction)
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.bodySize
        font.weight: Font.Medium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // ---- scene groups
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 26
        spacing: 6

        Label {
            textFormat: Text.PlainText
            objectName: "groupHeading"
            Layout.fillWidth: true
            // The groups the backend sent: not always eight.
            text: root.controller.routeMode === "global"
                  ? qsTr("%1 大精细场景规则组（切回规则模式即生效）").arg(groupRepeater.count)
                  : qsTr("%1 大精细场景规则组").arg(groupRepeater.count)
            elide: Text.ElideRight
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.sectionSize
            font.weight: Font.DemiBold
            color: ZalvoTokens.text
        }
        Label {
            textFormat: Text.PlainText
            text: qsTr("未命中默认：")
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.bodySize
            color: ZalvoTokens.secondaryText
        }
        ZalvoLink {
            objectName: "fallbackLink"
            text: root.controller.finalAction === "proxy" ? qsTr("走代理出口 ▾")
                                                           : qsTr("走本地直连 ▾")
            onClicked: root.toggleFallback()
        }
    }

    Repeater {
        id: groupRepeater
        objectName: "groupRepeater"
        model: root.controller.groupModel

        // One scene group: name, count, description, the action pill, and its entries when expanded.
        delegate: ColumnLayout {
            id: groupRow
            Layout.fillWidth: true
            Layout.topMargin: 10
            required property var model
            required property int index

            readonly property string groupId: model.id
            readonly property var suffixes: model.domainSuffix || []
            readonly property var keywords: model.domainKeyword || []
            readonly property var cidrs: model.ipCidr || []
            readonly property int entryCount: suffixes.length + keywords.length + cidrs.length
            readonly property bool expanded: root.expandedGroups[groupId] === true
            readonly property string countText: qsTr(" · %1 条明细 ").arg(entryCount)
                                                + (expanded ? "▴" : "▾")
            readonly property string entriesText: {
                const parts = [];
                // A suffix stored with its dot is not shown with two.
                for (const s of suffixes)
                    parts.push(s.startsWith(".") ? s : "." + s);
                for (const k of keywords)
                    parts.push(qsTr("关键字:%1").arg(k));
                for (const c of cidrs)
                    parts.push(c);
                return parts.join("   ");
            }

            objectName: "group_" + groupId
            spacing: 0
            // A disabled group is not in the route: it looks it.
            readonly property bool groupEnabled: model.enabled !== false
            opacity: groupEnabled ? 1 : 0.55

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: groupLine.implicitHeight + 24
                radius: 10
                color: ZalvoTokens.card
                border.color: ZalvoTokens.hairline

                RowLayout {
                    id: groupLine
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 12
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3

                        Text {
                            objectName: "groupTitle"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: (groupRow.groupEnabled ? groupRow.model.name
                                                         : qsTr("%1（已停用）").arg(groupRow.model.name))
                                  + (root.narrow ? "" : groupRow.countText)
                            elide: Text.ElideRight
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.emphasisSize
                            font.weight: Font.DemiBold
                            color: ZalvoTokens.text
                        }
                        Text {
                            objectName: "groupDescription"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: groupRow.model.description + (root.narrow ? groupRow.countText : "")
                            wrapMode: Text.Wrap
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.captionSize
                            color: ZalvoTokens.secondaryText
                        }

                        TapHandler {
                            onTapped: root.toggleGroup(groupRow.groupId)
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: groupRow.model.name + groupRow.countText
                        Accessible.description: groupRow.model.description
                        Accessible.onPressAction: root.toggleGroup(groupRow.groupId)
                    }

                    ZalvoRuleActionPill {
                        objectName: "groupPill"
                        value: groupRow.model.action
                        groupName: groupRow.model.name
                        onChanged: action => root.setGroupAction(groupRow.groupId,
                                                                      groupRow.model.name, action)
                    }
                }
            }

            Rectangle {
                objectName: "groupEntries"
                visible: groupRow.expanded
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: entriesLabel.implicitHeight + 20
                radius: 8
                color: ZalvoTokens.accentTint

                Text {
                    id: entriesLabel
                    objectName: "groupEntriesText"
                    anchors.fill: parent
                    anchors.margins: 10
                    textFormat: Text.PlainText
                    text: groupRow.entriesText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                    font.family: ZalvoTokens.figureFont
                    font.pixelSize: ZalvoTokens.captionSize
                    color: ZalvoTokens.secondaryText
                }
            }
    
        }
    }

    // ---- custom rules
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 26
        spacing: 8

        Label {
            textFormat: Text.PlainText
            objectName: "customHeading"
            Layout.fillWidth: true
            text: qsTr("自定义精确规则（%1 条 · 最高优先级）").arg(ruleRepeater.count)
            elide: Text.ElideRight
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.sectionSize
            font.weight: Font.DemiBold
            color: ZalvoTokens.text
        }
        ZalvoLink {
            objectName: "addRuleLink"
            text: qsTr("+ 新增规则")
            onClicked: root.openAddRuleDialog()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 10
        Layout.bottomMargin: 32
        implicitHeight: ruleColumn.implicitHeight
        radius: 10
        color: ZalvoTokens.card
        border.color: ZalvoTokens.hairline
        visible: ruleRepeater.count > 0

        ColumnLayout {
            id: ruleColumn
            width: parent.width
            spacing: 0

            Repeater {
                id: ruleRepeater
                objectName: "ruleRepeater"
                model: root.controller.customRuleModel
                // One custom rule: type, pattern (with its note), action label and "删除".
                delegate: Item {
                    id: ruleRow
                    Layout.fillWidth: true
                    required property var model
                    required property int index

                    objectName: "rule_" + model.id
                    implicitHeight: (root.narrow ? narrowForm.implicitHeight : wideForm.implicitHeight) + 20

                    Rectangle {
                        visible: ruleRow.index > 0
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        height: 1
                        color: ZalvoTokens.hairline
                    }

                    RowLayout {
                        id: wideForm
                        visible: !root.narrow
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 14

                        Text {
                            Layout.preferredWidth: 128
                            Layout.alignment: Qt.AlignTop
                            textFormat: Text.PlainText
                            text: ruleRow.model.type
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            elide: Text.ElideRight
                            font.family: ZalvoTokens.figureFont
                            font.pixelSize: ZalvoTokens.captionSize
                            color: ZalvoTokens.hint
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            ZalvoText {
                                role: ZalvoText.Figure
                                Layout.fillWidth: true
                                text: ruleRow.model.pattern
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: ruleRow.model.note !== ""
                                textFormat: Text.PlainText
                                text: ruleRow.model.note
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                elide: Text.ElideRight
                                font.family: ZalvoTokens.textFont
                                font.pixelSize: ZalvoTokens.captionSize
                                color: ZalvoTokens.hint
                            }
                        }
                        Text {
                            objectName: "ruleActionLabel"
                            textFormat: Text.PlainText
                            text: root.actionLabel(ruleRow.model.action, true)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            color: root.actionColor(ruleRow.model.action)
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.captionSize
                            font.weight: Font.Medium
                        }
                        ZalvoLink {
                            objectName: "ruleDelete"
                            text: qsTr("删除")
                            color: ZalvoTokens.error
                            Accessible.name: qsTr("删除 %1").arg(ruleRow.model.pattern)
                            onClicked: root.removeRule(ruleRow.model.id, ruleRow.model.pattern)
                        }
                    }

                    RowLayout {
                        id: narrowForm
                        visible: root.narrow
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 10

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: 10
                                Text {
                                    textFormat: Text.PlainText
                                    text: ruleRow.model.type
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    font.family: ZalvoTokens.figureFont
                                    font.pixelSize: ZalvoTokens.captionSize
                                    color: ZalvoTokens.hint
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: root.actionLabel(ruleRow.model.action, true)
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    color: root.actionColor(ruleRow.model.action)
                                    font.family: ZalvoTokens.textFont
                                    font.pixelSize: ZalvoTokens.captionSize
                                    font.weight: Font.Medium
                                }
                            }
                            ZalvoText {
                                role: ZalvoText.Figure
                                Layout.fillWidth: true
                                text: ruleRow.model.pattern
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: ruleRow.model.note !== ""
                                textFormat: Text.PlainText
                                text: ruleRow.model.note
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                wrapMode: Text.Wrap
                                font.family: ZalvoTokens.textFont
                                font.pixelSize: ZalvoTokens.captionSize
                                color: ZalvoTokens.hint
                            }
                        }
                        ZalvoLink {
                            objectName: "ruleDeleteNarrow"
                            text: qsTr("删除")
                            color: ZalvoTokens.error
                            Accessible.name: qsTr("删除 %1").arg(ruleRow.model.pattern)
                            onClicked: root.removeRule(ruleRow.model.id, ruleRow.model.pattern)
                        }
                    }
    
                }
            }
        }
    }
}
