// The live connections list against the real supervisor and the development core: requests held
// open through the tunnel appear with the core's rule and chain and our own verdict, closing one
// ends that request only, a document that routes differently from our rules gets its row
// marked, and the list is read only while it is watched.

#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "support/scripted_supervisor.h"
#include "support/standin_state.h"
#include "support/supervisor_support.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using Access = ZalvoControllerTestAccess;
using controller_test::await;
using namespace std::chrono_literals;

namespace {

// Takes requests and never answers them, so each stays open through the tunnel until someone
// closes it.
class HoldingServer : public QObject {
public:
    HoldingServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (s->readAll().contains("\r\n\r\n"))
                        ++requests;
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int requests = 0;

private:
    QTcpServer m_server;
};

// A plain request through the tunnel's HTTP proxy, left waiting for its answer.
std::unique_ptr<QTcpSocket> openThrough(qint64 proxyPort, const QString &url) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, quint16(proxyPort));
    if (!s->waitForConnected(5000))
        return nullptr;
    const QUrl u(url);
    s->write("GET " + url.toUtf8() + " HTTP/1.1\r\nHost: " + u.authority().toUtf8() + "\r\n\r\n");
    return s;
}

// The real supervisor; with a route rule set, the core's document gets that rule first, so the
// core routes the rule's targets where our own rules would not.
class FixtureSupervisor : public ProbeSupervisor {
public:
    using ProbeSupervisor::ProbeSupervisor;
    nlohmann::ordered_json firstRule;
    QCoro::Task<TunnelStartResult> start(BuildConfig buildConfig, bool isOvpn, QString server,
                                         TrafficCallback onTraffic, ExitCallback onCoreExit,
                                         QString ovpnContent, int preferredPort) override {
        BuildConfig build = buildConfig;
        if (!firstRule.is_null()) {
            build = BuildConfig([buildConfig, rule = firstRule](int mixed, int api, bool flag,
                                                                const QString &secret) {
                auto doc = nlohmann::ordered_json::parse(
                    buildConfig(mixed, api, flag, secret).toStdString());
                auto &rules = doc["route"]["rules"];
                rules.insert(rules.begin(), rule);
                return QString::fromStdString(doc.dump(2));
            });
        }
        co_return co_await TunnelSupervisor::start(std::move(build), isOvpn, std::move(server),
                                                   std::move(onTraffic), std::move(onCoreExit),
                                                   std::move(ovpnContent), preferredPort);
    }
};

// A stand-in control API that counts the list reads it answers.
class CountingApi : public QObject {
public:
    CountingApi() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    if (!head.contains("\r\nAuthorization: Bearer s3cret\r\n"))
                        return;
                    if (head.startsWith("DELETE ")) { // the core refuses every close
                        s->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
                        return;
                    }
                    if (!head.startsWith("GET /connections"))
                        return;
                    ++reads;
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    int reads = 0;
    QByteArray body = R"({"connections":[]})";

private:
    QTcpServer m_server;
};

const CoreConnection *rowFor(const ZalvoController &c, const QString &target) {
    for (const CoreConnection &k : c.liveConnections())
        if (k.target() == target)
            return &k;
    return nullptr;
}

} // namespace

