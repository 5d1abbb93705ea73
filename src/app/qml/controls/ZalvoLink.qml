import QtQuick
import Quorvane

// A text that acts like a link ("退出", "分流规则 →").
ZalvoPressable {
    id: control

    property color color: ZalvoTokens.accent
    property int pixelSize: ZalvoTokens.bodySize
    property int weight: Font.Medium
    property bool figures: false

    implicitWidth: Math.ceil(label.implicitWidth) + 4
    implicitHeight: Math.ceil(label.implicitHeight) + 4

    Accessible.role: Accessible.Link

    Text {
        textFormat: Text.PlainText
        id: label
        anchors.fill: parent
        anchors.margins: 2
        text: control.text
        color: control.color
        font.family: control.figures ? ZalvoTokens.figureFont : ZalvoTokens.textFont
        font.pixelSize: control.pixelSize
        font.weight: control.weight
        font.underline: control.hovered
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
