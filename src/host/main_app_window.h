#pragma once

#include "host/zalvo_status_bar_manager.h"

#include "engine/desktop_channel.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"

#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include <functional>
#include <optional>

// The main window: a Qt Quick window that hosts the UI engine's view (which loads and runs the
// application library), owns the host's end of the lifecycle channel, and hides instead of closing
// while the application's keep-alive is on. It hands the application's calls to the status bar
// manager it is given, which must outlive it.
class MainAppWindow : public QQuickWindow {
    Q_OBJECT
public:
    // Loads the application into the view; false with a reason when it cannot.
    using AppLoader = std::function<bool(quorvane::EngineView *view, QString *error)>;

    static constexpr const char *channelName = quorvane::desktopchannel::name;
    static constexpr QSize minimumContentSize{960, 640};
    static constexpr QSize preferredSize{1160, 760};

    explicit MainAppWindow(ZalvoStatusBarManager &statusBar, QWindow *parent = nullptr);
    ~MainAppWindow() override;

    // Sets the window up once it exists: the engine view with the application, window settings,
    // frame, status bar item, and the lifecycle channel with the host's handler. False (with
    // errorString()) when the application could not be loaded; the window is set up regardless.
    bool awakeFromNib(const AppLoader &loader);
    QString errorString() const { return m_error; }

    // Whether a close request may close the window; otherwise it hides the window. Where the
    // desktop has no status bar (tray) to bring a hidden window back, closing the window takes
    // the clean quit instead: a process left running without a window could not be reached.
    bool windowShouldClose();

    // True where closing the window ends the application (no status bar item; never on macOS).
    bool closeQuitsApplication() const { return !m_statusBar.statusItemReachable(); }

    // The initial frame for a screen's available geometry (none: no screen at all).
    static QRect initialFrame(std::optional<QRect> availableGeometry);

    quorvane::EngineView *engineView() const { return m_view; }
    quorvane::MethodChannel *lifecycleChannel() const { return m_lifecycleChannel; }

    // The host's handler for calls from the application.
    void handleLifecycleCall(const quorvane::MethodCall &call,
                             const std::function<void(const quorvane::MethodResult &)> &reply);

protected:
    bool event(QEvent *event) override;

private:
    // Ctrl+Q (clean quit) and Ctrl+T (toggle the tunnel) while the window has the focus.
    bool handleWindowShortcut(const class QKeyEvent *key);

    ZalvoStatusBarManager &m_statusBar;
    QPointer<quorvane::EngineView> m_view;
    QPointer<quorvane::MethodChannel> m_lifecycleChannel;
    QString m_error;
};
