// devcore: a development stand-in for the proxy core. It speaks the core's command line, schema,
// error format and control API on everything the client uses; it does not tunnel.
//
//   devcore [--disable-color] [-c FILE] [-D DIR] check|run|version [-n]
//
// Test-only environment variables (see docs/devcore.md): DEVCORE_EXIT_AFTER_MS,
// DEVCORE_IGNORE_SIGTERM, DEVCORE_STDERR_LINES, DEVCORE_BIND_DELAY_MS, DEVCORE_RESOLVE_OVERRIDE.

#include "clash_api.h"
#include "config.h"
#include "log.h"
#include "mixed_inbound.h"
#include "net.h"
#include "router.h"
#include "tracker.h"

#include "common/posix_fd.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char *kVersion = "1.13.2";

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the byte wakes the event loop, which does the rest.
void onSignal(int signo) {
    const char byte = char(signo);
    const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

int envInt(const char *name, int fallback = 0) {
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

struct Args {
    QString command;
    QStringList configs;
    bool disableColor = false;
    bool nameOnly = false;
    QString directory;
    QString error;
};

Args parseArgs(const QStringList &argv) {
    Args a;
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString &arg = argv[i];
        auto value = [&](const QString &flag) -> QString {
            if (arg.startsWith(flag + QLatin1Char('=')))
                return arg.mid(flag.size() + 1);
            if (i + 1 < argv.size())
                return argv[++i];
            a.error = QStringLiteral("flag needs an argument: %1").arg(flag);
            return {};
        };
        if (arg == QLatin1String("--disable-color")) {
            a.disableColor = true;
        } else if (arg == QLatin1String("-c") || arg.startsWith(QLatin1String("-c=")) ||
                   arg == QLatin1String("--config") || arg.startsWith(QLatin1String("--config="))) {
            a.configs << value(arg.startsWith(QLatin1String("--")) ? QStringLiteral("--config")
                                                                   : QStringLiteral("-c"));
        } else if (arg == QLatin1String("-D") || arg == QLatin1String("--directory")) {
            a.directory = value(arg);
        } else if (arg == QLatin1String("-C") || arg == QLatin1String("--config-directory")) {
            value(arg);
            a.error = QStringLiteral("devcore does not implement configuration directories");
        } else if (arg == QLatin1String("-n") || arg == QLatin1String("--name")) {
            a.nameOnly = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            a.command = QStringLiteral("help");
        } else if (arg.startsWith(QLatin1Char('-'))) {
            a.error = QStringLiteral("unknown flag: %1").arg(arg);
        } else if (a.command.isEmpty()) {
            a.command = arg;
        } else {
            a.error =
                QStringLiteral("unknown command \"%1\" for \"sing-box %2\"").arg(arg, a.command);
        }
        if (!a.error.isEmpty())
            break;
    }
    if (a.configs.isEmpty())
        a.configs << QStringLiteral("config.json");
    return a;
}

void printUsage() {
    std::fputs(
        "Usage:\n  sing-box [command]\n\nAvailable Commands:\n"
        "  check       Check configuration\n  run         Run service\n  version     Print current "
        "version of sing-box\n\n"
        "Flags:\n  -c, --config stringArray   set configuration file path\n"
        "  -D, --directory string     set working directory\n"
        "      --disable-color        disable color output\n"
        "  -h, --help                 help for sing-box\n\n(devcore: a development stand-in)\n",
        stdout);
}

// Keeps the run's objects alive and shuts them down in order.
struct Service {
    CoreConfig config;
    Router *router = nullptr;
    QList<MixedInbound *> inbounds;
    ClashApi *api = nullptr;

    void close() {
        for (MixedInbound *in : std::as_const(inbounds))
            in->closeAll();
        if (api)
            api->closeAll();
        Tracker::instance().closeAll();
    }
};

bool installSignals(Service *service) {
    if (posixfd::socketPair(g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [service] {
        char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) != 1)
            return;
        if (byte == SIGHUP) {
            devlog::warn(QStringLiteral(
                "devcore: reload is not implemented; the running configuration stays"));
            return;
        }
        // SIGINT / SIGTERM: close the listeners and connections, then leave with 0.
        if (service)
            service->close();
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    if (qEnvironmentVariable("DEVCORE_IGNORE_SIGTERM") == QLatin1String("1"))
        ::signal(SIGTERM, SIG_IGN);
    else
        ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

void fatalExit(const QString &message) {
    devlog::fatal(message);
    std::fflush(stderr);
    QCoreApplication::exit(1);
}

int runCheck(const Args &args) {
    CoreConfig config;
    const LoadResult result = loadConfig(args.configs.last(), config);
    if (!result.ok) {
        devlog::fatal(result.error);
        return 1;
    }
    return 0;
}

void startService(Service *service, QElapsedTimer clock) {
    for (const InboundOptions &in : std::as_const(service->config.inbounds)) {
        auto *inbound = new MixedInbound(in, Runtime{&service->config, service->router}, qApp);
        QString error;
        if (!inbound->start(error)) {
            service->close();
            fatalExit(QStringLiteral("start service: start %1: %2").arg(inbound->name(), error));
            return;
        }
        service->inbounds << inbound;
        devlog::info(QStringLiteral("%1: tcp server started at %2")
                         .arg(inbound->name(),
                              net::endpointText(inbound->serverAddress(), inbound->serverPort())));
    }
    if (service->config.clashApi && !service->config.externalController.isEmpty()) {
        service->api = new ClashApi(service->config.secret, &service->config, qApp);
        QString error;
        if (!service->api->start(service->config.externalController, error)) {
            service->close();
            fatalExit(QStringLiteral("start service: finish-start clash server: external "
                                     "controller listen error: %1")
                          .arg(error));
            return;
        }
        devlog::info(QStringLiteral("clash-api: restful api listening at %1")
                         .arg(service->api->boundText()));
    }
    devlog::info(
        QStringLiteral("sing-box started (%1s)").arg(double(clock.elapsed()) / 1000.0, 0, 'f', 2));
}

int runService(const Args &args, QCoreApplication &app) {
    QElapsedTimer clock;
    clock.start();
    const int exitAfter = envInt("DEVCORE_EXIT_AFTER_MS");
    if (exitAfter > 0) {
        QTimer::singleShot(exitAfter, &app, [exitAfter] {
            fatalExit(QStringLiteral("devcore: exiting on its own after DEVCORE_EXIT_AFTER_MS=%1")
                          .arg(exitAfter));
        });
    }
    auto *service = new Service;
    const LoadResult result = loadConfig(args.configs.last(), service->config);
    if (!result.ok) {
        devlog::fatal(result.createStage ? QStringLiteral("create service: ") + result.error
                                         : result.error);
        return 1;
    }
    const CoreConfig &config = service->config;
    devlog::configure(config.logLevel, config.logDisabled, config.logOutput);
    if (const auto tagError = resolveTagsAtStart(config)) {
        devlog::fatal(QStringLiteral("start service: ") + *tagError);
        return 1;
    }
    service->router = new Router(config);
    if (!installSignals(service)) {
        devlog::fatal(QStringLiteral("start service: cannot watch signals"));
        return 1;
    }
    const int bindDelay = envInt("DEVCORE_BIND_DELAY_MS");
    QTimer::singleShot(qMax(0, bindDelay), &app,
                       [service, clock] { startService(service, clock); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    const Args args = parseArgs(app.arguments());
    devlog::init(!args.disableColor);

    const int filler = envInt("DEVCORE_STDERR_LINES");
    for (int i = 1; i <= filler; ++i)
        devlog::info(QStringLiteral("devcore: test line %1 of %2").arg(i).arg(filler));

    if (!args.error.isEmpty()) {
        std::fprintf(stderr, "Error: %s\n", qPrintable(args.error));
        return 1;
    }
    if (!args.directory.isEmpty() && !QDir::setCurrent(args.directory)) {
        devlog::fatal(QStringLiteral("chdir %1: no such file or directory").arg(args.directory));
        return 1;
    }
    if (args.command == QLatin1String("check"))
        return runCheck(args);
    if (args.command == QLatin1String("run"))
        return runService(args, app);
    if (args.command == QLatin1String("version")) {
        if (args.nameOnly)
            std::printf("%s\n", kVersion);
        else
            std::printf("sing-box version %s\n\nEnvironment: devcore (development stand-in), Qt "
                        "%s\nTags: with_clash_api\n",
                        kVersion, qVersion());
        return 0;
    }
    if (args.command.isEmpty() || args.command == QLatin1String("help")) {
        printUsage();
        return 0;
    }
    std::fprintf(stderr, "Error: unknown command \"%s\" for \"sing-box\"\n",
                 qPrintable(args.command));
    return 1;
}
