// The core's child process on its own, with small shell scripts standing in for the core: the
// launch gate, the tail of its standard error, the report of its own exit, the stop of a core that
// ignores SIGTERM, a program that cannot be started, and both output streams read line by line.

#include "core/tunnel_core_process.h"
#include "support/process_probe.h"
#include "support/supervisor_support.h"

#include <QFile>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <QCoroTask>

using namespace supervisor_test;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTunnelCoreProcess : public QObject {
    Q_OBJECT

private slots:
    void coreStartsOnlyAfterTheGateAndReportsItsOwnExit();
    void stopKillsACoreThatIgnoresTermWithoutReport();
    void bothStreamsReadLineByLineAndBounded();

private:
    QTemporaryDir m_dir;
};

void TestTunnelCoreProcess::coreStartsOnlyAfterTheGateAndReportsItsOwnExit() {
    const QString marker = m_dir.filePath(QStringLiteral("ran"));
    // Records its pid and arguments, prints coloured lines and more than the tail keeps, exits.
    const QString core =
        writeScript(m_dir, QStringLiteral("core"),
                    "echo \"$$ $*\" > '" + marker.toUtf8() +
                        "'\n"
                        "i=0; while [ $i -lt 15 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n"
                        "printf '\\n\\033[1;31mFATAL\\033[0m[0000] bye' >&2\nexit 3\n");

    qint64 gatePid = 0;
    bool ranBeforeGate = true;
    TunnelCoreProcess process([&](qint64 pid) {
        gatePid = pid;
        ranBeforeGate = QFile::exists(marker);
    });
    auto run = std::make_shared<TunnelCoreProcess::CoreRun>();
    int exits = 0;
    const std::optional<QString> failed = QCoro::waitFor(
        process._launchCore(core, QStringLiteral("/cfg/singbox.json"), run, [&exits] { ++exits; }));
    QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    QVERIFY(gatePid > 0);
    QVERIFY(!ranBeforeGate);

    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 10000);
    QVERIFY(run->exited);
    QVERIFY(run->hasExited());
    // The gate's shell became the core: same pid, the core's own command line.
    QCOMPARE(readFile(marker), QByteArray::number(gatePid) + " run -c /cfg/singbox.json\n");
    // The last twelve lines, plain text, the unfinished last one included.
    QCOMPARE(run->stderrTail.size(), 12);
    QCOMPARE(run->stderrTail.first(), QStringLiteral("line 4"));
    QCOMPARE(run->stderrTail.last(), QStringLiteral("FATAL[0000] bye"));
    QTRY_VERIFY(!process.hasCore());
}

void TestTunnelCoreProcess::stopKillsACoreThatIgnoresTermWithoutReport() {
    const QString core = writeScript(m_dir, QStringLiteral("stubborn"),
                                     "trap '' TERM\necho ready >&2\nexec sleep 600\n");
    TunnelCoreProcess process;
    // A program that cannot be started is told apart from one that runs.
    const std::optional<QString> notStarted =
        QCoro::waitFor(process._launchOpenVpn(m_dir.filePath(QStringLiteral("absent")), QString()));
    QVERIFY(notStarted && !notStarted->isEmpty());

    auto run = std::make_shared<TunnelCoreProcess::CoreRun>();
    int exits = 0;
    QVERIFY(!QCoro::waitFor(process._launchCore(core, QStringLiteral("/cfg/singbox.json"), run,
                                                [&exits] { ++exits; })));
    QTRY_COMPARE_WITH_TIMEOUT(run->stderrTail, QStringList{QStringLiteral("ready")}, 10000);
    const qint64 pid = process.coreProcessId();
    QVERIFY(procprobe::alive(pid));
    QVERIFY(process.coreRunning());

    QCoro::waitFor(process.stop());
    QVERIFY(!process.hasCore());
    QVERIFY(!process.coreRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!procprobe::alive(pid), 10000);
    QTRY_VERIFY(run->exited);
    QCOMPARE(exits, 0);
}

// The core's output reaches the log line by line from both streams while it runs: a chatty core
// never blocks on a full pipe, an overlong line is cut at the bound instead of piling up, and
// a core killed by a signal says so.
void TestTunnelCoreProcess::bothStreamsReadLineByLineAndBounded() {
    const QString core =
        writeScript(m_dir, QStringLiteral("chatty"),
                    "echo 'INFO[0000] out first'\n"
                    "echo 'WARN[0000] err first' >&2\n"
                    // 4 MiB on standard output, far more than a pipe holds, in lines of 1 KiB.
                    "yes \"$(head -c 1023 /dev/zero | tr '\\0' x)\" | head -n 4096\n"
                    // 200 KiB without a line break, then the end of the line.
                    "head -c 204800 /dev/zero | tr '\\0' y; echo\n"
                    "echo 'INFO[0001] out last'\n"
                    "kill -9 $$\n");
    TunnelCoreProcess process;
    auto run = std::make_shared<TunnelCoreProcess::CoreRun>();
    QStringList lines;
    qsizetype longest = 0;
    run->onLine = [&](const QString &line) {
        longest = std::max(longest, line.size());
        if (!line.startsWith(QLatin1Char('x')))
            lines.append(line.left(12));
    };
    int exits = 0;
    QVERIFY(!QCoro::waitFor(process._launchCore(core, QStringLiteral("/cfg/singbox.json"), run,
                                                [&exits] { ++exits; })));
    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 20000);
    QVERIFY(run->crashed);
    QCOMPARE(run->exitCode, 9);
    QCOMPARE(lines.count(QStringLiteral("INFO[0000] o")), 1);
    QCOMPARE(lines.count(QStringLiteral("WARN[0000] e")), 1);
    QCOMPARE(lines.constLast(), QStringLiteral("INFO[0001] o"));
    // The overlong line is cut at 64 KiB and the rest of it dropped, not held.
    QCOMPARE(lines.count(QStringLiteral("yyyyyyyyyyyy")), 1);
    QCOMPARE(longest, 64 * 1024);
    QVERIFY(run->pending.isEmpty() && run->pendingOutput.isEmpty());
    // Only standard error feeds the tail the start's failure text is read from.
    QCOMPARE(run->stderrTail, QStringList{QStringLiteral("WARN[0000] err first")});
}

QTEST_GUILESS_MAIN(TestTunnelCoreProcess)
#include "tst_tunnel_core_process.moc"
