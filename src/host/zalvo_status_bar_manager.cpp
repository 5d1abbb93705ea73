#include "host/zalvo_status_bar_manager.h"
#include "version.h"

#include "host/host_platform.h"

#include "engine/desktop_channel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

// Made when used, never at start-up: the texts follow the interface's language.
QString initialSummary() {
    return QCoreApplication::translate("StatusBar", "Quorvane v%1 · 未连接")
        .arg(QStringLiteral(QUORVANE_VERSION));
}
QString initialTooltip() {
    return QCoreApplication::translate("StatusBar", "Quorvane 状态栏控制");
}
QString connectTitle() {
    return QCoreApplication::translate("StatusBar", "一键连接");
}
QString disconnectTitle() {
    return QCoreApplication::translate("StatusBar", "断开连接");
}

// Runs `work` on the main thread from the event loop, never inline, so a caller such as the
// channel handler returns at once.
void queueOnMain(QObject *context, std::function<void()> work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QList<StatusMenuRow> initialRows() {
    using C = StatusMenuCommand;
    const StatusMenuRow separator{true, {}, {}, true, C::None};
    return {
        {false, initialSummary(), {}, false, C::None},
        separator,
        {false, QCoreApplication::translate("StatusBar", "显示主界面"), QStringLiteral("Ctrl+O"),
         true, C::ShowWindow},
        {false, QCoreApplication::translate("StatusBar", "最小化到程序坞"),
         QStringLiteral("Ctrl+M"), true, C::MinimizeWindow},
        {false, QCoreApplication::translate("StatusBar", "收起到状态栏（隐藏窗口）"),
         QStringLiteral("Ctrl+W"), true, C::HideWindow},
        separator,
        {false, connectTitle(), QStringLiteral("Ctrl+T"), true, C::ToggleTunnel},
        {false, QCoreApplication::translate("StatusBar", "检查自动更新..."),
         QStringLiteral("Ctrl+U"), true, C::CheckUpdate},
        separator,
        {false, QCoreApplication::translate("StatusBar", "断开并退出 Quorvane"),
         QStringLiteral("Ctrl+Q"), true, C::CleanQuit},
    };
}

} // namespace

ZalvoStatusBarManager::ZalvoStatusBarManager(Wiring wiring, QObject *parent)
    : QObject(parent), m_cleanQuitFallback(wiring.cleanQuitFallback),
      m_mainWindow(std::move(wiring.mainWindow)),
      m_systemTrayAvailable(std::move(wiring.systemTrayAvailable)), m_rows(initialRows()),
      m_toolTip(initialTooltip()) {
    terminateApplication = [] {
        // Leaving the main loop ends the process with exit code 0. Before the loop runs (a quit
        // request while the application is still loading) exit() would be lost: queue it instead.
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
        else
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                Qt::QueuedConnection);
    };
}

ZalvoStatusBarManager::~ZalvoStatusBarManager() = default;

StatusItemLook ZalvoStatusBarManager::look() const {
    return {m_connectedShown, m_toolTip, statusItemLength()};
}

void ZalvoStatusBarManager::ensureInstalled() {
    if (QThread::currentThread() != thread()) {
        queueOnMain(this, [this] { ensureInstalled(); });
        return;
    }
    if (m_statusItem)
        return;
    m_statusItem = makeStatusItemPresenter(this);
    m_statusItem->install(m_rows, look(),
                          [this](StatusMenuCommand command) { runCommand(command); });
}

void ZalvoStatusBarManager::runCommand(StatusMenuCommand command) {
    switch (command) {
    case StatusMenuCommand::ShowWindow:
        handleShowWindow();
        break;
    case StatusMenuCommand::MinimizeWindow:
        handleMinimizeWindow();
        break;
    case StatusMenuCommand::HideWindow:
        handleHideWindow();
        break;
    case StatusMenuCommand::ToggleTunnel:
        handleToggleTunnel();
        break;
    case StatusMenuCommand::CheckUpdate:
        handleCheckUpdate();
        break;
    case StatusMenuCommand::CleanQuit:
        handleCleanQuit();
        break;
    case StatusMenuCommand::None:
        break;
    }
}

void ZalvoStatusBarManager::updateState(bool connected, const QString &summary, bool keepAlive) {
    // Written at once: it decides what the main window's close button does.
    m_sharedKeepAlive = keepAlive;
    queueOnMain(this, [this, connected, summary] {
        ensureInstalled();
        m_connectedShown = connected;
        m_toolTip = QStringLiteral("Quorvane · ") + summary;
        m_rows[statusRow].title = summary;
        m_rows[toggleRow].title = connected ? disconnectTitle() : connectTitle();
        m_statusItem->setRowTitle(statusRow, m_rows[statusRow].title);
        m_statusItem->setRowTitle(toggleRow, m_rows[toggleRow].title);
        m_statusItem->setLook(look());
    });
}

bool ZalvoStatusBarManager::statusItemReachable() const {
#if defined(Q_OS_MACOS)
    return true;
#else
    return m_systemTrayAvailable ? m_systemTrayAvailable() : systemStatusBarAvailable();
#endif
}

