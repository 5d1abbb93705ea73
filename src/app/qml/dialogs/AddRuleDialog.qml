import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane

// "新增自定义分流规则": type, pattern, action and note. The controller checks the pattern; its
// message is shown here and the dialog stays open, so nothing typed is lost.
Dialog {
    id: dialog
    required property ZalvoController controller
    property string exampleAiDomain: "openai.com"

    // Emitted after the controller accepted the rule, just before the dialog closes.
    signal added()

    property string errorText: ""

    readonly property var typeChoices: [
        { value: "DOMAIN-SUFFIX", text: qsTr("域名后缀 (DOMAIN-SUFFIX)") },
        { value: "DOMAIN-KEYWORD", text: qsTr("域名关键字 (DOMAIN-KEYWORD)") },
        { value: "DOMAIN", text: qsTr("完整域名 (DOMAIN)") },
        { value: "IP-CIDR", text: qsTr("IP 网段 (IP-CIDR)") },
        { value: "PORT", text: qsTr("目标端口 (PORT)") }
    ]
    readonly property var actionChoices: [
        { value: "proxy", text: qsTr("走代理 / 桥接出口") },
        { value: "direct", text: qsTr("走本地直连") },
        { value: "reject", text: qsTr("直接拦截阻断") }
    ]

    function save() {
        const message = controller.addCustomRule(actionBox.currentValue, noteField.text,
                                                 patternField.text, typeBox.currentValue);
        if (message) {
            errorText = message;
            return;
        }
        errorText = "";
        added();
        close();
    }

    objectName: "addRuleDialog"
    // Created for one use when opened.
    onClosed: destroy()
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    // Also the dialog's accessible name: a screen reader announces it on opening.
    title: qsTr("新增自定义分流规则")
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(460, (T.Overlay.overlay ? T.Overlay.overlay.width : 460) - 32)
    padding: 22
    topPadding: 20

    T.Overlay.modal: Rectangle {
        color: ZalvoTokens.scrim
    }
    background: Rectangle {
        radius: 14
        color: ZalvoTokens.card
        border.color: ZalvoTokens.hairline
    }

    // A Text, not a Label: a Label reports itself as static text whatever role it is given.
    header: Text {
        text: dialog.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        textFormat: Text.PlainText
        leftPadding: 22
        rightPadding: 22
        topPadding: 20
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.dialogTitleSize
        font.weight: Font.DemiBold
        color: ZalvoTokens.text
        elide: Text.ElideRight
    }

    contentItem: ColumnLayout {
        spacing: 6

        FieldLabel { text: qsTr("匹配类型") }
        ZalvoComboBox {
            id: typeBox
            objectName: "ruleTypeBox"
            Layout.fillWidth: true
            model: dialog.typeChoices
            textRole: "text"
            valueRole: "value"
            Accessible.name: qsTr("匹配类型")
        }

        FieldLabel {
            text: qsTr("匹配内容（如 %1 或 10.20.0.0/16）").arg(dialog.exampleAiDomain)
            Layout.topMargin: 8
        }
        ZalvoTextField {
            id: patternField
            objectName: "rulePatternField"
            Layout.fillWidth: true
            figures: true
            focus: true
            Accessible.name: qsTr("匹配内容")
            onAccepted: dialog.save()
        }

        FieldLabel {
            text: qsTr("流量去向")
            Layout.topMargin: 8
        }
        ZalvoComboBox {
            id: actionBox
            objectName: "ruleActionBox"
            Layout.fillWidth: true
            model: dialog.actionChoices
            textRole: "text"
            valueRole: "value"
            Accessible.name: qsTr("流量去向")
        }

        FieldLabel {
            text: qsTr("备注（选填）")
            Layout.topMargin: 8
        }
        ZalvoTextField {
            id: noteField
            objectName: "ruleNoteField"
            Layout.fillWidth: true
            Accessible.name: qsTr("备注（选填）")
            onAccepted: dialog.save()
        }

        // Announced when it appears (an alert); a Label would report itself as static text.
        ZalvoText {
            objectName: "ruleError"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: dialog.errorText !== ""
            text: dialog.errorText
            wrapMode: Text.Wrap
            color: ZalvoTokens.error
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.bodySize
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 10
            Item { Layout.fillWidth: true }
            ZalvoButton {
                objectName: "ruleCancel"
                label: qsTr("取消")
                variant: ZalvoButton.Secondary
                pressAction: () => dialog.close()
            }
            ZalvoButton {
                objectName: "ruleSave"
                label: qsTr("保存规则")
                variant: ZalvoButton.Primary
                pressAction: () => dialog.save()
            }
        }
    }

    component FieldLabel: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.family: ZalvoTokens.textFont
        font.pixelSize: ZalvoTokens.bodySize
        color: ZalvoTokens.secondaryText
    }
}
