#pragma once

#include "host/host_platform.h"
#include "host/main_app_window.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <optional>

class QSocketNotifier;

// The host application's delegate: launch completion, re-opening, and the process-wide flags the
// main window and the status bar menu share. One instance lives for the process (created by the
// entry point); `instance()` is the counterpart of the application's delegate outlet.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The running application's delegate, or null before the entry point has created it.
    static AppDelegate *instance();

    // Set by the status bar quit command (and by termination requests); lets the main window close.
    static inline bool isForceQuitting = false;
    // The application's keep-alive setting as last reported over the channel; true until then.
    static inline std::atomic<bool> sharedKeepAlive{true};
    // Weak: the main window owns the channel. Empty until the main window has loaded.
    static inline QPointer<quorvane::MethodChannel> desktopChannel;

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

    std::optional<quorvane::host::ActivityToken> m_keepAliveActivity;
    QPointer<MainAppWindow> m_mainWindow;
    QSocketNotifier *m_signalNotifier = nullptr;
};
