pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane
import "../controls/Format.js" as Format

// The first tab: the tunnel's state and the one big button, the path the traffic takes, the update
// banner, the enabled lines with one-tap connect, and the rail of quick settings. Holds no state:
// everything is read from the controller (through ConnectScreenState, shared by the sections),
// and every command's toast waits for the command.
ZalvoPage {
    id: screen

    required property ZalvoController controller
    // Selects a tab of the shell by its index (1 lines, 2 rules, 3 bridge).
    required property var navigate
    required property var showToast

    readonly property ConnectScreenState screenState: ConnectScreenState {
        controller: screen.controller
        showToast: screen.showToast
        navigate: screen.navigate
        openConnections: () => screen.openConnections()
    }

    title: qsTr("连接")
    flickableName: "connectFlick"
    spacing: 16
    headerActions: [
        ZalvoSegmentedMode {
            objectName: "routeMode"
            value: screen.controller.routeMode
            onChanged: mode => screen.screenState.setRouteMode(mode)
        },
        ZalvoButton {
            objectName: "importButton"
            variant: ZalvoButton.Secondary
            label: screen.narrow ? qsTr("导入") : qsTr("导入线路 / 证书")
            icon.source: ZalvoTokens.icon("plus")
            implicitHeight: 34
            pressAction: () => screen.showZalvoImportDialog()
        }
    ]

    // ---- The live connections sub-page: over this screen while open, built only then.
    covered: connectionsPage.active
    function openConnections() {
        connectionsPage.setSource("ConnectionsScreen.qml", {
            controller: screen.controller,
            showToast: screen.showToast,
            close: () => screen.closeConnections()
        });
        connectionsPage.active = true;
        connectionsPage.item.forceActiveFocus();
    }
    function closeConnections() {
        // Destroyed after the click that asked for it has been handled.
        Qt.callLater(() => {
            connectionsPage.active = false;
            connectionsPage.source = "";
        });
    }
    property Loader _connectionsPage: Loader {
        id: connectionsPage
        objectName: "connectionsPage"
        parent: screen
        anchors.fill: parent
        z: 1
        active: false
    }

    function _formatClock(seconds) {
        return Format.clock(seconds);
    }
    function _splitRate(bytesPerSecond) {
        return screenState.rateParts(bytesPerSecond);
    }
    function toggleTunnel() {
        screenState.toggleTunnel();
    }
    function setRouteMode(mode) {
        screenState.setRouteMode(mode);
    }
    function connectRow(id, name) {
        screenState.connectRow(id, name);
    }
    function connectOvpn(id, name) {
        screenState.connectOvpn(id, name);
    }
    function checkForUpdate() {
        screenState.checkForUpdate();
    }
    function performSelfUpdate() {
        screenState.performSelfUpdate();
    }
    function showZalvoImportDialog() {
        const dialog = screen._importDialogComponent().createObject(screen, {
            controller: screen.controller,
            showToast: screen.showToast
        });
        dialog.open();
    }

    // The dialogs are compiled on first use: they bring in QtQuick.Dialogs and stock Controls that
    // nothing on the first frame shows.
    property Component _importDialog: null
    function _importDialogComponent() {
        if (!screen._importDialog)
            screen._importDialog = Qt.createComponent("../dialogs/ZalvoImportDialog.qml", Component.PreferSynchronous, screen);
        return screen._importDialog;
    }

    UpdateBanner {
        screenState: screen.screenState
        Layout.fillWidth: true
    }

    ConnectHero {
        screenState: screen.screenState
        narrow: screen.narrow
        Layout.fillWidth: true
    }

    // ---- Line table and rail: side by side (wide) or one after the other (narrow)
    Item {
        id: lower
        readonly property real railWidth: 264
        readonly property real gap: 24
        Layout.fillWidth: true
        implicitHeight: screen.narrow ? lineTable.implicitHeight + gap + sideRail.implicitHeight
                                      : Math.max(lineTable.implicitHeight, sideRail.implicitHeight)

        ConnectLineTable {
            id: lineTable
            objectName: "lineTable"
            screenState: screen.screenState
            narrow: screen.narrow
            width: screen.narrow ? lower.width : lower.width - lower.railWidth - 2 * lower.gap - 1
        }
        ZalvoDivider {
            visible: !screen.narrow
            x: lineTable.width + lower.gap
            width: 1
            height: lower.height
        }
        ConnectSideRail {
            id: sideRail
            objectName: "sideRail"
            screenState: screen.screenState
            x: screen.narrow ? 0 : lower.width - lower.railWidth
            y: screen.narrow ? lineTable.implicitHeight + lower.gap : 0
            width: screen.narrow ? lower.width : lower.railWidth
            onImportRequested: screen.showZalvoImportDialog()
        }
    }
}
