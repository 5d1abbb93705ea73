import QtQuick
import QtQuick.Layouts
import Quorvane

// The signed-in layout: the rail (wide) or the tab bar (narrow) around the five main screens. It
// follows the shell's tab, width and update dot.
Item {
    id: layout

    required property QuorvaneApp shell
    required property ZalvoController controller
    required property var showToast

    Loader {
        id: railLoader
        active: layout.shell.wide
        visible: active
        width: ZalvoTokens.railWidth
        height: parent.height
        sourceComponent: NavigationRail {
            objectName: "navigationRail"
            controller: layout.controller
            entries: layout.shell.navEntries
            currentIndex: layout.shell.tabIndex
            showUpdateDot: layout.shell.hasUpdate
            onSelected: index => layout.shell._selectTab(index)
        }
    }

    // Each tab is built on its first visit and kept. The screens are loaded by URL, so that a
    // screen not visited yet is not compiled either.
    StackLayout {
        id: pages
        objectName: "pages"
        x: layout.shell.wide ? ZalvoTokens.railWidth : 0
        width: parent.width - x
        height: parent.height - (tabLoader.active ? tabLoader.height : 0)
        currentIndex: layout.shell.tabIndex

        Page {
            objectName: "connectPage"
            screen: "../screens/ConnectScreen.qml"
            extraProperties: ({ navigate: index => layout.shell._selectTab(index) })
        }
        Page {
            objectName: "linesPage"
            screen: "../screens/LinesScreen.qml"
        }
        Page {
            objectName: "rulesPage"
            screen: "../screens/RulesScreen.qml"
        }
        Page {
            objectName: "bridgePage"
            screen: "../screens/BridgeScreen.qml"
        }
        Page {
            objectName: "accountPage"
            screen: "../screens/AccountScreen.qml"
        }
    }

    // A tab of the stack. Sized before its screen is loaded: the stack lays its children out
    // only afterwards, and a screen that starts at zero width takes its narrow form first.
    component Page: Loader {
        required property url screen
        property var extraProperties: ({})
        active: StackLayout.isCurrentItem || item !== null
        Component.onCompleted: {
            width = pages.width;
            height = pages.height;
            setSource(screen, Object.assign({ controller: layout.controller,
                                              showToast: layout.showToast }, extraProperties));
        }
    }

    Loader {
        id: tabLoader
        active: !layout.shell.wide
        visible: active
        width: parent.width
        height: item ? item.implicitHeight : 0
        anchors.bottom: parent.bottom
        sourceComponent: BottomTabBar {
            objectName: "bottomTabBar"
            entries: layout.shell.navEntries
            currentIndex: layout.shell.tabIndex
            showUpdateDot: layout.shell.hasUpdate
            onSelected: index => layout.shell._selectTab(index)
        }
    }
}
