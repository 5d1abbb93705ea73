pragma ComponentBehavior: Bound

import QtQuick
import Quorvane

// The choice of proxy, direct or reject for a rule group; "reject" is raised in amber. A tap
// reports the segment's action, also when that segment is the raised one.
Rectangle {
    id: control

    property string value
    signal changed(string action)

    readonly property var actions: [
        { action: "proxy", label: qsTr("代理") },
        { action: "direct", label: qsTr("直连") },
        { action: "reject", label: qsTr("拦截") }
    ]

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 30
    radius: 8
    color: ZalvoTokens.track

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("分流动作")

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: control.actions
            ZalvoSegment {
                required property var modelData
                readonly property bool isReject: modelData.action === "reject"
                objectName: "segment_" + modelData.action
                text: modelData.label
                raised: control.value === modelData.action
                implicitHeight: 26
                leftPadding: 10
                rightPadding: 10
                raisedFill: isReject ? ZalvoTokens.amberTint : ZalvoTokens.card
                raisedBorder: isReject ? ZalvoTokens.clear : ZalvoTokens.faintBorder
                raisedText: isReject ? ZalvoTokens.amber : ZalvoTokens.text
                onClicked: control.changed(modelData.action)
            }
        }
    }
}
