#include "host/app_delegate.h"

#include "common/posix_fd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler only writes one byte; the notifier handles it on the main loop.
// Process-wide because a signal handler has nothing else to reach; one delegate at a time owns it.
int g_signalFds[2] = {-1, -1};

extern "C" void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[1], &byte, 1);
    errno = saved;
}

} // namespace

AppDelegate::AppDelegate(ZalvoStatusBarManager &statusBar, QObject *parent)
    : QObject(parent), m_statusBar(statusBar) {}

AppDelegate::~AppDelegate() {
    if (m_signalNotifier) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
        delete m_signalNotifier; // before its descriptor goes
        ::close(g_signalFds[0]);
        ::close(g_signalFds[1]);
        g_signalFds[0] = g_signalFds[1] = -1;
    }
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void AppDelegate::applicationDidFinishLaunching() {
    if (!m_keepAliveActivity)
        m_keepAliveActivity = quorvane::host::beginProcessActivity(
            QStringLiteral("Quorvane Persistent Background VPN Keep-Alive"));
    m_statusBar.ensureInstalled();
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    m_statusBar.showMainWindow();
    return true;
}

void AppDelegate::installTerminationHandlers() {
    if (!m_signalNotifier && g_signalFds[0] < 0 && posixfd::socketPair(g_signalFds) == 0) {
        posixfd::setNonBlocking(g_signalFds[1]);
        m_signalNotifier = new QSocketNotifier(g_signalFds[0], QSocketNotifier::Read, this);
        QObject::connect(m_signalNotifier, &QSocketNotifier::activated, this,
                         &AppDelegate::onTerminationSignal);
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &sa, nullptr);
    }
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
#if defined(Q_OS_MACOS)
    // Clicking the Dock icon arrives as a forced activation; that is the re-open request.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 applicationShouldHandleReopen(true);
                         });
    }
#endif
}

void AppDelegate::onTerminationSignal() {
    char buffer[16];
    [[maybe_unused]] const auto n = ::read(g_signalFds[0], buffer, sizeof buffer);
    m_statusBar.handleCleanQuit();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event) {
    // Qt's quit request: refuse it and take the clean quit instead, which ends the process itself.
    // The application's own exit uses QCoreApplication::exit() and never comes through here.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        event->ignore();
        m_statusBar.handleCleanQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
