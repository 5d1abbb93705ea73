#include "crash/proxy_journal.h"
#include "support/standin_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kNetworksetup = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");

QJsonObject endpoint(bool enabled, const QString &server, int port) {
    return {{"enabled", enabled}, {"server", server}, {"port", port}};
}

bool processAlive(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestGuardian : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_state;
    QString m_journal;
    QTcpServer m_liveProxy; // a saved proxy that still answers
    int m_port = 0;         // the dead client's local port

    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("NETWORKSETUP_STATE"), m_state);
        return e;
    }

    // The machine as the dead client left it: Wi-Fi and "USB LAN" point at 127.0.0.1:m_port; the
    // user has since pointed Ethernet's web proxy elsewhere.
    void writeMachine() {
        const QJsonObject ours = endpoint(true, QStringLiteral("127.0.0.1"), m_port);
        QJsonArray bypass;
        for (const QString &d : quorvaneBypassDomains())
            bypass.append(d);
        auto svc = [&](const QString &name, QJsonObject web, QJsonObject secure,
                       QJsonObject socks) {
            return QJsonObject{{"name", name},    {"enabled", true},     {"ip", "192.168.1.23"},
                               {"web", web},      {"secureWeb", secure}, {"socks", socks},
                               {"bypass", bypass}};
        };
        const QJsonArray machine{
            svc(QStringLiteral("Wi-Fi"), ours, ours, ours),
            svc(QStringLiteral("Ethernet"), endpoint(true, QStringLiteral("10.1.1.1"), 3128), ours,
                ours),
            svc(QStringLiteral("USB LAN"), ours, ours, ours),
        };
        QVERIFY(standin::writeServices(m_state, machine));
    }

    ProxyJournal journal(qint64 clientPid, qint64 corePid, const QString &corePath) {
        ProxyJournal j;
        j.port = m_port;
        j.clientPid = clientPid;
        j.corePid = corePid;
        j.corePath = corePath;
        ProxyJournal::Service wifi;
        wifi.saved.service = QStringLiteral("Wi-Fi");
        wifi.saved.web = {false, QString(), 0};
        wifi.saved.secureWeb = {true, QStringLiteral("127.0.0.1"), int(m_liveProxy.serverPort())};
        wifi.saved.socks = {true, QStringLiteral("127.0.0.1"), m_port}; // pointed at us already
        wifi.bypassKnown = true;
        wifi.bypass = {QStringLiteral("*.corp.example")};
        ProxyJournal::Service eth;
        eth.saved.service = QStringLiteral("Ethernet");
        ProxyJournal::Service late; // active only after the first apply: no snapshot
        late.saved.service = QStringLiteral("USB LAN");
        late.hasSnapshot = false;
        j.services << wifi << eth << late;
        return j;
    }

    void verifyRestored() {
        const QJsonObject wifi = standin::service(m_state, QStringLiteral("Wi-Fi"));
        QCOMPARE(wifi.value("web").toObject().value("enabled").toBool(), false);
        QCOMPARE(wifi.value("secureWeb").toObject(),
                 endpoint(true, QStringLiteral("127.0.0.1"), m_liveProxy.serverPort()));
        QCOMPARE(wifi.value("socks").toObject().value("enabled").toBool(), false);
        QCOMPARE(wifi.value("bypass").toArray(), QJsonArray{"*.corp.example"});
        // The user's own change is left alone.
        QCOMPARE(standin::service(m_state, QStringLiteral("Ethernet")).value("web").toObject(),
                 endpoint(true, QStringLiteral("10.1.1.1"), 3128));
        const QJsonObject late = standin::service(m_state, QStringLiteral("USB LAN"));
        for (const char *k : {"web", "secureWeb", "socks"})
            QCOMPARE(late.value(k).toObject().value("enabled").toBool(), false);
        QVERIFY(!QFile::exists(m_journal));
    }

