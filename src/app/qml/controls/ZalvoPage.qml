import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane
import "Keyboard.js" as Keyboard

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
    property alias headerActions: actions.data
    property alias headerSpacing: actions.spacing
    // Between the title and its actions when they go under it.
    property real headerRowGap: 12
    property alias spacing: body.spacing
    property alias flickableName: flick.objectName
    property bool scrolls: true
    // A sub-page fills the page above its content: the content is hidden meanwhile, so that it
    // neither shows through nor takes focus or assistive reading.
    property bool covered: false

    property bool narrow: false
    readonly property real margin: narrow ? ZalvoTokens.pageMarginNarrow : ZalvoTokens.pageMargin
    property real topMargin: narrow ? ZalvoTokens.pageMarginNarrow : ZalvoTokens.pageTopMargin
    // Below the column when it scrolls.
    property real bottomMargin: topMargin

    // Call before removing something from the column: the page keeps its scroll position instead
    // of being pulled back to its new end, so what lay above the removed item does not move under
    // the pointer. The room this leaves at the end goes as the user scrolls back up.
    function keepScrollPosition() {
        _heldEnd = flick.contentY + flick.height;
    }
    property real _heldEnd: 0
    readonly property real _contentEnd: scrolls ? body.y + body.implicitHeight + bottomMargin : flick.height

    onWidthChanged: Qt.callLater(_decideWidth)
    Component.onCompleted: _decideWidth()
    function _decideWidth() {
        narrow = width < ZalvoTokens.screenNarrowWidth;
    }

    // The keyboard moving the focus onto a control out of view scrolls the page to show it whole.
    // A click does not: what is under the pointer stays where it is.
    readonly property Item _focusItem: Window.activeFocusItem
    on_FocusItemChanged: _reveal(_focusItem)
    function _byKeyboard(item) {
        if (item.visualFocus !== undefined)
            return item.visualFocus;
        if (item.focusReason !== undefined)
            return Keyboard.byKeyboard(item.focusReason);
        return true; // a plain item (ZalvoPressable) takes the focus from the keyboard only
    }
    function _reveal(item) {
        if (!item || !scrolls || !page.visible || !_byKeyboard(item))
            return;
        let inside = item.parent;
        while (inside && inside !== flick.contentItem)
            inside = inside.parent;
        if (!inside)
            return;
        const margin = 12;
        const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height);
        const bottom = Math.max(0, flick.contentHeight - flick.height);
        if (r.y - margin < flick.contentY)
            flick.contentY = Math.max(0, r.y - margin);
        else if (r.y + r.height + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(bottom, r.y + r.height + margin - flick.height);
    }

    Rectangle {
        anchors.fill: parent
        color: ZalvoTokens.pageBackground
    }

    ScrollView {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        visible: !page.covered

        Flickable {
            id: flick
            contentWidth: width
            contentHeight: page._heldEnd > page._contentEnd
                           ? Math.max(page._contentEnd, Math.min(page._heldEnd, contentY + height))
                           : page._contentEnd
            onContentYChanged: if (page._heldEnd > 0 && contentY + height <= page._contentEnd) page._heldEnd = 0
            interactive: page.scrolls
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            // The header is laid out on its own, with its width bound here, not as a cell of the
            // column: as a cell, a child's implicit width that changes when `narrow` flips is
            // not taken up again (Qt 6.4), and the search field of the lines screen kept its
            // narrow width after the window grew back.
            //
            // The actions sit at the right of the title while both fit on one line; otherwise
            // they go under it, left-aligned, and on to a further line when even that is too
            // narrow, so that neither the title nor an action is cut. Each action keeps its own
            // implicit size; where it goes is carried by positions, not by Layout hints.
            Item {
                id: header
                objectName: "pageHeader"
                visible: page.title !== ""
                x: page.margin
                y: page.topMargin
                width: flick.width - 2 * page.margin
                height: visible ? (wraps ? heading.height + page.headerRowGap + actions.height
                                         : Math.max(heading.height, actions.height))
                                : 0
                readonly property real actionsGap: actions.lineWidth > 0 ? actions.spacing : 0
                readonly property bool wraps: actions.lineWidth > 0
                                              && heading.implicitWidth + actionsGap + actions.lineWidth > width

                ZalvoText {
                    id: heading
                    objectName: "pageTitle"
                    role: ZalvoText.Heading
                    width: header.wraps ? header.width
                                        : Math.max(0, header.width - actions.width - header.actionsGap)
                    y: header.wraps ? 0 : (header.height - height) / 2
                    text: page.title
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item {
                    id: actions
                    objectName: "pageHeaderActions"
                    property real spacing: 10
                    x: header.wraps ? 0 : header.width - width
                    y: header.wraps ? heading.height + page.headerRowGap : (header.height - height) / 2
                    width: plan.width
                    height: plan.height

                    readonly property var shown: {
                        const items = [];
                        for (let i = 0; i < children.length; ++i) {
                            if (children[i].visible)
                                items.push(children[i]);
                        }
                        return items;
                    }
                    // The actions side by side on one line.
                    readonly property real lineWidth: {
                        let w = 0;
                        for (const item of shown)
                            w += item.width;
                        return shown.length > 0 ? w + (shown.length - 1) * spacing : 0;
                    }
                    // Each action's place: lines as wide as the header allows, each action
                    // centred on its line's height.
                    readonly property var plan: {
                        const limit = header.wraps ? header.width : Infinity;
                        const lines = [];
                        let line = null;
                        for (const item of shown) {
                            if (!line || (line.items.length > 0 && line.width + spacing + item.width > limit)) {
                                line = { items: [], width: 0, height: 0 };
                                lines.push(line);
                            }
                            line.width += (line.items.length > 0 ? spacing : 0) + item.width;
                            line.height = Math.max(line.height, item.height);
                            line.items.push(item);
                        }
                        const places = [];
                        let top = 0;
                        let width = 0;
                        for (const l of lines) {
                            let left = 0;
                            for (const item of l.items) {
                                places.push({ item: item, x: left, y: top + (l.height - item.height) / 2 });
                                left += item.width + spacing;
                            }
                            width = Math.max(width, l.width);
                            top += l.height + spacing;
                        }
                        return { places: places, width: width, height: lines.length > 0 ? top - spacing : 0 };
                    }
                    onPlanChanged: {
                        for (const place of plan.places) {
                            place.item.x = place.x;
                            place.item.y = place.y;
                        }
                    }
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
