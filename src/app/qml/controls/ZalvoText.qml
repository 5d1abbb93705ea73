import QtQuick
import Quorvane

// Text on the theme's type scale. Always plain text: what a screen shows may come from outside
// (account, lines, notes, server messages), and rich text would render its markup and fetch its
// images. A size or weight off the scale is set on `font` as usual.
Text {
    enum Role { Body, Caption, Figure, Heading }
    property int role: ZalvoText.Body

    textFormat: Text.PlainText
    color: ZalvoTokens.text
    font.family: role === ZalvoText.Figure ? ZalvoTokens.figureFont : ZalvoTokens.textFont
    font.pixelSize: role === ZalvoText.Caption ? ZalvoTokens.captionSize
                  : role === ZalvoText.Heading ? ZalvoTokens.headingSize : ZalvoTokens.bodySize
    font.weight: role === ZalvoText.Heading ? Font.DemiBold : Font.Normal
}
