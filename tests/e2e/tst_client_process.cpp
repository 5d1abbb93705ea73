// The real Quorvane executable under offscreen with the development core and the networksetup
// stand-in: it connects, a SIGTERM takes the clean quit, and the process ends with code 0 having
// restored the system proxy and left no core behind.
#include "support/e2e_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestQuorvaneEndToEnd : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    e2e::StandIns m_standIns;

    QString statePath() const { return m_dir.filePath(QStringLiteral("networksetup.json")); }
    QJsonObject wifi() const { return e2e::wifiService(statePath()); }
    QList<bool> wifiProxiesOn() const { return e2e::wifiProxiesOn(statePath()); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_standIns.ready());
    }

    void sigtermAfterConnectQuitsCleanly() {
        QJsonObject settings = e2e::devSettings(m_standIns);
        settings.insert(QStringLiteral("singBoxCandidates"),
                        QJsonArray{QStringLiteral(QV_DEVCORE)});
        settings.insert(QStringLiteral("connectAtStart"), true);
        QProcess app;
        QVERIFY(
            e2e::startClient(app, QStringLiteral(QV_QUORVANE_EXE), settings, QDir(m_dir.path())));
        const qint64 pid = app.processId();

        // Connected: the stand-in's Wi-Fi service points at the local port.
        QVERIFY(e2e::waitUntilConnected(app, statePath()));
        const QJsonObject web = wifi()[QStringLiteral("web")].toObject();
        QCOMPARE(web[QStringLiteral("server")].toString(), QStringLiteral("127.0.0.1"));
        const QList<qint64> children = procprobe::childrenOf(pid);
        QVERIFY2(!children.isEmpty(), "no core process");
        const QString journal = m_dir.filePath(QStringLiteral("home/.quorvane/proxy_journal.json"));
        QVERIFY(QFile::exists(journal)); // the change is on record while it is in force

        QElapsedTimer clock;
        clock.start();
        const bool ended = e2e::terminateAndWait(app);
        const qint64 took = clock.elapsed();
        QVERIFY(ended);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        qInfo("ended %lld ms after SIGTERM", took); // timed in bench/supervisor, not asserted

        // The system proxy is as it was, its record is gone, and nothing the application started
        // is left running (whether the quit or the guardian did the work).
        QVERIFY(QTest::qWaitFor(
            [&] {
                return wifiProxiesOn() == QList<bool>{false, false, false} &&
                       !QFile::exists(journal);
            },
            10000));
        for (qint64 child : children)
            QTRY_VERIFY2_WITH_TIMEOUT(!procprobe::alive(child), qPrintable(QString::number(child)),
                                      10000);
    }
};

QTEST_GUILESS_MAIN(TestQuorvaneEndToEnd)
#include "tst_client_process.moc"
