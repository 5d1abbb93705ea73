// The controller driving the real supervisor with the development core and the networksetup
// stand-in: connect with live rates, reload on a setting change, crash restart after kill -9,
// reconnect then failover when the exit stops answering, and a clean disconnect.

#include "models/zalvo_errors.h"
#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "support/e2e_support.h"
#include "support/process_probe.h"
#include "support/supervisor_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroNetwork>

#include <csignal>
#include <sys/types.h>

using Access = ZalvoControllerTestAccess;

using namespace std::chrono_literals;
using supervisor_test::CheckServer;

namespace {

// The real supervisor, counting its starts; its stop can be made to raise after it has run.
class CountingSupervisor : public ProbeSupervisor {
public:
    using ProbeSupervisor::ProbeSupervisor;
    int starts = 0;
    bool stopRaises = false;
    QCoro::Task<> stop() override {
        co_await TunnelSupervisor::stop();
        if (stopRaises)
            throw ZalvoError(QStringLiteral("核心未能停止"));
    }
    QString traySummary;
    QCoro::Task<> syncDesktopTrayState(bool connected, bool keepAlive, QString summary) override {
        traySummary = summary;
        co_await TunnelSupervisor::syncDesktopTrayState(connected, keepAlive, std::move(summary));
    }
    QCoro::Task<TunnelStartResult> start(BuildConfig buildConfig, bool isOvpn, QString server,
                                         TrafficCallback onTraffic, ExitCallback onCoreExit,
                                         QString ovpnContent, int preferredPort) override {
        ++starts;
        co_return co_await TunnelSupervisor::start(
            std::move(buildConfig), isOvpn, std::move(server), std::move(onTraffic),
            std::move(onCoreExit), std::move(ovpnContent), preferredPort);
    }
};

template <typename T> T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

QCoro::Task<qint64> fetchThroughProxy(int proxyPort, QUrl url) {
    QNetworkAccessManager nam;
    nam.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(proxyPort)));
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    auto *reply = nam.get(request);
    co_await qCoro(reply).waitForFinished(6s);
    const qint64 size = reply->readAll().size();
    reply->deleteLater();
    co_return size;
}

// The control API's snapshot of open connections, from the running core.
QCoro::Task<QJsonArray> coreConnections(int apiPort, QString secret) {
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/connections").arg(apiPort)));
    request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    request.setTransferTimeout(5000);
    auto *reply = nam.get(request);
    co_await qCoro(reply).waitForFinished(6s);
    const QJsonArray list =
        QJsonDocument::fromJson(reply->readAll())[QStringLiteral("connections")].toArray();
    reply->deleteLater();
    co_return list;
}

} // namespace

