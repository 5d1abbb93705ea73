// The whole real-latency test over N lines, each line's server a stand-in that answers the
// request after a delay of its own (drawn from 20–400 ms with a fixed seed), against the slowest
// single line's delay and the throw-away core's start.
//
//   bench_latency [--lines N] [--runs R] [--core PATH] [--seed S]
//
// devcore runs with DEVCORE_DIAL_LINE_SERVERS=1, so each line's outbound reaches its own stand-in
// server. Per run: the whole test (from the call to its result, the core's stop included), the
// instance's start (directory, check, launch, control API answering), the measuring step, the
// slowest delay the core reported, and whole / (1.5 × slowest + start), which should stay ≤ 1.
// Prints the medians at the end.

#include "core/real_latency_probe.h"
#include "support/line_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

double median(QList<double> v) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
    QList<double> whole, start, measure, slowest, ratio;
};

QCoro::Task<> bench(QString core, int lineCount, int runs, quint32 seed, Figures &out) {
    QRandomGenerator random(seed);
    std::vector<std::unique_ptr<LineServer>> servers;
    VpnLineList lines;
    int slowestDrawn = 0;
    for (int i = 0; i < lineCount; ++i) {
        servers.push_back(
            std::make_unique<LineServer>(LineServer::Mode::Answers, random.bounded(20, 401)));
        slowestDrawn = std::max(slowestDrawn, servers.back()->delayMs());
        auto line = std::make_shared<VpnLine>();
        line->id = QStringLiteral("line%1").arg(i);
        line->scheme = QStringLiteral("trojan");
        line->protocol = QStringLiteral("Trojan");
        line->host = QStringLiteral("127.0.0.1");
        line->port = servers.back()->port();
        line->secret = QStringLiteral("pw");
        lines.append(line);
    }
    std::printf("%d lines, delays drawn from 20-400 ms (seed %u), slowest drawn %d ms\n", lineCount,
                seed, slowestDrawn);
    std::printf("%-4s %10s %10s %10s %12s %8s\n", "run", "whole ms", "start ms", "measure ms",
                "slowest ms", "ratio");

    RealLatencyProbe probe;
    for (int run = 0; run < runs; ++run) {
        double startMs = 0, measureMs = 0;
        probe.setTimingSink([&](const QString &step, qint64 ns) {
            if (step == QLatin1String("start"))
                startMs = double(ns) / 1e6;
            else if (step == QLatin1String("measure"))
                measureMs = double(ns) / 1e6;
        });
        QElapsedTimer whole;
        whole.start();
        const RealLatencyRun result =
            co_await probe.run(core, QStringLiteral("http://check.test/generate_204"), 5000, lines);
        const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
        if (!result.error.isEmpty()) {
            std::fprintf(stderr, "run %d failed: %s\n", run, qPrintable(result.error));
            co_return;
        }
        int slowest = 0, answered = 0;
        for (const RealLatencyResult &r : result.results) {
            if (r.kind == RealLatencyResult::Kind::delay) {
                slowest = std::max(slowest, r.delayMs);
                ++answered;
            }
        }
        if (answered != lineCount)
            std::fprintf(stderr, "run %d: only %d of %d lines answered\n", run, answered,
                         lineCount);
        const double ratio = wholeMs / (1.5 * slowest + startMs);
        std::printf("%-4d %10.1f %10.1f %10.1f %12d %8.2f\n", run, wholeMs, startMs, measureMs,
                    slowest, ratio);
        out.whole << wholeMs;
        out.start << startMs;
        out.measure << measureMs;
        out.slowest << slowest;
        out.ratio << ratio;
    }
}

} // namespace

int main(int argc, char **argv) {
    qputenv("DEVCORE_DIAL_LINE_SERVERS", "1");
    QCoreApplication app(argc, argv);
    QString core = QStringLiteral(QV_DEVCORE_PATH);
    int lineCount = 50, runs = 5;
    quint32 seed = 29;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lines"))
            lineCount = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--core"))
            core = args[i + 1];
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
    }
    Figures f;
    QCoro::waitFor(bench(core, lineCount, runs, seed, f));
    if (f.whole.isEmpty())
        return 1;
    std::printf("median: whole %.1f ms, start %.1f ms, measure %.1f ms, slowest %.0f ms, "
                "whole / (1.5 x slowest + start) %.2f\n",
                median(f.whole), median(f.start), median(f.measure), median(f.slowest),
                median(f.ratio));
    return 0;
}
