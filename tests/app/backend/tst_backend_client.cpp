#include "support/backend_test_server.h"

#include "base/answer_limits.h"

#include "core/tunnel_supervisor.h"
#include "services/zalvo_controller.h"
#include "services/zalvo_updater.h"
#include "support/controller_test_access.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <memory>

using Access = ZalvoControllerTestAccess;

namespace {

using namespace std::chrono_literals;

const QStringList kCatalogIds{"builtin_6", "builtin_3", "builtin_7", "builtin_4",
                              "builtin_5", "builtin_2", "builtin_8", "builtin_1"};

// Keeps the disconnect started by logout away from the machine's system tools.
class QuietSupervisor : public TunnelSupervisor {
public:
    using TunnelSupervisor::TunnelSupervisor;
    int stops = 0;
    bool serving = true; // a core of ours serves the active port
    QCoro::Task<> stop() override {
        ++stops;
        co_return;
    }
    bool coreServing() const override { return serving; }
    QCoro::Task<> ensureDesktopSystemProxy() override { co_return; }
    QCoro::Task<> syncDesktopTrayState(bool, bool, QString) override { co_return; }
    void bindDesktopLifecycleHandlers(AsyncAction, AsyncAction, AsyncAction) override {}
};

Settings testSettings(const QString &apiBaseUrl) {
    Settings s = Settings::defaults();
    s.apiBaseUrl = apiBaseUrl;
    s.demoEmail.clear();
    s.demoPassword.clear();
    // Whatever the build's deployment: the custom-server rule has its own test.
    s.plainHttpServers = true;
    s.heartbeatPeriod = 40ms;
    s.keepAlivePeriod = 40ms;
    s.tvPairPollPeriod = 40ms;
    s.updateKickoffDelay = std::chrono::hours(1);
    s.updatePatrolPeriod = std::chrono::hours(1);
    return s;
}

std::unique_ptr<ZalvoController> makeController(const QString &apiBaseUrl) {
    const Settings s = testSettings(apiBaseUrl);
    return std::make_unique<ZalvoController>(s, nullptr,
                                             std::make_unique<QuietSupervisor>(s, nullptr));
}

// QCoro::waitFor never returns when the task throws; this wrapper turns a throw into a flag.
template <typename T> QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}
inline QCoro::Task<bool> catchingVoid(QCoro::Task<> task) {
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

template <typename T> T run(QCoro::Task<T> task) {
    auto r = QCoro::waitFor(catching(std::move(task)));
    if (!r)
        qFatal("a backend operation threw");
    return *r;
}
// Returns false when the operation let an exception out.
bool runVoid(QCoro::Task<> task) {
    return QCoro::waitFor(catchingVoid(std::move(task)));
}

// A started operation that the test polls for; it lives on the heap so that a test that
// fails early leaves nothing on its stack for the operation to write into.
struct PendingTask {
    bool done = false;
    QString message;
};
QCoro::Task<> finishInto(std::shared_ptr<PendingTask> p, QCoro::Task<QString> task) {
    try {
        p->message = co_await std::move(task);
    } catch (...) {
        p->message = QStringLiteral("threw");
    }
    p->done = true;
}
QCoro::Task<> finishInto(std::shared_ptr<PendingTask> p, QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        p->message = QStringLiteral("threw");
    }
    p->done = true;
}
template <typename T> std::shared_ptr<PendingTask> startTask(QCoro::Task<T> task) {
    auto p = std::make_shared<PendingTask>();
    finishInto(p, std::move(task));
    return p;
}

OrderedJson parse(const QByteArray &text) {
    return OrderedJson::parse(text.begin(), text.end());
}

QStringList lineIds(const ZalvoController &c) {
    QStringList out;
    for (const auto &l : c.lines())
        out << l->id;
    return out;
}

// The fields a bootstrap may change, as comparable values.
QVariantMap snapshot(const ZalvoController &c) {
    QStringList groups, rules, devices, current;
    for (const auto &g : c.groups())
        groups << g.id;
    for (const auto &r : c.customRules())
        rules << r.id;
    for (const auto &d : c.devices()) {
        devices << d.id;
        if (d.isCurrent)
            current << d.id;
    }
    return {
        {"userEmail", c.user().email},
        {"userPlan", c.user().plan},
        {"lines", lineIds(c)},
        {"bridgeExit", c.bridge().exitId},
        {"routeMode", c.routeMode()},
        {"finalAction", c.finalAction()},
        {"groups", groups},
        {"customRules", rules},
        {"devices", devices},
        {"currentDevices", current},
    };
}

QByteArray bigPad() {
    return QByteArray(10 * 1024 * 1024, 'x');
}
// A JSON text with a 10 MiB string between `head` and `tail`.
QByteArray withPad(const char *head, const char *tail) {
    return head + bigPad() + tail;
}
// The same with a pad that leaves the whole answer 1 KiB under the backend answer cap.
QByteArray underCap(const char *head, const char *tail) {
    return head + QByteArray(int(qv::limits::backendAnswerBytes) - 1024, 'x') + tail;
}

// `levels` arrays, each inside the one before: [[[…]]]
QByteArray nested(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

} // namespace

