import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// Sign-in: e-mail, password and, behind the advanced link, the backend address.
Rectangle {
    id: screen

    required property ZalvoController controller
    required property var showToast

    property bool showAdvanced: false
    // Failure text under the form; empty when there is none.
    property string errorText: ""

    color: ZalvoTokens.pageBackground

    // The controller trims what it trims: the three texts go exactly as typed. The address field
    // counts while hidden too; untouched it holds the address in use, which changes nothing.
    function signIn() {
        const email = emailField.text;
        const password = passwordField.text;
        const address = apiField.text;
        const toast = screen.showToast;
        screen.controller.login(email, password, address).then(result => {
            if (!result) {
                toast(qsTr("登录成功"));
            } else if (screen) {
                screen.errorText = result;
            }
        });
    }

    // Filled once, when the screen opens; a later change of the settings does not refill them.
    Component.onCompleted: {
        emailField.text = controller.demoEmail;
        passwordField.text = controller.demoPassword;
        apiField.text = controller.apiBaseUrl;
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: card
            objectName: "loginCard"
            width: Math.min(396, flick.width - 32)
            height: form.implicitHeight + 64
            x: (flick.width - width) / 2
            y: Math.max(24, (flick.height - height) / 2)
            radius: 16
            color: ZalvoTokens.card
            border.width: 1
            border.color: ZalvoTokens.faintBorder

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: 32
                spacing: 8

                RowLayout {
                    spacing: 8
                    Layout.bottomMargin: 10
                    ZalvoIcon {
                        iconName: "link"
                        iconSize: 22
                        color: ZalvoTokens.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: "Quorvane"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: ZalvoTokens.text
                        font.family: ZalvoTokens.textFont
                        font.pixelSize: ZalvoTokens.dialogTitleSize
                        font.weight: Font.DemiBold
                    }
                }
                ZalvoText {
                    role: ZalvoText.Heading
                    text: qsTr("账号登录")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    text: qsTr("登录后自动同步你的专属线路与剩余流量。")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                    color: ZalvoTokens.secondaryText
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.bodySize
                }

                Text {
                    textFormat: Text.PlainText
                    text: qsTr("邮箱账号")
                    color: ZalvoTokens.secondaryText
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.bodySize
                }
                ZalvoTextField {
                    id: emailField
                    objectName: "emailField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("输入邮箱")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                                      | Qt.ImhNoPredictiveText
                    Accessible.name: qsTr("邮箱账号")
                }

                Text {
                    textFormat: Text.PlainText
                    Layout.topMargin: 4
                    text: qsTr("密码")
                    color: ZalvoTokens.secondaryText
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.bodySize
                }
                ZalvoTextField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("输入密码")
                    echoMode: TextInput.Password
                    // No substitution of any kind: what is typed is what is sent.
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase
                                      | Qt.ImhNoPredictiveText
                    // Qt 6.4 reads a password field's Accessible.name as empty; the application's
                    // accessible items take the name from here (the text stays hidden).
                    readonly property string passwordName: qsTr("密码")
                    Accessible.name: passwordName
                    onAccepted: screen.signIn()
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "errorText"
                    visible: screen.errorText !== ""
                    Layout.fillWidth: true
                    text: screen.errorText
                    wrapMode: Text.Wrap
                    color: ZalvoTokens.error
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: ZalvoTokens.bodySize
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                ZalvoButton {
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.preferredHeight: 42
                    label: qsTr("登录")
                    variant: ZalvoButton.Primary
                    // Stays enabled while a sign-in runs.
                    pressAction: () => screen.signIn()
                }

                ZalvoLink {
                    objectName: "advancedLink"
                    Layout.topMargin: 4
                    text: screen.showAdvanced ? qsTr("▾ 高级：自定义服务器地址")
                                              : qsTr("▸ 高级：自定义服务器地址")
                    color: ZalvoTokens.hint
                    weight: Font.Normal
                    onClicked: screen.showAdvanced = !screen.showAdvanced
                    Accessible.role: Accessible.Button
                    Accessible.checkable: true
                    Accessible.checked: screen.showAdvanced
                }

                ZalvoTextField {
                    id: apiField
                    objectName: "apiField"
                    visible: screen.showAdvanced
                    Layout.fillWidth: true
                    figures: true
                    fill: ZalvoTokens.card
                    idleBorder: ZalvoTokens.faintBorder
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                                      | Qt.ImhNoPredictiveText
                    Accessible.name: qsTr("高级：自定义服务器地址")
                }
            }
        }
    }
}