QWindow *ZalvoStatusBarManager::primaryWindow() const {
    // The outlet is filled when the host is wired; without it, the first window there is.
    if (QWindow *w = m_mainWindow ? m_mainWindow() : nullptr)
        return w;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

void ZalvoStatusBarManager::applyWindowShow(QWindow *window) {
    window->show();
    window->raise();
    window->requestActivate();
}

void ZalvoStatusBarManager::showMainWindow() {
    queueOnMain(this, [this] {
        if (QWindow *w = primaryWindow()) {
            if (w->windowStates() & Qt::WindowMinimized)
                w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
            applyWindowShow(w);
        }
        quorvane::host::activateApplication();
    });
}

void ZalvoStatusBarManager::minimizeMainWindow() {
    queueOnMain(this, [this] {
        QWindow *w = primaryWindow();
        if (!w)
            return;
        const bool minimized = w->windowStates() & Qt::WindowMinimized;
        if (!w->isVisible() && !minimized)
            applyWindowShow(w);
        if (!minimized)
            w->showMinimized();
    });
}

void ZalvoStatusBarManager::hideMainWindowToStatusBar() {
    // Without a status bar item nothing could bring a hidden window back: it goes to the task bar
    // instead, where it can be found again.
    if (!statusItemReachable()) {
        minimizeMainWindow();
        return;
    }
    queueOnMain(this, [this] {
        ensureInstalled();
        if (QWindow *w = primaryWindow())
            w->hide();
    });
}

void ZalvoStatusBarManager::handleShowWindow() {
    showMainWindow();
}

void ZalvoStatusBarManager::handleMinimizeWindow() {
    minimizeMainWindow();
}

void ZalvoStatusBarManager::handleHideWindow() {
    hideMainWindowToStatusBar();
}

void ZalvoStatusBarManager::handleToggleTunnel() {
    // The title changes only when the application reports the new state.
    if (quorvane::MethodChannel *channel = m_desktopChannel)
        channel->invokeMethod(QString::fromLatin1(quorvane::desktopchannel::menuToggleTunnel),
                              QVariant(), {});
}

void ZalvoStatusBarManager::handleCheckUpdate() {
    // Queued before the call, so the window is in front before the application starts the check.
    showMainWindow();
    if (quorvane::MethodChannel *channel = m_desktopChannel)
        channel->invokeMethod(QString::fromLatin1(quorvane::desktopchannel::menuCheckUpdate),
                              QVariant(), {});
}

void ZalvoStatusBarManager::handleCleanQuit() {
    m_isForceQuitting = true;
    // A second request (a repeated signal, the menu again) changes nothing: the first one's
    // deadline stands.
    if (m_quitRequested)
        return;
    m_quitRequested = true;
    quorvane::MethodChannel *channel = m_desktopChannel;
    if (!channel) {
        terminateApplication();
        return;
    }
    channel->invokeMethod(QString::fromLatin1(quorvane::desktopchannel::menuCleanQuit), QVariant(),
                          {});
    // The application normally ends the process first, once the system proxy is restored and the
    // core stopped; this is the bound on how long that may take.
    QTimer::singleShot(m_cleanQuitFallback, this, [this] { terminateApplication(); });
}

QImage ZalvoStatusBarManager::renderStatusIcon(qreal scale, bool connected) {
    const int px = qRound(16 * scale);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // The drawing is given with the origin at the bottom left; flip into Qt's top-left system.
    p.translate(0, 16);
    p.scale(1, -1);

    QPainterPath left;
    // Left half of the circle around (5.5, 8): from the top through the far left to the bottom.
    // Angles run counter-clockwise in this (unflipped) system; QPainterPath measures them in
    // its own y-down frame, hence the negative sweep once flipped.
    const QRectF leftCircle(5.5 - 3.3, 8 - 3.3, 6.6, 6.6);
    left.arcMoveTo(leftCircle, -90);
    left.arcTo(leftCircle, -90, -180);
    left.moveTo(5.5, 11.3);
    left.lineTo(7.4, 11.3);
    left.moveTo(5.5, 4.7);
    left.lineTo(7.4, 4.7);

    QPainterPath right;
    const QRectF rightCircle(10.5 - 3.3, 8 - 3.3, 6.6, 6.6);
    right.arcMoveTo(rightCircle, 90);
    right.arcTo(rightCircle, 90, -180);
    right.moveTo(8.6, 11.3);
    right.lineTo(10.5, 11.3);
    right.moveTo(8.6, 4.7);
    right.lineTo(10.5, 4.7);

    QPainterPath bar;
    bar.moveTo(6.1, 8);
    bar.lineTo(9.9, 8);

    QPen pen(Qt::black, 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QPainterPath *path : {&left, &right, &bar})
        p.drawPath(*path);

    if (connected) {
        // The connected dot, in the bottom right corner of the icon.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.06f, 0.76f, 0.5f, 1.0f));
        p.drawEllipse(QPointF(13.2, 2.8), 2.6, 2.6);
    }
    p.end();
    image.setDevicePixelRatio(scale);
    return image;
}

QIcon ZalvoStatusBarManager::makeLinkTemplateIcon() {
    QIcon icon;
    for (qreal scale : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(renderStatusIcon(scale, false)));
    // A mask (template) image: the system tints it for light and dark menu bars.
    icon.setIsMask(true);
    return icon;
}

QIcon ZalvoStatusBarManager::makeConnectedIcon() {
    QIcon icon;
    for (qreal scale : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(renderStatusIcon(scale, true)));
    // Not a mask: tinting would turn the green dot into the menu bar's text colour.
    return icon;
}
