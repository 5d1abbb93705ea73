import QtQuick
import Quorvane

// A line's real latency (a request through the line), labelled so that it is never taken for the
// TCP figure: the delay in equal-width digits (amber from 500 ms, like the TCP figure), a failure
// in red with its reason ("超时", or the core's message as plain text), or the test's progress.
Row {
    id: real
    // "" (never measured), "pending", "delay", "timeout", "failed" or "untested"
    property string kind
    property int ms
    // The figure or the reason, as the controller words it.
    property string text
    // Room for the value; a long reason is cut with an ellipsis (its whole text stays readable
    // through the accessible name).
    property real valueWidth: 80

    readonly property bool failed: kind === "timeout" || kind === "failed"
    readonly property string valueText: kind === "pending" ? qsTr("测速中…") : text

    objectName: "realLatency"
    visible: kind !== ""
    layoutDirection: Qt.RightToLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("真实延迟 %1").arg(valueText)

    ZalvoText {
        visible: real.kind === "delay"
        text: " ms"
        font.pixelSize: ZalvoTokens.unitSize
        color: real.ms >= 500 ? ZalvoTokens.amber : ZalvoTokens.hint
        anchors.baseline: value.baseline
    }
    ZalvoText {
        id: value
        objectName: "realLatencyValue"
        role: real.kind === "delay" ? ZalvoText.Figure : ZalvoText.Caption
        width: Math.min(implicitWidth, real.valueWidth)
        // A delay as the TCP figure shows it: the number, " ms" small after it.
        text: real.kind === "delay" ? String(real.ms) : real.valueText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.weight: real.kind === "delay" || real.failed ? Font.Medium : Font.Normal
        color: real.failed ? ZalvoTokens.error
             : real.kind === "delay" ? (real.ms >= 500 ? ZalvoTokens.amber : ZalvoTokens.text)
             : ZalvoTokens.hint
    }
    ZalvoText {
        id: label
        role: ZalvoText.Caption
        text: qsTr("真实延迟") + " "
        color: ZalvoTokens.hint
        anchors.baseline: value.baseline
    }
}
