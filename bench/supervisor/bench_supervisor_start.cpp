// Time from TunnelSupervisor::start to its result, split into the supervisor's own steps, the
// core's check, the wait for the mixed port and the tunnel check, with a real core process.
//
//   bench_supervisor_start [--core PATH] [--runs N] [--networksetup PATH]
//                          [--services N] [--delay MS]
//
// The connectivity check is served in-process on 127.0.0.1; without --networksetup the system
// proxy step finds no tool and costs one failed launch. Prints median and 90th percentile per
// step, and how long the core itself takes to listen (polled every millisecond from a separate
// launch), so the port wait's overshoot can be read off. With --services (and the networksetup
// stand-in) the stand-in's machine has N active services and every tool call takes --delay ms; the
// restore alone and the stop (the core's stop after it) are timed as well. Ends with two ratios of
// medians from the same run: the start's total against the core's own ready time (its check plus
// its launch to listening), and the system proxy step (the apply) against the restore.

#include "core/tunnel_supervisor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

QString minimalConfig(int mixedPort, int apiPort, const QString &secret) {
    return QStringLiteral(R"({
  "log": {"level": "warn"},
  "inbounds": [{"type": "mixed", "tag": "mixed-in", "listen": "127.0.0.1", "listen_port": %1}],
  "outbounds": [{"type": "direct", "tag": "direct"}],
  "route": {"final": "direct"},
  "experimental": {"clash_api": {"external_controller": "127.0.0.1:%2", "secret": "%3"}}
})")
        .arg(mixedPort)
        .arg(apiPort)
        .arg(secret);
}

double percentile(QList<double> v, double p) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype i = std::min<qsizetype>(v.size() - 1, std::lround(p * double(v.size() - 1)));
    return v[i];
}

// A loopback port that is free now (taken from the kernel and let go at once), or 0 with the
// reason on stderr.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1: %s\n", qPrintable(probe.errorString()));
        return 0;
    }
    return probe.serverPort();
}

