import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// The frame of a tab screen: the page background, the margins, a header row (the title and the
// screen's actions) and its content in one column that scrolls.
//
// The page owns the one narrow-width decision. Qt 6.4's layouts lose size changes made while
// another layout is laying out (the shell's, handing the width down) and do not take up a
// Layout hint that changes afterwards. So `narrow` is decided once the width has settled, and
// what it changes must be carried by ordinary properties (implicit sizes, positions), not by
// Layout hints.
Item {
    id: page

    // The page's heading; the header row is left out without one.
    property string title
    // Items at the right of the title (a segmented control, buttons, a search field).
    default property alias content: body.data
    property alias headerActions: header.data
    property alias spacing: body.spacing
    property alias flickableName: flick.objectName

    property bool narrow: false
    readonly property real margin: narrow ? ZalvoTokens.pageMarginNarrow : ZalvoTokens.pageMargin
    readonly property real topMargin: narrow ? ZalvoTokens.pageMarginNarrow : ZalvoTokens.pageTopMargin

    onWidthChanged: Qt.callLater(_decideWidth)
    Component.onCompleted: _decideWidth()
    function _decideWidth() {
        narrow = width < ZalvoTokens.screenNarrowWidth;
    }

    Rectangle {
        anchors.fill: parent
        color: ZalvoTokens.pageBackground
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 2 * body.y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: page.margin
            y: page.topMargin
            width: flick.width - 2 * page.margin

            RowLayout {
                id: header
                visible: page.title !== ""
                Layout.fillWidth: true
                spacing: 10
                ZalvoText {
                    role: ZalvoText.Heading
                    Layout.fillWidth: true
                    text: page.title
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }
    }
}
