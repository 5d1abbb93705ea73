import QtQuick
import QtQuick.Layouts
import Quorvane

// One hop of the traffic path: caption (with an optional badge), title and detail.
Rectangle {
    id: card

    property string step
    property string title
    property string detail
    property string badge
    property bool active: false

    implicitWidth: 200
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: ZalvoTokens.card
    border.width: 1
    border.color: active ? ZalvoTokens.accentBorder : ZalvoTokens.hairline

    Accessible.role: Accessible.StaticText
    Accessible.name: [step, title, detail, badge].filter(t => t !== "").join(" ")

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "stepText"
                Layout.fillWidth: true
                text: card.step
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.active ? ZalvoTokens.accent : ZalvoTokens.hint
                font.family: ZalvoTokens.textFont
                font.pixelSize: ZalvoTokens.captionSize
                font.weight: card.active ? 600 : Font.Normal
            }
            Text {
                textFormat: Text.PlainText
                objectName: "badgeText"
                visible: card.badge !== ""
                text: card.badge
                color: card.active ? ZalvoTokens.accent : ZalvoTokens.secondaryText
                font.family: ZalvoTokens.figureFont
                font.pixelSize: ZalvoTokens.captionSize
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "titleText"
            Layout.fillWidth: true
            text: card.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ZalvoTokens.text
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.emphasisSize
            font.weight: 600
        }
        Text {
            textFormat: Text.PlainText
            objectName: "detailText"
            Layout.fillWidth: true
            text: card.detail
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ZalvoTokens.secondaryText
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.captionSize
        }
    }
}
