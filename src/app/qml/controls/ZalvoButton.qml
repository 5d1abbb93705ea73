import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Quorvane
import "Keyboard.js" as Keyboard

// Every push button of the desktop screens, in three variants. Enabled exactly when it has an
// action; a busy button is shown by passing no action together with a busy label.
T.Button {
    id: control

    enum Variant { Primary, Secondary, Ghost }

    property string label
    // A function without arguments, or null: then the button is disabled.
    property var pressAction: null
    property int variant: ZalvoButton.Primary
    // Inner spacing left and right of the content.
    property real insets: 16

    readonly property color fillColor: fillFor(variant, enabled && hovered)
    readonly property color contentColor: variant === ZalvoButton.Primary ? ZalvoTokens.textOnAccent
                                        : variant === ZalvoButton.Secondary ? ZalvoTokens.text : ZalvoTokens.accent
    readonly property color borderColor: variant === ZalvoButton.Secondary ? ZalvoTokens.faintBorder
                                                                           : ZalvoTokens.clear

    function fillFor(v, hover) {
        if (v === ZalvoButton.Primary)
            return hover ? ZalvoTokens.accentHover : ZalvoTokens.accent;
        if (v === ZalvoButton.Secondary)
            return hover ? ZalvoTokens.trackHover : ZalvoTokens.track;
        return hover ? ZalvoTokens.accentTint : ZalvoTokens.clear;
    }

    enabled: typeof pressAction === "function"
    hoverEnabled: true
    opacity: enabled ? 1 : 0.55
    text: label
    implicitHeight: 36
    implicitWidth: Math.ceil(contentItem.implicitWidth) + 2 * insets
    leftPadding: insets
    rightPadding: insets
    topPadding: 0
    bottomPadding: 0
    icon.width: 15
    icon.height: 15
    icon.color: contentColor
    focusPolicy: Qt.StrongFocus

    onClicked: if (typeof pressAction === "function") pressAction()
    Keys.onPressed: event => Keyboard.pressOnKey(event, () => control.clicked())

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (control.enabled) control.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    ZalvoFocusRing {
        shown: control.visualFocus
        targetRadius: ZalvoTokens.radius
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            IconImage {
                visible: control.icon.source.toString() !== ""
                anchors.verticalCenter: parent.verticalCenter
                source: control.icon.source
                sourceSize: Qt.size(control.icon.width, control.icon.height)
                color: control.contentColor
            }
            ZalvoText {
                anchors.verticalCenter: parent.verticalCenter
                text: control.label
                color: control.contentColor
                font.pixelSize: ZalvoTokens.emphasisSize
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        radius: ZalvoTokens.radius
        color: control.fillColor
        border.width: control.variant === ZalvoButton.Secondary ? 1 : 0
        border.color: control.borderColor
    }
}
