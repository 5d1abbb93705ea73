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
        Component.onCompleted: setSource("NavigationRail.qml", {
            objectName: "navigationRail",
            controller: layout.controller,
            entries: layout.shell.navEntries,
            currentIndex: layout.shell.tabIndex,
            showUpdateDot: layout.shell.hasUpdate
        })
    }

    // Before the pages, as the rail is: Tab walks the items in their order, and the navigation
    // comes first.
    Loader {
        id: tabLoader
        active: !layout.shell.wide
        visible: active
        width: parent.width
        height: item ? item.implicitHeight : 0
        anchors.bottom: parent.bottom
        Component.onCompleted: setSource("BottomTabBar.qml", {
            objectName: "bottomTabBar",
            entries: layout.shell.navEntries,
            currentIndex: layout.shell.tabIndex,
            showUpdateDot: layout.shell.hasUpdate
        })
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
        // The stack sizes only its current tab. The kept ones are sized too, so that a tab hidden
        // while the window crosses the breakpoint has taken its new form before it is shown.
        onWidthChanged: _sizeKeptTabs()
        onHeightChanged: _sizeKeptTabs()
        function _sizeKeptTabs() {
            for (let i = 0; i < pages.count; ++i) {
                const tab = pages.itemAt(i) as Loader;
                if (tab !== null && tab.item !== null) {
                    tab.width = pages.width;
                    tab.height = pages.height;
                }
            }
        }

        Page {
            objectName: "connectPage"
            controller: layout.controller
            showToast: layout.showToast
            screen: "../screens/ConnectScreen.qml"
            extraProperties: ({ navigate: index => layout.shell._selectTab(index) })
        }
        Page {
            objectName: "linesPage"
            controller: layout.controller
            showToast: layout.showToast
            screen: "../screens/LinesScreen.qml"
        }
        Page {
            objectName: "rulesPage"
            controller: layout.controller
            showToast: layout.showToast
            screen: "../screens/RulesScreen.qml"
        }
        Page {
            objectName: "bridgePage"
            controller: layout.controller
            showToast: layout.showToast
            screen: "../screens/BridgeScreen.qml"
        }
        Page {
            objectName: "accountPage"
            controller: layout.controller
            showToast: layout.showToast
            screen: "../screens/AccountScreen.qml"
        }
    }

    // A tab of the stack. Sized before its screen is loaded: the stack lays its children out
    // only afterwards, and a screen that starts at zero width takes its narrow form first.
    component Page: Loader {
        id: page
        required property url screen
        property var extraProperties: ({})
        required property ZalvoController controller
        required property var showToast
        active: StackLayout.isCurrentItem || item !== null
        Component.onCompleted: {
            width = parent.width;
            height = parent.height;
            setSource(screen, Object.assign({ controller: page.controller,
                                              showToast: page.showToast }, extraProperties));
        }
    }

    // The rail and the tab bar are loaded by URL with their first values (Qt 6.4 cannot build a
    // bound component as a Loader's sourceComponent); these keep them following the shell.
    Binding {
        target: railLoader.item
        when: railLoader.item !== null
        property: "entries"
        value: layout.shell.navEntries
    }
    Binding {
        target: railLoader.item
        when: railLoader.item !== null
        property: "currentIndex"
        value: layout.shell.tabIndex
    }
    Binding {
        target: railLoader.item
        when: railLoader.item !== null
        property: "showUpdateDot"
        value: layout.shell.hasUpdate
    }
    Connections {
        target: railLoader.item
        ignoreUnknownSignals: true
        function onSelected(index) {
            layout.shell._selectTab(index);
        }
    }
    Binding {
        target: tabLoader.item
        when: tabLoader.item !== null
        property: "entries"
        value: layout.shell.navEntries
    }
    Binding {
        target: tabLoader.item
        when: tabLoader.item !== null
        property: "currentIndex"
        value: layout.shell.tabIndex
    }
    Binding {
        target: tabLoader.item
        when: tabLoader.item !== null
        property: "showUpdateDot"
        value: layout.shell.hasUpdate
    }
    Connections {
        target: tabLoader.item
        ignoreUnknownSignals: true
        function onSelected(index) {
            layout.shell._selectTab(index);
        }
    }
}
