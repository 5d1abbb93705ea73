// The connection sequence, keep-alive, crash restart and tray mirroring of the controller,
// driven against a scripted supervisor.

#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "support/scripted_supervisor.h"
#include "version.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using Access = ZalvoControllerTestAccess;

using namespace std::chrono_literals;
using namespace controller_test;

namespace {

const QString kDisconnectedSummary =
    QStringLiteral("Quorvane v" QUORVANE_VERSION " · 未连接（点击可一键开启）");
const QString kDisconnectedMessage = QStringLiteral("已断开连接，系统网络已恢复");
const QString kReconnectMessage = QStringLiteral("后台保活：检测到网络波动，隧道已自动重连恢复");
const QString kCrashMessage = QStringLiteral("后台保活：核心进程异常退出，正在毫秒级自动拉起...");

TunnelCheckResult failedCheck() {
    return TunnelCheckResult{QStringLiteral("远端响应超时"), 0, false};
}

// State, timers, the simulated core and the tray agree.
void checkConsistent(const Rig &r) {
    const bool up = r->tunnelState() == TunnelState::connected;
    QCOMPARE(Access::connection(r).uptimeTimer != nullptr, up);
    QCOMPARE(r.sup->coreRunning, up);
    QVERIFY(!r.sup->tray.isEmpty());
    QCOMPARE(r.sup->tray.last().connected, up);
    if (!r->stayConnected())
        QVERIFY(!Access::connection(r).keepAliveTimer);
    if (!up) {
        QCOMPARE(r->connectedSeconds(), 0);
        QCOMPARE(r.sup->tray.last().summary, kDisconnectedSummary);
    }
}

} // namespace

