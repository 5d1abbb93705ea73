// `make run` (scripts/dev-run) for a newcomer: without a display it says how to get one, and with
// the backend's port taken (another run) it stops, in both cases before starting anything.
#include <QProcess>
#include <QTcpServer>
#include <QTest>

class TestDevRun : public QObject {
    Q_OBJECT

    struct Outcome {
        int exitCode = -1;
        QString err;
    };

    static Outcome run(const QProcessEnvironment &env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/dev-run"),
                                         QStringLiteral("no-such-build")});
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    static QProcessEnvironment baseEnv() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME"));
        return env;
    }

private Q_SLOTS:
    void noDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addRow("DISPLAY unset") << QString();
        QTest::addRow("no server on :4711") << QStringLiteral(":4711");
    }
    void noDisplay() {
        QFETCH(QString, display);
        QProcessEnvironment env = baseEnv();
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        const Outcome o = run(env);
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.err.contains(QStringLiteral("Xvfb :99")), qPrintable(o.err));
        QVERIFY(o.err.contains(QStringLiteral("DISPLAY=:99 make run")));
        QVERIFY(!o.err.contains(QStringLiteral("could not connect to display")));
    }

    void backendPortTaken() {
        QTcpServer holder;
        // Taken either by this test or by someone else: both are the case under test.
        (void)holder.listen(QHostAddress::LocalHost, 8787);
        QProcessEnvironment env = baseEnv();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Outcome o = run(env);
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.err.contains(QStringLiteral("port 8787")), qPrintable(o.err));
        QVERIFY(!o.err.contains(QStringLiteral("devbackend on")));
    }
};

QTEST_GUILESS_MAIN(TestDevRun)
#include "tst_dev_run.moc"
