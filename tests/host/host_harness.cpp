// The real host entry point with a scripted application in place of the application library, so a
// test can drive the process's quit paths from outside. The mode is the first argument:
//   fast   the application disconnects in 100 ms and ends the process itself
//   slow   its disconnect takes 5 s: the host's fallback must end the process
//   early  a quit request arrives while the application is still loading (before the channel)
//   quit   like fast, and the harness itself makes Qt's quit request once running
// Lines on stdout tell the test what happened: "ready", "app: menuCleanQuit", "app: exit",
// "host: terminate".
#include "host/host_application.h"

#include "engine/engine_view.h"
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
void say(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("fast");
    const int disconnectMs = mode == "slow" ? 5000 : 100;

    ZalvoStatusBarManager *manager = nullptr;
    const auto watchTermination = [&manager](HostComposition &host) {
        manager = &host.statusBar();
        manager->terminateApplication = [terminate = manager->terminateApplication] {
            say("host: terminate");
            terminate();
        };
    };

    const auto loader = [&](quorvane::EngineView *view, QString *) {
        auto *channel = new quorvane::MethodChannel(
            view->appMessenger(), QStringLiteral("io.quorvane/desktop_lifecycle"), view);
        channel->setMethodCallHandler(
            [disconnectMs](const quorvane::MethodCall &call, quorvane::MethodChannel::ResultReply) {
                if (call.method != QLatin1String("menuCleanQuit"))
                    return;
                say("app: menuCleanQuit");
                QTimer::singleShot(disconnectMs, [] {
                    say("app: exit");
                    QCoreApplication::exit(0);
                });
            });

        if (mode == "early")
            manager->handleCleanQuit();
        QTimer::singleShot(0, [mode] {
            say("ready");
            if (mode == "quit")
                QTimer::singleShot(50, [] { QCoreApplication::quit(); });
        });
        return true;
    };
    return runHostApplication(argc, argv, loader, watchTermination);
}