class TestControllerConnections : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_state;
    controller_test::DroppingBackend m_backend;
    std::unique_ptr<supervisor_test::CheckServer> m_check;
    HoldingServer m_hold;

    struct Rig {
        FixtureSupervisor *sup = nullptr;
        std::unique_ptr<ZalvoController> c;
        ZalvoController *operator->() const { return c.get(); }
    };

    Rig make() const {
        Settings s = controller_test::quietSettings(
            QStringLiteral("http://127.0.0.1:%1").arg(m_backend.serverPort()));
        s.connectivityCheckHttpsUrl = m_check->url();
        s.connectivityCheckHttpUrl = m_check->url();
        s.singBoxCandidates = QStringList{QStringLiteral(QV_DEVCORE)};
        s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
        auto sup = std::make_unique<FixtureSupervisor>(s);
        Rig r;
        r.sup = sup.get();
        r.c = std::make_unique<ZalvoController>(s, nullptr, std::move(sup));
        r.c->setBridgeEnabled(false);
        Access::policy(r.c).bridge.lanPort = supervisor_test::freePort();
        for (const auto &l : Access::policy(r.c).lines)
            l->host = QStringLiteral("127.0.0.1");
        return r;
    }

    void connectRig(Rig &r) {
        const bool ok = await(r->connect());
        QVERIFY2(ok, qPrintable(r->lastMessage()));
        QVERIFY(r->supervisor().controlApi().port > 0);
    }

    QString url(const QString &host, const QString &path) const {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_hold.port()).arg(path);
    }
    QString target(const QString &host) const {
        return QStringLiteral("%1:%2").arg(host).arg(m_hold.port());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toUtf8());
        m_state = m_dir.filePath(QStringLiteral("networksetup.json"));
        qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
        qputenv("NETWORKSETUP_LOG", m_dir.filePath(QStringLiteral("networksetup.log")).toUtf8());
        QVERIFY(m_backend.isListening());
        // Names dialled through the core, answered without any lookup.
        qputenv("DEVCORE_RESOLVE_OVERRIDE", "hold.test=127.0.0.1,elsewhere.test=127.0.0.1");
        m_check = std::make_unique<supervisor_test::CheckServer>();
        QVERIFY(m_check->port() > 0);
        QVERIFY(m_hold.port() > 0);
    }

    void init() { QVERIFY(standin::writeIdleWifi(m_state)); }

    // Two held requests, one to an address the rules send direct and one to a name that falls to
    // the proxy: each row has the core's rule and chain and our verdict, which agree; closing one
    // ends that request and leaves the other, closing all ends the rest.
    void heldRequestsListedAndClosed() {
        Rig r = make();
        connectRig(r);
        const int before = m_hold.requests;
        auto direct = openThrough(r->localPort(), url(QStringLiteral("127.0.0.1"), "/a"));
        auto proxied = openThrough(r->localPort(), url(QStringLiteral("hold.test"), "/b"));
        QVERIFY(direct && proxied);
        QTRY_COMPARE_WITH_TIMEOUT(m_hold.requests, before + 2, 5000);

        r->setConnectionsWatched(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            rowFor(*r.c, target("hold.test")) && rowFor(*r.c, target("127.0.0.1")), 5000);
        const CoreConnection d = *rowFor(*r.c, target("127.0.0.1"));
        const CoreConnection p = *rowFor(*r.c, target("hold.test"));
        QCOMPARE(d.chains, QStringList{QStringLiteral("direct")});
        QVERIFY2(d.rule.contains(QLatin1String("ip_is_private")) &&
                     d.rule.endsWith(QLatin1String("=> route(direct)")),
                 qPrintable(d.rule));
        QCOMPARE(d.inbound, QStringLiteral("mixed/mixed-in"));
        QCOMPARE(d.network, QStringLiteral("tcp"));
        QVERIFY(d.start.isValid());
        QCOMPARE(d.coreAction(), QStringLiteral("direct"));
        QCOMPARE(d.ourAction, QStringLiteral("direct"));
        QCOMPARE(p.chains, QStringList{QStringLiteral("proxy-") + r->activeLineId()});
        QCOMPARE(p.rule, QStringLiteral("final"));
        QCOMPARE(p.coreAction(), QStringLiteral("proxy"));
        QCOMPARE(p.ourAction, QStringLiteral("proxy"));
        QVERIFY(!d.disagrees() && !p.disagrees());
        // Sorted by start: the request sent first is listed first.
        QVERIFY(d.start <= p.start);

        QSignalSpy proxiedClosed(proxied.get(), &QTcpSocket::disconnected);
        QSignalSpy directClosed(direct.get(), &QTcpSocket::disconnected);
        QVERIFY(await(r->closeConnections(p.id)));
        QTRY_COMPARE_WITH_TIMEOUT(proxiedClosed.size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!rowFor(*r.c, target("hold.test")), 5000);
        QVERIFY(rowFor(*r.c, target("127.0.0.1")));
        QCOMPARE(directClosed.size(), 0);
        QCOMPARE(direct->state(), QAbstractSocket::ConnectedState);

        QVERIFY(await(r->closeConnections(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(directClosed.size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(r->liveConnections().isEmpty(), 5000);

        r->setConnectionsWatched(false);
        await(r->disconnect());
        // With no core there is nothing to ask.
        QVERIFY(!await(r->refreshConnections()));
        QVERIFY(r->liveConnections().isEmpty());
    }

    // The core's document sends one name direct while our rules send it to the proxy: that row
    // is marked, its neighbour through the same core is not.
    void disagreementMarked() {
        Rig r = make();
        r.sup->firstRule = {{"domain", nlohmann::ordered_json::array({"elsewhere.test"})},
                            {"action", "route"},
                            {"outbound", "direct"}};
        connectRig(r);
        QCOMPARE(r->testRoutingTarget(target("elsewhere.test")).action, QStringLiteral("proxy"));
        auto odd = openThrough(r->localPort(), url(QStringLiteral("elsewhere.test"), "/c"));
        auto usual = openThrough(r->localPort(), url(QStringLiteral("hold.test"), "/d"));
        QVERIFY(odd && usual);

        r->setConnectionsWatched(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            rowFor(*r.c, target("elsewhere.test")) && rowFor(*r.c, target("hold.test")), 5000);
        const CoreConnection o = *rowFor(*r.c, target("elsewhere.test"));
        QCOMPARE(o.coreAction(), QStringLiteral("direct"));
        QCOMPARE(o.ourAction, QStringLiteral("proxy"));
        QVERIFY(o.disagrees());
        QVERIFY(!rowFor(*r.c, target("hold.test"))->disagrees());
        await(r->disconnect());
    }

    // The list is read once a period while watched (with the core's secret); unwatched, no timer
    // runs and no read is in flight.
    void readOnlyWhileWatched() {
        CountingApi api;
        QVERIFY(api.port() > 0);
        controller_test::Rig r = controller_test::makeRig(controller_test::quietSettings(
            QStringLiteral("http://127.0.0.1:%1").arg(m_backend.serverPort())));
        r.sup->api = {api.port(), QStringLiteral("s3cret")};
        QVERIFY(!Access::connectionsPolling(*r.c));

        r->setConnectionsWatched(true);
        QTRY_VERIFY_WITH_TIMEOUT(api.reads >= 3, 10000); // once at once, then once a period
        QVERIFY(r->connectionsError().isEmpty());
        r->setConnectionsWatched(false);
        QVERIFY(!Access::connectionsPolling(*r.c));
        QVERIFY(!r->connectionsWatched());
        QVERIFY(r->liveConnections().isEmpty());
    }

    // An answer that is no list says so until a good one comes; a refused close stays said
    // through the reads after it.
    void failuresShown() {
        CountingApi api;
        controller_test::Rig r = controller_test::makeRig(controller_test::quietSettings(
            QStringLiteral("http://127.0.0.1:%1").arg(m_backend.serverPort())));
        r.sup->api = {api.port(), QStringLiteral("s3cret")};
        api.body = "<html>busy</html>";
        r->setConnectionsWatched(true);
        QTRY_COMPARE_WITH_TIMEOUT(r->connectionsError(),
                                  QStringLiteral("核心返回的连接列表无法识别"), 5000);
        api.body = R"({"connections":[]})";
        QTRY_VERIFY_WITH_TIMEOUT(r->connectionsError().isEmpty(), 5000);

        QVERIFY(!await(r->closeConnections(QStringLiteral("gone"))));
        QCOMPARE(r->connectionsError(), QStringLiteral("未能断开该连接"));
        const int reads = api.reads;
        QTRY_VERIFY_WITH_TIMEOUT(api.reads >= reads + 2, 5000);
        QCOMPARE(r->connectionsError(), QStringLiteral("未能断开该连接"));
        r->setConnectionsWatched(false);
    }
};

QTEST_GUILESS_MAIN(TestControllerConnections)
#include "tst_controller_connections.moc"
