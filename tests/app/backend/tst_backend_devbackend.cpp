#include "support/devbackend_process.h"
#include "support/open_descriptors.h"

#include "base/zalvo_http.h"
#include "core/tunnel_supervisor.h"
#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

using Access = ZalvoControllerTestAccess;

namespace {

using namespace std::chrono_literals;

const QByteArray kScenario = R"json({
  "control": true,
  "pairCode": "246810",
  "accounts": [{"email": "tv@quorvane.test", "password": "correct-horse",
                "user": {"plan": "家庭套餐", "quotaGb": 300}}],
  "lines": [
    {"id": "srv_a", "scheme": "trojan", "host": "127.0.0.1", "port": 4431, "secret": "s1"},
    {"id": "srv_b", "scheme": "vless", "host": "127.0.0.1", "port": 4432, "secret": ""},
    {"id": "srv_c", "scheme": "openvpn", "protocol": "OpenVPN", "host": "127.0.0.1", "port": 1194}
  ],
  "routingRules": {"mode": "global", "finalAction": "direct",
                   "customRules": [{"id": "cr_srv", "pattern": "quorvane.test", "action": "direct"}]},
  "devices": [{"id": "dev_phone", "name": "iPhone 15", "os": "iOS", "lastSeen": "2 小时前"}]
})json";

class QuietSupervisor : public TunnelSupervisor {
public:
    using TunnelSupervisor::TunnelSupervisor;
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> ensureDesktopSystemProxy() override { co_return; }
    QCoro::Task<> syncDesktopTrayState(bool, bool, QString) override { co_return; }
    void bindDesktopLifecycleHandlers(AsyncAction, AsyncAction, AsyncAction) override {}
};

std::unique_ptr<ZalvoController> makeController(const QString &apiBaseUrl) {
    Settings s = Settings::defaults();
    s.apiBaseUrl = apiBaseUrl;
    s.demoEmail.clear();
    s.demoPassword.clear();
    s.tvPairPollPeriod = 50ms;
    return std::make_unique<ZalvoController>(s, nullptr,
                                             std::make_unique<QuietSupervisor>(s, nullptr));
}

// The control endpoints, read with the client's own direct HTTP helper.
OrderedJson control(const DevBackendProcess &backend, const QString &path,
                    const QByteArray &postBody = {}) {
    ZalvoHttpClient client(2000ms);
    auto task = postBody.isNull()
                    ? client.get(backend.baseUrl() + path)
                    : client.post(backend.baseUrl() + path, postBody,
                                  {{"Content-Type", ZalvoHttpClient::jsonContentType()}});
    const ZalvoHttpResponse r = QCoro::waitFor(std::move(task));
    return OrderedJson::parse(r.body.begin(), r.body.end(), nullptr, false);
}

QStringList ids(const VpnLineList &lines) {
    QStringList out;
    for (const auto &l : lines)
        out << l->id;
    return out;
}

} // namespace

