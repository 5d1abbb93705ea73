import QtQuick
import Quorvane

// Stands in for a main screen that has not been built yet: the page with its title only.
Rectangle {
    id: page

    property string title

    color: ZalvoTokens.pageBackground

    Text {
        textFormat: Text.PlainText
        x: page.width < ZalvoTokens.screenNarrowWidth ? 16 : 36
        y: 28
        text: page.title
        color: ZalvoTokens.text
        font.family: ZalvoTokens.textFont
        font.pixelSize: 22
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
