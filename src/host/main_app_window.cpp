#include "host/main_app_window.h"

#include "host/host_platform.h"

#include "engine/desktop_channel.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaType>
#include <QQuickItem>
#include <QScreen>
#include <QVariantMap>

namespace {

// A value of exactly the wanted type, or the default: the codec hands over copies, so a wrongly
// typed value from the application must not be coerced (the text "yes" is not true).
bool boolOr(const QVariantMap &map, const QString &key, bool fallback) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->metaType().id() != QMetaType::Bool)
        return fallback;
    return it->toBool();
}

QString textOr(const QVariantMap &map, const QString &key, const QString &fallback) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->metaType().id() != QMetaType::QString)
        return fallback;
    return it->toString();
}

} // namespace

MainAppWindow::MainAppWindow(ZalvoStatusBarManager &statusBar, QWindow *parent)
    : QQuickWindow(parent), m_statusBar(statusBar) {}

MainAppWindow::~MainAppWindow() {
    // The application goes first, while the window it draws into still exists.
    delete m_lifecycleChannel;
    delete m_view;
}

QRect MainAppWindow::initialFrame(std::optional<QRect> availableGeometry) {
    if (!availableGeometry)
        return QRect(QPoint(160, 120), preferredSize);
    const QRect &visible = *availableGeometry;
    const int width = std::min(visible.width() - 40, preferredSize.width());
    const int height = std::min(visible.height() - 40, preferredSize.height());
    const QPoint origin(visible.x() + (visible.width() - width) / 2,
                        visible.y() + (visible.height() - height) / 2);
    return QRect(origin, QSize(width, height));
}

bool MainAppWindow::awakeFromNib(const AppLoader &loader) {
    // 1. The engine view; it starts the application. Its first calls on the channel are queued,
    //    so the handler installed below is in place before any of them is delivered.
    m_view = new quorvane::EngineView(this, this);
    bool loaded = true;
    if (loader)
        loaded = loader(m_view, &m_error);

    // 2.-4. Window settings.
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
             Qt::WindowMaximizeButtonHint);
    setTitle(QStringLiteral("Quorvane"));
    setColor(QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    setMinimumSize(minimumContentSize);

    // 5. Frame from the screen's available geometry.
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    setGeometry(initialFrame(s ? std::optional<QRect>(s->availableGeometry()) : std::nullopt));
    create();
    quorvane::host::applyMainWindowChrome(this);

    // 6. The status bar item.
    m_statusBar.ensureInstalled();

    // 7.-8. The channel and the host's handler.
    m_lifecycleChannel = new quorvane::MethodChannel(
        m_view->hostMessenger(), QString::fromLatin1(quorvane::desktopchannel::name), this);
    m_statusBar.setDesktopChannel(m_lifecycleChannel.data());
    m_lifecycleChannel->setMethodCallHandler(
        [this](const quorvane::MethodCall &call,
               const quorvane::MethodChannel::ResultReply &reply) {
            handleLifecycleCall(call, reply);
        });

    return loaded;
}

void MainAppWindow::handleLifecycleCall(
    const quorvane::MethodCall &call,
    const std::function<void(const quorvane::MethodResult &)> &reply) {
    using quorvane::MethodResult;
    if (call.method == QLatin1String(quorvane::desktopchannel::updateTrayState)) {
        // Only a map counts; anything else (absent, a list, a text) updates nothing.
        if (call.arguments.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap map = call.arguments.toMap();
            m_statusBar.updateState(
                boolOr(map, QString::fromLatin1(quorvane::desktopchannel::keyConnected), false),
                textOr(map, QString::fromLatin1(quorvane::desktopchannel::keySummary),
                       QStringLiteral("Quorvane")),
                boolOr(map, QString::fromLatin1(quorvane::desktopchannel::keyKeepAlive), true));
        }
        reply(MethodResult::success(true));
    } else if (call.method == QLatin1String(quorvane::desktopchannel::minimizeWindow)) {
        m_statusBar.minimizeMainWindow();
        reply(MethodResult::success(true));
    } else if (call.method == QLatin1String(quorvane::desktopchannel::hideToTray)) {
        m_statusBar.hideMainWindowToStatusBar();
        reply(MethodResult::success(true));
    } else if (call.method == QLatin1String(quorvane::desktopchannel::showMainWindow)) {
        m_statusBar.showMainWindow();
        reply(MethodResult::success(true));
    } else {
        reply(MethodResult::notImplemented());
    }
}

bool MainAppWindow::windowShouldClose() {
    if (m_statusBar.isForceQuitting())
        return true;
    if (closeQuitsApplication()) {
        m_statusBar.handleCleanQuit();
        return true;
    }
    if (!m_statusBar.sharedKeepAlive())
        return true;
    // Keep-alive: the tunnel and the application keep running; the window comes back through the
    // status bar menu or by re-opening the application.
    hide();
    return false;
}

bool MainAppWindow::handleWindowShortcut(const QKeyEvent *key) {
#if defined(Q_OS_MACOS)
    Q_UNUSED(key);
    return false;
#else
    // The status bar menu's key equivalents, on the window itself: a tray menu only takes keys
    // while it is open, and without a tray there is no menu at all. (A QShortcut on a QWindow
    // never matches in a QApplication, which only looks for widget windows.)
    const QKeySequence pressed(key->keyCombination());
    if (pressed == QKeySequence(QStringLiteral("Ctrl+Q"))) {
        m_statusBar.handleCleanQuit();
        return true;
    }
    if (pressed == QKeySequence(QStringLiteral("Ctrl+T"))) {
        // Without a status bar menu the window is the only place its result can show: the
        // interface runs it and toasts the outcome, as its connect button does.
        QQuickItem *root = m_view ? m_view->rootItem() : nullptr;
        if (!m_statusBar.statusItemReachable() && root &&
            QMetaObject::invokeMethod(root, "toggleTunnelFromShortcut"))
            return true;
        m_statusBar.handleToggleTunnel();
        return true;
    }
    return false;
#endif
}

bool MainAppWindow::event(QEvent *e) {
    if (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(e)->isAutoRepeat() &&
        handleWindowShortcut(static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::Close && !windowShouldClose()) {
        e->ignore();
        return true;
    }
    return QQuickWindow::event(e);
}
