import QtQuick
import Quorvane

// The one short message over everything. It takes no pointer input: clicks reach the page below.
Item {
    id: toast

    // Empty while hidden.
    property string text
    property bool wide: true

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.leftMargin: 16
    anchors.rightMargin: 16
    anchors.bottomMargin: wide ? 24 : 16
    height: box.height
    visible: text !== ""

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    // Soft shadow.
    Rectangle {
        anchors.fill: box
        anchors.margins: -3
        anchors.topMargin: -1
        radius: box.radius + 3
        color: ZalvoTokens.shadowFaint
    }
    Rectangle {
        anchors.fill: box
        anchors.margins: -1
        anchors.bottomMargin: -2
        radius: box.radius + 1
        color: ZalvoTokens.shadow
    }
    Rectangle {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(480, toast.width)
        height: Math.max(40, label.implicitHeight + 22)
        radius: 10
        color: ZalvoTokens.card
        clip: true
        Rectangle {
            width: 4
            height: parent.height
            color: ZalvoTokens.accent
        }
        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "toastLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 18
            anchors.rightMargin: 14
            text: toast.text
            color: ZalvoTokens.text
            font.family: ZalvoTokens.textFont
            font.pixelSize: ZalvoTokens.emphasisSize
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
