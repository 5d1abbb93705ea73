pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// The signed-in account: its figures, the client version and automatic updates, the last 14 days
// of traffic, and the signed-in devices, any of which but this one can be signed out.
ZalvoPage {
    id: root
    required property ZalvoController controller
    required property var showToast

    // The one device row that asks "确认退出" now, or "".
    property string pendingRemoveId: ""

    readonly property var user: controller.user
    readonly property var info: controller.updateInfo
    readonly property bool updateKnown: !!info && info.hasUpdate === true
    readonly property int stage: controller.updateStage
    readonly property bool checking: stage === Zalvo.UpdateStage.checking
    readonly property bool busy: stage === Zalvo.UpdateStage.downloading
                                 || stage === Zalvo.UpdateStage.verifying
                                 || stage === Zalvo.UpdateStage.installing

    // Busy until the answer is in: a second press meanwhile is ignored.
    property bool syncing: false
    function sync() {
        if (syncing)
            return;
        syncing = true;
        controller.resyncFromServer().then(r => {
            syncing = false;
            showToast(r.signedIn ? qsTr("已同步最新账户与分流策略") : r.error);
        });
    }
    function checkUpdate() {
        controller.checkForUpdate(true).then(() => showToast(controller.lastMessage));
    }
    function upgrade() {
        controller.performSelfUpdate().then(ok => {
            if (ok !== true)
                showToast(controller.lastMessage);
        });
    }
    function confirmRemove(deviceId) {
        controller.removeDevice(deviceId);
        pendingRemoveId = "";
        showToast(qsTr("已下线该设备"));
    }

    // "运行日志" over this page: built when opened, gone when closed.
    function openLogPage() {
        logPage.setSource(Qt.resolvedUrl("LogScreen.qml"),
                          { controller: root.controller, showToast: root.showToast });
        logPage.active = true;
    }
    Loader {
        id: logPage
        objectName: "logPageLoader"
        parent: root
        anchors.fill: parent
        z: 1
        active: false
        focus: active
        onLoaded: item.forceActiveFocus()
        Connections {
            target: logPage.item
            ignoreUnknownSignals: true
            function onBack() {
                logPage.active = false;
                logPage.source = "";
            }
        }
    }

    // Leaving the page ends its question.
    onVisibleChanged: if (!visible) pendingRemoveId = ""

    spacing: 0
    topMargin: narrow ? 18 : 30
    bottomMargin: 0
    title: qsTr("我的账号")
    covered: logPage.active
    headerActions: [
        ZalvoButton {
            objectName: "logPageButton"
            label: qsTr("运行日志")
            variant: ZalvoButton.Secondary
            icon.source: ZalvoTokens.icon("file-text")
            pressAction: () => root.openLogPage()
        },
        ZalvoButton {
            objectName: "tvPreviewButton"
            visible: !root.narrow
            label: qsTr("预览 TV 遥控器界面")
            variant: ZalvoButton.Secondary
            icon.source: ZalvoTokens.icon("tv")
            pressAction: () => root.controller.setTvMode(true)
        },
        ZalvoButton {
            objectName: "syncButton"
            label: root.syncing ? qsTr("正在同步…")
                                : root.narrow ? qsTr("同步额度") : qsTr("同步最新额度")
            variant: ZalvoButton.Secondary
            icon.source: ZalvoTokens.icon("refresh-cw")
            pressAction: root.syncing ? null : () => root.sync()
        }
    ]

    // ---- figures: one row of four, or two rows of two
    GridLayout {
        Layout.fillWidth: true
        Layout.topMargin: 22
        columns: root.narrow ? 2 : 4
        columnSpacing: 14
        rowSpacing: 14

        FigureBlock {
            objectName: "usedFigure"
            title: qsTr("已用流量")
            value: Number(root.user.usedGb).toFixed(1)
            unit: qsTr(" GB")
            line: (root.narrow ? qsTr("剩余 %1 GB") : qsTr("还剩 %1 GB"))
                  .arg(Number(root.user.remainGb).toFixed(1))
        }
        FigureBlock {
            objectName: "quotaFigure"
            title: root.narrow ? qsTr("套餐总额度") : qsTr("套餐总流量")
            value: Number(root.user.quotaGb).toFixed(0)
            unit: qsTr(" GB")
            line: root.user.plan
        }
        FigureBlock {
            objectName: "deviceFigure"
            title: root.narrow ? qsTr("在线设备") : qsTr("已登录设备")
            value: deviceRepeater.count + " / " + root.user.deviceLimit
            unit: qsTr(" 台")
            line: root.narrow ? qsTr("支持多端同时在线") : qsTr("支持电脑、手机与电视同时在线")
        }
        FigureBlock {
            objectName: "expiryFigure"
            title: root.narrow ? qsTr("有效期至") : qsTr("到期时间")
            value: root.user.expiresAt
            unit: ""
            line: root.user.email
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 22
        implicitHeight: 1
        color: ZalvoTokens.hairline
    }

    // ---- update card
    Rectangle {
        objectName: "updateCard"
        Layout.fillWidth: true
        Layout.topMargin: 22
        implicitHeight: updateColumn.implicitHeight + 36
        radius: 12
        color: ZalvoTokens.track
        border.color: root.updateKnown ? ZalvoTokens.accentBorder : ZalvoTokens.hairline

        ColumnLayout {
            id: updateColumn
            anchors.fill: parent
            anchors.margins: 18
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("客户端版本与自动更新")
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.sectionSize
                    font.weight: Font.DemiBold
                    color: ZalvoTokens.text
                    Layout.maximumWidth: parent.width - versionChip.width - 8
                    elide: Text.ElideRight
                }
                Rectangle {
                    id: versionChip
                    implicitWidth: chipText.implicitWidth + 14
                    implicitHeight: chipText.implicitHeight + 4
                    radius: height / 2
                    color: ZalvoTokens.card
                    border.color: ZalvoTokens.faintBorder
                    Label {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: "v" + root.controller.appVersion
                        font.family: ZalvoTokens.figureFont
                        font.pixelSize: ZalvoTokens.unitSize
                        color: ZalvoTokens.secondaryText
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "updateMessage"
                Layout.fillWidth: true
                text: root.controller.updateMessage
                wrapMode: Text.Wrap
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.bodySize
                color: root.updateKnown ? ZalvoTokens.accent : ZalvoTokens.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 12

                RowLayout {
                    height: checkButton.height
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        text: qsTr("自动检测更新")
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: ZalvoTokens.bodySize
                        color: ZalvoTokens.text
                    }
                    ZalvoSwitch {
                        objectName: "autoUpdateSwitch"
                        checked: root.controller.autoUpdateEnabled
                        Accessible.name: qsTr("自动检测更新")
                        onCheckedChanged: {
                            if (checked === root.controller.autoUpdateEnabled)
                                return;
                            root.controller.setAutoUpdateEnabled(checked);
                            root.showToast(checked ? qsTr("已开启后台自动更新检测")
                                                   : qsTr("已关闭后台自动更新检测"));
                        }
                    }
                }
                ZalvoButton {
                    id: checkButton
                    objectName: "checkUpdateButton"
                    label: root.checking ? qsTr("检测中...") : qsTr("检查更新")
                    variant: ZalvoButton.Secondary
                    icon.source: ZalvoTokens.icon("rotate-cw")
                    pressAction: root.busy || root.checking ? null : () => root.checkUpdate()
                }
                ZalvoButton {
                    objectName: "upgradeButton"
                    visible: root.updateKnown || root.busy
                    label: root.busy ? qsTr("正在升级...")
                                     : qsTr("一键升级至 v%1").arg(root.info ? root.info.latestVersion : "")
                    variant: ZalvoButton.Primary
                    icon.source: ZalvoTokens.icon("circle-arrow-up")
                    pressAction: root.busy ? null : () => root.upgrade()
                }
                // The interface language. Its label and the languages' names are the same in every
                // language, so whoever cannot read the one shown still finds the way back.
                RowLayout {
                    objectName: "languageRow"
                    height: checkButton.height
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        text: "语言 / Language"
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: ZalvoTokens.bodySize
                        color: ZalvoTokens.text
                    }
                    Rectangle {
                        implicitWidth: languageSegments.implicitWidth + 4
                        implicitHeight: 34
                        radius: 8
                        color: ZalvoTokens.card
                        border.width: 1
                        border.color: ZalvoTokens.faintBorder
                        Accessible.role: Accessible.Grouping
                        Accessible.name: "语言 / Language"
                        Row {
                            id: languageSegments
                            anchors.centerIn: parent
                            spacing: 2
                            Repeater {
                                model: [
                                    { code: "zh_CN", label: "简体中文" },
                                    { code: "en", label: "English" }
                                ]
                                ZalvoSegment {
                                    required property var modelData
                                    objectName: "language_" + modelData.code
                                    text: modelData.label
                                    raised: root.controller.language === modelData.code
                                    raisedFill: ZalvoTokens.track
                                    implicitHeight: 30
                                    onClicked: root.controller.setLanguage(modelData.code)
                                }
                            }
                        }
                    }
                }
            }

            ProgressBar {
                objectName: "updateProgress"
                Layout.fillWidth: true
                visible: root.busy
                from: 0
                to: 1
                value: root.controller.updateProgress
                Accessible.name: qsTr("升级进度")
            }

            Label {
                objectName: "updateNotes"
                Layout.fillWidth: true
                visible: root.updateKnown && !root.busy && text !== ""
                text: root.info ? root.info.notes : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.captionSize
                color: ZalvoTokens.secondaryText
            }
        }
    }

    // ---- 14-day chart (fixed sample figures, not the account's)
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 26
        spacing: 8
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: qsTr("近 14 天每日流量（GB）")
            elide: Text.ElideRight
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.sectionSize
            font.weight: Font.DemiBold
            color: ZalvoTokens.text
        }
        Label {
            textFormat: Text.PlainText
            text: "12/18"
            font.family: ZalvoTokens.figureFont
            font.pixelSize: ZalvoTokens.captionSize
            color: ZalvoTokens.hint
        }
        Label {
            textFormat: Text.PlainText
            text: qsTr(" 峰值 · ")
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.captionSize
            color: ZalvoTokens.hint
        }
        Label {
            textFormat: Text.PlainText
            text: "24.6 GB"
            font.family: ZalvoTokens.figureFont
            font.pixelSize: ZalvoTokens.captionSize
            font.weight: Font.DemiBold
            color: ZalvoTokens.accent
        }
    }
    ZalvoSinglePeakChart {
        Layout.fillWidth: true
        Layout.topMargin: 12
        values: [8.2, 10.4, 9.1, 13.5, 11.8, 15.2, 12.6, 16.4, 14.1, 17.8, 15.9, 24.6, 18.2, 16.0]
    }

    // ---- devices
    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.topMargin: 28
        text: qsTr("已登录设备")
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.sectionSize
        font.weight: Font.DemiBold
        color: ZalvoTokens.text
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 32
        spacing: 0

        Repeater {
            id: deviceRepeater
            objectName: "deviceRepeater"
            model: root.controller.deviceModel
            delegate: Item {
                id: deviceRow
                Layout.fillWidth: true
                required property var model
                required property int index

                readonly property string deviceId: model.id
                readonly property bool current: model.isCurrent === true
                readonly property bool asking: !current && root.pendingRemoveId === deviceId
                readonly property color seenColor: current ? ZalvoTokens.accent : ZalvoTokens.hint

                objectName: "device_" + deviceId
                implicitHeight: Math.max(rowContent.implicitHeight, action.implicitHeight) + 24

                RowLayout {
                    anchors.fill: parent
                    spacing: 12

                    // Wide: name, os and last seen in 3 : 2 : 2 columns. Narrow: name over "os · seen".
                    RowLayout {
                        id: rowContent
                        Layout.fillWidth: true
                        spacing: 12
                        Label {
                            objectName: "deviceName"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 3
                            visible: !root.narrow
                            text: deviceRow.model.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.emphasisSize
                            font.weight: Font.Medium
                            color: ZalvoTokens.text
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            visible: !root.narrow
                            text: deviceRow.model.os
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.bodySize
                            color: ZalvoTokens.secondaryText
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            visible: !root.narrow
                            text: deviceRow.model.lastSeen
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.bodySize
                            color: deviceRow.seenColor
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            visible: root.narrow
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: deviceRow.model.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: ZalvoTokens.textFont
                                font.pixelSize: ZalvoTokens.emphasisSize
                                font.weight: Font.Medium
                                color: ZalvoTokens.text
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    text: deviceRow.model.os + " · "
                                    textFormat: Text.PlainText
                                    font.family: ZalvoTokens.textFont
                                    font.pixelSize: ZalvoTokens.captionSize
                                    color: ZalvoTokens.secondaryText
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: deviceRow.model.lastSeen
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: ZalvoTokens.textFont
                                    font.pixelSize: ZalvoTokens.captionSize
                                    color: deviceRow.seenColor
                                }
                            }
                        }
                    }

                    // One width for every row's action, so that the columns line up.
                    Item {
                        id: action
                        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                        Layout.preferredWidth: Math.max(implicitWidth, 132)
                        implicitWidth: deviceRow.current ? onlineLabel.implicitWidth
                                       : deviceRow.asking ? confirmRow.implicitWidth
                                                          : signOutButton.implicitWidth
                        implicitHeight: deviceRow.current ? onlineLabel.implicitHeight
                                        : deviceRow.asking ? confirmRow.implicitHeight
                                                           : signOutButton.implicitHeight

                        Label {
                            textFormat: Text.PlainText
                            id: onlineLabel
                            objectName: "deviceOnline"
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            visible: deviceRow.current
                            text: qsTr("本机在线")
                            font.family: ZalvoTokens.textFont
                            font.pixelSize: ZalvoTokens.bodySize
                            font.weight: Font.Medium
                            color: ZalvoTokens.accent
                        }
                        RowLayout {
                            id: confirmRow
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            visible: deviceRow.asking
                            spacing: 12
                            ZalvoLink {
                                id: confirmLink
                                objectName: "deviceConfirm"
                                text: qsTr("确认退出")
                                color: ZalvoTokens.error
                                onClicked: root.confirmRemove(deviceRow.deviceId)
                            }
                            ZalvoLink {
                                id: cancelLink
                                objectName: "deviceCancel"
                                text: qsTr("取消")
                                color: ZalvoTokens.hint
                                onClicked: {
                                    const byKeyboard = cancelLink.activeFocus;
                                    root.pendingRemoveId = "";
                                    if (byKeyboard)
                                        signOutButton.forceActiveFocus(Qt.TabFocusReason);
                                }
                            }
                        }
                        ZalvoButton {
                            id: signOutButton
                            objectName: "deviceSignOut"
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            visible: !deviceRow.current && !deviceRow.asking
                            label: qsTr("退出设备")
                            // Said with the device it acts on, one of several.
                            Accessible.name: qsTr("退出设备 %1").arg(deviceRow.model.name)
                            variant: ZalvoButton.Secondary
                            height: 30
                            insets: 12
                            // Asked by keyboard, the question takes the focus: the button goes
                            // away, and the confirm link is where the user is.
                            pressAction: () => {
                                const byKeyboard = signOutButton.visualFocus;
                                root.pendingRemoveId = deviceRow.deviceId;
                                if (byKeyboard)
                                    confirmLink.forceActiveFocus(Qt.TabFocusReason);
                            }
                        }
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: ZalvoTokens.hairline
                }
    
            }
        }
    }

    component FigureBlock: ColumnLayout {
        id: figure
        property string title
        property string value
        property string unit
        property string line

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: title + " " + value + unit + " " + line

        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: figure.title
            elide: Text.ElideRight
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.captionSize
            color: ZalvoTokens.hint
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                textFormat: Text.PlainText
                objectName: "figureValue"
                text: figure.value
                font.family: ZalvoTokens.figureFont
                font.pixelSize: ZalvoTokens.headingSize
                font.weight: Font.DemiBold
                color: ZalvoTokens.text
                Layout.maximumWidth: parent.width - unitLabel.implicitWidth
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                id: unitLabel
                objectName: "figureUnit"
                visible: figure.unit !== ""
                Layout.alignment: Qt.AlignBaseline
                text: figure.unit
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.captionSize
                color: ZalvoTokens.hint
            }
            Item { Layout.fillWidth: true }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "figureLine"
            Layout.fillWidth: true
            text: figure.line
            // Two lines where the block is narrow, rather than a cut sentence.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.captionSize
            color: ZalvoTokens.hint
        }
    }
}
