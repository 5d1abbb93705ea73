import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// The two-hop bridge (a fast entry line relaying to a separate exit line) and sharing the local
// proxy with the LAN. The drop-downs are the page's own until "保存并立即验证桥接" hands them over.
ZalvoPage {
    id: root
    required property ZalvoController controller
    required property var showToast

    property string _entryId: ""
    property string _exitId: ""
    property string errorText: ""
    // The enabled lines in controller order, as plain values for the two drop-downs.
    property var lineChoices: []

    function entryText(line) {
        return line.name + "（" + line.note + " · " + line.pingMs + " ms）";
    }
    function exitText(line) {
        return line.name + "（" + line.note + "）";
    }

    // Re-reads the enabled lines and keeps both choices on one of them: a missing entry falls
    // back to the first enabled line, a missing exit to the last.
    function keepChoicesValid() {
        const lines = controller.enabledLines();
        const choices = [];
        for (let i = 0; i < lines.length; ++i) {
            const l = lines[i];
            choices.push({ id: l.id, name: l.name, note: l.note, pingMs: l.pingMs });
        }
        if (choices.length > 0) {
            if (!choices.some(l => l.id === _entryId))
                _entryId = choices[0].id;
            if (!choices.some(l => l.id === _exitId))
                _exitId = choices[choices.length - 1].id;
        }
        lineChoices = choices;
    }

    // The page's state starts from the controller's values each time the page is opened.
    function resetPageState() {
        _entryId = controller.entryLine.id;
        _exitId = controller.exitLine.id;
        errorText = "";
        portField.text = String(controller.bridge.lanPort);
        keepChoicesValid();
        // With the bridge off the saved entry is often the line in use: a first save would only
        // be refused as "the same line", so another line is offered when there is one.
        if (_entryId === _exitId) {
            const other = lineChoices.find(l => l.id !== _exitId);
            if (other)
                _entryId = other.id;
        }
    }

    // True while a save-and-verify runs: the button is busy and further presses are ignored.
    property bool applying: false
    function applyBridge() {
        if (applying)
            return;
        applying = true;
        controller.applyBridge(_entryId, _exitId).then(message => {
            applying = false;
            if (message) {
                errorText = message;
                return;
            }
            errorText = "";
            showToast(controller.lastMessage);
        });
    }

    function applyPort() {
        // A text that is not a whole decimal number counts as 0 and so falls outside the range.
        const typed = portField.text.trim();
        const port = /^[+-]?[0-9]+$/.test(typed) ? parseInt(typed, 10) : 0;
        if (port < 1024 || port > 65535) {
            showToast(qsTr("端口号需在 1024–65535 之间"));
            return;
        }
        controller.setLanPort(port);
        showToast(qsTr("代理端口已更新为 %1").arg(port));
    }

    Component.onCompleted: resetPageState()
    onVisibleChanged: if (visible) resetPageState()

    // The choices follow the lines themselves, not every change of the controller.
    Connections {
        target: root.controller.lineModel
        function onDataChanged() { root.keepChoicesValid(); }
        function onRowsInserted() { root.keepChoicesValid(); }
        function onRowsRemoved() { root.keepChoicesValid(); }
        function onModelReset() { root.keepChoicesValid(); }
    }

    spacing: 0
    topMargin: narrow ? 18 : 30
    bottomMargin: 0
    title: qsTr("桥接与局域网共享")

    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: qsTr("用一条高速专线中转另一条纯净出口，或把加密网络共享给同一 Wi-Fi 设备")
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.bodySize
        color: ZalvoTokens.secondaryText
    }

    // Side by side the bridge card takes 11 parts of the width and the sharing card 10.
    GridLayout {
        id: cards
        Layout.fillWidth: true
        Layout.topMargin: 20
        Layout.bottomMargin: 32
        columns: root.narrow ? 1 : 2
        columnSpacing: 16
        rowSpacing: 16

        readonly property real shareWidth: (width - columnSpacing) / 21

        Card {
            objectName: "bridgeCard"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: root.narrow ? -1 : cards.shareWidth * 11

            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(bridgeTexts.implicitHeight,
                                         bridgeSwitch.implicitHeight)

                Column {
                    id: bridgeTexts
                    width: parent.width - bridgeSwitch.width - 12
                    spacing: 4
                    CardHeading {
                        width: parent.width
                        text: qsTr("线路桥接（中转 → 出口）")
                    }
                    CardDescription {
                        width: parent.width
                        text: qsTr("把美国住宅专线或企业 OpenVPN 证书挂在低延迟高速中转后方，兼顾速度与纯净出口。")
                    }
                }
                ZalvoSwitch {
                    id: bridgeSwitch
                    objectName: "bridgeSwitch"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    checked: root.controller.bridge.enabled
                    Accessible.name: qsTr("线路桥接（中转 → 出口）")
                    onCheckedChanged: {
                        if (checked === root.controller.bridge.enabled)
                            return;
                        root.controller.setBridgeEnabled(checked);
                        root.showToast(checked ? qsTr("已开启线路桥接")
                                               : qsTr("已切换为单线直连模式"));
                    }
                }
            }

            StepLabel {
                Layout.topMargin: 12
                text: qsTr("第一步：选择中转加速节点")
            }
            ZalvoComboBox {
                id: entryBox
                objectName: "entryBox"
                Layout.fillWidth: true
                model: root.lineChoices.map(l => ({ value: l.id, text: root.entryText(l) }))
                textRole: "text"
                valueRole: "value"
                currentIndex: root.lineChoices.findIndex(l => l.id === root._entryId)
                Accessible.name: qsTr("第一步：选择中转加速节点")
                onActivated: index => root._entryId = root.lineChoices[index].id
            }

            RowLayout {
                Layout.topMargin: 6
                Layout.leftMargin: 6
                spacing: 6
                ZalvoIcon {
                    iconName: "arrow-down"
                    color: ZalvoTokens.accent
                    iconSize: 16
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("加密隧道二次桥接至")
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.captionSize
                    font.weight: Font.Medium
                    color: ZalvoTokens.accent
                }
            }

            StepLabel {
                Layout.topMargin: 6
                text: qsTr("第二步：选择最终出口（住宅 IP 或 OpenVPN 内网）")
            }
            ZalvoComboBox {
                id: exitBox
                objectName: "exitBox"
                Layout.fillWidth: true
                model: root.lineChoices.map(l => ({ value: l.id, text: root.exitText(l) }))
                textRole: "text"
                valueRole: "value"
                currentIndex: root.lineChoices.findIndex(l => l.id === root._exitId)
                Accessible.name: qsTr("第二步：选择最终出口（住宅 IP 或 OpenVPN 内网）")
                onActivated: index => root._exitId = root.lineChoices[index].id
            }

            // Announced when it appears (an alert); a Label would report itself as static text.
            ZalvoText {
                objectName: "bridgeError"
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: root.errorText !== ""
                text: root.errorText
                wrapMode: Text.Wrap
                color: ZalvoTokens.error
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.bodySize
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            ZalvoButton {
                objectName: "applyBridgeButton"
                Layout.fillWidth: true
                Layout.topMargin: 14
                label: root.applying ? qsTr("正在验证桥接…") : qsTr("保存并立即验证桥接")
                variant: ZalvoButton.Primary
                icon.source: ZalvoTokens.icon("check")
                pressAction: root.applying ? null : () => root.applyBridge()
            }
        }

        Card {
            objectName: "shareCard"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: root.narrow ? -1 : cards.shareWidth * 10

            CardHeading { text: qsTr("共享给同局域网其他设备") }
            CardDescription {
                text: qsTr("让同一 Wi-Fi 下的客厅电视、手机或游戏机直接复用当前加密链路。")
            }

            // Plain positioners here: the line mixes two fonts, and a layout nested this
            // deep would give it the height left over.
            Item {
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: Math.max(lanTexts.implicitHeight, lanShareSwitch.implicitHeight)

                Column {
                    id: lanTexts
                    width: parent.width - lanShareSwitch.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    RowTitle {
                        width: parent.width
                        text: qsTr("允许局域网设备接入")
                    }
                    Row {
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("监听地址 ")
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.captionSize
                            color: ZalvoTokens.secondaryText
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "listenAddress"
                            text: "0.0.0.0:" + root.controller.localPort
                            font.family: ZalvoTokens.figureFont
                            font.pixelSize: ZalvoTokens.captionSize
                            color: ZalvoTokens.secondaryText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: qsTr("监听地址 %1").arg(text)
                        }
                    }
                }
                ZalvoSwitch {
                    id: lanShareSwitch
                    objectName: "lanShareSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: root.controller.bridge.lanShare
                    Accessible.name: qsTr("允许局域网设备接入")
                    onCheckedChanged: {
                        if (checked === root.controller.bridge.lanShare)
                            return;
                        root.controller.setLanShare(checked);
                        root.showToast(checked ? qsTr("已开启局域网共享")
                                               : qsTr("已关闭局域网共享"));
                    }
                }
            }

            // While sharing is on: what the other devices enter, and who may use it.
            Column {
                objectName: "lanDeviceHint"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: root.controller.bridge.lanShare
                spacing: 3
                Label {
                    objectName: "lanDeviceAddress"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: qsTr("在其他设备上填写代理：%1:%2")
                          .arg(root.controller.lanShareHost || qsTr("本机局域网 IP"))
                          .arg(root.controller.localPort)
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.captionSize
                    color: ZalvoTokens.text
                }
                Label {
                    objectName: "lanEveryDevice"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: qsTr("同一网络中的每台设备都可以使用这条线路")
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.captionSize
                    color: ZalvoTokens.secondaryText
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                implicitHeight: 1
                color: ZalvoTokens.hairline
            }

            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(gatewayTexts.implicitHeight,
                                         gatewaySwitch.implicitHeight)

                Column {
                    id: gatewayTexts
                    width: parent.width - gatewaySwitch.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    RowTitle {
                        width: parent.width
                        text: qsTr("免安装客户端（旁路网关）")
                    }
                    CardDescription {
                        width: parent.width
                        text: qsTr("电视或主机把 HTTP/SOCKS 代理指向本机 IP 即可使用")
                    }
                }
                ZalvoSwitch {
                    id: gatewaySwitch
                    objectName: "gatewaySwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: root.controller.bridge.lanGateway
                    Accessible.name: qsTr("免安装客户端（旁路网关）")
                    onCheckedChanged: {
                        if (checked === root.controller.bridge.lanGateway)
                            return;
                        root.controller.setLanGateway(checked);
                        root.showToast(checked ? qsTr("已开启网关共享标记")
                                               : qsTr("已关闭网关共享标记"));
                    }
                }
            }

            StepLabel {
                Layout.topMargin: 16
                text: qsTr("本地与局域网代理端口")
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                ZalvoTextField {
                    id: portField
                    objectName: "portField"
                    Layout.fillWidth: true
                    figures: true
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: qsTr("本地与局域网代理端口")
                    onAccepted: root.applyPort()
                }
                ZalvoButton {
                    objectName: "applyPortButton"
                    label: qsTr("应用端口")
                    variant: ZalvoButton.Secondary
                    pressAction: () => root.applyPort()
                }
            }
        }
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        implicitHeight: cardColumn.implicitHeight + 40
        radius: 12
        color: ZalvoTokens.card
        border.color: ZalvoTokens.hairline

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: 4
        }
    }
    component CardHeading: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.sectionSize
        font.weight: Font.DemiBold
        color: ZalvoTokens.text
    }
    component CardDescription: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.captionSize
        color: ZalvoTokens.secondaryText
    }
    component RowTitle: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.emphasisSize
        font.weight: Font.Medium
        color: ZalvoTokens.text
    }
    component StepLabel: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.bodySize
        color: ZalvoTokens.secondaryText
    }
}
