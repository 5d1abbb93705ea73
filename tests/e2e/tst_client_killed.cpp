// The real client killed without warning: the guardian gives the user their network back and
// stops the orphaned core; and a second client never stops the first one's live core.
#include "crash/crash_guard.h"
#include "support/e2e_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

#include <algorithm>
#include <csignal>
#include <memory>

class TestCrashEndToEnd : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    e2e::StandIns m_standIns;

    QString statePath() const { return m_dir.filePath(QStringLiteral("networksetup.json")); }
    QString journalPath() const {
        return m_dir.filePath(QStringLiteral("home/.quorvane/proxy_journal.json"));
    }

    QJsonObject wifi() const { return e2e::wifiService(statePath()); }
    bool wifiOn() const {
        const QJsonObject w = wifi();
        return w["web"]["enabled"].toBool() && w["secureWeb"]["enabled"].toBool() &&
               w["socks"]["enabled"].toBool();
    }
    bool wifiOff() const {
        const QJsonObject w = wifi();
        return !w.isEmpty() && !w["web"]["enabled"].toBool() &&
               !w["secureWeb"]["enabled"].toBool() && !w["socks"]["enabled"].toBool();
    }

    QString tempDir() const { return m_dir.filePath(QStringLiteral("tmp")); }
    // The clients' working directories (their temporary directory is ours).
    QStringList runtimeDirs() const {
        return QDir(tempDir()).entryList({QStringLiteral("quorvane_rt_*")},
                                         QDir::Dirs | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<QProcess> launch(bool connectAtStart, const QString &checkUrl = {},
                                     const QJsonObject &extra = {}) {
        const QString backend = m_standIns.backendUrl();
        const QString check = checkUrl.isEmpty() ? m_standIns.checkUrl() : checkUrl;
        QTcpServer probe; // each client wishes a port of its own
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        const QString catalog = e2e::loopbackCatalog();
        QJsonObject overrides{
            {"apiBaseUrl", backend},
            {"releaseFeedUrl", backend + QStringLiteral("/feed")},
            {"connectivityCheckHttpsUrl", check},
            {"connectivityCheckHttpUrl", check},
            {"singBoxCandidates", QJsonArray{QStringLiteral(QV_DEVCORE)}},
            {"networksetupPath", QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup")},
            {"osascriptPath", QStringLiteral(QV_FIXTURES_DIR "/bin/osascript")},
            {"heartbeatPeriodMs", 3600000},
            {"updateKickoffDelayMs", 3600000},
            {"catalogBase64", catalog},
            {"connectAtStart", connectAtStart},
            {"crashRestartDelayMs", 100},
        };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            overrides[it.key()] = it.value();
        const QString settingsPath =
            m_dir.filePath(QStringLiteral("dev-settings-%1.json").arg(port));
        QFile settingsFile(settingsPath);
        settingsFile.open(QIODevice::WriteOnly);
        settingsFile.write(QJsonDocument(overrides).toJson());
        settingsFile.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANE_DEV_SETTINGS"), settingsPath);
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("NETWORKSETUP_STATE"), statePath());
        env.insert(QStringLiteral("TMPDIR"), tempDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        auto app = std::make_unique<QProcess>();
        app->setProcessEnvironment(env);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(QStringLiteral(QV_QUORVANE_EXE), {});
        app->waitForStarted(10000);
        return app;
    }

    // The client's proxy core (its other children, tool runs, come and go).
    static QList<qint64> coresOf(const QProcess &app) {
        QList<qint64> out;
        const QString devcore = QFileInfo(QStringLiteral(QV_DEVCORE)).canonicalFilePath();
        for (qint64 child : procprobe::childrenOf(app.processId()))
            if (crashguard::executableOf(child) == devcore)
                out << child;
        return out;
    }

    // Whether a connection to the running core's control API stands (the client's traffic
    // stream, opened once a start has succeeded).
    bool trafficStreamOpen() const {
        const QStringList dirs = runtimeDirs();
        if (dirs.size() != 1)
            return false;
        QFile config(QDir(tempDir()).filePath(dirs.first() + QStringLiteral("/singbox.json")));
        if (!config.open(QIODevice::ReadOnly))
            return false;
        const QString controller =
            QJsonDocument::fromJson(
                config.readAll())["experimental"]["clash_api"]["external_controller"]
                .toString();
        const int apiPort = controller.section(QLatin1Char(':'), -1).toInt();
#if defined(__linux__)
        QFile tcp(QStringLiteral("/proc/net/tcp"));
        if (apiPort <= 0 || !tcp.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : tcp.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // remote address "0100007F:PORT", state 01 (established)
            if (f.size() > 3 && f[3] == "01" &&
                f[2].endsWith(':' +
                              QByteArray::number(apiPort, 16).toUpper().rightJustified(4, '0')))
                return true;
        }
        return false;
#else
        // Only Linux lists sockets in a file; elsewhere the connected state has to do.
        return apiPort > 0;
#endif
    }

    // A test that fails must not leave a core running.
    static void reap(const QList<qint64> &cores) {
        for (qint64 core : cores)
            if (crashguard::processAlive(core))
                ::kill(pid_t(core), SIGKILL);
    }

    static void end(QProcess &app) {
        if (app.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(2000);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
        QDir().mkpath(tempDir());
        QVERIFY(m_standIns.ready());
    }

    void init() {
        QFile::remove(statePath());
    }

    // Killed while the connectivity check runs: the system proxy was never touched, but the core
    // listens and its directory holds the line's credentials. Both must go.
    void killedWhileConnectingLeavesNoCore() {
        e2e::HoldingCheck check(0);
        auto app = launch(true, check.url());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return app->state() != QProcess::Running ||
                       (check.held > 0 && !coresOf(*app).isEmpty());
            },
            30000));
        QCOMPARE(app->state(), QProcess::Running);
        const QList<qint64> cores = coresOf(*app);
        QVERIFY(!runtimeDirs().isEmpty());

        ::kill(pid_t(app->processId()), SIGKILL);
        app->waitForFinished(5000);
        const bool clean = QTest::qWaitFor(
            [&] {
                return runtimeDirs().isEmpty() && !QFileInfo::exists(journalPath()) &&
                       std::none_of(cores.begin(), cores.end(), crashguard::processAlive);
            },
            10000);
        reap(cores);
        QVERIFY(clean);
        QVERIFY(!QFileInfo::exists(statePath())); // the settings were never changed
    }

    // Killed while the core is being restarted (the first core died): the core the journal must
    // name is the new one.
    void killedDuringARestartLeavesNoCore() {
        e2e::HoldingCheck check(1); // the first connection passes, the restart's check is held
        auto app = launch(true, check.url());
        // Connected: the start has ended and opened the traffic stream.
        QVERIFY(QTest::qWaitFor(
            [&] { return app->state() != QProcess::Running || (wifiOn() && trafficStreamOpen()); },
            30000));
        QCOMPARE(app->state(), QProcess::Running);
        const QList<qint64> first = coresOf(*app);
        QCOMPARE(first.size(), 1);
        ::kill(pid_t(first.first()), SIGKILL);
        QList<qint64> cores;
        QVERIFY(QTest::qWaitFor(
            [&] {
                cores = coresOf(*app);
                return app->state() != QProcess::Running ||
                       (check.held > 0 && !cores.isEmpty() && !cores.contains(first.first()));
            },
            30000));
        QCOMPARE(app->state(), QProcess::Running);

        ::kill(pid_t(app->processId()), SIGKILL);
        app->waitForFinished(5000);
        const bool clean = QTest::qWaitFor(
            [&] {
                return wifiOff() && runtimeDirs().isEmpty() && !QFileInfo::exists(journalPath()) &&
                       std::none_of(cores.begin(), cores.end(), crashguard::processAlive);
            },
            10000);
        reap(cores);
        QVERIFY(clean);
    }

    void killedClientGetsTheNetworkBack() {
        auto app = launch(true);
        QVERIFY(
            QTest::qWaitFor([&] { return app->state() != QProcess::Running || wifiOn(); }, 30000));
        QCOMPARE(app->state(), QProcess::Running);
        QVERIFY(QFileInfo::exists(journalPath()));
        const QList<qint64> cores = coresOf(*app);
        QVERIFY(!cores.isEmpty());

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(app->processId()), SIGKILL);
        app->waitForFinished(5000);
        const bool restored =
            QTest::qWaitFor([&] { return wifiOff() && !QFileInfo::exists(journalPath()); }, 10000);
        const qint64 took = clock.elapsed();
        QVERIFY(restored);
        qInfo("network back %lld ms after SIGKILL", took);
        for (qint64 core : cores)
            QTRY_VERIFY_WITH_TIMEOUT(!crashguard::processAlive(core), 3000);
    }

    void secondClientNeverStopsTheFirstOnesCore() {
        auto first = launch(true);
        QVERIFY(QTest::qWaitFor([&] { return first->state() != QProcess::Running || wifiOn(); },
                                30000));
        const QList<qint64> cores = coresOf(*first);
        QVERIFY(!cores.isEmpty());
        const int port = wifi()["web"].toObject()["port"].toInt();

        auto second = launch(false); // its start-up recovery runs now
        // A window: the second client's recovery has no end marker it reports.
        QTest::qWait(2500);
        QCOMPARE(second->state(), QProcess::Running);
        for (qint64 core : cores)
            QVERIFY(crashguard::processAlive(core));
        QVERIFY(QFileInfo::exists(journalPath()));
        QCOMPARE(wifi()["web"].toObject()["port"].toInt(), port);

        end(*second);
        QVERIFY(crashguard::processAlive(cores.first()));
        end(*first);
        QVERIFY(QTest::qWaitFor([&] { return wifiOff(); }, 5000));
    }
};

QTEST_GUILESS_MAIN(TestCrashEndToEnd)
#include "tst_client_killed.moc"
