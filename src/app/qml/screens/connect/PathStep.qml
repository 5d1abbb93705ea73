pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane

// One step of the path in the narrow hero: a tag, the step's name and what it says beside.
RowLayout {
    id: stepRow
    property string tag
    property string title
    property string side
    property bool lit: false
    Layout.fillWidth: true
    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: tag + " " + title + " " + side
    Rectangle {
        implicitWidth: tagLabel.implicitWidth + 12
        implicitHeight: tagLabel.implicitHeight + 4
        radius: 6
        color: stepRow.lit ? ZalvoTokens.accentTint : ZalvoTokens.track
        ZalvoText {
            id: tagLabel
            anchors.centerIn: parent
            text: stepRow.tag
            font.pixelSize: ZalvoTokens.unitSize
            font.weight: Font.DemiBold
            color: stepRow.lit ? ZalvoTokens.accent : ZalvoTokens.secondaryText
        }
    }
    ZalvoText {
        Layout.fillWidth: true
        Layout.minimumWidth: 60
        text: stepRow.title
        elide: Text.ElideRight
        font.weight: Font.DemiBold
    }
    ZalvoText {
        role: ZalvoText.Caption
        text: stepRow.side
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        Layout.maximumWidth: 220
        color: ZalvoTokens.hint
    }
}
