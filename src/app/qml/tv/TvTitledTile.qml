import QtQuick
import QtQuick.Layouts
import Quorvane

// A tile with a title, an OK hint on the right of it, a subtitle, and an optional badge at the
// right end (the pairing code), or at the right under the text in a narrow tile, where beside it
// the title and subtitle would be cut. The tile grows with its text.
TvFocusTile {
    id: tile

    property string title
    property string subtitle
    // Empty: no hint.
    property string hint
    property color hintColor: TvTheme.accent
    // Empty: no badge.
    property string badge

    // Below this the badge goes under the text.
    readonly property bool stacked: width < 340
    implicitHeight: Math.max(78, layout.implicitHeight + 2 * padding)
    height: implicitHeight
    Layout.preferredHeight: implicitHeight
    text: title

    GridLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        columns: tile.stacked ? 1 : 2
        columnSpacing: 12
        rowSpacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    objectName: "tileTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: TvTheme.text
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: TvTheme.titleSize
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tileHint"
                    visible: tile.hint !== ""
                    text: tile.hint
                    color: tile.hintColor
                    font.family: ZalvoTokens.textFont
                    font.pixelSize: TvTheme.captionSize
                    font.weight: Font.Medium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                text: tile.subtitle
                // Two lines in a small window, rather than a cut sentence.
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                color: TvTheme.secondaryText
                font.family: ZalvoTokens.textFont
                font.pixelSize: TvTheme.captionSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Rectangle {
            objectName: "tileBadge"
            visible: tile.badge !== ""
            // Still at the right: the pairing tile's subtitle points there.
            Layout.alignment: tile.stacked ? Qt.AlignRight : Qt.AlignVCenter
            implicitWidth: badgeText.implicitWidth + 24
            implicitHeight: 40
            radius: 8
            color: TvTheme.badgeFill
            border.width: 1
            border.color: TvTheme.accent
            Text {
                textFormat: Text.PlainText
                id: badgeText
                objectName: "tileBadgeText"
                anchors.centerIn: parent
                text: tile.badge
                color: TvTheme.accent
                font.family: ZalvoTokens.figureFont
                font.pixelSize: TvTheme.headingSize
                font.weight: Font.Bold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
