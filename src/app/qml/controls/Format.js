.pragma library
// Formatting shared by the screens: the connection clock, a rate split into figure and unit,
// and the words for a rule action.

// Hours, minutes and seconds with at least two digits each; hours may take more.
function clock(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const two = n => (n < 10 ? "0" : "") + n;
    return two(Math.floor(s / 3600)) + ":" + two(Math.floor(s % 3600 / 60)) + ":" + two(s % 60);
}

// A rate text of the controller's formatRate as [number, unit]; a text without a space is a
// number in KB/s.
function rateParts(text) {
    const at = text.indexOf(" ");
    return at < 0 ? [text, "KB/s"] : [text.slice(0, at), text.slice(at + 1)];
}

// What a rule action does, in the words of the place that shows it: "group" (a rule group on
// the rules page), "rule" (a custom rule's row) or "tv" (the television's group tiles).
function actionLabel(action, form) {
    if (form === "tv")
        return action === "direct" ? qsTr("本地直连") : action === "reject" ? qsTr("拦截广告") : qsTr("走代理专线");
    if (action === "direct")
        return qsTr("本地直连");
    if (action === "reject")
        return qsTr("直接拦截");
    return form === "rule" ? qsTr("走代理出口") : qsTr("走代理 / 桥接出口");
}
