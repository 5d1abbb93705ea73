pragma ComponentBehavior: Bound

import QtQuick
import Quorvane

// The switch between rule mode and global mode. It changes nothing itself: a tap reports the
// segment's mode, also when that segment is the raised one.
Rectangle {
    id: control

    property string value
    signal changed(string mode)

    readonly property var modes: [
        { mode: "rule", label: qsTr("规则模式") },
        { mode: "global", label: qsTr("全局模式") }
    ]

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 34
    radius: 8
    color: ZalvoTokens.track
    border.width: 1
    border.color: ZalvoTokens.faintBorder

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("分流模式")

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: control.modes
            ZalvoSegment {
                required property var modelData
                objectName: "segment_" + modelData.mode
                text: modelData.label
                raised: control.value === modelData.mode
                implicitHeight: 30
                onClicked: control.changed(modelData.mode)
            }
        }
    }
}
