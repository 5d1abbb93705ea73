pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// The update on offer (version, size, the notes' first line) and its button; while the update
// runs, its stage and progress.
Rectangle {
    id: banner

    required property ConnectScreenState screenState

    objectName: "updateBanner"
    visible: screenState.hasUpdate || screenState.updateBusy
    implicitHeight: bannerColumn.implicitHeight + 24
    radius: 12
    color: ZalvoTokens.accentTint
    border.color: ZalvoTokens.accentBorder

    ColumnLayout {
        id: bannerColumn
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ZalvoIcon {
                iconName: "circle-arrow-up"
                color: ZalvoTokens.accent
                iconSize: 20
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ZalvoText {
                    objectName: "bannerTitle"
                    Layout.fillWidth: true
                    text: {
                        if (banner.screenState.updateBusy)
                            return banner.screenState.controller.updateMessage;
                        const info = banner.screenState.controller.updateInfo;
                        if (!info)
                            return "";
                        return info.sizeLabel !== "" ? qsTr("发现新版本 v%2 · %1").arg(info.sizeLabel).arg(info.latestVersion)
                                                     : qsTr("发现新版本 v%1 ").arg(info.latestVersion);
                    }
                    elide: Text.ElideRight
                    font.pixelSize: ZalvoTokens.emphasisSize
                    font.weight: Font.DemiBold
                    Accessible.name: text
                }
                ZalvoText {
                    objectName: "bannerNotes"
                    readonly property string firstLine: {
                        const info = banner.screenState.controller.updateInfo;
                        return info && info.notes ? info.notes.split(/\r?\n/)[0] : "";
                    }
                    visible: !banner.screenState.updateBusy && banner.screenState.hasUpdate
                             && !!banner.screenState.controller.updateInfo.notes
                    Layout.fillWidth: true
                    text: firstLine
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ZalvoTokens.secondaryText
                    Accessible.name: text
                }
            }
            ZalvoButton {
                objectName: "selfUpdateButton"
                variant: ZalvoButton.Primary
                implicitHeight: 32
                label: banner.screenState.updateBusy ? qsTr("升级中...") : qsTr("立即升级并重启")
                pressAction: banner.screenState.updateBusy ? null : () => banner.screenState.performSelfUpdate()
            }
        }
        ProgressBar {
            id: progress
            objectName: "updateProgress"
            visible: banner.screenState.updateBusy
            Layout.fillWidth: true
            from: 0
            to: 1
            value: banner.screenState.controller.updateProgress
            Accessible.name: qsTr("升级进度")
            background: Rectangle {
                implicitHeight: 4
                radius: 2
                color: ZalvoTokens.track
            }
            contentItem: Item {
                implicitHeight: 4
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, progress.value))
                    height: parent.height
                    radius: 2
                    color: ZalvoTokens.accent
                }
            }
        }
    }
}
