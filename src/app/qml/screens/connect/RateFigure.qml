pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// A rate as a large number of equal-width digits and its unit small and grey.
ColumnLayout {
    id: rate
    property string caption
    // [number, unit]
    property var parts: ["", ""]
    property real numberSize: ZalvoTokens.headingSize
    spacing: 2
    ZalvoText {
        role: ZalvoText.Caption
        text: rate.caption
        color: ZalvoTokens.secondaryText
    }
    Row {
        objectName: rate.objectName + "Figure"
        spacing: 0
        Accessible.role: Accessible.StaticText
        Accessible.name: rate.caption + " " + rate.parts[0] + " " + rate.parts[1]
        ZalvoText {
            id: number
            objectName: rate.objectName + "Number"
            role: ZalvoText.Figure
            text: rate.parts[0]
            font.pixelSize: rate.numberSize
            font.weight: Font.DemiBold
        }
        ZalvoText {
            objectName: rate.objectName + "Unit"
            role: ZalvoText.Caption
            anchors.baseline: number.baseline
            text: " " + rate.parts[1]
            color: ZalvoTokens.hint
        }
    }
}
