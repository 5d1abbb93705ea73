// The host's window, status bar menu and its end of the lifecycle channel, in one process with an
// application stand-in on the other end of the engine's pipe.
#include "host/host_application.h"
#include "version.h"

#include "core/tunnel_supervisor.h"
#include "engine/engine_view.h"
#include "support/host_test_util.h"

#include <QElapsedTimer>
#include <QTest>
#if defined(QUORVANE_HOST_WIDGETS)
#include <QSystemTrayIcon>
#endif

using quorvane::MethodChannel;
using quorvane::MethodResult;
using namespace std::chrono_literals;

namespace {

// Shorter than the product's, so that the quit tests do not wait for it.
constexpr std::chrono::milliseconds kCleanQuitFallback = 500ms;

// The host's window loaded without an application library; the test plays the application on
// the app end.
struct LoadedWindow {
    MainAppWindow *window;
    std::unique_ptr<MethodChannel> app;
    hosttest::CallRecorder appSide;

    explicit LoadedWindow(HostComposition &host) : window(&host.window()) {
        window->awakeFromNib([](quorvane::EngineView *, QString *) { return true; });
        app = std::make_unique<MethodChannel>(window->engineView()->appMessenger(),
                                              QString::fromLatin1(MainAppWindow::channelName));
        appSide.attach(*app);
    }
};

QStringList menuTitles(const QList<StatusMenuRow> &rows) {
    QStringList out;
    for (const StatusMenuRow &row : rows)
        out.append(row.separator ? QStringLiteral("-") : row.title);
    return out;
}

// A row's title as the platform's menu shows it.
QString shownTitle(const ZalvoStatusBarManager *m, int row) {
    const QList<StatusMenuRow> rows = m->statusItem()->shownRows();
    return row < rows.size() ? rows.at(row).title : QString();
}

// What the user sees: the icon as the tray shows it (Qt's tray icon), else as it is drawn.
QIcon shownIcon(ZalvoStatusBarManager *m) {
#if defined(QUORVANE_HOST_WIDGETS)
    if (auto *tray = m->findChild<QSystemTrayIcon *>())
        return tray->icon();
#endif
    return m->isConnectedShown() ? ZalvoStatusBarManager::makeConnectedIcon()
                                 : ZalvoStatusBarManager::makeLinkTemplateIcon();
}

int pixelAlpha(const QImage &image, qreal x, qreal y) {
    // Points are given with the origin at the bottom left, as the icon is drawn.
    const qreal s = image.devicePixelRatio();
    return qAlpha(image.pixel(int(x * s), int((16 - y) * s)));
}

int maxAlphaDifference(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return worst;
}

bool hasGreen(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 200 && c.green() > 150 && c.red() < 60)
                return true;
        }
    return false;
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT
private:
    // Every test starts from freshly wired host objects: a manager that has never been installed
    // and a window that has not loaded.
    std::unique_ptr<HostComposition> m_host;
    // A desktop with a status bar unless a test says otherwise.
    bool m_trayAvailable = true;
    int m_terminations = 0;

    void makeHost() {
        m_host.reset();
        m_host = std::make_unique<HostComposition>(
            HostComposition::Options{kCleanQuitFallback, [this] { return m_trayAvailable; }});
        m_host->statusBar().terminateApplication = [this] { ++m_terminations; };
    }

    ZalvoStatusBarManager *manager() { return &m_host->statusBar(); }