class TestControllerTunnel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_state;
    QTcpServer m_backend; // heartbeats end at once
    std::unique_ptr<CheckServer> m_check;
    QHttpServer m_blob;
    int m_blobPort = 0;

    struct Rig {
        CountingSupervisor *sup = nullptr;
        std::unique_ptr<ZalvoController> c;
        ZalvoController *operator->() const { return c.get(); }
        bool settled() const { return !Access::connection(c).connectInFlight; }
    };

    Rig make() const {
        Settings s = Settings::defaults();
        s.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_backend.serverPort());
        s.connectivityCheckHttpsUrl = m_check->url();
        s.connectivityCheckHttpUrl = m_check->url();
        s.singBoxCandidates = QStringList{QStringLiteral(QV_DEVCORE)};
        s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
        s.heartbeatPeriod = 1h;
        s.keepAlivePeriod = 1h; // passes are run by the tests
        s.uptimeTick = 100ms;
        auto sup = std::make_unique<CountingSupervisor>(s);
        Rig r;
        r.sup = sup.get();
        r.c = std::make_unique<ZalvoController>(s, nullptr, std::move(sup));
        r.c->setBridgeEnabled(false);
        // Other suites run cores too: 7890 may be theirs, and a check against a port that is not
        // ours would pass through their proxy.
        Access::policy(r.c).bridge.lanPort = supervisor_test::freePort();
        // Every server is this machine: nothing leaves loopback, not even a name lookup.
        for (const auto &l : Access::policy(r.c).lines)
            l->host = QStringLiteral("127.0.0.1");
        return r;
    }

    QJsonObject wifi() const { return e2e::wifiService(m_state); }
    // Which of the three proxies of Wi-Fi are switched on.
    QList<bool> wifiProxiesOn() const { return e2e::wifiProxiesOn(m_state); }
    bool wifiProxiedTo(qint64 port) const {
        const QJsonObject web = wifi()[QStringLiteral("web")].toObject();
        return web[QStringLiteral("enabled")].toBool() &&
               web[QStringLiteral("port")].toInt() == port;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toUtf8());
        m_state = m_dir.filePath(QStringLiteral("networksetup.json"));
        qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
        qputenv("NETWORKSETUP_LOG", m_dir.filePath(QStringLiteral("networksetup.log")).toUtf8());
        QVERIFY(m_backend.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_backend, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_backend.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        // Names the tests dial through the core, answered without any lookup.
        qputenv("DEVCORE_RESOLVE_OVERRIDE", "lines.test=127.0.0.1");
        m_check = std::make_unique<CheckServer>();
        QVERIFY(m_check->port() > 0);
        m_blob.route(QStringLiteral("/blob"), [] { return QByteArray(2 * 1024 * 1024, 'q'); });
        m_blobPort = m_blob.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_blobPort > 0);
    }

    void init() {
        m_check->status = 204;
        QVERIFY(standin::writeIdleWifi(m_state));
    }

    void connectRatesReloadDisconnect() {
        Rig r = make();
        QCOMPARE(wifiProxiesOn(), (QList<bool>{false, false, false}));
        const bool ok = await(r->connect());
        QVERIFY2(ok, qPrintable(r->lastMessage()));
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QVERIFY(r->lastMessage().startsWith(QStringLiteral("已连通 · 真实延迟 ")));
        QVERIFY(r->localPort() > 0);
        QVERIFY(wifiProxiedTo(r->localPort()));
        const qint64 firstPid = r.sup->corePid();
        QVERIFY(procprobe::alive(firstPid));

        // Traffic through the local proxy shows up in the rates.
        const qint64 got = await(fetchThroughProxy(
            int(r->localPort()), QUrl(QStringLiteral("http://127.0.0.1:%1/blob").arg(m_blobPort))));
        QCOMPARE(got, 2 * 1024 * 1024);
        QTRY_VERIFY_WITH_TIMEOUT(r->downloadBytes() >= 1024 * 1024, 5000);
        QTRY_VERIFY(r->connectedSeconds() > 0);

        // A setting change restarts the core once.
        r->setRouteMode(QStringLiteral("global"));
        QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.sup->starts == 2, 10000);
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        // A window: a second restart would have no event of its own to wait for.
        QTest::qWait(300);
        QCOMPARE(r.sup->starts, 2);
        QVERIFY(r.sup->corePid() != firstPid);
        QVERIFY(!procprobe::alive(firstPid));

        // Disconnect: the services are as they were, no core, no working directory.
        const qint64 pid = r.sup->corePid();
        const QString runtimeDir = r.sup->runtimeDirPath();
        QVERIFY(!runtimeDir.isEmpty() && QDir(runtimeDir).exists());
        await(r->disconnect());
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QCOMPARE(r->lastMessage(), QStringLiteral("已断开连接，系统网络已恢复"));
        QCOMPARE(wifiProxiesOn(), (QList<bool>{false, false, false}));
        QTRY_VERIFY(!procprobe::alive(pid));
        QVERIFY(!QDir(runtimeDir).exists());
        QCOMPARE(r.sup->corePid(), 0);
    }

    // A bootstrap that changes the rules while connected (a heartbeat's, a pairing's) reaches the
    // running core: a host its old rules rejected loads through the proxy once the new rules are
    // in, and a bootstrap that changes nothing the core enforces restarts nothing.
    void bootstrapWithNewRulesReachesTheCore() {
        Rig r = make();
        const auto payload = [](const char *action) {
            return OrderedJson::parse(QStringLiteral(R"({"ok": true, "user": {"email": "a@b.test"},
                "routingRules": {"customRules": [
                    {"id": "cr_1", "type": "DOMAIN", "pattern": "lines.test", "action": "%1"}]}})")
                                          .arg(QLatin1String(action))
                                          .toStdString());
        };
        QVERIFY(r->_applyBootstrapPayload(payload("reject")));
        QVERIFY2(await(r->connect()), qPrintable(r->lastMessage()));
        const QUrl blob(QStringLiteral("http://lines.test:%1/blob").arg(m_blobPort));
        QCOMPARE(await(fetchThroughProxy(int(r->localPort()), blob)), 0);

        QVERIFY(r->_applyBootstrapPayload(payload("reject")));
        QVERIFY(r.settled()); // the same document: no restart begun
        QCOMPARE(r.sup->starts, 1);

        QVERIFY(r->_applyBootstrapPayload(payload("direct")));
        QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.sup->starts == 2, 10000);
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QCOMPARE(await(fetchThroughProxy(int(r->localPort()), blob)), 2 * 1024 * 1024);
        await(r->disconnect());
    }

    void crashRestartAfterKill() {
        Rig r = make();
        const bool ok = await(r->connect());
        QVERIFY2(ok, qPrintable(r->lastMessage()));
        const qint64 pid = r.sup->corePid();
        QVERIFY(procprobe::alive(pid));
        QElapsedTimer back;
        back.start();
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(r->selfHealCount() == 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(
            r.sup->starts == 2 && r.settled() && r->tunnelState() == TunnelState::connected, 10000);
        qInfo("core back after kill -9 in %lld ms", qlonglong(back.elapsed()));
        QVERIFY(procprobe::alive(r.sup->corePid()));
        QVERIFY(r.sup->corePid() != pid);
        QVERIFY(wifiProxiedTo(r->localPort()));
        await(r->disconnect());
    }

    // A take-down says what happened: "restored" only when the stop went through and every
    // service was handed back, for a disconnect and for a core that dies with nothing to bring it
    // back alike; a stop that raised is never reported as a restore.
    void disconnectReportsWhatHappened_data() {
        QTest::addColumn<bool>("coreKilled");
        QTest::addColumn<bool>("stopRaises");
        QTest::addColumn<bool>("restoreRefused");
        QTest::addColumn<QString>("message");
        const QString notRestored =
            QStringLiteral("但系统代理未能完全恢复，请在系统设置中检查网络代理");
        const QString disconnected = QStringLiteral("已断开连接，");
        const QString coreLost = QStringLiteral("核心进程异常退出，隧道已断开，");
        QTest::addRow("clean") << false << false << false
                               << disconnected + QStringLiteral("系统网络已恢复");
        QTest::addRow("restore refused") << false << false << true << disconnected + notRestored;
        QTest::addRow("stop raises")
            << false << true << false
            << disconnected + notRestored + QStringLiteral("（核心未能停止）");
        QTest::addRow("stop raises, restore refused")
            << false << true << true
            << disconnected + notRestored + QStringLiteral("（核心未能停止）");
        QTest::addRow("core killed, keep-alive off, restore refused")
            << true << false << true << coreLost + notRestored;
        QTest::addRow("core killed, keep-alive off, stop raises")
            << true << true << false << coreLost + notRestored + QStringLiteral("（核心未能停止）");
    }
    void disconnectReportsWhatHappened() {
        QFETCH(bool, coreKilled);
        QFETCH(bool, stopRaises);
        QFETCH(bool, restoreRefused);
        QFETCH(QString, message);
        Rig r = make();
        QVERIFY2(await(r->connect()), qPrintable(r->lastMessage()));
        const qint64 port = r->localPort();
        QVERIFY(wifiProxiedTo(port));
        r.sup->stopRaises = stopRaises;
        if (restoreRefused)
            qputenv("NETWORKSETUP_FAIL_SET", "14");
        const auto cleanup = qScopeGuard([&r] {
            qunsetenv("NETWORKSETUP_FAIL_SET");
            // What the journal still holds is this test's alone: no later start replays it.
            QFile::remove(r.sup->proxyJournalPath());
        });
        if (coreKilled) {
            r->setKeepAliveEnabled(false);
            QCOMPARE(::kill(pid_t(r.sup->corePid()), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(r->tunnelState() == TunnelState::disconnected && r.settled(),
                                     10000);
            QTRY_COMPARE_WITH_TIMEOUT(r->lastMessage(), message, 10000);
        } else {
            await(r->disconnect());
            QCOMPARE(r->tunnelState(), TunnelState::disconnected);
            QCOMPARE(r->lastMessage(), message);
        }
        // As the message says: still pointing at the stopped core, or handed back.
        QCOMPARE(wifiProxiedTo(port), restoreRefused);
        QVERIFY(!r.sup->coreServing());
    }

    void reconnectThenFailover() {
        Rig r = make();
        const bool ok = await(r->connect());
        QVERIFY2(ok, qPrintable(r->lastMessage()));
        QCOMPARE(r->activeLineId(), QStringLiteral("builtin_6"));

        // The exit stops answering the connectivity check.
        m_check->status = 503;
        await(r->_runKeepAlivePatrolOnce());
        QCOMPARE(r->patrolFailures(), 1);
        QCOMPARE(r.sup->starts, 1);

        await(r->_runKeepAlivePatrolOnce()); // second failure: reconnect the same line
        QCOMPARE(r.sup->starts, 2);
        QCOMPARE(r->activeLineId(), QStringLiteral("builtin_6"));
        QCOMPARE(r->lastMessage(), QStringLiteral("节点握手未通过（HTTP 503），请切换其他线路"));
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QVERIFY(r->stayConnected());
        QVERIFY(Access::connection(r).keepAliveTimer);

        // Third failure: switch to the fastest other line, which answers again.
        m_check->status = 204;
        await(r->_runKeepAlivePatrolOnce());
        QCOMPARE(r.sup->starts, 3);
        QCOMPARE(r->activeLineId(), QStringLiteral("builtin_4"));
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QCOMPARE(r->lastMessage(), QStringLiteral("后台保活：原出口响应超时，已自动切换至 ") +
                                       r->activeExitLine()->name);
        QCOMPARE(r->selfHealCount(), 2);
        QVERIFY(wifiProxiedTo(r->localPort()));
        await(r->disconnect());
        QCOMPARE(wifiProxiesOn(), (QList<bool>{false, false, false}));
    }

    // Whatever the bridge settings, traffic leaves through the line the tray names: the hops the
    // core dialled for a connection through the local proxy, as its control API lists them.
    void trafficLeavesThroughTheTrayLine_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("connectTo"); // empty: connect()
        QTest::addColumn<QStringList>("hops");
        QTest::addRow("bridge") << true << "builtin_3"
                                << "builtin_7"
                                << "builtin_5"
                                << "" << QStringList{"exit-builtin_7", "entry-builtin_3"};
        QTest::addRow("bridge, line switch")
            << true << "builtin_3"
            << "builtin_6"
            << "builtin_5"
            << "builtin_7" << QStringList{"exit-builtin_7", "entry-builtin_3"};
        QTest::addRow("bridge without entry, line switch")
            << true << ""
            << "builtin_6"
            << "builtin_5"
            << "builtin_7" << QStringList{"proxy-builtin_7"};
        QTest::addRow("bridge of equal lines") << true << "builtin_7"
                                               << "builtin_7"
                                               << "builtin_5"
                                               << "" << QStringList{"proxy-builtin_7"};
        QTest::addRow("bridge off") << false << "builtin_3"
                                    << "builtin_7"
                                    << "builtin_5"
                                    << "" << QStringList{"proxy-builtin_5"};
        QTest::addRow("bridge off, line switch") << false << "builtin_3"
                                                 << "builtin_7"
                                                 << "builtin_5"
                                                 << "builtin_4" << QStringList{"proxy-builtin_4"};
    }
    void trafficLeavesThroughTheTrayLine() {
        QFETCH(bool, enabled);
        QFETCH(QString, entry);
        QFETCH(QString, exit);
        QFETCH(QString, selected);
        QFETCH(QString, connectTo);
        QFETCH(QStringList, hops);
        Rig r = make();
        r->setBridgeEnabled(enabled);
        Access::policy(r).bridge.entryId = entry;
        Access::policy(r).bridge.exitId = exit;
        Access::policy(r).activeLineId = selected;
        const bool ok = await(connectTo.isEmpty() ? r->connect() : r->connectToLine(connectTo));
        QVERIFY2(ok, qPrintable(r->lastMessage()));
        const VpnLinePtr exitLine = r->activeExitLine();
        QVERIFY(hops.first().endsWith(u'-' + exitLine->id));
        QVERIFY2(r.sup->traySummary.endsWith(exitLine->name), qPrintable(r.sup->traySummary));

        // A tunnel to a name no rule matches goes the proxy way; the name is this machine.
        QTcpSocket tunnel;
        tunnel.connectToHost(QHostAddress::LocalHost, quint16(r->localPort()));
        QVERIFY(tunnel.waitForConnected(5000));
        tunnel.write(
            QStringLiteral("CONNECT lines.test:%1 HTTP/1.1\r\n\r\n").arg(m_blobPort).toLatin1());
        QByteArray head;
        QTRY_VERIFY((head += tunnel.readAll()).contains("\r\n\r\n"));
        QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());

        QFile doc(QDir(r.sup->runtimeDirPath()).filePath(QStringLiteral("singbox.json")));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString controller = QJsonDocument::fromJson(doc.readAll())
                                       .object()[QStringLiteral("experimental")]
                                       .toObject()[QStringLiteral("clash_api")]
                                       .toObject()[QStringLiteral("external_controller")]
                                       .toString();
        const int apiPort = controller.section(u':', -1).toInt();
        QVERIFY(apiPort > 0);
        QStringList dialled;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue &c : await(coreConnections(apiPort, r.sup->apiSecret()))) {
                    if (c[QStringLiteral("metadata")][QStringLiteral("host")].toString() ==
                        QLatin1String("lines.test")) {
                        dialled.clear();
                        for (const QJsonValue &hop :
                             c[QStringLiteral("devcoreDetourChain")].toArray())
                            dialled << hop.toString();
                        return true;
                    }
                }
                return false;
            }(),
            10000);
        QCOMPARE(dialled, hops);
        tunnel.close();
        await(r->disconnect());
    }

    // A disconnect while a start is under way ends with no core and the services restored.
    void disconnectDuringStart() {
        Rig r = make();
        auto sequence = r->connect();
        QTRY_VERIFY_WITH_TIMEOUT(r.sup->starts == 1, 10000);
        await(r->disconnect());
        const bool ok = await(std::move(sequence));
        QVERIFY(!ok);
        // A window: nothing may bring the core back later, and no event marks that.
        QTest::qWait(300);
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QCOMPARE(r.sup->corePid(), 0);
        QVERIFY(r.sup->runtimeDirPath().isEmpty());
        QCOMPARE(wifiProxiesOn(), (QList<bool>{false, false, false}));
    }
};

QTEST_GUILESS_MAIN(TestControllerTunnel)
#include "tst_controller_tunnel.moc"
