import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane

// The frame of a tab screen: the page background, the margins, a header row (the title and the
// screen's actions) and its content in one column that scrolls (or, with `scrolls: false`, fills
// the page, for a screen whose list scrolls by itself).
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
    // The column's items.
    default property alias content: body.data
    // Items at the right of the title (a segmented control, buttons, a search field).
    property alias headerActions: header.data
    property alias headerSpacing: header.spacing
    property alias spacing: body.spacing
    property alias flickableName: flick.objectName
    property bool scrolls: true
    // A sub-page shown over this page: the page's own content is hidden (from the view, the
    // keyboard and assistive technology alike) meanwhile.
    property bool contentHidden: false

    property bool narrow: false
    readonly property real margin: narrow ? ZalvoTokens.pageMarginNarrow : ZalvoTokens.pageMargin
    property real topMargin: narrow ? ZalvoTokens.pageMarginNarrow : ZalvoTokens.pageTopMargin
    // Below the column when it scrolls.
    property real bottomMargin: topMargin

    onWidthChanged: Qt.callLater(_decideWidth)
    Component.onCompleted: _decideWidth()
    function _decideWidth() {
        narrow = width < ZalvoTokens.screenNarrowWidth;
    }

    Rectangle {
        anchors.fill: parent
        color: ZalvoTokens.pageBackground
    }

    ScrollView {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        visible: !page.contentHidden

        Flickable {
            id: flick
            contentWidth: width
            contentHeight: page.scrolls ? body.y + body.implicitHeight + page.bottomMargin : height
            interactive: page.scrolls
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            // The header is laid out on its own, with its width bound here, not as a cell of the
            // column: as a cell, a child's implicit width that changes when `narrow` flips is
            // not taken up again (Qt 6.4), and the search field of the lines screen kept its
            // narrow width after the window grew back.
            RowLayout {
                id: header
                visible: page.title !== ""
                x: page.margin
                y: page.topMargin
                width: flick.width - 2 * page.margin
                height: visible ? implicitHeight : 0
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

            ColumnLayout {
                id: body
                x: page.margin
                y: header.visible ? header.y + header.height + spacing : page.topMargin
                width: flick.width - 2 * page.margin
                height: page.scrolls ? implicitHeight : flick.height - y
            }
        }
    }
}