private Q_SLOTS:
    void init() {
        m_trayAvailable = true;
        m_terminations = 0;
        makeHost();
    }

    void cleanup() { m_host.reset(); }

    void menuBeforeFirstUpdate() {
        auto *m = manager();
        QVERIFY(!m->statusItem());
        m->ensureInstalled();
        StatusItemPresenter *item = m->statusItem();
        m->ensureInstalled();
        QCOMPARE(m->statusItem(), item);
#if defined(QUORVANE_HOST_WIDGETS)
        QCOMPARE(m->findChildren<QSystemTrayIcon *>().size(), 1);
#endif
        QVERIFY(item->isShown());

        // The platform's menu shows exactly the rows of the model.
        const QList<StatusMenuRow> shown = item->shownRows();
        QCOMPARE(menuTitles(shown), menuTitles(m->menuRows()));
        QCOMPARE(menuTitles(shown),
                 QStringList({QStringLiteral("Quorvane v" QUORVANE_VERSION " · 未连接"), "-",
                              QStringLiteral("显示主界面"), QStringLiteral("最小化到程序坞"),
                              QStringLiteral("收起到状态栏（隐藏窗口）"), "-",
                              QStringLiteral("一键连接"), QStringLiteral("检查自动更新..."), "-",
                              QStringLiteral("断开并退出 Quorvane")}));
        QStringList keys;
        QList<bool> enabled;
        for (const StatusMenuRow &row : shown) {
            if (row.separator)
                continue;
            keys.append(row.key);
            enabled.append(row.enabled);
        }
        QCOMPARE(keys,
                 QStringList({"", "Ctrl+O", "Ctrl+M", "Ctrl+W", "Ctrl+T", "Ctrl+U", "Ctrl+Q"}));
        QCOMPARE(enabled, QList<bool>({false, true, true, true, true, true, true}));
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow), QStringLiteral("一键连接"));
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::checkUpdateRow),
                 QStringLiteral("检查自动更新..."));
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::quitRow),
                 QStringLiteral("断开并退出 Quorvane"));

        QCOMPARE(item->shownToolTip(), QStringLiteral("Quorvane 状态栏控制"));
        QVERIFY(!m->isConnectedShown());
        QCOMPARE(m->statusItemLength(), 28);
        QVERIFY(shownIcon(m).isMask());
    }

    void updateState_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<QString>("toggleTitle");
        QTest::addColumn<int>("length");
        QTest::addRow("connected, keep-alive on")
            << true << true << QStringLiteral("断开连接") << 36;
        QTest::addRow("disconnected, keep-alive off")
            << false << false << QStringLiteral("一键连接") << 28;
    }

    void updateState() {
        QFETCH(bool, connected);
        QFETCH(bool, keepAlive);
        QFETCH(QString, toggleTitle);
        QFETCH(int, length);
        auto *m = manager();
        const QString summary =
            QStringLiteral("Quorvane v" QUORVANE_VERSION " · 已连接 · 香港 高速中转 03");
        // The opposite first, so that the second call's write shows.
        m->updateState(!connected, QStringLiteral("before"), !keepAlive);
        QCOMPARE(m->sharedKeepAlive(), !keepAlive);
        m->updateState(connected, summary, keepAlive);
        // The keep-alive flag is written at once; the menu work is queued (the caller returns
        // first).
        QCOMPARE(m->sharedKeepAlive(), keepAlive);
        QVERIFY(!m->statusItem());
        QTRY_VERIFY(m->statusItem());

        QTRY_COMPARE(shownTitle(m, ZalvoStatusBarManager::statusRow), summary);
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow), toggleTitle);
        QCOMPARE(m->statusItem()->shownToolTip(), QStringLiteral("Quorvane · ") + summary);
        QCOMPARE(m->isConnectedShown(), connected);
        QCOMPARE(m->statusItemLength(), length);
        const QImage shown = shownIcon(m).pixmap(QSize(16, 16)).toImage();
        QCOMPARE(hasGreen(shown), connected);
    }

    void iconDrawing() {
        const QImage icon = ZalvoStatusBarManager::renderStatusIcon(4, false);
        QCOMPARE(icon.size(), QSize(64, 64));
        // The link is symmetric about both centre lines.
        QImage raw = icon;
        raw.setDevicePixelRatio(1);
        QVERIFY(maxAlphaDifference(raw, raw.mirrored(true, false)) <= 8);
        QVERIFY(maxAlphaDifference(raw, raw.mirrored(false, true)) <= 8);
        // Outer ends of the two arcs, the middle bar, the upper and lower link edges.
        for (const QPointF p : {QPointF(2.2, 8), QPointF(13.8, 8), QPointF(8, 8),
                                QPointF(6.5, 11.3), QPointF(9.5, 4.7)})
            QVERIFY2(pixelAlpha(icon, p.x(), p.y()) > 200, qPrintable(QString::number(p.x())));
        // The open inner sides of the links and the corners stay clear: each arc is the outer half.
        for (const QPointF p : {QPointF(8, 10.3), QPointF(8, 5.7), QPointF(0.5, 0.5),
                                QPointF(15.5, 15.5), QPointF(5.5, 8.0 + 1.6)})
            QVERIFY2(pixelAlpha(icon, p.x(), p.y()) < 60, qPrintable(QString::number(p.x())));
        // Drawn in black only.
        for (int y = 0; y < raw.height(); ++y)
            for (int x = 0; x < raw.width(); ++x)
                QCOMPARE(qRed(raw.pixel(x, y)) | qGreen(raw.pixel(x, y)) | qBlue(raw.pixel(x, y)),
                         0);
        QVERIFY(!hasGreen(icon));
        QVERIFY(hasGreen(ZalvoStatusBarManager::renderStatusIcon(4, true)));
        QVERIFY(ZalvoStatusBarManager::makeLinkTemplateIcon().isMask());
    }

    void initialFrame_data() {
        QTest::addColumn<std::optional<QRect>>("available");
        QTest::addColumn<QRect>("frame");
        QTest::addRow("1280x800") << std::optional<QRect>(QRect(0, 0, 1280, 800))
                                  << QRect(60, 20, 1160, 760);
        QTest::addRow("1024x700") << std::optional<QRect>(QRect(0, 0, 1024, 700))
                                  << QRect(20, 20, 984, 660);
        QTest::addRow("offset screen") << std::optional<QRect>(QRect(1280, 25, 1920, 1055))
                                       << QRect(1280 + 380, 25 + 147, 1160, 760);
        QTest::addRow("no screen") << std::optional<QRect>() << QRect(160, 120, 1160, 760);
    }

    void initialFrame() {
        QFETCH(std::optional<QRect>, available);
        QFETCH(QRect, frame);
        QCOMPARE(MainAppWindow::initialFrame(available), frame);
    }

    void windowSettings() {
        LoadedWindow w(*m_host);
        QCOMPARE(w.window->title(), QStringLiteral("Quorvane"));
        QCOMPARE(w.window->minimumSize(), QSize(960, 640));
        QCOMPARE(w.window->color(), QColor::fromRgbF(0.98f, 0.98f, 0.98f));
        QCOMPARE(w.window->geometry(),
                 MainAppWindow::initialFrame(w.window->screen()->availableGeometry()));
        QVERIFY(manager()->statusItem());
        QCOMPARE(manager()->desktopChannel(), w.window->lifecycleChannel());
        QVERIFY(w.window->flags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(w.window->flags() & Qt::WindowCloseButtonHint);
    }

    void trayStateFromApplication_data() {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<bool>("updates");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("keepAlive");
        const QVariantMap full{{"connected", true}, {"summary", "s1"}, {"keepAlive", false}};
        QTest::addRow("full") << QVariant(full) << true << true << "s1" << false;
        QTest::addRow("connected only")
            << QVariant(QVariantMap{{"connected", true}}) << true << true << "Quorvane" << true;
        QTest::addRow("empty map")
            << QVariant(QVariantMap{}) << true << false << "Quorvane" << true;
        QTest::addRow("connected as text")
            << QVariant(QVariantMap{{"connected", "yes"}, {"keepAlive", false}}) << true << false
            << "Quorvane" << false;
        QTest::addRow("connected as 1")
            << QVariant(QVariantMap{{"connected", 1}}) << true << false << "Quorvane" << true;
        QTest::addRow("summary as number")
            << QVariant(QVariantMap{{"connected", true}, {"summary", 42}}) << true << true
            << "Quorvane" << true;
        QTest::addRow("keepAlive as text")
            << QVariant(QVariantMap{{"keepAlive", "false"}}) << true << false << "Quorvane" << true;
        QTest::addRow("no argument") << QVariant() << false << false << "" << false;
        QTest::addRow("list") << QVariant(QVariantList{true, "s", false}) << false << false << ""
                              << false;
        QTest::addRow("text") << QVariant(QStringLiteral("connected")) << false << false << ""
                              << false;
    }

    void trayStateFromApplication() {
        QFETCH(QVariant, argument);
        QFETCH(bool, updates);
        QFETCH(bool, connected);
        QFETCH(QString, summary);
        QFETCH(bool, keepAlive);
        LoadedWindow w(*m_host);
        auto *m = manager();
        // A known starting state that every row differs from.
        m->updateState(true, QStringLiteral("before"), false);
        QTRY_COMPARE(shownTitle(m, ZalvoStatusBarManager::statusRow), QStringLiteral("before"));

        const auto result = hosttest::call(*w.app, QStringLiteral("updateTrayState"), argument);
        QVERIFY(result);
        QVERIFY(result->isSuccess());
        QCOMPARE(result->value, QVariant(true));
        QCoreApplication::processEvents();
        if (!updates) {
            QCOMPARE(shownTitle(m, ZalvoStatusBarManager::statusRow), QStringLiteral("before"));
            QVERIFY(m->isConnectedShown());
            QCOMPARE(m->sharedKeepAlive(), false);
            return;
        }
        QTRY_COMPARE(shownTitle(m, ZalvoStatusBarManager::statusRow), summary);
        QCOMPARE(m->isConnectedShown(), connected);
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow),
                 connected ? QStringLiteral("断开连接") : QStringLiteral("一键连接"));
        QCOMPARE(m->sharedKeepAlive(), keepAlive);
    }

    void windowCallsFromApplication() {
        LoadedWindow w(*m_host);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));

        auto r = hosttest::call(*w.app, QStringLiteral("hideToTray"));
        QVERIFY(r && r->isSuccess() && r->value == QVariant(true));
        QTRY_VERIFY(!w.window->isVisible());

        // Minimising a window hidden in the status bar shows it and minimises it.
        r = hosttest::call(*w.app, QStringLiteral("minimizeWindow"));
        QVERIFY(r && r->isSuccess() && r->value == QVariant(true));
        QTRY_VERIFY(w.window->isVisible());
        QTRY_VERIFY(w.window->windowStates() & Qt::WindowMinimized);

        r = hosttest::call(*w.app, QStringLiteral("showMainWindow"));
        QVERIFY(r && r->isSuccess() && r->value == QVariant(true));
        QTRY_VERIFY(!(w.window->windowStates() & Qt::WindowMinimized));
        QVERIFY(w.window->isVisible());

        // Re-opening the application brings a hidden window back.
        w.window->hide();
        QVERIFY(m_host->delegate().applicationShouldHandleReopen(false));
        QTRY_VERIFY(w.window->isVisible());

        // Unknown methods get the not-implemented answer, distinct from an error.
        r = hosttest::call(*w.app, QStringLiteral("openPreferences"), QVariantMap{{"x", 1}});
        QVERIFY(r);
        QCOMPARE(r->kind, MethodResult::Kind::NotImplemented);
        QVERIFY(w.appSide.calls.isEmpty());
    }

    void windowCommandsFollowTheOutlet() {
        // The manager acts on the delegate's main window, not on whichever window comes first.
        QWindow other;
        other.resize(200, 100);
        other.show();
        makeHost(); // its window now comes after `other` among the application's windows
        QCOMPARE(QGuiApplication::topLevelWindows().first(), &other);
        LoadedWindow w(*m_host);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        QVERIFY(hosttest::call(*w.app, QStringLiteral("hideToTray")));
        QTRY_VERIFY(!w.window->isVisible());
        QVERIFY(other.isVisible());
        manager()->handleShowWindow();
        QTRY_VERIFY(w.window->isVisible());
    }

    void closeButton_data() {
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<bool>("forceQuitting");
        QTest::addColumn<bool>("closes");
        QTest::addRow("keep-alive on hides") << true << false << false;
        QTest::addRow("keep-alive off closes") << false << false << true;
        QTest::addRow("force quit closes") << true << true << true;
    }

    void closeButton() {
        QFETCH(bool, keepAlive);
        QFETCH(bool, forceQuitting);
        QFETCH(bool, closes);
        LoadedWindow w(*m_host);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        // keep-alive arrives the way the application reports it
        auto r = hosttest::call(*w.app, QStringLiteral("updateTrayState"),
                                QVariantMap{{"connected", true}, {"keepAlive", keepAlive}});
        QVERIFY(r && r->isSuccess());
        if (forceQuitting) // the quit command sets it
            manager()->handleCleanQuit();
        QCOMPARE(manager()->isForceQuitting(), forceQuitting);

        QCOMPARE(w.window->close(), closes);
        QVERIFY(!w.window->isVisible());
        // Either way the window object, the status item and the channel stay.
        QVERIFY(manager()->statusItem()->isShown());
        QCOMPARE(manager()->desktopChannel(), w.window->lifecycleChannel());
        // and the window can be shown again from the menu
        manager()->handleShowWindow();
        QTRY_VERIFY(w.window->isVisible());
    }

    void closeWithoutStatusBar_data() {
        QTest::addColumn<bool>("keepAlive");
        QTest::addRow("keep-alive on") << true;
        QTest::addRow("keep-alive off") << false;
    }

    void closeWithoutStatusBar() {
        // Nothing could bring a hidden window back: closing it is the clean quit.
        QFETCH(bool, keepAlive);
        m_trayAvailable = false;
        LoadedWindow w(*m_host);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        manager()->updateState(false, QStringLiteral("s"), keepAlive);
#if defined(Q_OS_MACOS)
        QVERIFY(!w.window->closeQuitsApplication());
#else
        QVERIFY(w.window->closeQuitsApplication());
        QVERIFY(w.window->close());
        QVERIFY(manager()->isForceQuitting());
        QTRY_COMPARE(w.appSide.methods(), QStringList{QStringLiteral("menuCleanQuit")});
        // The host's fallback ends the process if the application does not.
        QTRY_COMPARE_WITH_TIMEOUT(m_terminations, 1, 5000);
#endif
    }

    void hideWithoutStatusBarMinimizes() {
        // "收起到状态栏" where there is no status bar: the window goes where it can be found again.
        m_trayAvailable = false;
        LoadedWindow w(*m_host);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        auto r = hosttest::call(*w.app, QStringLiteral("hideToTray"));
        QVERIFY(r && r->isSuccess());
#if defined(Q_OS_MACOS)
        QTRY_VERIFY(!w.window->isVisible());
#else
        QTRY_VERIFY(w.window->windowStates() & Qt::WindowMinimized);
        QVERIFY(w.window->isVisible());
#endif
    }

    void windowShortcuts_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("method");
        QTest::addRow("Ctrl+Q quits")
            << QStringLiteral("Ctrl+Q") << QStringLiteral("menuCleanQuit");
        QTest::addRow("Ctrl+T toggles")
            << QStringLiteral("Ctrl+T") << QStringLiteral("menuToggleTunnel");
    }

    void windowShortcuts() {
#if defined(Q_OS_MACOS)
        QSKIP("the status bar menu carries the key equivalents on macOS");
#endif
        QFETCH(QString, keys);
        QFETCH(QString, method);
        LoadedWindow w(*m_host);
        w.window->show();
        w.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        const QKeySequence seq(keys);
        QTest::keyClick(w.window, Qt::Key(seq[0].key()), seq[0].keyboardModifiers());
        QTRY_COMPARE(w.appSide.methods(), QStringList{method});
    }

    void menuCommandsWithoutWindow() {
        // Before the main window has loaded there is no channel: toggle and update check are
        // dropped, quit ends the process at once.
        auto *m = manager();
        m->ensureInstalled();
        m->statusItem()->activateRow(ZalvoStatusBarManager::toggleRow);
        m->statusItem()->activateRow(ZalvoStatusBarManager::checkUpdateRow);
        QCOMPARE(m_terminations, 0);
        m->statusItem()->activateRow(ZalvoStatusBarManager::quitRow);
        QCOMPARE(m_terminations, 1);
        QVERIFY(m->isForceQuitting());
    }

    void toggleTitleFollowsApplication() {
        LoadedWindow w(*m_host);
        auto *m = manager();
        m->statusItem()->activateRow(ZalvoStatusBarManager::toggleRow);
        QTRY_COMPARE(w.appSide.methods(), QStringList{QStringLiteral("menuToggleTunnel")});
        QVERIFY(w.appSide.calls.first().arguments.isNull());
        // A window: a title that stays has no event to wait for.
        QTest::qWait(50);
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow), QStringLiteral("一键连接"));

        auto r = hosttest::call(*w.app, QStringLiteral("updateTrayState"),
                                QVariantMap{{"connected", true}});
        QVERIFY(r && r->isSuccess());
        QTRY_COMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow), QStringLiteral("断开连接"));
        r = hosttest::call(*w.app, QStringLiteral("updateTrayState"),
                           QVariantMap{{"connected", false}});
        QTRY_COMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow), QStringLiteral("一键连接"));
    }

    void checkUpdateShowsWindowFirst() {
        LoadedWindow w(*m_host);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        w.window->showMinimized();
        QTRY_VERIFY(w.window->windowStates() & Qt::WindowMinimized);
        w.window->hide();
        bool shownWhenCalled = false;
        w.appSide.onCall = [&](const quorvane::MethodCall &) {
            shownWhenCalled =
                w.window->isVisible() && !(w.window->windowStates() & Qt::WindowMinimized);
        };
        manager()->statusItem()->activateRow(ZalvoStatusBarManager::checkUpdateRow);
        QTRY_COMPARE(w.appSide.methods(), QStringList{QStringLiteral("menuCheckUpdate")});
        QVERIFY(shownWhenCalled);
    }

    void cleanQuitFallback() {
        LoadedWindow w(*m_host);
        // An application that never answers and never ends the process.
        w.app->setMethodCallHandler(
            [](const quorvane::MethodCall &, MethodChannel::ResultReply) {});
        auto *m = manager();
        QElapsedTimer clock;
        clock.start();
        m->statusItem()->activateRow(ZalvoStatusBarManager::quitRow);
        QVERIFY(m->isForceQuitting());
        QCOMPARE(m_terminations, 0);
        // A second request does not move the deadline or send again.
        // Lets time pass so that the second request comes later than the first.
        QTest::qWait(int(kCleanQuitFallback.count() / 4));
        m->handleCleanQuit();
        QTRY_COMPARE_WITH_TIMEOUT(m_terminations, 1, 5000);
        // Not before the time the host was told to give the application.
        QVERIFY2(clock.elapsed() >= (kCleanQuitFallback - 50ms).count(),
                 qPrintable(QString::number(clock.elapsed())));
        // A window: a second termination would have no event to wait for.
        QTest::qWait(int(kCleanQuitFallback.count() / 2));
        QCOMPARE(m_terminations, 1);
    }

    void cleanQuitReachesApplication() {
        LoadedWindow w(*m_host);
        manager()->handleCleanQuit();
        QTRY_COMPARE(w.appSide.methods(), QStringList{QStringLiteral("menuCleanQuit")});
        QVERIFY(w.appSide.calls.first().arguments.isNull());
        QCOMPARE(m_terminations, 0);
    }

    void quitRequestTakesCleanQuit() {
        LoadedWindow w(*m_host);
        m_host->delegate().installTerminationHandlers();
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(!quit.isAccepted());
        QVERIFY(manager()->isForceQuitting());
        QTRY_COMPARE(w.appSide.methods(), QStringList{QStringLiteral("menuCleanQuit")});
    }

    void applicationSupervisorAgainstHost() {
        // Both real halves over the engine's pipe: what one sends is what the other understands.
        LoadedWindow w(*m_host);
        w.app->setMethodCallHandler({});
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        TunnelSupervisor supervisor(Settings{}, w.window->engineView()->appMessenger());
        int toggles = 0, checks = 0;
        supervisor.bindDesktopLifecycleHandlers(
            [&]() -> QCoro::Task<> {
                ++checks;
                co_return;
            },
            {},
            [&]() -> QCoro::Task<> {
                ++toggles;
                co_return;
            });

        bool done = false;
        [](TunnelSupervisor *s, bool *flag) -> QCoro::Task<> {
            co_await s->syncDesktopTrayState(
                true, false, QStringLiteral("Quorvane v" QUORVANE_VERSION " · 已连接"));
            *flag = true;
        }(&supervisor, &done);
        QTRY_VERIFY(done);
        auto *m = manager();
        QTRY_COMPARE(shownTitle(m, ZalvoStatusBarManager::toggleRow), QStringLiteral("断开连接"));
        QCOMPARE(shownTitle(m, ZalvoStatusBarManager::statusRow),
                 QStringLiteral("Quorvane v" QUORVANE_VERSION " · 已连接"));
        QCOMPARE(m->sharedKeepAlive(), false);

        done = false;
        [](TunnelSupervisor *s, bool *flag) -> QCoro::Task<> {
            co_await s->hideDesktopToStatusBar();
            *flag = true;
        }(&supervisor, &done);
        QTRY_VERIFY(done);
        QTRY_VERIFY(!w.window->isVisible());

        m->statusItem()->activateRow(ZalvoStatusBarManager::toggleRow);
        m->statusItem()->activateRow(ZalvoStatusBarManager::checkUpdateRow);
        QTRY_COMPARE(toggles, 1);
        QTRY_COMPARE(checks, 1);
        QTRY_VERIFY(w.window->isVisible()); // the update check brought it back
    }

    void launchCompletion() {
        AppDelegate &delegate = m_host->delegate();
        QVERIFY(!delegate.applicationShouldTerminateAfterLastWindowClosed());
        delegate.applicationDidFinishLaunching();
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.hasProcessActivity());
        QVERIFY(manager()->statusItem());
#if defined(QUORVANE_HOST_WIDGETS)
        QCOMPARE(manager()->findChildren<QSystemTrayIcon *>().size(), 1);
#endif
    }
};

QTEST_MAIN(TestHost)
#include "tst_host.moc"
