pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The wide form of the navigation: header, the five entries, and the account footer.
Rectangle {
    id: rail

    required property ZalvoController controller
    required property var entries
    required property int currentIndex
    required property bool showUpdateDot
    signal selected(int index)

    readonly property var user: controller.user
    readonly property int deviceCount: controller.deviceModel.count
    readonly property bool connected: controller.tunnelState === Zalvo.TunnelState.connected

    function figure(v, fallback) {
        const n = Number(v);
        return isFinite(n) ? n : fallback;
    }

    color: ZalvoTokens.railBackground

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: ZalvoTokens.hairline
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 16
        spacing: 4

        // 1. Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 14
            spacing: 8
            Rectangle {
                width: 26
                height: 26
                radius: 7
                color: ZalvoTokens.accent
                ZalvoIcon {
                    anchors.centerIn: parent
                    iconName: "link"
                    iconSize: 15
                    color: ZalvoTokens.textOnAccent
                }
            }
            Text {
                textFormat: Text.PlainText
                text: "Quorvane"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: ZalvoTokens.text
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.sectionSize
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "statusDot"
                width: 8
                height: 8
                radius: 4
                color: rail.connected ? ZalvoTokens.accent : ZalvoTokens.idleIndicator
                Accessible.role: Accessible.Indicator
                Accessible.name: rail.connected ? qsTr("已连接") : qsTr("未连接")
            }
            Item { Layout.fillWidth: true }
            WindowButton {
                objectName: "minimizeButton"
                iconName: "minus"
                tip: qsTr("最小化窗口")
                onClicked: rail.controller.minimizeWindow()
            }
            WindowButton {
                objectName: "hideButton"
                iconName: "chevron-up"
                tip: qsTr("收起到顶部状态栏（后台运行）")
                onClicked: rail.controller.hideToStatusBar()
            }
        }

        // 2. The five entries.
        Repeater {
            model: rail.entries
            RailNavTile {
                required property var modelData
                required property int index
                objectName: "railTile" + index
                Layout.fillWidth: true
                text: modelData.label
                iconName: modelData.icon
                selected: rail.currentIndex === index
                showDot: index === 4 && rail.showUpdateDot
                onClicked: rail.selected(index)
            }
        }

        // 3. Free space.
        Item { Layout.fillHeight: true }

        // 4. Account footer.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 24
            radius: 10
            color: ZalvoTokens.card
            border.width: 1
            border.color: ZalvoTokens.faintBorder

            ColumnLayout {
                id: footer
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        objectName: "footerEmail"
                        Layout.fillWidth: true
                        text: rail.user.email ?? ""
                        elide: Text.ElideRight
                        color: ZalvoTokens.text
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: ZalvoTokens.captionSize
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    ZalvoLink {
                        objectName: "logoutLink"
                        text: qsTr("退出")
                        pixelSize: ZalvoTokens.captionSize
                        color: ZalvoTokens.hint
                        onClicked: rail.controller.logout()
                    }
                }
                Rectangle {
                    objectName: "usageBar"
                    Layout.fillWidth: true
                    implicitHeight: 4
                    radius: 2
                    color: ZalvoTokens.trackHover
                    Rectangle {
                        objectName: "usageFill"
                        height: parent.height
                        radius: 2
                        width: parent.width * Math.max(0, Math.min(1, rail.figure(rail.user.usageRatio, 0)))
                        color: ZalvoTokens.accent
                    }
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: qsTr("已用流量")
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        objectName: "remainText"
                        Layout.fillWidth: true
                        text: qsTr("剩余 %1 GB").arg(rail.figure(rail.user.remainGb, 0).toFixed(1))
                        elide: Text.ElideRight
                        color: ZalvoTokens.secondaryText
                        font.family: ZalvoTokens.figureFont
                        font.pixelSize: ZalvoTokens.captionSize
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "deviceText"
                        text: qsTr("%1/%2 台").arg(rail.deviceCount).arg(rail.figure(rail.user.deviceLimit, 0))
                        color: ZalvoTokens.secondaryText
                        font.family: ZalvoTokens.figureFont
                        font.pixelSize: ZalvoTokens.captionSize
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
