// The host process's quit paths, from outside: termination signals and Qt's quit request take the
// clean quit, the application's own exit ends the process with code 0, and a slow disconnect is cut
// off by the host's fallback.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

struct Run {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    qint64 msAfterRequest = -1;
    QStringList lines;
};

// Starts the harness in `mode`, waits for "ready", sends `signal` (0: none) and waits for the end.
Run runHarness(const QString &mode, int signal) {
    Run run;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(QV_HOST_HARNESS), {mode});
    if (!p.waitForStarted(10000))
        return run;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("ready\n") && clock.elapsed() < 20000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    if (signal && p.state() == QProcess::Running)
        ::kill(pid_t(p.processId()), signal);
    run.finished = p.waitForFinished(15000);
    run.msAfterRequest = sinceRequest.elapsed();
    if (!run.finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    out += p.readAllStandardOutput();
    run.exitCode = p.exitCode();
    run.status = p.exitStatus();
    run.lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

} // namespace

class TestHostProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminationRequests_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << "fast" << SIGTERM;
        QTest::addRow("SIGINT") << "fast" << SIGINT;
        QTest::addRow("SIGHUP") << "fast" << SIGHUP;
        QTest::addRow("Qt quit request") << "quit" << 0;
    }

    void terminationRequests() {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        const Run run = runHarness(mode, signal);
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // The application disconnected and ended the process itself; the fallback never fired.
        QCOMPARE(run.lines, QStringList({"ready", "app: menuCleanQuit", "app: exit"}));
    }

    void slowDisconnectIsCutOff() {
        const Run run = runHarness(QStringLiteral("slow"), SIGTERM);
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, QStringList({"ready", "app: menuCleanQuit", "host: terminate"}));
        // Not before the application's 1.2 s, and long before its 5 s disconnect would end.
        QVERIFY2(run.msAfterRequest >= 1100, qPrintable(QString::number(run.msAfterRequest)));
        QVERIFY2(run.msAfterRequest < 4500, qPrintable(QString::number(run.msAfterRequest)));
    }

    void quitBeforeTheWindowLoaded() {
        // No channel yet: the process ends at once, and the application is never asked.
        const Run run = runHarness(QStringLiteral("early"), 0);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains("host: terminate"));
        QVERIFY(!run.lines.contains("app: menuCleanQuit"));
    }
};

QTEST_GUILESS_MAIN(TestHostProcess)
#include "tst_host_process.moc"