class TestBackendClient : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
    }

    // ---- sign-in ----

    void loginValidation_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::addRow("five-character password") << "a@b.c"
                                                 << "12345"
                                                 << "密码至少 6 位";
        QTest::addRow("no at sign") << "user.example"
                                    << "123456"
                                    << "请输入正确的邮箱";
        QTest::addRow("no at sign, empty password") << ""
                                                    << ""
                                                    << "请输入正确的邮箱";
        QTest::addRow("blank password is not trimmed away")
            << " a@b "
            << "      " << QString(); // six blanks are six characters
        QTest::addRow("five blanks") << "a@b"
                                     << "     "
                                     << "密码至少 6 位";
    }
    void loginValidation() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(R"({"ok":true,"token":"t"})"));
        auto c = makeController(server.baseUrl());
        Access::session(c).isLoggedIn = false;
        const QString message = run(c->login(email, password, QString()));
        QCOMPARE(message, expected);
        QCOMPARE(c->isLoggedIn(), expected.isNull());
        // A rejected form never reaches the backend.
        QCOMPARE(server.requestsTo("/api/auth/login").size(), expected.isNull() ? 1 : 0);
    }

    void loginOutcome_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("token");

        QTest::addRow("ok") << 200 << QByteArray(R"({"ok":true,"token":"tok-1"})") << QString()
                            << "tok-1";
        QTest::addRow("status 500 with ok body")
            << 500 << QByteArray(R"({"ok":true,"token":"tok-5"})") << QString() << "tok-5";
        QTest::addRow("token as number")
            << 200 << QByteArray(R"({"ok":true,"token":42})") << QString() << "42";
        QTest::addRow("ok without token") << 200 << QByteArray(R"({"ok":true})") << QString() << "";
        QTest::addRow("backend error text")
            << 401 << QByteArray(R"({"ok":false,"error":"账号或密码错误"})") << "账号或密码错误"
            << "";
        QTest::addRow("not ok, no error") << 200 << QByteArray(R"({"ok":false})") << "登录失败"
                                          << "";
        QTest::addRow("empty error text")
            << 200 << QByteArray(R"({"ok":false,"error":""})") << "登录失败"
            << "";
        QTest::addRow("ok as text")
            << 200 << QByteArray(R"({"ok":"true","token":"x"})") << "登录失败"
            << "";
        QTest::addRow("ok as 1") << 200 << QByteArray(R"({"ok":1,"token":"x"})") << "登录失败"
                                 << "";
        QTest::addRow("not JSON") << 200 << QByteArray("<html>bad gateway</html>") << "登录失败"
                                  << "";
        QTest::addRow("JSON array") << 200 << QByteArray(R"([{"ok":true}])") << "登录失败"
                                    << "";
        QTest::addRow("JSON text") << 200 << QByteArray(R"("ok")") << "登录失败"
                                   << "";
        QTest::addRow("empty body") << 200 << QByteArray() << "登录失败"
                                    << "";
        QTest::addRow("invalid UTF-8")
            << 200 << QByteArray("{\"ok\":true,\"token\":\"\xff\xfe\"}") << "登录失败"
            << "";
        QTest::addRow("body under the cap")
            << 200 << underCap("{\"ok\":true,\"token\":\"big\",\"pad\":\"", "\"}") << QString()
            << "big";
        QTest::addRow("10 MiB body")
            << 200 << withPad("{\"ok\":true,\"token\":\"big\",\"pad\":\"", "\"}") << "登录失败"
            << "";
        QTest::addRow("10 MiB garbage") << 200 << bigPad() << "登录失败"
                                        << "";
    }
    void loginOutcome() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, token);
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(body, status));
        server.answer("/api/client/bootstrap",
                      ScriptedReply::json(R"({"ok":true,"user":{"email":"boot@x"}})"));
        auto c = makeController(server.baseUrl());
        Access::session(c).isLoggedIn = false;
        QSignalSpy changed(c.get(), &ZalvoController::changed);

        QCOMPARE(run(c->login("u@x", "secret1", QString())), message);
        QCOMPARE(c->isLoggedIn(), message.isNull());
        QCOMPARE(c->token(), token);
        // The bootstrap follows a sign-in that yielded a token, and only then.
        const auto boots = server.requestsTo("/api/client/bootstrap");
        QCOMPARE(boots.size(), token.isEmpty() ? 0 : 1);
        QCOMPARE(c->user().email, token.isEmpty() ? QString() : QStringLiteral("boot@x"));
        if (message.isNull())
            QVERIFY(changed.size() >= 1);
    }

    void signInRequest_data() {
        QTest::addColumn<bool>("tvMode");
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("desktop")
            << false
            << QByteArray(
                   R"({"email":"a@b.c","password":" pa ss ","deviceName":"Quorvane-macos","osName":"macos"})");
        // The television layout is a preview on this desktop build: the same device.
        QTest::addRow("television preview")
            << true
            << QByteArray(
                   R"({"email":"a@b.c","password":" pa ss ","deviceName":"Quorvane-macos","osName":"macos"})");
    }
    void signInRequest() {
        QFETCH(bool, tvMode);
        QFETCH(QByteArray, body);
        RecordingHttpServer oldServer, newServer;
        newServer.answer("/api/auth/login", ScriptedReply::json(R"({"ok":false})"));
        auto c = makeController(oldServer.baseUrl());
        Access::session(c).tvMode = tvMode;

        // The e-mail is trimmed, the password never; the server address is trimmed and kept.
        const QString typed = QStringLiteral("  ") + newServer.baseUrl() + QStringLiteral(" \t");
        QCOMPARE(run(c->login(" a@b.c ", " pa ss ", typed)), QStringLiteral("登录失败"));
        QCOMPARE(c->apiBaseUrl(), newServer.baseUrl());
        QCOMPARE(oldServer.requests.size(), 0);
        QCOMPARE(newServer.requests.size(), 1);
        const RecordedRequest r = newServer.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/auth/login"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(r.body, body);

        // A blank server field keeps the address.
        QCOMPARE(run(c->login("a@b.c", "123456", "   ")), QStringLiteral("登录失败"));
        QCOMPARE(c->apiBaseUrl(), newServer.baseUrl());
        QCOMPARE(newServer.requests.size(), 2);
    }

    // A release build sends the password only over HTTPS, or in clear to this machine. 0.0.0.0
    // reaches the local server while counting as a network address.
    void customServerMustBeHttps_data() {
        QTest::addColumn<bool>("plainHttpServers");
        QTest::addColumn<QString>("address"); // %1 is the server's port
        QTest::addColumn<bool>("sent");
        QTest::addRow("release, plain http to the network")
            << false << "http://0.0.0.0:%1" << false;
        QTest::addRow("release, not a web address") << false << "file:///etc" << false;
        QTest::addRow("release, loopback") << false << "http://127.0.0.1:%1" << true;
        QTest::addRow("development, plain http to the network")
            << true << "http://0.0.0.0:%1" << true;
    }
    void customServerMustBeHttps() {
        QFETCH(bool, plainHttpServers);
        QFETCH(QString, address);
        QFETCH(bool, sent);
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(R"({"ok":false,"error":"已收到"})"));
        const QString before = refusingBaseUrl();
        Settings s = testSettings(before);
        s.plainHttpServers = plainHttpServers;
        ZalvoController c(s, nullptr, std::make_unique<QuietSupervisor>(s, nullptr));
        const QString typed = address.contains("%1") ? address.arg(server.port) : address;

        const QString message = run(c.login("a@b.c", "123456", typed));
        QCOMPARE(server.requests.size(), sent ? 1 : 0);
        QCOMPARE(message, sent
                              ? QStringLiteral("已收到")
                              : QStringLiteral("自定义服务器地址必须以 https:// 开头，密码未发送"));
        QCOMPARE(c.apiBaseUrl(), sent ? typed : before);
        // HTTPS passes the gate (and fails here only because nothing speaks TLS).
        QCOMPARE(run(c.login("a@b.c", "123456",
                             QStringLiteral("https://127.0.0.1:%1").arg(server.port))),
                 QStringLiteral("登录失败"));
    }

    void serverAddressThatIsNotWeb_data() {
        QTest::addColumn<QString>("address");
        QTest::addRow("file") << QStringLiteral("file:///etc");
        QTest::addRow("no scheme") << QStringLiteral("127.0.0.1");
        QTest::addRow("garbage") << QStringLiteral("::not a url::");
    }
    void serverAddressThatIsNotWeb() {
        QFETCH(QString, address);
        auto c = makeController(refusingBaseUrl());
        QCOMPARE(run(c->login("a@b.c", "123456", address)), QStringLiteral("登录失败"));
        QCOMPARE(c->apiBaseUrl(), address);
        QVERIFY(c->token().isEmpty());
    }

    // Backend traffic never goes through a proxy named in the environment. Qt skips proxies for
    // loopback names by itself, so the backend is addressed as 0.0.0.0, which the kernel routes
    // to the local host but Qt does not treat as loopback.
    void requestsIgnoreTheEnvironmentProxy() {
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
        int proxyConnections = 0;
        QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            ++proxyConnections;
            while (auto *s = proxy.nextPendingConnection())
                s->abort();
        });
        const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.serverPort());
        qputenv("http_proxy", proxyUrl);
        qputenv("HTTP_PROXY", proxyUrl);
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        auto restore = qScopeGuard([] {
            qunsetenv("http_proxy");
            qunsetenv("HTTP_PROXY");
        });

        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(R"({"ok":true,"token":"t"})"));
        server.answer("/api/client/bootstrap", ScriptedReply::json(R"({"ok":false})"));
        auto c = makeController(QStringLiteral("http://0.0.0.0:%1").arg(server.port));
        QCOMPARE(run(c->login("a@b.c", "123456", QString())), QString());
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(proxyConnections, 0);
    }

    // ---- bootstrap ----

    void applyBootstrap_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QVariantMap>("changes"); // fields that differ afterwards
        QTest::addColumn<bool>("notifies");

        const QVariantMap none;
        const QVariantMap userOnly{{"userEmail", "u@x"}};
        auto withUser = [](QVariantMap m) {
            m.insert("userEmail", "u@x");
            return m;
        };

        QTest::addRow("not ok") << QByteArray(R"({"ok":false,"user":{"email":"u@x"}})") << none
                                << false;
        QTest::addRow("ok as text")
            << QByteArray(R"({"ok":"true","user":{"email":"u@x"}})") << none << false;
        QTest::addRow("no ok") << QByteArray(R"({"user":{"email":"u@x"}})") << none << false;
        QTest::addRow("array") << QByteArray(R"([{"ok":true,"user":{}}])") << none << false;
        QTest::addRow("text") << QByteArray(R"("ok")") << none << false;
        QTest::addRow("null") << QByteArray("null") << none << false;
        QTest::addRow("no user")
            << QByteArray(
                   R"({"ok":true,"lines":[{"id":"good","secret":"s"}],"routingRules":{"mode":"global"}})")
            << none << false;
        QTest::addRow("user is a list")
            << QByteArray(R"({"ok":true,"user":[],"routingRules":{"mode":"global"}})") << none
            << false;
        QTest::addRow("user quota as text")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x","quotaGb":"500"},"routingRules":{"mode":"global"}})")
            << none << false;
        QTest::addRow("user only")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"}})") << userOnly << true;
        QTest::addRow("user defaults") << QByteArray(R"({"ok":true,"user":{"plan":"基础"}})")
                                       << QVariantMap{{"userPlan", "基础"}} << true;

        QTest::addRow("only unusable lines")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"a","secret":"","scheme":"vless"},{"id":"b"}]})")
            << userOnly << true;
        QTest::addRow("one usable line")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"a"},{"id":"good","secret":"s"}]})")
            << withUser({{"lines", QStringList{"good"}}}) << true;
        QTest::addRow("openvpn lines need no secret")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"o1","scheme":"openvpn"},{"id":"o2","scheme":"vless","protocol":"OpenVPN"}]})")
            << withUser({{"lines", QStringList{"o1", "o2"}}}) << true;
        QTest::addRow("empty lines")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"},"lines":[]})") << userOnly << true;
        QTest::addRow("null lines")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"},"lines":null})") << userOnly << true;
        // A malformed value stops the rest, keeps what came before and still notifies.
        QTest::addRow("lines is an object")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"lines":{"id":"good","secret":"s"},"routingRules":{"mode":"global"}})")
            << userOnly << true;
        QTest::addRow("line that is a number")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"good","secret":"s"},7],"devices":[{"id":"d1"}]})")
            << userOnly << true;

        QTest::addRow("bridge object")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"},"bridge":{"exitId":"builtin_3"}})")
            << withUser({{"bridgeExit", "builtin_3"}}) << true;
        QTest::addRow("bridge not an object is skipped")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"bridge":"on","devices":[{"id":"d1"}]})")
            << withUser({{"devices", QStringList{"d1"}}, {"currentDevices", QStringList{}}})
            << true;

        QTest::addRow("routing without mode keeps it")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"finalAction":"direct"}})")
            << withUser({{"finalAction", "direct"}}) << true;
        QTest::addRow("routing mode global")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"mode":"global","finalAction":null}})")
            << withUser({{"routeMode", "global"}}) << true;
        QTest::addRow("routing not an object is skipped")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":["global"],"devices":[{"id":"d1"}]})")
            << withUser({{"devices", QStringList{"d1"}}, {"currentDevices", QStringList{}}})
            << true;
        QTest::addRow("empty groups keep groups")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"groups":[],"customRules":[]}})")
            << userOnly << true;
        QTest::addRow("groups and rules replaced")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"groups":[{"id":"g1"}],"customRules":[{"id":"c1"},{"id":"c2"}]}})")
            << withUser({{"groups", QStringList{"g1"}}, {"customRules", QStringList{"c1", "c2"}}})
            << true;
        QTest::addRow("groups is an object")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"mode":"global","groups":{"id":"g1"},"customRules":[{"id":"c1"}]}})")
            << withUser({{"routeMode", "global"}}) << true;
        QTest::addRow("group that is a list")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"groups":[{"id":"g1"},[]],"customRules":[{"id":"c1"}]}})")
            << userOnly << true;
        QTest::addRow("custom rules is a text")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"routingRules":{"groups":[{"id":"g1"}],"customRules":"x"},"devices":[{"id":"d1"}]})")
            << withUser({{"groups", QStringList{"g1"}}}) << true;

        QTest::addRow("devices replaced, current by desktop name")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"devices":[{"id":"d1","name":"Quorvane-macos"},{"id":"d2","name":"Quorvane-AndroidTV"}]})")
            << withUser(
                   {{"devices", QStringList{"d1", "d2"}}, {"currentDevices", QStringList{"d1"}}})
            << true;
        QTest::addRow("empty devices keep devices")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"},"devices":[]})") << userOnly << true;
        QTest::addRow("devices is a number")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"},"devices":3})") << userOnly << true;
        QTest::addRow("device that is a text")
            << QByteArray(R"({"ok":true,"user":{"email":"u@x"},"devices":[{"id":"d1"},"d2"]})")
            << userOnly << true;

        QTest::addRow("everything")
            << QByteArray(
                   R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"L","secret":"s"}],"bridge":{"exitId":"L"},)"
                   R"("routingRules":{"mode":"global","finalAction":"reject","groups":[{"id":"g"}],"customRules":[{"id":"c"}]},)"
                   R"("devices":[{"id":"d"}]})")
            << withUser({{"lines", QStringList{"L"}},
                         {"bridgeExit", "L"},
                         {"routeMode", "global"},
                         {"finalAction", "reject"},
                         {"groups", QStringList{"g"}},
                         {"customRules", QStringList{"c"}},
                         {"devices", QStringList{"d"}},
                         {"currentDevices", QStringList{}}})
            << true;
    }
    void applyBootstrap() {
        QFETCH(QByteArray, payload);
        QFETCH(QVariantMap, changes);
        QFETCH(bool, notifies);
        auto c = makeController(refusingBaseUrl());
        // One imported line: a usable bootstrap drops it along with the catalog.
        auto imported = std::make_shared<VpnLine>();
        imported->id = "local_1_0";
        imported->secret = "x";
        Access::policy(c).lines.prepend(imported);

        QVariantMap expected = snapshot(*c);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            expected.insert(it.key(), it.value());
        QSignalSpy changed(c.get(), &ZalvoController::changed);

        c->_applyBootstrapPayload(parse(payload));
        QCOMPARE(snapshot(*c), expected);
        QCOMPARE(changed.size(), notifies ? 1 : 0);
        QVERIFY(!c->lines().isEmpty());
    }

    void bootstrapRequest() {
        RecordingHttpServer server;
        server.answer(
            "/api/client/bootstrap",
            ScriptedReply::json(
                R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"L","secret":"s"}]})"));
        auto c = makeController(server.baseUrl());

        // Without a token nothing is asked.
        QVERIFY(runVoid(c->_fetchBootstrapWithToken()));
        QCOMPARE(server.requests.size(), 0);

        Access::session(c).token = "tok";
        Access::policy(c).routeMode = "global";
        QVERIFY(runVoid(c->_fetchBootstrapWithToken()));
        QCOMPARE(server.requests.size(), 1);
        const RecordedRequest r = server.requests.first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, QStringLiteral("/api/client/bootstrap"));
        QCOMPARE(r.query, QStringLiteral("mode=global"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(lineIds(*c), QStringList{"L"});
    }

    void bootstrapAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("raises");
        QTest::addRow("status 500 with ok body")
            << 500 << QByteArray(R"({"ok":true,"user":{"email":"u@x"}})") << true << false;
        QTest::addRow("not JSON") << 200 << QByteArray("oops") << false << true;
        QTest::addRow("invalid UTF-8")
            << 200 << QByteArray("{\"ok\":true,\"user\":{\"email\":\"\xc3\x28\"}}") << false
            << true;
        QTest::addRow("JSON array") << 200 << QByteArray("[]") << false << false;
        QTest::addRow("payload under the cap")
            << 200 << underCap("{\"ok\":true,\"user\":{\"email\":\"u@x\",\"pad\":\"", "\"}}")
            << true << false;
        QTest::addRow("10 MiB payload")
            << 200 << withPad("{\"ok\":true,\"user\":{\"email\":\"u@x\",\"plan\":\"", "\"}}")
            << false << true;
        // A complete-looking object whose announced length never arrives is not used.
        QTest::addRow("cut short")
            << -1 << QByteArray(R"({"ok":true,"user":{"email":"u@x"}})") << false << true;
        QTest::addRow("deep nesting") << 200 << QByteArray(100000, '[') << false << true;
    }
    void bootstrapAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, applied);
        QFETCH(bool, raises);
        RecordingHttpServer server;
        server.answer("/api/client/bootstrap", status < 0 ? ScriptedReply::truncated(body)
                                                          : ScriptedReply::json(body, status));
        auto c = makeController(server.baseUrl());
        Access::session(c).token = "tok";
        // Failures reach the caller (which swallows them), never the state.
        QCOMPARE(runVoid(c->_fetchBootstrapWithToken()), !raises);
        QCOMPARE(c->user().email, applied ? QStringLiteral("u@x") : QString());
        QCOMPARE(lineIds(*c), kCatalogIds);
    }

    // The sign-in stands when its bootstrap fails.
    void syncSurvivesBootstrapFailure() {
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(R"({"ok":true,"token":"t"})"));
        server.answer("/api/client/bootstrap", ScriptedReply::json("not json"));
        auto c = makeController(server.baseUrl());
        const SyncOutcome outcome = run(c->trySyncFromServer("a@b", "pw"));
        QVERIFY(outcome.signedIn);
        QCOMPARE(c->token(), QStringLiteral("t"));
        QCOMPARE(server.requestsTo("/api/client/bootstrap").size(), 1);
    }

    // A token that would split the header line is never put on the wire.
    void tokenWithLineBreakIsNotSent() {
        RecordingHttpServer server;
        server.answer("/api/client/bootstrap",
                      ScriptedReply::json(R"({"ok":true,"user":{"email":"u@x"}})"));
        server.answer("/api/client/heartbeat",
                      ScriptedReply::json(R"({"ok":true,"user":{"email":"u@x"}})"));
        auto c = makeController(server.baseUrl());
        Access::session(c).token = "abc\r\nX-Injected: 1";
        QVERIFY(!runVoid(c->_fetchBootstrapWithToken()));
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        // A window: a request that is never sent leaves no event to wait for.
        QTest::qWait(20);
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(c->user().email, QString());
    }

    // ---- heartbeat ----

    void heartbeatWithoutTokenSignsInThenStops() {
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(R"({"ok":false})"));
        auto c = makeController(server.baseUrl());
        Access::connection(c).downloadBytes = 10;
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(server.requests.size(), 2);
        for (const auto &r : server.requests) {
            QCOMPARE(r.path, QStringLiteral("/api/auth/login"));
            QCOMPARE(
                r.body,
                QByteArray(
                    R"({"email":"","password":"","deviceName":"Quorvane-macos","osName":"macos"})"));
        }
        // No heartbeat was sent, so nothing was taken.
        QCOMPARE(c->downloadBytes(), 10);
    }

    void heartbeatWithoutTokenUsesTheSignInToken() {
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::json(R"({"ok":true,"token":"demo"})"));
        server.answer("/api/client/bootstrap", ScriptedReply::json(R"({"ok":false})"));
        server.answer("/api/client/heartbeat", ScriptedReply::json(R"({"ok":true})"));
        Settings s = testSettings(server.baseUrl());
        s.demoEmail = "demo@x";
        s.demoPassword = "demo-pw";
        ZalvoController c(s, nullptr, std::make_unique<QuietSupervisor>(s, nullptr));
        QVERIFY(runVoid(c.sendBackendHeartbeat()));
        const auto logins = server.requestsTo("/api/auth/login");
        QCOMPARE(logins.size(), 1);
        QVERIFY(logins.first().body.startsWith(R"({"email":"demo@x","password":"demo-pw",)"));
        const auto beats = server.requestsTo("/api/client/heartbeat");
        QCOMPARE(beats.size(), 1);
        QCOMPARE(beats.first().header("Authorization"), QByteArray("Bearer demo"));
    }

    void heartbeatRequest_data() {
        QTest::addColumn<bool>("tvMode");
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("desktop")
            << false
            << QByteArray(
                   R"({"deviceName":"Quorvane-macos","osName":"macos","connected":true,"lineId":"builtin_3",)"
                   R"("routeMode":"global","keepAliveCount":7,"downloadBytes":1234,"uploadBytes":56})");
        QTest::addRow("television preview")
            << true
            << QByteArray(
                   R"({"deviceName":"Quorvane-macos","osName":"macos","connected":true,"lineId":"builtin_3",)"
                   R"("routeMode":"global","keepAliveCount":7,"downloadBytes":1234,"uploadBytes":56})");
    }
    void heartbeatRequest() {
        QFETCH(bool, tvMode);
        QFETCH(QByteArray, body);
        RecordingHttpServer server;
        server.answer("/api/client/heartbeat", ScriptedReply::json(R"({"ok":true})"));
        auto c = makeController(server.baseUrl());
        Access::session(c).tvMode = tvMode;
        Access::session(c).token = "tok";
        Access::connection(c).tunnelState = TunnelState::connected;
        Access::policy(c).bridge.enabled = false;
        Access::policy(c).activeLineId = "builtin_3";
        Access::policy(c).routeMode = "global";
        Access::connection(c).keepAliveCount = 7;
        Access::connection(c).downloadBytes = 1234;
        Access::connection(c).uploadBytes = 56;
        QSignalSpy traffic(c.get(), &ZalvoController::trafficChanged);
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(server.requests.size(), 1);
        const RecordedRequest r = server.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/client/heartbeat"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r.body, body);
        QCOMPARE(c->downloadBytes(), 0);
        QCOMPARE(c->uploadBytes(), 0);
        // A screen showing the counters hears of the reset.
        QCOMPARE(traffic.count(), 1);

        // The next one reports only what moved since.
        Access::connection(c).tunnelState = TunnelState::disconnected;
        Access::connection(c).downloadBytes = 5;
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(server.requests.size(), 2);
        const auto next = parse(server.requests.last().body);
        QCOMPARE(next["connected"].get<bool>(), false);
        QCOMPARE(next["downloadBytes"].get<qint64>(), 5);
        QCOMPARE(next["uploadBytes"].get<qint64>(), 0);

        // Still "connected" on screen, but the core is gone (its exit not handled yet): the
        // heartbeat does not claim a tunnel that nothing serves.
        Access::connection(c).tunnelState = TunnelState::connected;
        static_cast<QuietSupervisor *>(&c->supervisor())->serving = false;
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(parse(server.requests.last().body)["connected"].get<bool>(), false);
    }

    void heartbeatAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("userReplaced");
        QTest::addRow("ok with user")
            << 200 << QByteArray(R"({"ok":true,"user":{"email":"hb@x","usedGb":1}})") << true;
        QTest::addRow("status 500 ignores the body")
            << 500 << QByteArray(R"({"ok":true,"user":{"email":"hb@x"}})") << false;
        QTest::addRow("status 201 ignores the body")
            << 201 << QByteArray(R"({"ok":true,"user":{"email":"hb@x"}})") << false;
        QTest::addRow("not ok") << 200 << QByteArray(R"({"ok":false,"user":{"email":"hb@x"}})")
                                << false;
        QTest::addRow("ok without user") << 200 << QByteArray(R"({"ok":true})") << false;
        QTest::addRow("user not an object")
            << 200 << QByteArray(R"({"ok":true,"user":"hb@x"})") << false;
        QTest::addRow("user with text number")
            << 200 << QByteArray(R"({"ok":true,"user":{"email":"hb@x","usedGb":"1"}})") << false;
        QTest::addRow("not JSON") << 200 << QByteArray("{") << false;
        QTest::addRow("invalid UTF-8")
            << 200 << QByteArray("{\"ok\":true,\"user\":{\"email\":\"\xff\"}}") << false;
        QTest::addRow("under the cap")
            << 200 << underCap("{\"ok\":true,\"user\":{\"email\":\"hb@x\"},\"pad\":\"", "\"}")
            << true;
        QTest::addRow("10 MiB") << 200
                                << withPad("{\"ok\":true,\"user\":{\"email\":\"hb@x\"},\"pad\":\"",
                                           "\"}")
                                << false;
    }
    void heartbeatAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, userReplaced);
        RecordingHttpServer server;
        server.answer("/api/client/heartbeat", ScriptedReply::json(body, status));
        auto c = makeController(server.baseUrl());
        Access::session(c).token = "tok";
        QSignalSpy changed(c.get(), &ZalvoController::changed);
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(c->user().email, userReplaced ? QStringLiteral("hb@x") : QString());
        QCOMPARE(changed.size(), userReplaced ? 1 : 0);
    }

    // An idle tunnel's heartbeats bring the same account back each time: only a change of it
    // notifies, so the screens are not re-evaluated for nothing.
    void heartbeatNotifiesOnlyAChangedAccount() {
        RecordingHttpServer server;
        const QByteArray same(R"({"ok":true,"user":{"email":"hb@x","usedGb":1}})");
        server.answerInTurn(
            "/api/client/heartbeat",
            {ScriptedReply::json(same), ScriptedReply::json(same),
             ScriptedReply::json(R"({"ok":true,"user":{"email":"hb@x","usedGb":2}})")});
        auto c = makeController(server.baseUrl());
        Access::session(c).token = "tok";
        QSignalSpy changed(c.get(), &ZalvoController::changed);
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(changed.size(), 1);
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(changed.size(), 1);
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(c->user().usedGb, 2.0);
    }

    void heartbeatClearsCountersWhenItFails() {
        auto c = makeController(refusingBaseUrl());
        Access::session(c).token = "tok";
        Access::connection(c).downloadBytes = 999;
        Access::connection(c).uploadBytes = 111;
        QVERIFY(runVoid(c->sendBackendHeartbeat()));
        QCOMPARE(c->downloadBytes(), 0);
        QCOMPARE(c->uploadBytes(), 0);
    }

    // ---- television pairing ----

    void pairingWithoutBackend_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("unreachable") << true << QByteArray();
        QTest::addRow("not ok") << false << QByteArray(R"({"ok":false,"code":"111111"})");
        QTest::addRow("not JSON") << false << QByteArray("<html>");
        QTest::addRow("ok as text") << false << QByteArray(R"({"ok":"true","code":"111111"})");
    }
    void pairingWithoutBackend() {
        QFETCH(bool, refused);
        QFETCH(QByteArray, body);
        RecordingHttpServer server;
        server.answer("/api/tv/pair/start", ScriptedReply::json(body));
        server.answer("/api/tv/pair/poll",
                      ScriptedReply::json(R"({"status":"approved","token":"t"})"));
        auto c = makeController(refused ? refusingBaseUrl() : server.baseUrl());
        QSignalSpy changed(c.get(), &ZalvoController::changed);
        QVERIFY(runVoid(c->startTvPairing()));

        QCOMPARE(c->tvPairCode().size(), 6);
        bool ok = false;
        const int code = c->tvPairCode().toInt(&ok);
        QVERIFY(ok);
        QVERIFY(code >= 100000);
        QVERIFY(code <= 100000 + 999 * 819);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!Access::session(c).tvPairTimer);
        QTest::qWait(200); // five poll periods
        QCOMPARE(server.requestsTo("/api/tv/pair/poll").size(), 0);
        QVERIFY(c->token().isEmpty());
    }

    void pairingPollsUntilApproved() {
        RecordingHttpServer server;
        server.answer("/api/tv/pair/start", ScriptedReply::json(R"({"ok":true,"code":123456})"));
        server.answerInTurn(
            "/api/tv/pair/poll",
            {ScriptedReply::json("not json"), ScriptedReply::json(R"({"status":"pending"})"),
             ScriptedReply::json(R"({"status":"approved"})"),
             ScriptedReply::json(R"({"status":"approved","token":null})"),
             ScriptedReply::json(R"({"status":"approved","token":"tv-tok"})", 500)});
        server.answer("/api/client/bootstrap",
                      ScriptedReply::json(R"({"ok":true,"user":{"email":"tv@x"}})"));
        auto c = makeController(server.baseUrl());
        Access::session(c).tvMode = true;
        QSignalSpy approved(c.get(), &ZalvoController::tvPairApproved);

        QVERIFY(runVoid(c->startTvPairing()));
        const auto starts = server.requestsTo("/api/tv/pair/start");
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().body, QByteArray(R"({"tvName":"Quorvane 客厅电视"})"));
        QCOMPARE(starts.first().header("Content-Type"),
                 QByteArray("application/json; charset=utf-8"));
        QVERIFY(!starts.first().hasHeader("Authorization"));
        QCOMPARE(c->tvPairCode(), QStringLiteral("123456"));
        QVERIFY(Access::session(c).tvPairTimer);

        QTRY_COMPARE_WITH_TIMEOUT(c->user().email, QStringLiteral("tv@x"), 10000);
        QCOMPARE(c->token(), QStringLiteral("tv-tok"));
        QVERIFY(c->tvPairCode().isEmpty());
        QVERIFY(!Access::session(c).tvPairTimer);
        QCOMPARE(approved.count(), 1); // the screen's toast
        const auto polls = server.requestsTo("/api/tv/pair/poll");
        QVERIFY(polls.size() >= 5); // a tick may start one more before the approval lands
        for (const auto &p : polls) {
            QCOMPARE(p.query, QStringLiteral("code=123456"));
            QVERIFY(!p.hasHeader("Authorization"));
        }
        QCOMPARE(server.requestsTo("/api/client/bootstrap").first().header("Authorization"),
                 QByteArray("Bearer tv-tok"));
        // A window: a poll that does not come has no event to wait for.
        QTest::qWait(200);
        QCOMPARE(server.requestsTo("/api/tv/pair/poll").size(), polls.size());
    }

    // A code that is never approved is polled until the limit, then the poll stops and says so;
    // a code with URL syntax in it stays one query value.
    void pairingPollStopsAtTheLimitAndEncodesTheCode() {
        RecordingHttpServer server;
        server.answer("/api/tv/pair/start",
                      ScriptedReply::json("{\"ok\":true,\"code\":\"12 3&x=1#f\"}"));
        server.answer("/api/tv/pair/poll", ScriptedReply::json(R"({"status":"pending"})"));
        Settings s = testSettings(server.baseUrl());
        s.tvPairPollLimit = 400ms;
        ZalvoController c(s, nullptr, std::make_unique<QuietSupervisor>(s, nullptr));
        QVERIFY(runVoid(c.startTvPairing()));
        QTRY_VERIFY(server.requestsTo("/api/tv/pair/poll").size() >= 1);
        QCOMPARE(server.requestsTo("/api/tv/pair/poll").first().query,
                 QStringLiteral("code=12%203%26x%3D1%23f"));
        QTRY_COMPARE_WITH_TIMEOUT(c.lastMessage(), QStringLiteral("配对码已超时，请重新获取配对码"),
                                  10000);
        QVERIFY(!Access::session(c).tvPairTimer);
        QTest::qWait(50); // a poll already on its way may still land
        const auto polled = server.requestsTo("/api/tv/pair/poll").size();
        // A window: a poll that does not come has no event to wait for.
        QTest::qWait(200);
        QCOMPARE(server.requestsTo("/api/tv/pair/poll").size(), polled);
    }

    // A code shown when television mode is left is polled by nobody: coming back shows none,
    // so the tile offers a new pairing instead of a code that can no longer sign in.
    void leavingTvModeDropsTheShownCode() {
        RecordingHttpServer server;
        server.answer("/api/tv/pair/start", ScriptedReply::json(R"({"ok":true,"code":"222333"})"));
        server.answer("/api/tv/pair/poll", ScriptedReply::json(R"({"status":"pending"})"));
        auto c = makeController(server.baseUrl());
        c->setTvMode(true);
        QVERIFY(runVoid(c->startTvPairing()));
        QCOMPARE(c->tvPairCode(), QStringLiteral("222333"));
        QSignalSpy changed(c.get(), &ZalvoController::changed);
        c->setTvMode(false);
        QVERIFY(!Access::session(c).tvPairTimer);
        QVERIFY(c->tvPairCode().isEmpty());
        QVERIFY(changed.count() >= 1);
        c->setTvMode(true);
        QVERIFY(c->tvPairCode().isEmpty());
        QVERIFY(!Access::session(c).tvPairTimer);
    }

    void pollWithoutCodeDoesNothing() {
        RecordingHttpServer server;
        auto c = makeController(server.baseUrl());
        QVERIFY(runVoid(c->_pollTvPairOnce()));
        QCOMPARE(server.requests.size(), 0);
    }

    // A new pairing start stops the polling of the previous code.
    void newPairingReplacesTheTimer() {
        RecordingHttpServer server;
        server.answerInTurn("/api/tv/pair/start",
                            {ScriptedReply::json(R"({"ok":true,"code":"111111"})"),
                             ScriptedReply::json(R"({"ok":false})")});
        server.answer("/api/tv/pair/poll", ScriptedReply::json(R"({"status":"pending"})"));
        auto c = makeController(server.baseUrl());
        QVERIFY(runVoid(c->startTvPairing()));
        QTRY_VERIFY(server.requestsTo("/api/tv/pair/poll").size() >= 1);
        QVERIFY(runVoid(c->startTvPairing()));
        QVERIFY(!Access::session(c).tvPairTimer);
        QVERIFY(c->tvPairCode() != QStringLiteral("111111"));
        QTest::qWait(50); // a poll already on its way may still land
        const auto polled = server.requestsTo("/api/tv/pair/poll").size();
        // A window: a poll that does not come has no event to wait for.
        QTest::qWait(200);
        QCOMPARE(server.requestsTo("/api/tv/pair/poll").size(), polled);
    }

    // Leaving television mode while the start is still waiting for its code: the late answer
    // starts no polling. Staying in the mode is the control row.
    void leavingTvModeDuringStartStopsPairing_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("polls");
        QTest::addRow("mode stays on") << "nothing" << true;
        QTest::addRow("mode left") << "off" << false;
        QTest::addRow("mode left and entered again") << "off-on" << false;
    }
    void leavingTvModeDuringStartStopsPairing() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, polls);
        RecordingHttpServer server;
        server.answer("/api/tv/pair/start", ScriptedReply::never());
        server.answer("/api/tv/pair/poll", ScriptedReply::json(R"({"status":"pending"})"));
        auto c = makeController(server.baseUrl());
        c->setTvMode(true);
        const auto pending = startTask(c->startTvPairing());
        QTRY_COMPARE(server.requestsTo("/api/tv/pair/start").size(), 1);
        if (meanwhile.startsWith("off"))
            c->setTvMode(false);
        if (meanwhile == "off-on")
            c->setTvMode(true);
        server.answerHung(R"({"ok":true,"code":"654321"})");
        QTRY_VERIFY(pending->done);

        QCOMPARE(bool(Access::session(c).tvPairTimer), polls);
        QCOMPARE(c->tvPairCode(), polls ? QStringLiteral("654321") : QString());
        if (polls)
            QTRY_VERIFY(server.requestsTo("/api/tv/pair/poll").size() >= 2);
        else
            QCOMPARE(server.requestsTo("/api/tv/pair/poll").size(), 0);
    }

    // ---- local commands ----

    void logoutKeepsSession() {
        auto c = makeController(refusingBaseUrl());
        Access::session(c).token = "tok";
        QSignalSpy changed(c.get(), &ZalvoController::changed);
        c->logout();
        QVERIFY(!c->isLoggedIn());
        QVERIFY(changed.size() >= 1); // the disconnect it starts may notify as well
        QCOMPARE(c->token(), QStringLiteral("tok"));
    }

    void removeDevice_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("left");
        QTest::addRow("current device") << "d_mac" << QStringList{"d_win", "d_ios", "d_win"};
        QTest::addRow("every entry with the id") << "d_win" << QStringList{"d_mac", "d_ios"};
        QTest::addRow("unknown") << "nope" << QStringList{"d_mac", "d_win", "d_ios", "d_win"};
    }
    void removeDevice() {
        QFETCH(QString, id);
        QFETCH(QStringList, left);
        RecordingHttpServer server;
        auto c = makeController(server.baseUrl());
        Access::session(c).devices.append(c->devices().at(1)); // a duplicate id
        QSignalSpy changed(c.get(), &ZalvoController::changed);
        c->removeDevice(id);
        QStringList ids;
        for (const auto &d : c->devices())
            ids << d.id;
        QCOMPARE(ids, left);
        QCOMPARE(changed.size(), 1);
        // A window: a request that is never sent leaves no event to wait for.
        QTest::qWait(20);
        QCOMPARE(server.requests.size(), 0); // purely local
    }

    // ---- hostile answers ----

    // 40,000 levels once crashed the client in the recursive copy or dump after parsing. Each
    // entry point refuses the answer as it refuses any that is not JSON.
    void deepNestingIsRefused_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("body");
        const QByteArray deep = nested(40000);
        QTest::addRow("sign-in error") << "login"
                                       << R"({"ok":false,"error":)" + deep + "}";
        QTest::addRow("bootstrap user")
            << "bootstrap"
            << R"({"ok":true,"user":{"email":"u@x","plan":)" + deep + "}}";
        QTest::addRow("a line's params")
            << "bootstrap"
            << R"({"ok":true,"user":{"email":"u@x"},"lines":[{"id":"L","secret":"s","params":{"x":)" +
                   deep + "}}]}";
        QTest::addRow("heartbeat user")
            << "heartbeat"
            << R"({"ok":true,"user":{"email":"hb@x","plan":)" + deep + "}}";
        QTest::addRow("update check")
            << "update"
            << R"({"ok":true,"latestVersion":"99.0.0","notes":)" + deep + "}";
        QTest::addRow("release feed") << "feed"
                                      << R"({"tag_name":"v99.0.0","body":)" + deep + "}";
        // At the bound the answer is still taken.
        QTest::addRow("64 levels at sign-in")
            << "login-ok"
            << R"({"ok":true,"token":"t","x":)" + nested(63) + "}";
    }
    void deepNestingIsRefused() {
        QFETCH(QString, entry);
        QFETCH(QByteArray, body);
        RecordingHttpServer server;
        auto c = makeController(server.baseUrl());
        Access::session(c).isLoggedIn = false;
        if (entry == "login" || entry == "login-ok") {
            server.answer("/api/auth/login", ScriptedReply::json(body));
            const QString message = run(c->login("u@x", "secret1", QString()));
            QCOMPARE(message, entry == "login" ? QStringLiteral("登录失败") : QString());
            QCOMPARE(c->isLoggedIn(), entry == "login-ok");
        } else if (entry == "bootstrap") {
            server.answer("/api/client/bootstrap", ScriptedReply::json(body));
            Access::session(c).token = "tok";
            QVERIFY(!runVoid(c->_fetchBootstrapWithToken()));
            QCOMPARE(c->user().email, QString());
            QCOMPARE(lineIds(*c), kCatalogIds);
        } else if (entry == "heartbeat") {
            server.answer("/api/client/heartbeat", ScriptedReply::json(body));
            Access::session(c).token = "tok";
            QVERIFY(runVoid(c->sendBackendHeartbeat()));
            QCOMPARE(c->user().email, QString());
        } else {
            // The backend's answer is dropped for the feed's; a refused feed fails the check.
            const QByteArray feed = entry == "feed" ? body : QByteArray(R"({"tag_name":"v0.0.1"})");
            server.answer("/api/update/check", ScriptedReply::json(body));
            server.answer("/feed", ScriptedReply::json(feed));
            auto check = [](QString base, QString feedUrl) -> QCoro::Task<QString> {
                try {
                    const ZalvoUpdateInfo info =
                        co_await ZalvoUpdater::checkForUpdate(std::nullopt, base, false, feedUrl);
                    co_return info.latestVersion;
                } catch (const ZalvoError &e) {
                    co_return QStringLiteral("failed: ") + e.message();
                }
            };
            const QString result =
                QCoro::waitFor(check(server.baseUrl(), server.baseUrl() + QStringLiteral("/feed")));
            QCOMPARE(result, entry == "feed"
                                 ? QStringLiteral("failed: release feed: not a JSON object")
                                 : QStringLiteral("0.0.1"));
        }
    }

    // What the backend sends is cut to size before a screen sees it.
    void bootstrapTextsAndListsAreCapped() {
        OrderedJson lines = OrderedJson::array();
        for (int i = 0; i < qv::limits::maxLines + 5; ++i)
            lines.push_back({{"id", "L" + std::to_string(i)},
                             {"secret", "s"},
                             {"name", std::string(300, 'n')},
                             {"note", std::string(2000, 'o')},
                             {"warning", std::string(1100, 'w')}});
        // A pair that would straddle the cut is dropped whole, never halved.
        lines[0]["name"] = std::string(254, 'n') + "\xf0\x9f\x98\x80" + "tail";
        OrderedJson devices = OrderedJson::array();
        for (int i = 0; i < qv::limits::maxDevices + 5; ++i)
            devices.push_back({{"id", "d" + std::to_string(i)}, {"name", std::string(257, 'd')}});
        const OrderedJson payload = {{"ok", true},
                                     {"user", {{"email", std::string(300, 'e') + "@x"}}},
                                     {"lines", lines},
                                     {"devices", devices}};
        RecordingHttpServer server;
        server.answer("/api/client/bootstrap",
                      ScriptedReply::json(QByteArray::fromStdString(payload.dump())));
        auto c = makeController(server.baseUrl());
        Access::session(c).token = "tok";
        QVERIFY(runVoid(c->_fetchBootstrapWithToken()));

        const QString ellipsis(QChar(0x2026));
        QCOMPARE(c->user().email, QString(255, 'e') + ellipsis);
        QCOMPARE(c->lines().size(), qv::limits::maxLines);
        QCOMPARE(c->lines().first()->name, QString(254, 'n') + ellipsis);
        const VpnLine &line = *c->lines().last();
        QCOMPARE(line.id, QStringLiteral("L999"));
        QCOMPARE(line.name, QString(255, 'n') + ellipsis);
        QCOMPARE(line.note, QString(1023, 'o') + ellipsis);
        QCOMPARE(line.warning, QString(1023, 'w') + ellipsis);
        QCOMPARE(c->devices().size(), qv::limits::maxDevices);
        QCOMPARE(c->devices().last().name, QString(255, 'd') + ellipsis);
    }

    void signInErrorAndUpdateNotesAreCapped() {
        RecordingHttpServer server;
        const OrderedJson error = {{"ok", false}, {"error", std::string(5000, 'x')}};
        server.answer("/api/auth/login",
                      ScriptedReply::json(QByteArray::fromStdString(error.dump())));
        const OrderedJson feed = {{"tag_name", "v0.0.1"}, {"body", std::string(100000, 'b')}};
        server.answer("/feed", ScriptedReply::json(QByteArray::fromStdString(feed.dump())));
        auto c = makeController(server.baseUrl());
        const QString message = run(c->login("u@x", "secret1", QString()));
        QCOMPARE(message, QString(qv::limits::warningChars - 1, 'x') + QChar(0x2026));

        auto notes = [](QString base) -> QCoro::Task<QString> {
            try {
                co_return (co_await ZalvoUpdater::checkForUpdate(std::nullopt, base, false,
                                                                 base + QStringLiteral("/feed")))
                    .notes;
            } catch (...) {
                co_return QStringLiteral("failed");
            }
        };
        QCOMPARE(QCoro::waitFor(notes(server.baseUrl())),
                 QString(qv::limits::updateNotesChars - 1, 'b') + QChar(0x2026));
    }

    // Whether the LAN reaches the proxy is the user's setting; the backend's other bridge fields
    // still apply.
    void bootstrapNeverSwitchesLanSharing_data() {
        QTest::addColumn<bool>("localShare");
        QTest::addColumn<qint64>("localPort");
        QTest::addColumn<QByteArray>("bridge");
        QTest::addRow("backend turns it on")
            << false << qint64(7890)
            << QByteArray(R"({"enabled":false,"exitId":"L","lanShare":true,"lanPort":1080})");
        QTest::addRow("backend turns it off")
            << true << qint64(9000)
            << QByteArray(R"({"enabled":false,"exitId":"L","lanShare":false,"lanPort":7890})");
    }
    void bootstrapNeverSwitchesLanSharing() {
        QFETCH(bool, localShare);
        QFETCH(qint64, localPort);
        QFETCH(QByteArray, bridge);
        auto c = makeController(refusingBaseUrl());
        Access::policy(c).bridge.lanShare = localShare;
        Access::policy(c).bridge.lanPort = localPort;
        c->_applyBootstrapPayload(
            parse(R"({"ok":true,"user":{"email":"u@x"},"bridge":)" + bridge + "}"));
        QCOMPARE(c->bridge().exitId, QStringLiteral("L"));
        QCOMPARE(c->bridge().enabled, false);
        QCOMPARE(c->bridge().lanShare, localShare);
        QCOMPARE(c->bridge().lanPort, localPort);
    }

    // ---- the UI thread keeps running ----

    // A backend that takes the request and stays silent: no read time-out, no blocked loop.
    void silentBackendDoesNotBlock() {
        RecordingHttpServer server;
        server.answer("/api/auth/login", ScriptedReply::never());
        server.answer("/api/client/bootstrap", ScriptedReply::json(R"({"ok":false})"));
        auto c = makeController(server.baseUrl());

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);

        const auto login = startTask(c->login("a@b.c", "123456", QString()));
        QVERIFY(!login->done);
        // Longer than the connect time-out: a silent answer is waited for.
        QTest::qWait(2300);
        QVERIFY(!login->done);
        QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks)));
        QCOMPARE(server.requests.size(), 1);

        // The late answer still counts.
        server.answerHung(R"({"ok":true,"token":"late"})");
        QTRY_VERIFY(login->done);
        QCOMPARE(login->message, QString());
        QCOMPARE(c->token(), QStringLiteral("late"));
    }

    // A backend that takes the request and never answers: every exchange ends at its own total
    // time-out and lets go of the connection. The other limits are far away, so only the right
    // one can end the exchange in time.
    void silentAnswerEndsAtTheTotalTimeout_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addRow("sign-in") << "login"
                                 << "/api/auth/login";
        QTest::addRow("bootstrap") << "bootstrap"
                                   << "/api/client/bootstrap";
        QTest::addRow("heartbeat") << "heartbeat"
                                   << "/api/client/heartbeat";
        QTest::addRow("pairing start") << "pairStart"
                                       << "/api/tv/pair/start";
        QTest::addRow("pairing poll") << "poll"
                                      << "/api/tv/pair/poll";
    }
    void silentAnswerEndsAtTheTotalTimeout() {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        RecordingHttpServer server;
        server.answer(path, ScriptedReply::never());
        Settings s = testSettings(server.baseUrl());
        s.backendRequestTimeout = 1h;
        s.heartbeatTimeout = 1h;
        s.pairPollTimeout = 1h;
        if (operation == "heartbeat")
            s.heartbeatTimeout = 300ms;
        else if (operation == "poll")
            s.pairPollTimeout = 300ms;
        else
            s.backendRequestTimeout = 300ms;
        ZalvoController c(s, nullptr, std::make_unique<QuietSupervisor>(s, nullptr));
        Access::session(c).token = "tok";
        Access::session(c).tvPairCode = "123456";

        const auto pending = operation == "login" ? startTask(c.login("a@b.c", "123456", QString()))
                             : operation == "bootstrap" ? startTask(c._fetchBootstrapWithToken())
                             : operation == "heartbeat" ? startTask(c.sendBackendHeartbeat())
                             : operation == "pairStart" ? startTask(c.startTvPairing())
                                                        : startTask(c._pollTvPairOnce());
        QTRY_VERIFY_WITH_TIMEOUT(pending->done, 10000);
        QCOMPARE(server.requestsTo(path).size(), 1);
        // The client closed its end: the server sees the connection go.
        QCOMPARE(server.hungSockets.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!server.hungSockets.first() ||
                                     server.hungSockets.first()->state() ==
                                         QAbstractSocket::UnconnectedState,
                                 5000);
        // Each ends as its failure does: nothing applied, nothing shown.
        if (operation == "login")
            QCOMPARE(pending->message, QStringLiteral("登录失败"));
        if (operation == "bootstrap")
            QCOMPARE(pending->message, QStringLiteral("threw"));
        if (operation == "pairStart")
            QVERIFY(c.tvPairCode().size() == 6 && c.tvPairCode() != "123456"); // the local code
        else
            QCOMPARE(c.tvPairCode(), QStringLiteral("123456"));
        QCOMPARE(c.token(), QStringLiteral("tok"));
    }

    // While a heartbeat is still out, the timer's ticks send no other.
    void heartbeatTickWaitsForTheRunningOne() {
        RecordingHttpServer server;
        server.answer("/api/client/heartbeat", ScriptedReply::never());
        Settings s = testSettings(server.baseUrl());
        s.heartbeatPeriod = 30ms;
        s.heartbeatTimeout = 1h;
        ZalvoController c(s, nullptr, std::make_unique<QuietSupervisor>(s, nullptr));
        Access::session(c).token = "tok";
        c.startBackgroundServices();
        QVERIFY(Access::session(c).heartbeatTimer);
        QSignalSpy ticks(Access::session(c).heartbeatTimer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 10, 5000);
        QCOMPARE(server.requestsTo("/api/client/heartbeat").size(), 1);

        // Once it has its answer, the next tick sends again.
        server.answerHung(R"({"ok":true})");
        QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo("/api/client/heartbeat").size() == 2, 5000);
    }

    void connectThatNeverCompletesGivesUp_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("timeoutMs");
        QTest::addRow("sign-in") << "login" << 1800;
        QTest::addRow("heartbeat") << "heartbeat" << 1800;
        QTest::addRow("pairing poll") << "poll" << 1500;
    }
    void connectThatNeverCompletesGivesUp() {
        QFETCH(QString, operation);
        QFETCH(int, timeoutMs);
        BlackHoleListener hole;
        QVERIFY(hole.ready());
        auto c = makeController(hole.baseUrl());
        Access::session(c).token = "tok";
        Access::session(c).tvPairCode = "123456";
        Access::connection(c).downloadBytes = 1;

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);

        QElapsedTimer clock;
        clock.start();
        const auto pending = operation == "login"
                                 ? startTask(c->login("a@b.c", "123456", QString()))
                             : operation == "heartbeat" ? startTask(c->sendBackendHeartbeat())
                                                        : startTask(c->_pollTvPairOnce());
        QTRY_VERIFY_WITH_TIMEOUT(pending->done, 10000);
        const qint64 elapsed = clock.elapsed();
        // Gave up because of its own time-out (timers may fire a little early), not a refusal.
        QVERIFY2(elapsed >= timeoutMs * 9 / 10, qPrintable(QString::number(elapsed)));
        // The poll has the shorter limit of the two.
        if (operation == "poll")
            QVERIFY2(elapsed < 1700, qPrintable(QString::number(elapsed)));
        QVERIFY(ticks >= 20);
        if (operation == "login")
            QCOMPARE(pending->message, QStringLiteral("登录失败"));
        QCOMPARE(c->tvPairCode(), QStringLiteral("123456"));
        QCOMPARE(c->token(), QStringLiteral("tok"));
        if (operation == "heartbeat")
            QCOMPARE(c->downloadBytes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackendClient)
#include "tst_backend_client.moc"
