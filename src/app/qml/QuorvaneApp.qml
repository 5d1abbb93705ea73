import QtQuick
import Quorvane

// The root of the interface: picks the television layout, the login screen or the main layout
// from the controller's state, lays the five main screens out with a rail (wide) or a tab bar
// (narrow), and shows the toast over everything.
Item {
    id: app

    required property ZalvoController controller

    // The selected main screen; kept across sign-out, sign-in and television mode.
    property int tabIndex: 0
    // The toast shown; empty when hidden.
    property string toastText: ""
    readonly property bool wide: width > ZalvoTokens.shellNarrowWidth
    // "tv", "login" or "main", chosen afresh on every change of the controller.
    readonly property string topLevel: controller.tvMode ? "tv"
                                                         : controller.isLoggedIn ? "main" : "login"
    readonly property bool hasUpdate: controller.updateInfo.valid && controller.updateInfo.hasUpdate

    readonly property var navEntries: [
        { label: qsTr("连接"), icon: "zap" },
        { label: qsTr("线路"), icon: "server" },
        { label: qsTr("规则"), icon: "sliders-horizontal" },
        { label: qsTr("桥接"), icon: "split" },
        { label: qsTr("我的"), icon: "user" }
    ]

    // The toast operation handed to every screen. Blank texts are ignored; a new text replaces the
    // one shown and restarts its time.
    function _showToast(text) {
        const shown = text === undefined || text === null ? "" : String(text);
        if (shown.trim() === "")
            return;
        toastTimer.stop();
        app.toastText = shown;
        toastTimer.start();
    }

    // The window's Ctrl+T where there is no status bar menu (the host calls it then): the
    // result is toasted like the connect button's; a press while connecting is ignored.
    function toggleTunnelFromShortcut() {
        if (controller.tunnelState === Zalvo.TunnelState.connecting)
            return;
        controller.toggleTunnel().then(() => app._showToast(controller.lastMessage));
    }

    function _selectTab(index) {
        app.tabIndex = Math.max(0, Math.min(4, index));
    }

    Accessible.role: Accessible.Application
    Accessible.name: "Quorvane"

    Timer {
        id: toastTimer
        interval: 2400
        onTriggered: app.toastText = ""
    }

    // Lifecycle: a return to the foreground asks the controller to check the tunnel. Becoming
    // active for the first time is the start itself, not a return.
    Connections {
        target: Qt.application
        property bool hasBeenActive: false
        Component.onCompleted: hasBeenActive = Qt.application.state === Qt.ApplicationActive
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive)
                return;
            if (hasBeenActive)
                app.controller.onAppResumed();
            hasBeenActive = true;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: ZalvoTokens.pageBackground
    }

    // The screens are loaded by URL: naming them here would have the type loader compile every
    // screen, and everything they import, before the first frame, though only one is shown.
    Loader {
        id: topLoader
        objectName: "topLoader"
        anchors.fill: parent

        readonly property string screen: app.topLevel
        // The window sizes the shell only after the application has loaded. A screen built
        // before would be laid out for a zero width first (the tab bar instead of the rail, a
        // screen's narrow form) and then again for the real one.
        readonly property bool sized: app.width > 0 && app.height > 0
        // The screen loaded; the change signal of `screen` can come before completion too.
        property string shown: ""
        onScreenChanged: show()
        onSizedChanged: show()
        Component.onCompleted: show()

        function show() {
            if (!sized || screen === shown)
                return;
            shown = screen;
            const common = { controller: app.controller, showToast: app._showToast };
            if (screen === "tv")
                setSource("screens/TvShellScreen.qml", Object.assign({ objectName: "tvScreen" }, common));
            else if (screen === "login")
                setSource("screens/LoginScreen.qml", Object.assign({ objectName: "loginScreen" }, common));
            else
                setSource("shell/MainLayout.qml", Object.assign({ objectName: "mainLayout", shell: app }, common));
        }
    }

    Toast {
        objectName: "toast"
        text: app.toastText
        wide: app.wide
    }
}
