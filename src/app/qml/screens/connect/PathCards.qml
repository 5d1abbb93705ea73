pragma ComponentBehavior: Bound

import QtQuick
import Quorvane

// This device, the optional bridge entry and the exit, joined by arrows; 10:11:11 of the width.
Item {
    id: path
    required property ConnectScreenState screenState
    readonly property var s: screenState
    readonly property bool bridged: s.bridge.enabled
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
            active: path.s.connected
            step: qsTr("起点 · 我的设备")
            title: path.s.bridge.lanShare ? qsTr("本机 + 局域网共享") : qsTr("本机系统代理")
            detail: path.s.controller.routeMode === "global"
                    ? qsTr("全局模式 · 全流量代理")
                    : qsTr("规则模式 · %1 组精细分流").arg(path.s.controller.groupModel.count)
            badge: ""
        }
        PathArrow {
            lit: path.s.connected
        }
        ZalvoPathStepCard {
            objectName: "entryCard"
            visible: path.bridged
            width: visible ? path.unit * 11 : 0
            active: path.s.connected
            step: qsTr("第一步 · 中转加速")
            title: path.s.entryLine.name
            detail: path.s.entryLine.note + " · " + path.s.entryLine.protocol
            badge: path.s.entryLine.pingMs + " ms"
        }
        PathArrow {
            visible: path.bridged
            lit: path.s.connected
        }
        ZalvoPathStepCard {
            objectName: "exitCard"
            width: path.unit * 11
            active: path.s.connected
            step: path.bridged ? qsTr("第二步 · 最终出口") : qsTr("直连出口节点")
            title: path.s.exitLine.name
            detail: (path.s.exitLine.note !== "" ? path.s.exitLine.note : path.s.exitLine.protocol)
                    + " · " + path.s.exitLine.protocol
            badge: path.s.exitLine.pingMs + " ms"
        }
    }
}
