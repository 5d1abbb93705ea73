pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The rail of quick settings: the OpenVPN profile, LAN sharing with the proxy's address, keeping
// alive in the background, the window buttons, and the version with the update check.
ColumnLayout {
    id: rail
    required property ConnectScreenState screenState
    readonly property var s: screenState
    signal importRequested()
    spacing: 12
    RowLayout {
        Layout.fillWidth: true
        ZalvoText {
            Layout.fillWidth: true
            text: qsTr("OpenVPN 证书")
            font.pixelSize: ZalvoTokens.emphasisSize
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZalvoLink {
            objectName: "railImport"
            text: qsTr("+ 导入 .ovpn")
            onClicked: rail.importRequested()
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
            ZalvoText {
                objectName: "ovpnName"
                Layout.fillWidth: true
                text: rail.s.ovpnLine ? rail.s.ovpnLine.name : qsTr("暂未导入企业 .ovpn 证书")
                color: rail.s.ovpnLine ? ZalvoTokens.text : ZalvoTokens.hint
                elide: Text.ElideRight
                Accessible.name: text
            }
            ZalvoLink {
                objectName: "ovpnConnect"
                visible: !!rail.s.ovpnLine
                text: rail.s.ovpnLine && rail.s.connected && rail.s.ovpnLine.id === rail.s.exitLine.id
                      ? qsTr("已连接") : qsTr("连接")
                onClicked: rail.s.connectOvpn(rail.s.ovpnLine.id, rail.s.ovpnLine.name)
            }
        }
    }
    ConnectSwitchRow {
        objectName: "lanShareRow"
        Layout.fillWidth: true
        text: qsTr("共享给同 Wi-Fi 设备")
        checked: rail.s.bridge.lanShare
        trackOn: rail.s.connected
        onToggledTo: value => {
            rail.s.controller.setLanShare(value);
            rail.s.showToast(value ? qsTr("已开启局域网共享") : qsTr("已关闭局域网共享"));
        }
    }
    Row {
        id: lanAddress
        objectName: "lanAddress"
        Layout.fillWidth: true
        Layout.topMargin: -6
        readonly property string prefix: rail.s.bridge.lanShare ? qsTr("同 Wi-Fi 设备代理 ") : qsTr("本机系统代理 ")
        readonly property string address: rail.s.bridge.listenAddress + ":" + rail.s.controller.localPort
        Accessible.role: Accessible.StaticText
        Accessible.name: prefix + address
        ZalvoText {
            role: ZalvoText.Caption
            text: lanAddress.prefix
            color: ZalvoTokens.secondaryText
        }
        ZalvoText {
            role: ZalvoText.Figure
            text: lanAddress.address
            font.pixelSize: ZalvoTokens.captionSize
            color: ZalvoTokens.secondaryText
        }
    }
    ZalvoDivider {}
    ConnectSwitchRow {
        objectName: "keepAliveRow"
        Layout.fillWidth: true
        text: qsTr("后台持续保活")
        checked: rail.s.controller.keepAliveEnabled
        trackOn: true
        onToggledTo: value => {
            rail.s.controller.setKeepAliveEnabled(value);
            rail.s.showToast(value ? qsTr("已开启后台持续保活（关窗驻留 + 20 秒断线秒连）")
                                   : qsTr("已关闭后台自动巡检"));
        }
    }
    ZalvoText {
        objectName: "keepAliveText"
        role: ZalvoText.Caption
        Layout.fillWidth: true
        Layout.topMargin: -6
        text: {
            const c = rail.s.controller;
            if (!c.keepAliveEnabled)
                return qsTr("已暂停后台自动重连巡检");
            if (!rail.s.connected)
                return qsTr("关闭窗口不退出，每 20 秒巡检断线自动重连");
            return c.selfHealCount >= 1
                    ? qsTr("关窗驻留后台 · 已巡检 %1 次 · 自愈 %2 次").arg(c.keepAliveCount).arg(c.selfHealCount)
                    : qsTr("关窗驻留后台 · 已巡检 %1 次").arg(c.keepAliveCount);
        }
        wrapMode: Text.Wrap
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
            variant: ZalvoButton.Secondary
            implicitHeight: 32
            label: qsTr("最小化")
            pressAction: () => rail.s.controller.minimizeWindow()
        }
        ZalvoButton {
            objectName: "hideButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            variant: ZalvoButton.Secondary
            implicitHeight: 32
            label: qsTr("收起到状态栏")
            pressAction: () => rail.s.controller.hideToStatusBar()
        }
    }
    ZalvoDivider {}
    RowLayout {
        Layout.fillWidth: true
        ZalvoText {
            objectName: "versionText"
            role: ZalvoText.Caption
            Layout.fillWidth: true
            text: qsTr("版本 v%1").arg(rail.s.controller.appVersion)
            color: ZalvoTokens.secondaryText
            Accessible.name: text
        }
        ZalvoLink {
            objectName: "updateLink"
            text: rail.s.hasUpdate ? qsTr("升级 v%1 →").arg(rail.s.controller.updateInfo.latestVersion)
                                   : rail.s.controller.updateStage === Zalvo.UpdateStage.checking
                                     ? qsTr("检测中...") : qsTr("检查自动更新")
            color: rail.s.hasUpdate ? ZalvoTokens.accent : ZalvoTokens.hint
            onClicked: rail.s.checkForUpdate()
        }
    }
}
