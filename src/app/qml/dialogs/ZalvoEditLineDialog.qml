import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane

// Renames a line and edits its note. Opens with the line's current texts; a blank name is not
// saved, and closing in any way discards what was typed.
Dialog {
    id: dialog
    objectName: "editDialog"

    required property ZalvoController controller
    required property var showToast
    // The line as it was when the dialog opened: id, name, note, protocol, host, port, credentialMask.
    required property var line

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, (parent ? parent.width : 480) - 32)
    modal: true
    focus: true
    padding: 22
    closePolicy: Popup.CloseOnEscape
    // Also the dialog's accessible name: a screen reader announces it on opening.
    title: qsTr("编辑线路信息")
    onClosed: destroy()

    function save() {
        const name = nameField.text.trim();
        if (name === "")
            return;
        controller.updateLineMeta(line.id, name, noteField.text.trim());
        close();
        showToast(qsTr("线路信息已保存"));
    }

    background: Rectangle {
        radius: 16
        color: ZalvoTokens.card
        border.color: ZalvoTokens.hairline
    }
    T.Overlay.modal: Rectangle {
        color: ZalvoTokens.scrim
    }

    header: Text {
        textFormat: Text.PlainText
        font.family: ZalvoTokens.textFont
        leftPadding: 22
        rightPadding: 22
        topPadding: 20
        text: dialog.title
        font.pixelSize: ZalvoTokens.dialogTitleSize
        font.weight: Font.DemiBold
        color: ZalvoTokens.text
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: ColumnLayout {
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                font.family: ZalvoTokens.textFont
                text: qsTr("线路名称")
                font.pixelSize: ZalvoTokens.captionSize
                color: ZalvoTokens.secondaryText
            }
            ZalvoTextField {
                id: nameField
                objectName: "editName"
                Layout.fillWidth: true
                text: dialog.line.name
                Accessible.name: qsTr("线路名称")
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                font.family: ZalvoTokens.textFont
                text: qsTr("简短用途备注")
                font.pixelSize: ZalvoTokens.captionSize
                color: ZalvoTokens.secondaryText
            }
            ZalvoTextField {
                id: noteField
                objectName: "editNote"
                Layout.fillWidth: true
                text: dialog.line.note
                Accessible.name: qsTr("简短用途备注")
            }
        }

        Rectangle {
            objectName: "editInfo"
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("协议：%1 · 地址：%2:%3 · 摘要：%4").arg(dialog.line.protocol)
                             .arg(dialog.line.host).arg(dialog.line.port).arg(dialog.line.credentialMask)
            Layout.fillWidth: true
            implicitHeight: info.implicitHeight + 20
            radius: 10
            color: ZalvoTokens.track
            border.color: ZalvoTokens.hairline
            Flow {
                id: info
                anchors.fill: parent
                anchors.margins: 10
                spacing: 0
                InfoPart { text: qsTr("协议：") }
                InfoPart { text: dialog.line.protocol; mono: true }
                InfoPart { text: qsTr(" · 地址：") }
                InfoPart { text: dialog.line.host + ":" + dialog.line.port; mono: true }
                InfoPart { text: qsTr(" · 摘要：") }
                InfoPart { text: dialog.line.credentialMask; mono: true }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 10
            Item {
                Layout.fillWidth: true
            }
            ZalvoButton {
                objectName: "editCancel"
                variant: ZalvoButton.Secondary
                implicitHeight: 36
                label: qsTr("取消")
                pressAction: () => dialog.close()
            }
            ZalvoButton {
                objectName: "editSave"
                variant: ZalvoButton.Primary
                implicitHeight: 36
                label: qsTr("保存修改")
                pressAction: () => dialog.save()
            }
        }
    }

    component InfoPart: Text {
        textFormat: Text.PlainText
        property bool mono: false
        font.family: mono ? ZalvoTokens.figureFont : ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.captionSize
        color: mono ? ZalvoTokens.text : ZalvoTokens.secondaryText
    }
}
