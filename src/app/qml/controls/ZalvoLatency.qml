import QtQuick
import Quorvane

// A line's latency: the figure in equal-width digits, " ms" small after it; amber from 500 ms.
Row {
    id: latency
    property int ms
    objectName: "latency"
    layoutDirection: Qt.RightToLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: ms + " ms"
    ZalvoText {
        text: " ms"
        font.pixelSize: ZalvoTokens.unitSize
        color: latency.ms >= 500 ? ZalvoTokens.amber : ZalvoTokens.hint
        anchors.baseline: number.baseline
    }
    ZalvoText {
        id: number
        objectName: "latencyNumber"
        role: ZalvoText.Figure
        text: latency.ms
        font.weight: Font.Medium
        color: latency.ms >= 500 ? ZalvoTokens.amber : ZalvoTokens.text
    }
}
