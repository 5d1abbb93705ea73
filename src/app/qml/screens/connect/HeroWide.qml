pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The hero, wide: state and clock, both rates and the big button in one row; the path below;
// the mode's sentence with links to the rules and the bridge.
ColumnLayout {
    id: hero
    required property ConnectScreenState screenState
    readonly property var s: screenState
    spacing: 16
    RowLayout {
        Layout.fillWidth: true
        spacing: 24
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 200
            spacing: 6
            StatusLine {
                screenState: hero.s
                Layout.fillWidth: true
            }
            ConnectClock {
                controller: hero.s.controller
                font.pixelSize: ZalvoTokens.clockSize
            }
        }
        ZalvoDivider {
            vertical: true
        }
        RateFigure {
            objectName: "downRate"
            caption: qsTr("实时下行")
            parts: hero.s.rateParts(hero.s.controller.downRate)
            Layout.preferredWidth: 120
        }
        RateFigure {
            objectName: "upRate"
            caption: qsTr("实时上行")
            parts: hero.s.rateParts(hero.s.controller.upRate)
            Layout.preferredWidth: 120
        }
        ZalvoDivider {
            vertical: true
        }
        BigButton {
            screenState: hero.s
            implicitHeight: 44
        }
    }
    ZalvoDivider {}
    PathCards {
        screenState: hero.s
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 14
        ZalvoText {
            objectName: "modeLine"
            Layout.fillWidth: true
            text: hero.s.modeText
            // Wraps rather than cutting the sentence short where the column is narrow (and in
            // languages longer than Chinese).
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: ZalvoTokens.secondaryText
            Accessible.name: text
        }
        ZalvoLink {
            objectName: "connectionsLink"
            visible: hero.s.connected
            text: qsTr("连接详情 →")
            onClicked: hero.s.openConnections()
        }
        ZalvoLink {
            text: qsTr("分流规则 →")
            onClicked: hero.s.navigate(2)
        }
        ZalvoLink {
            text: qsTr("调整桥接 →")
            onClicked: hero.s.navigate(3)
        }
    }
}
