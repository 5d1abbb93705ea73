pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The hero, narrow: state; clock and big button; the path as a list of steps; both rates and,
// beside them while connected, the way to the live connections.
ColumnLayout {
    id: hero
    required property ConnectScreenState screenState
    readonly property var s: screenState
    spacing: 12
    StatusLine {
        screenState: hero.s
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.fillWidth: true
        ConnectClock {
            controller: hero.s.controller
            Layout.fillWidth: true
            font.pixelSize: ZalvoTokens.clockNarrowSize
        }
        BigButton {
            screenState: hero.s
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
            PathStep {
                objectName: "originStep"
                lit: hero.s.connected
                tag: qsTr("起点")
                title: hero.s.bridge.lanShare ? qsTr("本机 + 局域网共享") : qsTr("本机系统隧道")
                side: hero.s.controller.routeMode === "global"
                      ? qsTr("全局模式")
                      : qsTr("规则模式 (%1 组)").arg(hero.s.controller.groupModel.count)
            }
            PathStep {
                objectName: "entryStep"
                visible: hero.s.bridge.enabled
                lit: hero.s.connected
                tag: qsTr("中转")
                title: hero.s.entryLine.name
                side: hero.s.entryLine.protocol + " · " + hero.s.entryLine.pingMs + " ms"
            }
            PathStep {
                objectName: "exitStep"
                lit: hero.s.connected
                tag: qsTr("出口")
                title: hero.s.exitLine.name
                side: (hero.s.exitLine.note !== "" ? hero.s.exitLine.note : hero.s.exitLine.protocol)
                      + " · " + hero.s.exitLine.pingMs + " ms"
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        RateFigure {
            objectName: "downRate"
            caption: qsTr("下行")
            parts: hero.s.rateParts(hero.s.controller.downRate)
            numberSize: ZalvoTokens.rateNarrowSize
            Layout.fillWidth: true
        }
        ZalvoDivider {
            vertical: true
        }
        RateFigure {
            objectName: "upRate"
            caption: qsTr("上行")
            parts: hero.s.rateParts(hero.s.controller.upRate)
            numberSize: ZalvoTokens.rateNarrowSize
            Layout.fillWidth: true
        }
        Item {
            Layout.fillWidth: true
        }
        ZalvoLink {
            objectName: "connectionsLink"
            visible: hero.s.connected
            Layout.alignment: Qt.AlignRight | Qt.AlignBottom
            text: qsTr("连接详情 →")
            onClicked: hero.s.openConnections()
        }
    }
}