class TestControllerConnection : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Stands in for the backend so that heartbeats end at once on loopback.
    DroppingBackend m_backend;

    Settings settings() const {
        Settings s = quietSettings(m_backend.url());
        s.crashRestartDelay = 40ms;
        return s;
    }

    Rig make(const Settings &s) const { return makeRig(s); }
    Rig make() const { return make(settings()); }

    // Connected on the line `id` without the bridge.
    Rig connectedOn(const QString &id, Settings s) const {
        Rig r = make(std::move(s));
        r->setBridgeEnabled(false);
        Access::policy(r).activeLineId = id;
        const bool ok = await(r->connect());
        if (!ok)
            qWarning("setup connect failed");
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_backend.isListening());
    }

    void connectSucceeds() {
        Rig r = make();
        r->setBridgeEnabled(false);
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        const bool ok = await(r->connect());
        QVERIFY(ok);
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QVERIFY(r->stayConnected());
        QCOMPARE(r->localPort(), 7890);
        QCOMPARE(r->lastLatencyMs(), 42);
        QCOMPARE(r.line("builtin_6")->pingMs, 42);
        QCOMPARE(r->lastMessage(), okStart().message);
        QVERIFY(Access::connection(r).keepAliveTimer);
        QVERIFY(!Access::connection(r).connectInFlight);
        QCOMPARE(r.sup->startLog(),
                 QStringList{QStringLiteral("start:%1:0:-:7890").arg(r.host("builtin_6"))});
        QCOMPARE(r.sup->tray.last().summary,
                 QStringLiteral("Quorvane v" QUORVANE_VERSION " · 已连接 ") +
                     r.line("builtin_6")->name);
        QVERIFY(changed.count() >= 2); // connecting, connected
        checkConsistent(r);

        // Traffic samples set the rates and add up.
        r.sup->lastTraffic(2048, 512);
        r.sup->lastTraffic(1024, 256);
        QCOMPARE(r->downRate(), 1024);
        QCOMPARE(r->upRate(), 256);
        QCOMPARE(r->downloadBytes(), 3072);
        QCOMPARE(r->uploadBytes(), 768);
    }

    // The LAN reaches the proxy only when the user turns sharing on, and then never the user's
    // loopback or private networks.
    void lanShareOffUntilAsked() {
        Rig r = make();
        r->setBridgeEnabled(false);
        const auto document = [&r] {
            r.sup->defaultStart = ScriptedStart{okStart(), 0, ScriptedStart::none, true};
            if (!await(r->connect()))
                qWarning("connect failed");
            return OrderedJson::parse(r.sup->lastConfig.toStdString());
        };
        const auto listen = [](const OrderedJson &doc) {
            return QString::fromStdString(doc.at("inbounds").at(0).at("listen").get<std::string>());
        };
        const auto firstRule = [](const OrderedJson &doc) {
            return QString::fromStdString(doc.at("route").at("rules").at(0).dump());
        };
        const QString privateRule = QStringLiteral(R"({"ip_is_private":true,"outbound":"direct"})");

        OrderedJson doc = document();
        QCOMPARE(listen(doc), QStringLiteral("127.0.0.1"));
        const QString offRoute = QString::fromStdString(doc.at("route").dump());

        const auto bootstrap = [&r](const char *bridge) {
            r->_applyBootstrapPayload(OrderedJson::parse(
                std::string(R"({"ok":true,"user":{"email":"u@x"},"bridge":)") + bridge + "}"));
            Access::policy(r).bridge.enabled = false;
        };
        bootstrap(R"({"exitId":"builtin_6","lanShare":null})");
        doc = document();
        QCOMPARE(listen(doc), QStringLiteral("127.0.0.1"));
        QCOMPARE(QString::fromStdString(doc.at("route").dump()), offRoute);

        // The backend cannot turn it on; the user can.
        bootstrap(R"({"exitId":"builtin_6","lanShare":true})");
        doc = document();
        QCOMPARE(listen(doc), QStringLiteral("127.0.0.1"));
        QCOMPARE(QString::fromStdString(doc.at("route").dump()), offRoute);
        Access::policy(r).bridge.lanShare = true;
        doc = document();
        QCOMPARE(listen(doc), QStringLiteral("0.0.0.0"));
        // Only private, link-local and unique-local clients.
        QCOMPARE(
            firstRule(doc),
            QStringLiteral(R"({"source_ip_is_private":true,"invert":true,"action":"reject"})"));
        // A LAN client is one not on loopback, or one whose source is a claimed X-Forwarded-For
        // address (port 0): its names are resolved, then loopback and private destinations
        // refused.
        const QString lanClient = QStringLiteral(
            R"({"type":"logical","mode":"or","rules":[)"
            R"({"source_ip_cidr":["127.0.0.0/8","::1/128","::ffff:127.0.0.0/104"],"invert":true},)"
            R"({"source_port":[0]}]})");
        QString resolve = lanClient;
        resolve.insert(resolve.size() - 1, QStringLiteral(R"(,"action":"resolve")"));
        QCOMPARE(QString::fromStdString(doc.at("route").at("rules").at(1).dump()), resolve);
        QCOMPARE(
            QString::fromStdString(doc.at("route").at("rules").at(2).dump()),
            QStringLiteral(R"({"type":"logical","mode":"and","rules":[)") + lanClient +
                QStringLiteral(
                    R"(,{"ip_cidr":["0.0.0.0/32","127.0.0.0/8","::/128","::1/128","::ffff:127.0.0.0/104"],)"
                    R"("domain_suffix":["localhost"],"ip_is_private":true}],"action":"reject"})"));
        // Behind the guards the route is the one of the loopback-only document.
        OrderedJson rest = doc.at("route");
        rest["rules"].erase(rest["rules"].begin(), rest["rules"].begin() + 3);
        QCOMPARE(QString::fromStdString(rest.dump()), offRoute);

        r->setRouteMode(QStringLiteral("global"));
        doc = document();
        QCOMPARE(doc.at("route").at("rules").size(), size_t(4));
        QCOMPARE(QString::fromStdString(doc.at("route").at("rules").at(3).dump()), privateRule);
        QVERIFY(firstRule(doc).startsWith(QStringLiteral(R"({"source_ip_is_private":true)")));
    }

    // Whatever the bridge settings, the document dials the line the controller names as the
    // exit (the tray, the credential check and the supervisor's server all use that one).
    void documentDialsTheExitLine_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("tag");
        QTest::addRow("bridge") << true << "builtin_3"
                                << "builtin_7"
                                << "builtin_5"
                                << "exit-builtin_7";
        QTest::addRow("bridge with equal ids") << true << "builtin_7"
                                               << "builtin_7"
                                               << "builtin_5"
                                               << "proxy-builtin_7";
        QTest::addRow("bridge without entry") << true << ""
                                              << "builtin_7"
                                              << "builtin_5"
                                              << "proxy-builtin_7";
        QTest::addRow("bridge without exit") << true << "builtin_3"
                                             << ""
                                             << "builtin_5"
                                             << "proxy-builtin_6";
        QTest::addRow("bridge off") << false << "builtin_3"
                                    << "builtin_7"
                                    << "builtin_5"
                                    << "proxy-builtin_5";
        QTest::addRow("bridge off, nothing selected") << false << "builtin_3"
                                                      << "builtin_7"
                                                      << ""
                                                      << "proxy-builtin_7";
    }
    void documentDialsTheExitLine() {
        QFETCH(bool, enabled);
        QFETCH(QString, entry);
        QFETCH(QString, exit);
        QFETCH(QString, selected);
        QFETCH(QString, tag);
        Rig r = make();
        r->setBridgeEnabled(enabled);
        Access::policy(r).bridge.entryId = entry;
        Access::policy(r).bridge.exitId = exit;
        Access::policy(r).activeLineId = selected;
        r.sup->defaultStart = ScriptedStart{okStart(), 0, ScriptedStart::none, true};
        QVERIFY(await(r->connect()));
        const OrderedJson doc = OrderedJson::parse(r.sup->lastConfig.toStdString());
        QCOMPARE(QString::fromStdString(doc.at("route").at("final").get<std::string>()), tag);
        const QString exitId = r->activeExitLine()->id;
        QVERIFY2(tag.endsWith(u'-' + exitId), qPrintable(exitId));
        QVERIFY(r.sup->startLog().last().startsWith(QStringLiteral("start:") + r.host(exitId)));
        QVERIFY(r.sup->tray.last().summary.endsWith(r.line(exitId)->name));
    }

    void connectUsesLanPortAndOpenVpnProfile() {
        Rig r = make();
        r->setBridgeEnabled(false);
        Access::policy(r).bridge.lanPort = 18080;
        auto exit = r.line("builtin_6");
        exit->scheme = QStringLiteral("openvpn");
        exit->secret.clear(); // an OpenVPN line needs no secret
        exit->ovpnContent = QStringLiteral("client\nremote 127.0.0.1 1194\n");
        const bool ok = await(r->connect());
        QVERIFY(ok);
        QCOMPARE(r.sup->startLog(),
                 QStringList{QStringLiteral("start:%1:1:ovpn:18080").arg(exit->host)});
    }

    // A stored or backend profile that would run a command cannot connect, says why, and starts
    // nothing.
    void storedHostileProfileCannotConnect() {
        Rig r = make();
        r->setBridgeEnabled(false);
        auto exit = r.line("builtin_6");
        exit->scheme = QStringLiteral("openvpn");
        exit->secret.clear();
        exit->ovpnContent = QStringLiteral("client\nremote 127.0.0.1 1194\ndev "
                                           "null\nscript-security 2\nup \"/bin/touch /tmp/x\"\n");
        const bool ok = await(r->connect());
        QVERIFY(!ok);
        QCOMPARE(r->lastMessage(),
                 QStringLiteral("连接失败：证书包含不允许的指令：script-security"));
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QCOMPARE(r.sup->startLog(), QStringList());
    }

    void repeatedConnect_data() {
        QTest::addColumn<bool>("firstOk");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("expectedStarts");
        QTest::addRow("two presses, success reruns once") << true << 2 << 2;
        QTest::addRow("five presses still rerun once") << true << 5 << 2;
        QTest::addRow("failed sequence does not rerun") << false << 2 << 1;
    }
    void repeatedConnect() {
        QFETCH(bool, firstOk);
        QFETCH(int, presses);
        QFETCH(int, expectedStarts);
        Rig r = make();
        r->setBridgeEnabled(false);
        r.sup->starts << ScriptedStart{firstOk ? okStart() : failedStart(), 40};
        std::vector<QCoro::Task<bool>> tasks;
        for (int i = 0; i < presses; ++i)
            tasks.push_back(r->connect());
        QCOMPARE(r.sup->startCount, 1);
        for (auto &t : tasks) {
            const bool ok = await(std::move(t));
            QCOMPARE(ok, firstOk); // every press gets the sequence's result
        }
        QCOMPARE(r.sup->startCount, expectedStarts);
        QVERIFY(!Access::connection(r).connectInFlight);
        // A failed sequence keeps the queued request for the next success; a success used it.
        QCOMPARE(r->reconnectQueued(), !firstOk);
        checkConsistent(r);
        if (!firstOk) {
            const bool ok = await(r->connect());
            QVERIFY(ok);
            QCOMPARE(r.sup->startCount, 3);
            QVERIFY(!r->reconnectQueued());
        }
    }

    void toggleTunnel() {
        Rig r = make();
        r->setBridgeEnabled(false);
        r.sup->startDelayMs = 30;
        auto first = r->toggleTunnel();
        QCOMPARE(r->tunnelState(), TunnelState::connecting);
        // While connecting the button does nothing.
        const bool whileConnecting = await(r->toggleTunnel());
        QVERIFY(!whileConnecting);
        QCOMPARE(r.sup->startCount, 1);
        QVERIFY(!r->reconnectQueued());
        const bool ok = await(std::move(first));
        QVERIFY(ok);
        QCOMPARE(r.sup->startCount, 1);
        // Connected: the button disconnects and yields false.
        const bool again = await(r->toggleTunnel());
        QVERIFY(!again);
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QCOMPARE(r->lastMessage(), kDisconnectedMessage);
        QCOMPARE(r.sup->stops(), 1);
        checkConsistent(r);
    }

    void connectToLine_data() {
        QTest::addColumn<bool>("bridgeOn");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("bridgeAfter");
        QTest::addColumn<QString>("activeAfter");
        QTest::addColumn<QString>("exitAfter");
        QTest::addColumn<QString>("usedLine");
        QTest::addRow("bridge on, entry line goes direct")
            << true << "builtin_3" << false << "builtin_3"
            << "builtin_6"
            << "builtin_3";
        QTest::addRow("bridge on, other line replaces the exit")
            << true << "builtin_7" << true << "builtin_6"
            << "builtin_7"
            << "builtin_7";
        QTest::addRow("bridge off") << false << "builtin_4" << false << "builtin_4"
                                    << "builtin_6"
                                    << "builtin_4";
        QTest::addRow("unknown id falls back to the first line")
            << false << "no_such_line" << false << "no_such_line"
            << "builtin_6"
            << "builtin_6";
    }
    void connectToLine() {
        QFETCH(bool, bridgeOn);
        QFETCH(QString, id);
        Rig r = make();
        r->setBridgeEnabled(bridgeOn);
        const bool ok = await(r->connectToLine(id));
        QVERIFY(ok);
        QTEST(r->bridge().enabled, "bridgeAfter");
        QTEST(r->activeLineId(), "activeAfter");
        QTEST(r->bridge().exitId, "exitAfter");
        QCOMPARE(r->bridge().entryId, QStringLiteral("builtin_3"));
        QFETCH(QString, usedLine);
        QCOMPARE(r.sup->startLog().size(), 1);
        QVERIFY(r.sup->startLog().first().startsWith(QStringLiteral("start:") + r.host(usedLine)));
        const QString summary = r.sup->tray.last().summary;
        QVERIFY2(summary.endsWith(r.line(usedLine)->name), qPrintable(summary));
    }

    // A disabled line is listed by the lines screen but never connected, not even through the
    // fallback of findLine(): nothing about the tunnel or the selection changes.
    void connectToDisabledLine_data() {
        QTest::addColumn<bool>("bridgeOn");
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<QString>("id");
        QTest::addRow("bridge off, disconnected") << false << false << "builtin_4";
        QTest::addRow("bridge off, connected elsewhere") << false << true << "builtin_4";
        QTest::addRow("bridge on, the entry line") << true << false << "builtin_3";
        QTest::addRow("bridge on, connected, another line") << true << true << "builtin_7";
    }
    void connectToDisabledLine() {
        QFETCH(bool, bridgeOn);
        QFETCH(bool, connectedBefore);
        QFETCH(QString, id);
        Rig r = make();
        r->setBridgeEnabled(bridgeOn);
        if (connectedBefore) {
            const bool up = await(r->connect());
            QVERIFY(up);
        }
        r.line(id)->enabled = false;
        const QString activeBefore = r->activeLineId();
        const QString exitBefore = r->bridge().exitId;
        const int startsBefore = r.sup->startCount;
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);

        const bool ok = await(r->connectToLine(id));
        QVERIFY(!ok);
        QCOMPARE(r->lastMessage(), QStringLiteral("线路已停用，无法连接"));
        QVERIFY(changed.count() >= 1); // the screen reads the message after a notification
        QCOMPARE(r->bridge().enabled, bridgeOn);
        QCOMPARE(r->activeLineId(), activeBefore);
        QCOMPARE(r->bridge().exitId, exitBefore);
        QCOMPARE(r.sup->startCount, startsBefore);
        QCOMPARE(r.sup->stops(), 0);
        QCOMPARE(r->tunnelState(),
                 connectedBefore ? TunnelState::connected : TunnelState::disconnected);
        if (connectedBefore)
            checkConsistent(r);
        else
            QVERIFY(r.sup->tray.isEmpty() && !Access::connection(r).uptimeTimer);
    }

    void missingCredential_data() {
        QTest::addColumn<bool>("bridgeOn");
        QTest::addColumn<QString>("lineId");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("message"); // empty: the connection goes ahead
        QTest::addRow("exit secret of blanks")
            << false << "builtin_6"
            << " \t "
            << "连接失败：洛杉矶 原生住宅 01 缺少节点凭据，请同步后台或导入新线路";
        QTest::addRow("bridge exit without secret")
            << true << "builtin_6"
            << ""
            << "连接失败：洛杉矶 原生住宅 01 缺少节点凭据，请同步后台或导入新线路";
        QTest::addRow("bridge entry without secret")
            << true << "builtin_3"
            << ""
            << "连接失败：中转节点 香港 高速中转 03 缺少凭据";
        QTest::addRow("entry without secret, bridge off") << false << "builtin_3"
                                                          << ""
                                                          << "";
    }
    void missingCredential() {
        QFETCH(bool, bridgeOn);
        QFETCH(QString, lineId);
        QFETCH(QString, secret);
        QFETCH(QString, message);
        Rig r = make();
        r->setBridgeEnabled(bridgeOn);
        r.line(lineId)->secret = secret;
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        const bool ok = await(r->connect());
        QCOMPARE(ok, message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(r->lastMessage(), message);
            QCOMPARE(r->tunnelState(), TunnelState::disconnected);
            QCOMPARE(r.sup->startCount, 0);
            QCOMPARE(r.sup->stops(), 0);
            QVERIFY(changed.count() >= 1);
        }
        checkConsistent(r);
    }

    // A line switch to a line without credential while up: the old tunnel is taken down rather
    // than left running under a state that says otherwise.
    void missingCredentialWhileConnected() {
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        r.line("builtin_7")->secret.clear();
        const bool ok = await(r->connectToLine(QStringLiteral("builtin_7")));
        QVERIFY(!ok);
        QCOMPARE(
            r->lastMessage(),
            QStringLiteral("连接失败：圣何塞 dc9 主线 07 缺少节点凭据，请同步后台或导入新线路"));
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QVERIFY(!r->stayConnected());
        QCOMPARE(r.sup->startCount, 1);
        QCOMPARE(r.sup->stops(), 1);
        checkConsistent(r);
        // A crash report of the old core arriving late restarts nothing.
        r.sup->lastExit();
        // A window: a restart that does not happen has no event to wait for.
        QTest::qWait(100);
        QCOMPARE(r.sup->startCount, 1);
    }

    void startRaises_data() {
        QTest::addColumn<bool>("wasConnected");
        QTest::addColumn<int>("raise");
        QTest::addColumn<QString>("message");
        QTest::addRow("i/o error on first connect")
            << false << int(ScriptedStart::runtimeError)
            << "连接失败：隧道核心启动异常（cannot create the working directory）";
        QTest::addRow("builder error on first connect")
            << false << int(ScriptedStart::zalvoError) << "连接失败：无法写入核心配置";
        QTest::addRow("i/o error on a reconnect")
            << true << int(ScriptedStart::runtimeError)
            << "连接失败：隧道核心启动异常（cannot create the working directory）";
    }
    void startRaises() {
        QFETCH(bool, wasConnected);
        QFETCH(int, raise);
        QFETCH(QString, message);
        Settings s = settings();
        s.uptimeTick = 5ms;
        Rig r = make(s);
        r->setBridgeEnabled(false);
        if (wasConnected) {
            const bool ok = await(r->connect());
            QVERIFY(ok);
            QTRY_VERIFY(r->connectedSeconds() > 0);
        }
        r.sup->starts << ScriptedStart{okStart(), 10, ScriptedStart::Raise(raise)};
        const bool ok = await(r->connect());
        QVERIFY(!ok);
        QCOMPARE(r->lastMessage(), message);
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QVERIFY(!Access::connection(r).connectInFlight);
        QCOMPARE(r->connectedSeconds(), 0);
        // What the raising start left behind is cleaned up.
        QCOMPARE(r.sup->stops(), 1);
        QVERIFY(!r.sup->coreRunning);
        // The watchdog stays only when the tunnel had been up, so that it can retry.
        QCOMPARE(Access::connection(r).keepAliveTimer != nullptr, wasConnected);
        QCOMPARE(r->stayConnected(), wasConnected);
        checkConsistent(r);
    }

    void disconnectDuringSequence_data() {
        QTest::addColumn<int>("startDelay");
        QTest::addColumn<int>("stopDelay");
        QTest::addColumn<bool>("startOk");
        QTest::addRow("start completes after the stop") << 80 << 0 << true;
        QTest::addRow("start completes before the stop") << 20 << 80 << true;
        QTest::addRow("failing start completes after the stop") << 80 << 0 << false;
    }
    void disconnectDuringSequence() {
        QFETCH(int, startDelay);
        QFETCH(int, stopDelay);
        QFETCH(bool, startOk);
        Settings s = settings();
        s.uptimeTick = 5ms;
        Rig r = make(s);
        r->setBridgeEnabled(false);
        r.sup->stopDelayMs = stopDelay;
        r.sup->starts << ScriptedStart{startOk ? okStart() : failedStart(), startDelay};
        auto sequence = r->connect();
        QCOMPARE(r->tunnelState(), TunnelState::connecting);
        await(r->disconnect());
        const bool ok = await(std::move(sequence));
        QVERIFY(!ok);
        QTest::qWait(50); // nothing may come back to life afterwards
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QVERIFY(!r->stayConnected());
        QVERIFY(!Access::connection(r).keepAliveTimer);
        QVERIFY(!Access::connection(r).connectInFlight);
        QCOMPARE(r->lastMessage(), kDisconnectedMessage);
        checkConsistent(r);
    }

    // A connect after a disconnect that overtook a sequence starts afresh.
    void connectAfterOvertakenSequence() {
        Rig r = make();
        r->setBridgeEnabled(false);
        r.sup->starts << ScriptedStart{okStart(), 60} << ScriptedStart{okStart(), 0};
        auto stale = r->connect();
        auto d = r->disconnect();
        auto fresh = r->connect();
        const bool staleOk = await(std::move(stale));
        await(std::move(d));
        const bool freshOk = await(std::move(fresh));
        QVERIFY(!staleOk);
        QVERIFY(freshOk);
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QCOMPARE(r.sup->startCount, 2);
        checkConsistent(r);
        // A settings change during the overtaken sequence does not reconnect.
        r.sup->starts << ScriptedStart{okStart(), 60};
        auto stale2 = r->connect(); // a reconnect while up
        auto d2 = r->disconnect();
        r->setRouteMode(QStringLiteral("global"));
        await(std::move(d2));
        await(std::move(stale2));
        // A window: a reconnect that does not happen has no event to wait for.
        QTest::qWait(50);
        QCOMPARE(r.sup->startCount, 3);
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        checkConsistent(r);
    }

    void connectedSecondsAcrossReconnect() {
        Settings s = settings();
        s.uptimeTick = 5ms;
        Rig r = connectedOn(QStringLiteral("builtin_6"), s);
        QTRY_VERIFY(r->connectedSeconds() >= 3);
        const qint64 before = r->connectedSeconds();
        const bool ok = await(r->connect()); // a reconnect while connected
        QVERIFY(ok);
        QVERIFY(r->connectedSeconds() >= before);
        QTRY_VERIFY(r->connectedSeconds() > before);
        await(r->disconnect());
        QCOMPARE(r->connectedSeconds(), 0);
        // A window: a counter that stays at zero has no event to wait for.
        QTest::qWait(30);
        QCOMPARE(r->connectedSeconds(), 0);
        checkConsistent(r);
    }

    void startLatency_data() {
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("pingAfter");
        QTest::addRow("zero keeps the line's latency") << 0 << 136;
        QTest::addRow("measured latency is stored") << 77 << 77;
    }
    void startLatency() {
        QFETCH(int, latency);
        Rig r = make();
        r->setBridgeEnabled(false);
        r.sup->starts << ScriptedStart{okStart(7890, latency)};
        const bool ok = await(r->connect());
        QVERIFY(ok);
        QCOMPARE(r->lastLatencyMs(), latency);
        QTEST(int(r.line("builtin_6")->pingMs), "pingAfter");
    }

    void patrolFailures_data() {
        QTest::addColumn<int>("failuresBefore");
        QTest::addColumn<bool>("checkOk");
        QTest::addColumn<bool>("reconnectOk");
        QTest::addColumn<int>("failuresAfter");
        QTest::addColumn<QString>("restartedLine"); // empty: no start
        QTest::addColumn<QString>("message");       // empty: unchanged
        QTest::addRow("check passes") << 2 << true << true << 0 << ""
                                      << "";
        QTest::addRow("first failure waits") << 0 << false << true << 1 << ""
                                             << "";
        QTest::addRow("second failure reconnects the same line")
            << 1 << false << true << 0 << "builtin_6" << kReconnectMessage;
        QTest::addRow("failed reconnect keeps counting")
            << 1 << false << false << 2 << "builtin_6"
            << "节点握手未通过（远端响应超时），请切换其他线路";
        QTest::addRow("third failure fails over to the fastest line")
            << 2 << false << true << 0 << "builtin_4"
            << "后台保活：原出口响应超时，已自动切换至 东京 游戏专线 04";
        QTest::addRow("failed failover restarts the count")
            << 2 << false << false << 0 << "builtin_4"
            << "节点握手未通过（远端响应超时），请切换其他线路";
    }
    void patrolFailures() {
        QFETCH(int, failuresBefore);
        QFETCH(bool, checkOk);
        QFETCH(bool, reconnectOk);
        QFETCH(QString, restartedLine);
        QFETCH(QString, message);
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        const QString startMessage = r->lastMessage();
        Access::connection(r).patrolFailures = failuresBefore;
        if (!checkOk)
            r.sup->checks << failedCheck();
        r.sup->starts << ScriptedStart{reconnectOk ? okStart() : failedStart()};
        const qint64 healed = r->selfHealCount();
        const qint64 kept = r->keepAliveCount();
        await(r->_runKeepAlivePatrolOnce());
        QVERIFY(!r->patrolRunning());
        QTEST(int(r->patrolFailures()), "failuresAfter");
        QCOMPARE(r.sup->log.mid(r.sup->log.indexOf(QStringLiteral("started:1")) + 1, 2),
                 (QStringList{QStringLiteral("ensure"), QStringLiteral("verify:7890")}));
        if (checkOk) {
            QCOMPARE(r->keepAliveCount(), kept + 1);
            QCOMPARE(r->lastLatencyMs(), 30);
            QCOMPARE(r.line("builtin_6")->pingMs, 30);
        }
        if (restartedLine.isEmpty()) {
            QCOMPARE(r.sup->startCount, 1);
            QCOMPARE(r->selfHealCount(), healed);
        } else {
            QCOMPARE(r.sup->startCount, 2);
            QVERIFY(r.sup->startLog().last().startsWith(QStringLiteral("start:") +
                                                        r.host(restartedLine)));
            QCOMPARE(r->activeLineId(), restartedLine);
            QCOMPARE(r->selfHealCount(), healed + 1);
        }
        QCOMPARE(r->lastMessage(), message.isEmpty() ? startMessage : message);
        // A failed recovery keeps the watchdog so that it tries again.
        QVERIFY(Access::connection(r).keepAliveTimer);
        QCOMPARE(r->tunnelState(),
                 reconnectOk ? TunnelState::connected : TunnelState::disconnected);
        checkConsistent(r);
    }

    void failoverCandidates_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // the exit after the pass
        // builtin_3 (28 ms) is the bridge entry, which is skipped even with the bridge off.
        QTest::addRow("lowest latency") << ""
                                        << "builtin_4";
        QTest::addRow("bridge on follows its entry") << "bridge"
                                                     << "builtin_3";
        QTest::addRow("skips disabled, OpenVPN, no secret and slow lines") << "filter"
                                                                           << "builtin_7";
        QTest::addRow("skips a secret of blanks") << "blankSecret"
                                                  << "builtin_5";
        QTest::addRow("equal latency keeps list order") << "tie"
                                                        << "builtin_5";
        QTest::addRow("no candidate reconnects the same line") << "none"
                                                               << "builtin_6";
    }
    void failoverCandidates() {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        if (setup == QLatin1String("bridge")) {
            Access::policy(r).bridge.enabled = true;
            Access::policy(r).bridge.entryId = QStringLiteral("builtin_4");
            Access::policy(r).bridge.exitId = QStringLiteral("builtin_6");
        } else if (setup == QLatin1String("filter")) {
            r.line("builtin_3")->enabled = false;
            r.line("builtin_4")->scheme = QStringLiteral("openvpn");
            r.line("builtin_5")->secret.clear();
            r.line("builtin_2")->pingMs = 500;
        } else if (setup == QLatin1String("blankSecret")) {
            r.line("builtin_4")->secret = QStringLiteral("  ");
        } else if (setup == QLatin1String("tie")) {
            r.line("builtin_8")->pingMs = 20; // later in the list
            r.line("builtin_5")->pingMs = 20;
        } else if (setup == QLatin1String("none")) {
            for (const auto &l : Access::policy(r).lines)
                if (l->id != QLatin1String("builtin_6"))
                    l->pingMs = 999;
        }
        Access::connection(r).patrolFailures = 2;
        r.sup->checks << failedCheck();
        await(r->_runKeepAlivePatrolOnce());
        QCOMPARE(r.sup->startCount, 2);
        QVERIFY(r.sup->startLog().last().startsWith(QStringLiteral("start:") + r.host(expected)));
        QCOMPARE(r->activeExitLine()->id, expected);
        QCOMPARE(r->patrolFailures(), 0);
        if (setup == QLatin1String("bridge")) {
            QCOMPARE(r->bridge().exitId, expected);
            QCOMPARE(r->activeLineId(), QStringLiteral("builtin_6"));
        }
        QCOMPARE(r->lastMessage(), setup == QLatin1String("none")
                                       ? kReconnectMessage
                                       : QStringLiteral("后台保活：原出口响应超时，已自动切换至 ") +
                                             r.line(expected)->name);
    }

    void patrolGuards_data() {
        QTest::addColumn<QString>("state");
        QTest::addRow("disconnected") << "disconnected";
        QTest::addRow("keep-alive off") << "keepAliveOff";
        QTest::addRow("already running") << "running";
        QTest::addRow("sequence in flight") << "inFlight";
    }
    void patrolGuards() {
        QFETCH(QString, state);
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        std::optional<QCoro::Task<bool>> inFlight;
        if (state == QLatin1String("disconnected"))
            await(r->disconnect());
        else if (state == QLatin1String("keepAliveOff"))
            r->setKeepAliveEnabled(false);
        else if (state == QLatin1String("running"))
            Access::connection(r).patrolRunning = true;
        else {
            r.sup->starts << ScriptedStart{okStart(), 30};
            inFlight = r->connect();
        }
        const qsizetype logSize = r.sup->log.size();
        await(r->_runKeepAlivePatrolOnce());
        QCOMPARE(r.sup->log.mid(logSize).filter(QStringLiteral("verify")), QStringList());
        QCOMPARE(r.sup->log.mid(logSize).filter(QStringLiteral("ensure")), QStringList());
        if (inFlight)
            await(std::move(*inFlight));
    }

    // A disconnect while the pass waits for its check must not be followed by a reconnect.
    void disconnectDuringPatrol() {
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        Access::connection(r).patrolFailures = 1;
        r.sup->checkDelayMs = 40;
        r.sup->checks << failedCheck();
        auto pass = r->_runKeepAlivePatrolOnce();
        await(r->disconnect());
        await(std::move(pass));
        QCOMPARE(r.sup->startCount, 1);
        QVERIFY(!r->patrolRunning());
        checkConsistent(r);
    }

    // A user command while a keep-alive pass is out: the pass steps aside. While it waits for its
    // check, it neither restarts the tunnel a second time nor counts a repair; once it is in its
    // own reconnect, the user's command joins that sequence and its result is what is shown.
    void userCommandDuringPatrol_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("duringReconnect");
        for (const char *command :
             {"connectToLine", "connect", "applyBridge", "hotReload", "toggleTunnel"})
            QTest::addRow("%s while the check runs", command)
                << QString::fromLatin1(command) << false;
        QTest::addRow("connectToLine during the pass's reconnect") << "connectToLine" << true;
        QTest::addRow("hotReload during the pass's reconnect") << "hotReload" << true;
    }
    void userCommandDuringPatrol() {
        QFETCH(QString, command);
        QFETCH(bool, duringReconnect);
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        Access::connection(r).patrolFailures = 1; // this failed check reconnects
        r.sup->checks << failedCheck();
        const TunnelStartResult users = okStart(7890, 77);
        if (duringReconnect) {
            r.sup->starts << ScriptedStart{okStart(), 150} << ScriptedStart{users};
        } else {
            // The check comes back while the user's (slower) start is still under way.
            r.sup->checkDelayMs = 100;
            r.sup->starts << ScriptedStart{users, 300};
        }
        const qint64 healed = r->selfHealCount();

        auto pass = r->_runKeepAlivePatrolOnce();
        if (duringReconnect)
            QTRY_COMPARE(r.sup->startCount, 2);
        else
            QVERIFY(r.sup->log.last().startsWith(QStringLiteral("verify:")));

        if (command == "connectToLine")
            QVERIFY(await(r->connectToLine(QStringLiteral("builtin_7"))));
        else if (command == "connect")
            QVERIFY(await(r->connect()));
        else if (command == "applyBridge")
            QCOMPARE(
                await(r->applyBridge(QStringLiteral("builtin_3"), QStringLiteral("builtin_7"))),
                QString());
        else if (command == "hotReload")
            r->setRouteMode(QStringLiteral("global"));
        else
            QCOMPARE(await(r->toggleTunnel()), false); // connected: disconnects
        await(std::move(pass));
        QTRY_VERIFY(!Access::connection(r).connectInFlight);
        QVERIFY(!r->patrolRunning());

        const int userStarts = command == "toggleTunnel" ? 0 : 1;
        QCOMPARE(r.sup->startCount, 1 + userStarts + (duringReconnect ? 1 : 0));
        QCOMPARE(r->selfHealCount(), healed + (duringReconnect ? 1 : 0));
        QCOMPARE(r->lastMessage(),
                 command == "toggleTunnel" ? kDisconnectedMessage : users.message);
        checkConsistent(r);
    }

    void watchdogTimer() {
        Settings s = settings();
        s.keepAlivePeriod = 20ms;
        Rig r = connectedOn(QStringLiteral("builtin_6"), s);
        QTRY_VERIFY(r->keepAliveCount() >= 2);
        await(r->disconnect());
        const qint64 passes = r.sup->log.filter(QStringLiteral("verify:")).size();
        // A window: a pass that does not run has no event to wait for.
        QTest::qWait(80);
        QCOMPARE(r.sup->log.filter(QStringLiteral("verify:")).size(), passes);

        // Switched off while connected, no pass runs; switched on again, passes resume.
        Rig r2 = connectedOn(QStringLiteral("builtin_6"), s);
        r2->setKeepAliveEnabled(false);
        QVERIFY(!Access::connection(r2).keepAliveTimer);
        const qint64 kept = r2->keepAliveCount();
        // A window: a pass that does not run has no event to wait for.
        QTest::qWait(80);
        QCOMPARE(r2->keepAliveCount(), kept);
        QCOMPARE(r2.sup->tray.last().keepAlive, false);
        r2->setKeepAliveEnabled(true);
        QTRY_VERIFY(r2->keepAliveCount() > kept);
    }

    void crashRestart() {
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        const qint64 before = r->connectedSeconds();
        r.sup->coreRunning = false;
        r.sup->lastExit();
        QCOMPARE(r->selfHealCount(), 1);
        QCOMPARE(r->lastMessage(), kCrashMessage);
        QCOMPARE(r->tunnelState(), TunnelState::connected); // the exit itself changes no state
        QCOMPARE(r.sup->startCount, 1);
        QTRY_COMPARE(r.sup->startCount, 2);
        r.settle();
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QVERIFY(r->connectedSeconds() >= before);
        checkConsistent(r);
    }

    void crashRestartSuppressed_data() {
        QTest::addColumn<QString>("when");
        QTest::addRow("keep-alive off") << "keepAliveOff";
        QTest::addRow("disconnect within the delay") << "disconnect";
        QTest::addRow("sequence in flight") << "inFlight";
    }
    void crashRestartSuppressed() {
        QFETCH(QString, when);
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        if (when == QLatin1String("keepAliveOff")) {
            r->setKeepAliveEnabled(false);
            r.sup->lastExit();
            QCOMPARE(r->selfHealCount(), 0);
            QVERIFY(!Access::connection(r).keepAliveTimer);
        } else if (when == QLatin1String("disconnect")) {
            r.sup->lastExit();
            QCOMPARE(r->selfHealCount(), 1);
            await(r->disconnect());
        } else {
            auto exitOfFirst = r.sup->lastExit;
            r.sup->starts << ScriptedStart{okStart(), 20};
            auto t = r->connect();
            exitOfFirst();
            QCOMPARE(r->selfHealCount(), 0);
            await(std::move(t));
        }
        const int starts = r.sup->startCount;
        // A window: a restart that does not happen has no event to wait for.
        QTest::qWait(150);
        QCOMPARE(r.sup->startCount, starts);
    }

    // With keep-alive off nothing restarts the core; the tunnel is shown (and is) down.
    void coreExitWithKeepAliveOff() {
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        r->setKeepAliveEnabled(false);
        r.sup->lastExit();
        QTRY_COMPARE(r->tunnelState(), TunnelState::disconnected);
        QCOMPARE(r->lastMessage(), QStringLiteral("核心进程异常退出，隧道已断开，系统网络已恢复"));
        QCOMPARE(r.sup->stops(), 1); // system proxy restored
        QCOMPARE(r->selfHealCount(), 0);
        QVERIFY(!r->stayConnected());
        // A window: a restart that does not happen has no event to wait for.
        QTest::qWait(100);
        QCOMPARE(r.sup->startCount, 1);
        checkConsistent(r);
    }

    // The builder hands the supervisor a document of the state at the moment it is called.
    void builderReadsStateWhenCalled() {
        Rig r = make();
        r.sup->starts << ScriptedStart{okStart(7890), 20, ScriptedStart::none, true};
        auto t = r->connect();
        CustomRuleItem late;
        late.id = QStringLiteral("cr_late");
        late.pattern = QStringLiteral("late-rule.example");
        late.action = QStringLiteral("direct");
        Access::policy(r).customRules.prepend(late);
        const bool ok = await(std::move(t));
        QVERIFY(ok);
        const auto doc = OrderedJson::parse(r.sup->lastConfig.toStdString(), nullptr, false);
        QVERIFY2(doc.is_object(), qPrintable(r.sup->lastConfig.left(200)));
        const std::string text = doc.dump();
        QVERIFY(text.find("late-rule.example") != std::string::npos);
        QVERIFY(text.find("\"exit-builtin_6\"") != std::string::npos);
        QVERIFY(text.find("\"entry-builtin_3\"") != std::string::npos);
        QVERIFY(text.find("\"auto_detect_interface\":true") != std::string::npos);
        QVERIFY(text.find("127.0.0.1:9090") != std::string::npos);
    }

    void hotReload() {
        Rig r = connectedOn(QStringLiteral("builtin_6"), settings());
        r->setRouteMode(QStringLiteral("global"));
        r.settle();
        QCOMPARE(r.sup->startCount, 2);
        r->setRouteMode(QStringLiteral("global"));
        r->setLanGateway(false);
        // A window: a restart that does not happen has no event to wait for.
        QTest::qWait(20);
        QCOMPARE(r.sup->startCount, 2);
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        r->setRuleGroupAction(QStringLiteral("no_such_group"), QStringLiteral("direct"));
        QVERIFY(changed.count() >= 1);
        r.settle();
        QCOMPARE(r.sup->startCount, 3);

        // A change while connecting queues one re-run of the sequence.
        r.sup->starts << ScriptedStart{okStart(), 30};
        auto t = r->connect();
        r->setFinalFallbackAction(QStringLiteral("direct"));
        r->setLanShare(true);
        const bool ok = await(std::move(t));
        QVERIFY(ok);
        QCOMPARE(r.sup->startCount, 5);

        // Disconnected, changes wait for the next connection.
        await(r->disconnect());
        r->setRouteMode(QStringLiteral("rule"));
        r->setBridgeEnabled(true);
        r->setLanPort(20000);
        // A window: a restart that does not happen has no event to wait for.
        QTest::qWait(20);
        QCOMPARE(r.sup->startCount, 5);
        checkConsistent(r);
    }

    void statusText_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("bridgeOn");
        QTest::addColumn<QString>("summary");
        QTest::addRow("disconnected") << "disconnected" << true << kDisconnectedSummary;
        QTest::addRow("connecting") << "connecting" << true << kDisconnectedSummary;
        QTest::addRow("connected, bridge on")
            << "connected" << true
            << "Quorvane v" QUORVANE_VERSION " · 已连接 香港 高速中转 03 → 洛杉矶 原生住宅 01";
        QTest::addRow("connected, bridge off")
            << "connected" << false << "Quorvane v" QUORVANE_VERSION " · 已连接 洛杉矶 原生住宅 01";
    }
    void statusText() {
        QFETCH(QString, state);
        QFETCH(bool, bridgeOn);
        Rig r = make();
        r->setBridgeEnabled(bridgeOn);
        r.sup->startDelayMs = 20;
        std::optional<QCoro::Task<bool>> t;
        if (state != QLatin1String("disconnected"))
            t = r->connect();
        if (state == QLatin1String("connected")) {
            await(std::move(*t));
            t.reset();
        }
        r->_syncTray();
        QTEST(r.sup->tray.last().summary, "summary");
        QCOMPARE(r.sup->tray.last().connected, state == QLatin1String("connected"));
        QCOMPARE(r.sup->tray.last().keepAlive, true);
        if (t)
            await(std::move(*t));
    }

    void disconnectResets() {
        Settings s = settings();
        s.uptimeTick = 5ms;
        Rig r = connectedOn(QStringLiteral("builtin_6"), s);
        r.sup->lastTraffic(4096, 1024);
        Access::connection(r).patrolFailures = 2;
        Access::connection(r).reconnectQueued = true;
        QTRY_VERIFY(r->connectedSeconds() > 0);
        await(r->disconnect());
        QCOMPARE(r->tunnelState(), TunnelState::disconnected);
        QCOMPARE(r->downRate(), 0);
        QCOMPARE(r->upRate(), 0);
        QCOMPARE(r->patrolFailures(), 0);
        QVERIFY(!r->reconnectQueued());
        QVERIFY(!r->stayConnected());
        QCOMPARE(r->lastMessage(), kDisconnectedMessage);
        QCOMPARE(r.sup->stops(), 1);
        checkConsistent(r);
    }

    void appResumed_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<bool>("checks");
        QTest::addRow("connected") << true << true << true;
        QTest::addRow("keep-alive off") << true << false << false;
        QTest::addRow("disconnected") << false << true << false;
    }
    void appResumed() {
        QFETCH(bool, connected);
        QFETCH(bool, keepAlive);
        QFETCH(bool, checks);
        Rig r = make();
        r->setBridgeEnabled(false);
        r->setKeepAliveEnabled(keepAlive);
        if (connected) {
            const bool ok = await(r->connect());
            QVERIFY(ok);
        }
        await(r->onAppResumed());
        QCOMPARE(r.sup->log.contains(QStringLiteral("verify:7890")), checks);
    }

    // Commands given odd input in any state neither throw nor leave state, timers and tray apart.
    void oddInputInAnyState_data() {
        QTest::addColumn<QString>("state");
        QTest::addRow("disconnected") << "disconnected";
        QTest::addRow("connected") << "connected";
        QTest::addRow("connecting") << "connecting";
    }
    void oddInputInAnyState() {
        QFETCH(QString, state);
        Rig r = make();
        r.sup->startDelayMs = 10;
        std::optional<QCoro::Task<bool>> t;
        if (state != QLatin1String("disconnected"))
            t = r->connect();
        if (state == QLatin1String("connected")) {
            await(std::move(*t));
            t.reset();
        }
        const QString huge(200000, QLatin1Char('x'));
        r->setLanPort(-1);
        r->setLanPort(70000);
        r->setLanPort(std::numeric_limits<qint64>::max());
        r->updateLineMeta(QString(), huge, huge);
        r->updateLineMeta(QStringLiteral("no_such_line"), QString(), QString());
        r->removeCustomRule(QStringLiteral("no_such_rule"));
        r->setRuleGroupAction(QString(), huge);
        QVERIFY(!r->addCustomRule(QString(), QString(), QString(), QString()).isEmpty());
        QVERIFY(r->addCustomRule(QStringLiteral("proxy"), huge, huge, huge).isEmpty());
        QVERIFY(!r->importLine(huge, huge).isEmpty());
        QVERIFY(!r->importLine(QString(), QString()).isEmpty());
        r->testRoutingTarget(huge);
        r->testRoutingTarget(QString());
        r->setRouteMode(QString());
        const QString bridged = await(r->applyBridge(QStringLiteral("x"), QStringLiteral("x")));
        QCOMPARE(bridged, QStringLiteral("中转线路和出口线路不能选同一条"));
        await(r->hideToStatusBar());
        await(r->minimizeWindow());
        await(r->onAppResumed());
        await(r->_runKeepAlivePatrolOnce());
        const bool toLine = await(r->connectToLine(huge));
        if (t)
            await(std::move(*t));
        r.settle();
        QVERIFY(toLine); // an unknown id uses the first line, which connects
        QVERIFY(!r->patrolRunning());
        checkConsistent(r);
        await(r->disconnect());
        checkConsistent(r);
    }
};

QTEST_GUILESS_MAIN(TestControllerConnection)
#include "tst_controller_connection.moc"
