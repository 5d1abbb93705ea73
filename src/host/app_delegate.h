#pragma once

#include "host/host_platform.h"
#include "host/main_app_window.h"
#include "host/zalvo_status_bar_manager.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QSocketNotifier;

// The host application's delegate: launch completion, re-opening, and the routing of the system's
// termination requests into the status bar menu's clean quit. One instance lives for the process,
// created with the status bar manager it works through (which must outlive it); its main window
// outlet is filled when the host is wired.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(ZalvoStatusBarManager &statusBar, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The main window outlet.
    MainAppWindow *mainWindow() const { return m_mainWindow; }
    void setMainWindow(MainAppWindow *window) { m_mainWindow = window; }

    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationSupportsSecureRestorableState() const { return true; }

    // Routes the system's termination requests into the clean quit of the status bar menu:
    // SIGTERM, SIGINT and SIGHUP, and Qt's quit request (the application-quit and log-out path on
    // macOS). Without this a shutdown would leave the system proxy pointing at a dead port.
    void installTerminationHandlers();

    bool hasProcessActivity() const { return m_keepAliveActivity.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTerminationSignal();

    ZalvoStatusBarManager &m_statusBar;
    std::optional<quorvane::host::ActivityToken> m_keepAliveActivity;
    QPointer<MainAppWindow> m_mainWindow;
    QSocketNotifier *m_signalNotifier = nullptr;
};
