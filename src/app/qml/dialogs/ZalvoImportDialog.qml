import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane
import "../controls/Keyboard.js" as Keyboard

// Imports a share link or an OpenVPN profile. Keeps what was typed only while open; a failed
// import keeps the dialog open with the parser's message until the next attempt, pick or sample.
Dialog {
    id: dialog
    objectName: "importDialog"

    required property ZalvoController controller
    required property var showToast

    property string errorText: ""

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 560) - 32)
    modal: true
    focus: true
    padding: 22
    closePolicy: Popup.CloseOnEscape
    // Also the dialog's accessible name: a screen reader announces it on opening.
    title: qsTr("导入线路或 OpenVPN 证书")
    // Created when opened; gone once closed, so nothing typed survives.
    onClosed: destroy()
    // Typing goes to the link field on opening: pasting a link is what the dialog is mostly for
    // (the scroll view around the field keeps a plain `focus: true` from reaching it).
    onOpened: linkField.forceActiveFocus()

    function importNow() {
        const message = controller.importLine(linkField.text, nameField.text.trim());
        if (message === "") {
            close();
            showToast(qsTr("线路已导入"));
        } else {
            errorText = message;
        }
    }
    function applyPick(content, name) {
        nameField.text = name;
        linkField.text = content;
        errorText = "";
    }
    // The system chooser is open: a second one is not asked for.
    property bool picking: false
    function pickFile() {
        // The macOS chooser where its tool exists; everywhere else the toolkit's own dialog, whose
        // file goes through the same reader.
        if (controller.hasNativeOvpnChooser()) {
            if (picking)
                return;
            picking = true;
            controller.pickOvpnFile().then(pick => {
                picking = false;
                if (pick)
                    applyPick(pick.content, pick.name);
            });
        } else {
            fileDialog.open();
        }
    }
    function fillSample() {
        nameField.text = qsTr("东京公司内网.ovpn");
        linkField.text = controller.sampleOvpnProfile();
        errorText = "";
    }

    FileDialog {
        id: fileDialog
        objectName: "ovpnFileDialog"
        title: qsTr("选择 OpenVPN (.ovpn) 证书文件")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("OpenVPN 证书 (*.ovpn *.conf)"), qsTr("所有文件 (*)")]
        onAccepted: dialog.readChosenFile(selectedFile)
    }
    function readChosenFile(url) {
        const read = controller.readOvpnFile(url);
        if (read.error !== "")
            errorText = read.error;
        else
            applyPick(read.content, read.name);
    }

    background: Rectangle {
        radius: 16
        color: ZalvoTokens.card
        border.color: ZalvoTokens.hairline
    }
    T.Overlay.modal: Rectangle {
        color: ZalvoTokens.scrim
    }

    header: RowLayout {
        spacing: 8
        Text {
            textFormat: Text.PlainText
            font.family: ZalvoTokens.textFont
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.topMargin: 18
            text: dialog.title
            font.pixelSize: ZalvoTokens.dialogTitleSize
            font.weight: Font.DemiBold
            color: ZalvoTokens.text
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZalvoButton {
            objectName: "importClose"
            Layout.rightMargin: 14
            Layout.topMargin: 14
            variant: ZalvoButton.Ghost
            implicitHeight: 30
            label: qsTr("关闭")
            pressAction: () => dialog.close()
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        Rectangle {
            objectName: "filePanel"
            Layout.fillWidth: true
            implicitHeight: filePanel.implicitHeight + 24
            radius: 12
            color: ZalvoTokens.track
            border.color: ZalvoTokens.hairline
            RowLayout {
                id: filePanel
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                ZalvoIcon {
                    iconName: "file-text"
                    iconSize: 22
                    color: ZalvoTokens.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        font.family: ZalvoTokens.textFont
                        Layout.fillWidth: true
                        text: qsTr("导入 .ovpn 证书文件")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: ZalvoTokens.emphasisSize
                        font.weight: Font.DemiBold
                        color: ZalvoTokens.text
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        font.family: ZalvoTokens.textFont
                        Layout.fillWidth: true
                        text: qsTr("选择本地 OpenVPN 配置文件")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: ZalvoTokens.captionSize
                        color: ZalvoTokens.secondaryText
                        elide: Text.ElideRight
                    }
                }
                ZalvoButton {
                    objectName: "pickFileButton"
                    variant: ZalvoButton.Secondary
                    implicitHeight: 32
                    label: qsTr("选择文件")
                    pressAction: dialog.picking ? null : () => dialog.pickFile()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                font.family: ZalvoTokens.textFont
                Layout.fillWidth: true
                text: qsTr("或直接粘贴线路链接 / 证书内容")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: ZalvoTokens.bodySize
                color: ZalvoTokens.secondaryText
                elide: Text.ElideRight
            }
            ZalvoLink {
                objectName: "fillSample"
                text: qsTr("填入示例证书")
                onClicked: dialog.fillSample()
            }
        }

        ScrollView {
            id: linkScroll
            objectName: "linkScroll"
            Layout.fillWidth: true
            // Four lines of the monospaced face, then it scrolls.
            Layout.preferredHeight: 4 * linkMetrics.height + linkField.topPadding + linkField.bottomPadding
            TextArea {
                id: linkField
                objectName: "linkField"
                placeholderText: qsTr("粘贴 anytls://、hysteria2://、tuic://、vless://、trojan:// 或 .ovpn 文本")
                placeholderTextColor: ZalvoTokens.hint
                wrapMode: TextEdit.WrapAnywhere
                font.family: ZalvoTokens.figureFont
                font.pixelSize: ZalvoTokens.bodySize
                color: ZalvoTokens.text
                selectByMouse: true
                padding: 10
                Accessible.name: qsTr("线路链接或证书内容")
                // Tab leaves the field instead of typing a tab: links and profiles need none.
                Keys.onPressed: event => Keyboard.passTab(event, linkField)
                // On the scroll view, whose content clips.
                ZalvoFocusRing {
                    parent: linkScroll
                    shown: linkField.activeFocus && Keyboard.byKeyboard(linkField.focusReason)
                    targetRadius: 8
                }
                background: Rectangle {
                    radius: 8
                    color: ZalvoTokens.fieldFill
                    border.width: linkField.activeFocus ? 1.5 : 0
                    border.color: ZalvoTokens.accent
                }
                FontMetrics {
                    id: linkMetrics
                    font: linkField.font
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                font.family: ZalvoTokens.textFont
                text: qsTr("备注名称（选填）")
                font.pixelSize: ZalvoTokens.captionSize
                color: ZalvoTokens.secondaryText
            }
            ZalvoTextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                Accessible.name: qsTr("备注名称（选填）")
            }
        }

        Text {
            textFormat: Text.PlainText
            font.family: ZalvoTokens.textFont
            objectName: "importError"
            visible: dialog.errorText !== ""
            Layout.fillWidth: true
            text: dialog.errorText
            color: ZalvoTokens.error
            wrapMode: Text.Wrap
            font.pixelSize: ZalvoTokens.bodySize
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 10
            Item {
                Layout.fillWidth: true
            }
            ZalvoButton {
                objectName: "importCancel"
                variant: ZalvoButton.Secondary
                implicitHeight: 36
                label: qsTr("取消")
                pressAction: () => dialog.close()
            }
            ZalvoButton {
                objectName: "importNow"
                variant: ZalvoButton.Primary
                implicitHeight: 36
                label: qsTr("立即导入")
                pressAction: () => dialog.importNow()
            }
        }
    }
}
