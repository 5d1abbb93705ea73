#pragma once

#include "host/status_menu.h"

#include "engine/method_channel.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QWindow;

// The status bar (tray) item and its menu: the tunnel state at a glance, the window commands, and
// the commands the host forwards to the application over the lifecycle channel. The rows are kept
// here, the same on every platform; a StatusItemPresenter shows them (Qt's tray icon on Linux,
// NSStatusItem on macOS). Where no tray host exists the icon and menu are still built, so the menu
// stays reachable (tests trigger its rows).
//
// It knows the main window only as a QWindow handed to it by whoever wires the host, and holds the
// quit and keep-alive flags that the window's close button reads: it is the one that sets them.
class ZalvoStatusBarManager : public QObject {
    Q_OBJECT
public:
    struct Wiring {
        // How long the application gets to disconnect after "menuCleanQuit" before the host ends
        // the process itself.
        std::chrono::milliseconds cleanQuitFallback;
        // The delegate's main window outlet: the window the window commands act on (null: none).
        std::function<QWindow *()> mainWindow;
        // Whether the desktop shows a status bar item; empty asks the platform. Tests replace it.
        std::function<bool()> systemTrayAvailable;
    };

    // The rows of the menu, in order: the summary, a separator, the three window commands, a
    // separator, the toggle and the update check, a separator, the quit command.
    static constexpr int statusRow = 0;
    static constexpr int toggleRow = 6;
    static constexpr int checkUpdateRow = 7;
    static constexpr int quitRow = 9;

    explicit ZalvoStatusBarManager(Wiring wiring, QObject *parent = nullptr);
    ~ZalvoStatusBarManager() override;

    void ensureInstalled();
    void updateState(bool connected, const QString &summary, bool keepAlive);

    void showMainWindow();
    void minimizeMainWindow();
    void hideMainWindowToStatusBar();

    // Menu actions.
    void handleShowWindow();
    void handleMinimizeWindow();
    void handleHideWindow();
    void handleToggleTunnel();
    void handleCheckUpdate();
    void handleCleanQuit();

    // Ends the process; the default leaves the main loop with exit code 0. Tests replace it.
    std::function<void()> terminateApplication;

    // Set by the quit command (and by termination requests); lets the main window close.
    bool isForceQuitting() const { return m_isForceQuitting; }
    // The application's keep-alive setting as last reported over the channel; true until then.
    bool sharedKeepAlive() const { return m_sharedKeepAlive; }
    // The channel the menu commands go out on. Weak: the main window owns it and sets it here when
    // it loads; empty until then and after the window is gone, and then the commands are not sent.
    quorvane::MethodChannel *desktopChannel() const { return m_desktopChannel; }
    void setDesktopChannel(quorvane::MethodChannel *channel) { m_desktopChannel = channel; }

    // Whether a window hidden to the status bar can be brought back from it: always on macOS,
    // elsewhere only where the desktop has a tray to show the item in.
    bool statusItemReachable() const;
    std::chrono::milliseconds cleanQuitFallback() const { return m_cleanQuitFallback; }

    // The item as the platform shows it; null until ensureInstalled has run.
    StatusItemPresenter *statusItem() const { return m_statusItem.get(); }
    // The menu's rows with their current titles (the presenter shows exactly these).
    const QList<StatusMenuRow> &menuRows() const { return m_rows; }
    bool isConnectedShown() const { return m_connectedShown; }
    // The width the item takes in a menu bar: 36 with the connected dot, 28 without.
    int statusItemLength() const { return m_connectedShown ? 36 : 28; }

    // The 16 x 16 chain-link icon as a template (mask) image, and the same link with the green
    // connected dot drawn in (a tray icon cannot carry a title next to its image).
    static QIcon makeLinkTemplateIcon();
    static QIcon makeConnectedIcon();
    // One rendering at `scale` device pixels per point.
    static QImage renderStatusIcon(qreal scale, bool connected);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the rows the menu makes itself their texts in the language now in force.
    void retranslateRows();
    QWindow *primaryWindow() const;
    void applyWindowShow(QWindow *window);
    void runCommand(StatusMenuCommand command);
    StatusItemLook look() const;

    const std::chrono::milliseconds m_cleanQuitFallback;
    const std::function<QWindow *()> m_mainWindow;
    const std::function<bool()> m_systemTrayAvailable;

    bool m_isForceQuitting = false;
    // Written at once by updateState, on whichever thread the call arrives.
    std::atomic<bool> m_sharedKeepAlive{true};
    QPointer<quorvane::MethodChannel> m_desktopChannel;

    QList<StatusMenuRow> m_rows;
    std::unique_ptr<StatusItemPresenter> m_statusItem;
    QString m_toolTip;
    bool m_connectedShown = false;
    // Whether the application has sent a summary yet (until then the menu shows its own).
    bool m_summaryFromApp = false;
    bool m_quitRequested = false;
};
