pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// "运行日志": the client log's lines in memory, newest last, filtered by level and text, with
// the diagnostic report for support. A sub-page of the account screen: built when opened,
// destroyed when closed; "返回" or Escape goes back.
ZalvoPage {
    id: root
    required property ZalvoController controller
    required property var showToast
    signal back()

    // Whether new lines scroll into view: while the view is at its end, and again once the user
    // scrolls back there.
    property bool following: true

    function copyDiagnostics() {
        clipboardBuffer.text = controller.diagnosticReport();
        clipboardBuffer.selectAll();
        clipboardBuffer.copy();
        clipboardBuffer.text = "";
        showToast(qsTr("诊断信息已复制，可粘贴给客服"));
    }

    scrolls: false
    title: qsTr("运行日志")
    headerActions: [
        ZalvoButton {
            objectName: "copyDiagnosticsButton"
            label: qsTr("复制诊断信息")
            variant: ZalvoButton.Secondary
            icon.source: ZalvoTokens.icon("file-text")
            pressAction: () => root.copyDiagnostics()
        },
        ZalvoLink {
            objectName: "backLink"
            text: qsTr("返回")
            onClicked: root.back()
        }
    ]

    Keys.onEscapePressed: root.back()
    Component.onCompleted: forceActiveFocus()

    ZalvoLogFilterModel {
        id: filtered
        sourceModel: root.controller.logModel
    }

    // The clipboard is reached through a text editor's own copy, which needs no widget or GUI
    // module in the application library.
    TextEdit {
        id: clipboardBuffer
        visible: false
        textFormat: TextEdit.PlainText
    }

    // ---- filters: the level as a segmented track, the text as a search field
    GridLayout {
        Layout.fillWidth: true
        Layout.topMargin: 14
        columns: root.narrow ? 1 : 2
        columnSpacing: 12
        rowSpacing: 8

        Rectangle {
            id: levelTrack
            objectName: "levelFilter"
            implicitWidth: levelRow.implicitWidth + 4
            implicitHeight: 34
            radius: 8
            color: ZalvoTokens.track
            border.width: 1
            border.color: ZalvoTokens.faintBorder
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("日志级别")

            Row {
                id: levelRow
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: [
                        { level: 0, label: qsTr("全部") },
                        { level: 1, label: qsTr("信息") },
                        { level: 2, label: qsTr("警告") },
                        { level: 3, label: qsTr("错误") }
                    ]
                    ZalvoSegment {
                        required property var modelData
                        objectName: "level_" + modelData.level
                        text: modelData.label
                        raised: filtered.minimumLevel === modelData.level
                        onClicked: filtered.minimumLevel = modelData.level
                    }
                }
            }
        }

        ZalvoTextField {
            id: queryField
            objectName: "logQuery"
            Layout.fillWidth: true
            placeholderText: qsTr("搜索日志内容")
            Accessible.name: qsTr("搜索日志内容")
            onTextChanged: filtered.query = text
        }
    }

    ZalvoText {
        objectName: "logSummary"
        Layout.topMargin: 8
        Layout.fillWidth: true
        role: ZalvoText.Caption
        text: qsTr("显示 %1 行（内存中保留最近 2000 行） · 日志文件：%2")
                .arg(filtered.count).arg(root.controller.logFilePath)
        elide: Text.ElideMiddle
        Accessible.name: text
    }

    // ---- the lines: one reused delegate a row, plain text, in the figure font
    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: 8
        Layout.bottomMargin: root.margin
        radius: 12
        color: ZalvoTokens.card
        border.color: ZalvoTokens.hairline

        ListView {
            id: list
            objectName: "logList"
            anchors.fill: parent
            anchors.margins: 10
            clip: true
            model: filtered
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Accessible.role: Accessible.List
            Accessible.name: qsTr("日志行")

            onCountChanged: if (root.following) Qt.callLater(positionViewAtEnd)
            // Rows wrap anew at another width: the end moves.
            onWidthChanged: if (root.following) Qt.callLater(positionViewAtEnd)
            onHeightChanged: if (root.following) Qt.callLater(positionViewAtEnd)
            onMovementEnded: root.following = atYEnd
            onAtYEndChanged: if (atYEnd) root.following = true
            Component.onCompleted: positionViewAtEnd()

            delegate: Item {
                id: row
                required property int index
                required property string time
                required property int level
                required property string levelName
                required property string source
                required property string text
                width: ListView.view.width
                implicitHeight: lineText.implicitHeight + 4

                Accessible.role: Accessible.ListItem
                Accessible.name: time + " " + levelName + " " + source + " " + text

                Text {
                    id: lineText
                    textFormat: Text.PlainText
                    width: parent.width
                    y: 2
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    font.family: ZalvoTokens.figureFont
                    font.pixelSize: ZalvoTokens.captionSize
                    color: row.level >= 3 ? ZalvoTokens.error
                         : row.level === 2 ? ZalvoTokens.amber
                         : row.level === 0 ? ZalvoTokens.hint : ZalvoTokens.text
                    text: row.time + "  " + row.levelName.padEnd(5, " ") + "  "
                          + (row.source === "core" ? "core  " : "      ") + row.text
                }
            }
        }

        ZalvoText {
            anchors.centerIn: parent
            visible: filtered.count === 0
            role: ZalvoText.Caption
            text: qsTr("没有符合条件的日志")
        }
    }
}
