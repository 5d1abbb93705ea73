#pragma once

#include "host/app_delegate.h"
#include "host/main_app_window.h"
#include "host/zalvo_status_bar_manager.h"

#include <chrono>
#include <functional>

// The host's three objects, created and wired here and nowhere else. The status bar manager knows
// nothing of the other two: it reaches the window through the delegate's outlet, handed to it as
// a function. The window and the delegate are given the manager. Destruction runs in reverse:
// the window (and with it the application) first, while the delegate still routes termination
// signals and the manager still takes the application's last calls; the manager last.
class HostComposition {
public:
    struct Options {
        // How long the application gets to disconnect after "menuCleanQuit" before the host ends
        // the process itself. 1.2 s in the product; tests may shorten it.
        std::chrono::milliseconds cleanQuitFallback{1200};
        // Whether the desktop shows a status bar item; empty asks the platform.
        std::function<bool()> systemTrayAvailable;
    };

    // Needs the application object. The window is created but not loaded (see awakeFromNib).
    explicit HostComposition(Options options);
    HostComposition(const HostComposition &) = delete;
    HostComposition &operator=(const HostComposition &) = delete;

    ZalvoStatusBarManager &statusBar() { return m_statusBar; }
    AppDelegate &delegate() { return m_delegate; }
    MainAppWindow &window() { return m_window; }

private:
    ZalvoStatusBarManager m_statusBar;
    AppDelegate m_delegate;
    MainAppWindow m_window;
};

// Runs the host: the application object, the wired host objects, the delegate's termination
// handlers, the main window with the application loaded by `loader`, then the main loop. Returns
// the exit code. `prepare`, when given, sees the host objects before anything is installed or
// loaded (the process tests use it to watch the quit path).
int runHostApplication(int &argc, char **argv, const MainAppWindow::AppLoader &loader,
                       const std::function<void(HostComposition &)> &prepare = {});
