pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// The narrow form of the navigation: five equal cells, icon above label.
Rectangle {
    id: bar

    required property var entries
    required property int currentIndex
    required property bool showUpdateDot
    signal selected(int index)

    implicitHeight: 58
    color: ZalvoTokens.card

    Rectangle {
        width: parent.width
        height: 1
        color: ZalvoTokens.hairline
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.entries
            ZalvoPressable {
                id: cell
                required property var modelData
                required property int index
                readonly property bool current: bar.currentIndex === index
                objectName: "tabCell" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                text: modelData.label
                onClicked: bar.selected(index)
                // Inside the cell: the bar sits at the window's bottom edge.
                focusRadius: 10
                focusGap: -4

                Accessible.role: Accessible.PageTab
                Accessible.selectable: true
                Accessible.selected: current

                Item {
                    anchors.fill: parent
                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        ZalvoIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            iconName: cell.modelData.icon
                            iconSize: 20
                            color: cell.current ? ZalvoTokens.accent : ZalvoTokens.secondaryText
                            Rectangle {
                                objectName: "updateDot"
                                visible: cell.index === 4 && bar.showUpdateDot
                                anchors.left: parent.right
                                anchors.top: parent.top
                                width: 7
                                height: 7
                                radius: 3.5
                                color: ZalvoTokens.error
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "tabLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.text
                            color: cell.current ? ZalvoTokens.accent : ZalvoTokens.secondaryText
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.captionSize
                            font.bold: cell.current
                        }
                    }
                }
            }
        }
    }
}
