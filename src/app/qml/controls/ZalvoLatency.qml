import QtQuick
import Quorvane

// A line's latency: the figure in equal-width digits, " ms" small after it; amber from 500 ms.
// An optional small label before the figure says which kind it is.
Row {
    id: latency
    property int ms
    property string label
    objectName: "latency"
    layoutDirection: Qt.RightToLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: label !== "" ? qsTr("%1 %2 ms").arg(label).arg(ms) : ms + " ms"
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
    ZalvoText {
        visible: latency.label !== ""
        role: ZalvoText.Caption
        text: latency.label + " "
        color: ZalvoTokens.hint
        anchors.baseline: number.baseline
    }
}