private Q_SLOTS:
    void init() {
        QVERIFY(m_dir.isValid());
        m_state = m_dir.filePath(QStringLiteral("networksetup.json"));
        m_journal = m_dir.filePath(QStringLiteral("home/.quorvane/proxy_journal.json"));
        if (!m_liveProxy.isListening())
            QVERIFY(m_liveProxy.listen(QHostAddress::LocalHost, 0));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort(); // closed again: the dead client's port
        probe.close();
        writeMachine();
    }

    void recoverPutsBackOnlyWhatIsStillOurs() {
        QVERIFY(journal(999999, 0, {}).write(m_journal));
        QProcess g;
        g.setProcessEnvironment(env());
        g.start(QStringLiteral(QV_GUARDIAN),
                {"recover", "--journal", m_journal, "--networksetup", kNetworksetup});
        QVERIFY(g.waitForFinished(20000));
        QCOMPARE(g.exitCode(), 0);
        verifyRestored();
        // Only the saved proxy that still answers was probed and put back; the bypass list too.
    }

    // The tool cannot be run, or refuses the changes: the services still point at the dead port,
    // so the record stays for the next start.
    void failedReplayKeepsTheJournal_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("refuseSets");
        QTest::addRow("tool missing")
            << m_dir.filePath(QStringLiteral("no-such-tool")) << QByteArray();
        QTest::addRow("changes refused") << kNetworksetup << QByteArray("14");
    }

    void failedReplayKeepsTheJournal() {
        QFETCH(QString, tool);
        QFETCH(QByteArray, refuseSets);
        QVERIFY(journal(999999, 0, {}).write(m_journal));
        QProcessEnvironment e = env();
        if (!refuseSets.isEmpty())
            e.insert(QStringLiteral("NETWORKSETUP_FAIL_SET"), QString::fromLatin1(refuseSets));
        QProcess g;
        g.setProcessEnvironment(e);
        g.start(QStringLiteral(QV_GUARDIAN),
                {"recover", "--journal", m_journal, "--networksetup", tool});
        QVERIFY(g.waitForFinished(20000));
        QCOMPARE(g.exitCode(), 1);
        QVERIFY(QFile::exists(m_journal));
        QCOMPARE(standin::service(m_state, "Wi-Fi").value("web").toObject().value("port").toInt(),
                 m_port);
        ProxyJournal::remove(m_journal);
    }

    void killedClientIsRecoveredWithinASecond() {
        QProcess client; // stands in for the client process
        client.start(QStringLiteral("sleep"), {"60"});
        QVERIFY(client.waitForStarted());
        QProcess core; // stands in for its proxy core
        const QString sleepPath =
            QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
        core.start(sleepPath, {"60"});
        QVERIFY(core.waitForStarted());
        QProcess openVpn; // and for the OpenVPN child of an OpenVPN line
        openVpn.start(sleepPath, {"61"});
        QVERIFY(openVpn.waitForStarted());
        ProxyJournal j = journal(client.processId(), core.processId(), sleepPath);
        j.openVpnPid = openVpn.processId();
        j.openVpnPath = sleepPath;
        QVERIFY(j.write(m_journal));

        QProcess g;
        g.setProcessEnvironment(env());
        g.start(QStringLiteral(QV_GUARDIAN),
                {"watch", "--journal", m_journal, "--pid", QString::number(client.processId()),
                 "--networksetup", kNetworksetup});
        QVERIFY(g.waitForStarted());
        // A window: a guardian that leaves things alone has no event to wait for.
        QTest::qWait(200);
        QCOMPARE(g.state(), QProcess::Running); // the client lives: nothing happens
        QCOMPARE(standin::service(m_state, "Wi-Fi").value("web").toObject().value("port").toInt(),
                 m_port);

        QElapsedTimer t;
        t.start();
        ::kill(pid_t(client.processId()), SIGKILL);
        client.waitForFinished();
        QVERIFY(g.waitForFinished(30000)); // generous: a loaded machine, the speed is benchmarked
        qInfo("restored %lld ms after the kill", t.elapsed());
        verifyRestored();
        QVERIFY(core.waitForFinished(10000));    // the orphaned core was stopped
        QVERIFY(openVpn.waitForFinished(10000)); // and OpenVPN with it
    }

    void cleanStopEndsTheGuardianWithoutTouchingAnything() {
        QProcess client;
        client.start(QStringLiteral("sleep"), {"60"});
        QVERIFY(client.waitForStarted());
        QVERIFY(journal(client.processId(), 0, {}).write(m_journal));
        QProcess g;
        g.setProcessEnvironment(env());
        g.start(QStringLiteral(QV_GUARDIAN),
                {"watch", "--journal", m_journal, "--pid", QString::number(client.processId()),
                 "--networksetup", kNetworksetup});
        QVERIFY(g.waitForStarted());
        QVERIFY(ProxyJournal::remove(m_journal)); // the client's own restore finished
        QVERIFY(g.waitForFinished(3000));
        QCOMPARE(g.exitCode(), 0);
        QCOMPARE(standin::service(m_state, "Wi-Fi").value("web").toObject().value("port").toInt(),
                 m_port);
        client.kill();
        client.waitForFinished();
    }

    void aReusedPidIsNeverSignalled() {
        QProcess other; // runs something else than the recorded core
        other.start(QStringLiteral("sleep"), {"60"});
        QVERIFY(other.waitForStarted());
        QVERIFY(journal(999999, other.processId(), QStringLiteral(QV_GUARDIAN)).write(m_journal));
        QProcess g;
        g.setProcessEnvironment(env());
        g.start(QStringLiteral(QV_GUARDIAN),
                {"recover", "--journal", m_journal, "--networksetup", kNetworksetup});
        QVERIFY(g.waitForFinished(20000));
        QVERIFY(processAlive(other.processId()));
        other.kill();
        other.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestGuardian)
#include "tst_guardian.moc"