class TestBackendDevBackend : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    DevBackendProcess m_backend;

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY2(m_backend.start(kScenario), qPrintable(m_backend.error()));
    }

    void signInAndBootstrap() {
        auto c = makeController(QStringLiteral("http://127.0.0.1:1"));
        Access::session(c).isLoggedIn = false;

        // Wrong password: the backend's own text, nothing changes.
        QCOMPARE(QCoro::waitFor(c->login("tv@quorvane.test", "wrong-pass", m_backend.baseUrl())),
                 QStringLiteral("邮箱或密码错误"));
        QVERIFY(!c->isLoggedIn());
        QVERIFY(c->token().isEmpty());

        QCOMPARE(QCoro::waitFor(c->login(" tv@quorvane.test ", "correct-horse", QString())),
                 QString());
        QVERIFY(c->isLoggedIn());
        QVERIFY(c->token().startsWith("qvt_"));
        QCOMPARE(c->user().plan, QStringLiteral("家庭套餐"));
        QCOMPARE(c->user().email, QStringLiteral("tv@quorvane.test"));
        // The line without a credential is dropped, the OpenVPN one kept.
        QCOMPARE(ids(c->lines()), (QStringList{"srv_a", "srv_c"}));
        QCOMPARE(c->routeMode(), QStringLiteral("global"));
        QCOMPARE(c->finalAction(), QStringLiteral("direct"));
        QCOMPARE(c->customRules().size(), 1);
        QStringList devices, current;
        for (const auto &d : c->devices()) {
            devices << d.name;
            if (d.isCurrent)
                current << d.name;
        }
        QCOMPARE(devices, (QStringList{"iPhone 15", "Quorvane-macos"}));
        QCOMPARE(current, QStringList{"Quorvane-macos"});

        // The heartbeat reaches the backend with the session's token.
        control(m_backend, "/__control/requests/clear", "{}");
        Access::connection(c).downloadBytes = 4096;
        Access::connection(c).keepAliveCount = 3;
        QCoro::waitFor(c->sendBackendHeartbeat());
        const OrderedJson beats = control(m_backend, "/__control/heartbeats");
        QVERIFY(beats.is_object() && beats["heartbeats"].is_array());
        QCOMPARE(beats["heartbeats"].size(), size_t(1));
        const OrderedJson &beat = beats["heartbeats"][0];
        QCOMPARE(beat["account"].get<std::string>(), std::string("tv@quorvane.test"));
        QCOMPARE(beat["deviceName"].get<std::string>(), std::string("Quorvane-macos"));
        QCOMPARE(beat["downloadBytes"].get<qint64>(), 4096);
        QCOMPARE(beat["keepAliveCount"].get<qint64>(), 3);
        QCOMPARE(beat["routeMode"].get<std::string>(), std::string("global"));
        QCOMPARE(c->downloadBytes(), 0);
    }

    void televisionPairing() {
        auto c = makeController(m_backend.baseUrl());
        Access::session(c).tvMode = true;
        control(m_backend, "/__control/requests/clear", "{}");
        QCoro::waitFor(c->startTvPairing());
        QCOMPARE(c->tvPairCode(), QStringLiteral("246810"));
        QVERIFY(Access::session(c).tvPairTimer);
        // Pending polls change nothing: a second poll went out, so the first one's answer is in.
        const auto polls = [this] {
            const OrderedJson log = control(m_backend, "/__control/requests");
            int n = 0;
            if (log.is_object() && log["requests"].is_array())
                for (const auto &e : log["requests"])
                    n += e["path"].get<std::string>().rfind("/api/tv/pair/poll", 0) == 0;
            return n;
        };
        QVERIFY(QTest::qWaitFor([&] { return polls() >= 2; }, 30000));
        QVERIFY(c->token().isEmpty());
        QCOMPARE(c->tvPairCode(), QStringLiteral("246810"));

        const OrderedJson approved = control(m_backend, "/__control/pair/approve",
                                             R"({"code":"246810","email":"tv@quorvane.test"})");
        QVERIFY2(approved.is_object(), approved.dump().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(c->user().plan, QStringLiteral("家庭套餐"), 10000);
        QVERIFY(c->token().startsWith("qvt_"));
        QVERIFY(c->tvPairCode().isEmpty());
        QVERIFY(!Access::session(c).tvPairTimer);
        QCOMPARE(ids(c->lines()), (QStringList{"srv_a", "srv_c"}));
    }

    // A backend that accepts connections and never answers (a stuck process): heartbeat after
    // heartbeat, the client must not keep one more socket open each time.
    void silentBackendLeavesNoSocketsBehind() {
        if (openDescriptorCount() < 0)
            QSKIP("open descriptors can only be counted on Linux");
        DevBackendProcess silent;
        QVERIFY2(silent.start(R"({"faults": {"accept": {"hang": true}}})"),
                 qPrintable(silent.error()));
        Settings s = Settings::defaults();
        s.apiBaseUrl = silent.baseUrl();
        s.heartbeatPeriod = 60ms;
        s.heartbeatTimeout = 150ms;
        s.updateKickoffDelay = 1h;
        s.updatePatrolPeriod = 1h;
        ZalvoController c(s, nullptr, std::make_unique<QuietSupervisor>(s, nullptr));
        Access::session(c).token = QStringLiteral("tok");

        const int before = openDescriptorCount();
        c.startBackgroundServices();
        QVERIFY(Access::session(c).heartbeatTimer);
        QSignalSpy ticks(Access::session(c).heartbeatTimer, &QTimer::timeout);
        int highest = before;
        QObject::connect(Access::session(c).heartbeatTimer, &QTimer::timeout, &c,
                         [&highest] { highest = std::max(highest, openDescriptorCount()); });
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 50, 30000);
        const int after = openDescriptorCount();
        // Heartbeats did go out (a socket was open at some tick) ...
        QVERIFY2(highest > before, qPrintable(QStringLiteral("%1 %2").arg(before).arg(highest)));
        // ... and never more than about one at a time: the one running, perhaps with the last
        // one's client not yet deleted (two descriptors each). Piling up, 50 periods gave +100.
        const int slack = 6;
        QVERIFY2(after <= before + slack,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY2(highest <= before + slack,
                 qPrintable(QStringLiteral("%1 -> highest %2").arg(before).arg(highest)));
    }
};

QTEST_GUILESS_MAIN(TestBackendDevBackend)
#include "tst_backend_devbackend.moc"