// How long after the launch the core accepts connections, polling every millisecond; none when
// it could not be started or did not listen within 3 s.
std::optional<double> timeToListen(const QString &core, const QString &configDir) {
    const quint16 port = freeLoopbackPort();
    const quint16 api = freeLoopbackPort();
    if (port == 0 || api == 0)
        return std::nullopt;
    const QString path = configDir + QStringLiteral("/listen.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return std::nullopt;
    }
    f.write(minimalConfig(port, api, QStringLiteral("x")).toUtf8());
    f.close();

    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(core, {QStringLiteral("run"), QStringLiteral("-c"), path});
    std::optional<double> ms;
    while (t.elapsed() < 3000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(5)) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(1);
    }
    p.terminate();
    p.waitForFinished(1000);
    if (!ms)
        std::fprintf(stderr, "the core did not listen within 3 s\n");
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString core = QStringLiteral(QV_DEVCORE_PATH);
    QString networksetup;
    int runs = 20;
    int services = 0;
    int delayMs = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--core"))
            core = args[++i];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--networksetup"))
            networksetup = args[++i];
        else if (args[i] == QLatin1String("--services"))
            services = args[++i].toInt();
        else if (args[i] == QLatin1String("--delay"))
            delayMs = args[++i].toInt();
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("sing-box"));
    QFile::link(core, link);

    QHttpServer check;
    check.route(QStringLiteral("/generate_204"),
                [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent); });
    const quint16 checkPort = check.listen(QHostAddress::LocalHost, 0);
    if (checkPort == 0) {
        std::fprintf(stderr, "cannot serve the connectivity check on 127.0.0.1\n");
        return 1;
    }

    Settings settings;
    settings.singBoxCandidates = QStringList{link};
    settings.connectivityCheckHttpsUrl.clear();
    settings.connectivityCheckHttpUrl =
        QStringLiteral("http://127.0.0.1:%1/generate_204").arg(checkPort);
    settings.networksetupPath =
        networksetup.isEmpty() ? dir.filePath(QStringLiteral("no-networksetup")) : networksetup;
    settings.proxyJournalPath = dir.filePath(QStringLiteral("proxy_journal.json"));
    if (services > 0) {
        // The stand-in's machine: N services with an address, every proxy off.
        QJsonArray list;
        const QJsonObject off{{"enabled", false}, {"server", ""}, {"port", 0}};
        for (int i = 0; i < services; ++i)
            list.append(QJsonObject{{"name", QStringLiteral("Service %1").arg(i + 1)},
                                    {"enabled", true},
                                    {"ip", QStringLiteral("192.168.%1.23").arg(i + 1)},
                                    {"web", off},
                                    {"secureWeb", off},
                                    {"socks", off},
                                    {"bypass", QJsonArray{}}});
        const QString state = dir.filePath(QStringLiteral("networksetup.json"));
        QFile f(state);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"services", list}}).toJson());
        f.close();
        qputenv("NETWORKSETUP_STATE", state.toUtf8());
        qputenv("NETWORKSETUP_DELAY_MS", QByteArray::number(delayMs));
    }

    // The restore on its own, timed apart from the core's stop.
    class BenchSupervisor : public TunnelSupervisor {
    public:
        using TunnelSupervisor::_restoreDesktopSystemProxy;
        using TunnelSupervisor::TunnelSupervisor;
    };
    BenchSupervisor sup(settings);
    QMap<QString, QList<double>> steps;
    sup.setTimingSink(
        [&steps](const QString &step, qint64 ns) { steps[step].append(double(ns) / 1e6); });
    const auto build = [](int mixed, int api, bool, const QString &secret) {
        return minimalConfig(mixed, api, secret);
    };

    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const quint16 preferred = freeLoopbackPort();
        if (preferred == 0)
            return 1;
        const TunnelStartResult r = QCoro::waitFor(
            sup.start(build, false, QStringLiteral("h"), {}, {}, QString(), preferred));
        if (!r.ok) {
            ++failures;
            std::fprintf(stderr, "start failed: %s\n", qPrintable(r.message));
        }
        QElapsedTimer restoreClock;
        restoreClock.start();
        QCoro::waitFor(sup._restoreDesktopSystemProxy());
        steps[QStringLiteral("restore")].append(double(restoreClock.nsecsElapsed()) / 1e6);
        QElapsedTimer stopClock;
        stopClock.start();
        QCoro::waitFor(sup.stop());
        steps[QStringLiteral("stop")].append(double(stopClock.nsecsElapsed()) / 1e6);
    }

    QList<double> own;
    const QList<double> totals = steps.value(QStringLiteral("total"));
    for (qsizetype i = 0; i < totals.size(); ++i) {
        double rest = totals[i];
        for (const char *outside : {"check", "portWait", "tunnelCheck", "systemProxy"})
            rest -= steps.value(QString::fromLatin1(outside)).value(i);
        own.append(rest);
    }

    std::printf("runs %d, failed %d (times in ms: median / p90)\n", runs, failures);
    for (auto it = steps.cbegin(); it != steps.cend(); ++it)
        std::printf("  %-13s %8.2f / %8.2f\n", qPrintable(it.key()), percentile(it.value(), 0.5),
                    percentile(it.value(), 0.9));
    std::printf(
        "  %-13s %8.2f / %8.2f   (total less check, port wait, tunnel check, system proxy)\n",
        "own steps", percentile(own, 0.5), percentile(own, 0.9));

    QList<double> listen;
    for (int i = 0; i < std::min(runs, 10); ++i) {
        if (const std::optional<double> ms = timeToListen(core, dir.path()))
            listen.append(*ms);
        else
            ++failures;
    }
    std::printf("  %-13s %8.2f / %8.2f   (core alone: launch to first accepted connection)\n",
                "core listens", percentile(listen, 0.5), percentile(listen, 0.9));
    // The ratios of the medians of this one run.
    const double ready =
        percentile(steps.value(QStringLiteral("check")), 0.5) + percentile(listen, 0.5);
    if (ready > 0)
        std::printf("  connected / core ready %.2f   (start's total against the core's own check "
                    "and listen)\n",
                    percentile(totals, 0.5) / ready);
    const double restore = percentile(steps.value(QStringLiteral("restore")), 0.5);
    if (services > 0 && restore > 0)
        std::printf("  apply / restore %.2f   (system proxy step against the restore alone)\n",
                    percentile(steps.value(QStringLiteral("systemProxy")), 0.5) / restore);
    return failures == 0 ? 0 : 1;
}
