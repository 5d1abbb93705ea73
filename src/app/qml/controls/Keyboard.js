.pragma library

// Keyboard use shared by the controls.

// Qt's buttons press on Space only; Return and Enter press the focused control as well. Call from
// a control's Keys.onPressed: it takes Return and Enter (and Space when `withSpace`, for items
// that are not Qt buttons) and runs `press` once per key press, not again while the key is held.
function pressOnKey(event, press, withSpace) {
    const isPress = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
            || (withSpace === true && event.key === Qt.Key_Space);
    if (!isPress || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
        return;
    event.accepted = true;
    if (!event.isAutoRepeat)
        press();
}

// Focus that came from the keyboard (Tab, Shift+Tab, a shortcut): the only kind that shows a
// ring, so a click leaves none behind. Qt Quick Controls have this as `visualFocus`; text fields
// only give their `focusReason`.
function byKeyboard(reason) {
    return reason === Qt.TabFocusReason || reason === Qt.BacktabFocusReason
            || reason === Qt.ShortcutFocusReason;
}

// For a multi-line field, where Tab would type a tab: Tab and Shift+Tab move the focus on along
// the focus chain instead. Shift+Tab comes as Backtab from the platforms, as Tab with Shift from
// synthesised events; both go back.
function passTab(event, item) {
    if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
        return;
    const back = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier);
    const next = item.nextItemInFocusChain(!back);
    event.accepted = true;
    if (next)
        next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason);
}
