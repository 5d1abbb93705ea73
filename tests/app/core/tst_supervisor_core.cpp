// The whole start and stop sequence with the development proxy core as a real child process,
// the networksetup stand-in for the system proxy and an in-test connectivity-check server.

#include "support/standin_state.h"
#include "support/supervisor_support.h"

#include "models/zalvo_errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace supervisor_test;

namespace {

const auto kBuild = [](int mixed, int api, bool, const QString &secret) {
    return coreDocument(mixed, api, secret);
};

QJsonObject proxy(bool enabled, const QString &server = {}, int port = 0) {
    return QJsonObject{{"enabled", enabled}, {"server", server}, {"port", port}};
}

QJsonObject service(const QString &name, bool enabled, const QJsonValue &ip,
                    const QJsonObject &web = proxy(false)) {
    return QJsonObject{{"name", name},
                       {"enabled", enabled},
                       {"ip", ip},
                       {"web", web},
                       {"secureWeb", proxy(false)},
                       {"socks", proxy(false)},
                       {"bypass", QJsonArray{}}};
}

bool processAlive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestSupervisorCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startsAppliesAndStopsCleanly();
    void takenPreferredPortFallsBackToEphemeral();
    void withoutNetworksetupSaysNothingWasSet_data();
    void withoutNetworksetupSaysNothingWasSet();
    void rejectedDocumentQuotesCheck();
    void coreExitingDuringWaitQuotesItsLastLine();
    void quotesLastOfManyStderrLines();
    void missingCoreRestoresSystemProxy();
    void raisingStartLeavesNothingBehind_data();
    void raisingStartLeavesNothingBehind();
    void failedHandshakeNamesStatus();
    void coreIgnoringSigtermIsKilled();
    void exitCallbackOnlyForUnexpectedExit();
    void stopDuringStartLeavesNothingApplied_data();
    void stopDuringStartLeavesNothingApplied();

private:
    std::unique_ptr<ProbeSupervisor> makeSupervisor();
    QStringList runtimeDirs() const;
    QJsonObject serviceState(const QString &name) const;
    void writeState(const QJsonArray &services);
    TunnelStartResult startWith(ProbeSupervisor &sup, int preferredPort,
                                TunnelSupervisor::TrafficCallback onTraffic = {},
                                TunnelSupervisor::ExitCallback onExit = {});

    QTemporaryDir m_tmp;   // the supervisor's temporary directory: its working dirs show up here
    QTemporaryDir m_files; // core link, networksetup state
    QString m_coreLink;
    QString m_state;
    std::unique_ptr<CheckServer> m_check;
};

void TestSupervisorCore::initTestCase() {
    QString core = qEnvironmentVariable("QV_TEST_CORE");
    if (core.isEmpty())
        core = QStringLiteral(QV_BIN_DIR "/devcore");
    QVERIFY2(QFileInfo(core).isExecutable(), qPrintable(core));
    // The core is found under its usual name, as it would be inside the bundle.
    m_coreLink = m_files.filePath(QStringLiteral("sing-box"));
    QVERIFY(QFile::link(core, m_coreLink));
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    m_state = m_files.filePath(QStringLiteral("networksetup.json"));
    qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
    qputenv("NETWORKSETUP_LOG", m_files.filePath(QStringLiteral("networksetup.log")).toUtf8());
    m_check = std::make_unique<CheckServer>();
}

void TestSupervisorCore::init() {
    m_check->status = 204;
    writeState({service("Wi-Fi", true, "192.168.1.23"), service("Ethernet", true, "10.1.2.3"),
                service("Thunderbolt Bridge", true, QJsonValue::Null),
                service("Bluetooth PAN", false, "192.168.9.9")});
}

std::unique_ptr<ProbeSupervisor> TestSupervisorCore::makeSupervisor() {
    Settings s;
    s.singBoxCandidates = QStringList{m_coreLink};
    s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
    s.connectivityCheckHttpsUrl.clear();
    s.connectivityCheckHttpUrl = m_check->url();
    return std::make_unique<ProbeSupervisor>(s);
}

QStringList TestSupervisorCore::runtimeDirs() const {
    return QDir(m_tmp.path()).entryList({QStringLiteral("quorvane_rt_*")}, QDir::Dirs);
}

void TestSupervisorCore::writeState(const QJsonArray &services) {
    QVERIFY(standin::writeServices(m_state, services));
}

QJsonObject TestSupervisorCore::serviceState(const QString &name) const {
    return standin::service(m_state, name);
}

TunnelStartResult TestSupervisorCore::startWith(ProbeSupervisor &sup, int preferredPort,
                                                TunnelSupervisor::TrafficCallback onTraffic,
                                                TunnelSupervisor::ExitCallback onExit) {
    return run(sup.start(kBuild, false, QStringLiteral("line.example.test"), std::move(onTraffic),
                         std::move(onExit), QString(), preferredPort));
}

void TestSupervisorCore::startsAppliesAndStopsCleanly() {
    QTcpServer userProxy; // what Wi-Fi pointed at before: still running, so it comes back
    QVERIFY(userProxy.listen(QHostAddress::LocalHost, 0));
    QJsonObject wifi =
        service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", userProxy.serverPort()));
    writeState({wifi, service("Ethernet", true, "10.1.2.3"),
                service("Thunderbolt Bridge", true, QJsonValue::Null),
                service("Bluetooth PAN", false, "192.168.9.9")});
    const QJsonObject ethernetBefore = serviceState("Ethernet");

    // The HTTPS endpoint is a plain server: its CONNECT passes the core, TLS fails, and the
    // plain endpoint decides.
    CheckServer notTls;
    auto sup = makeSupervisor();
    Settings &settings = sup->mutableSettings();
    settings.connectivityCheckHttpsUrl =
        QStringLiteral("https://127.0.0.1:%1/generate_204").arg(notTls.port());

    QList<std::pair<qint64, qint64>> samples;
    int exits = 0;
    const int preferred = freePort();
    const TunnelStartResult r = startWith(
        *sup, preferred,
        [&samples](qint64 down, qint64 up) {
            samples.append({down, up});
        },
        [&exits] { ++exits; });
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.port, preferred);
    QVERIFY(r.latencyMs >= 12);
    QCOMPARE(r.message, QStringLiteral("已连通 · 真实延迟 %1ms · 系统代理 127.0.0.1:%2")
                            .arg(r.latencyMs)
                            .arg(preferred));
    QCOMPARE(sup->activePort(), preferred);

    // Private working files.
    QCOMPARE(runtimeDirs().size(), 1);
    const QString dir = sup->runtimeDirPath();
    QCOMPARE(QFileInfo(dir).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(dir + QStringLiteral("/singbox.json")),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);

    const QJsonArray bypass{"127.0.0.1",  "localhost",     "192.168.0.0/16",
                            "10.0.0.0/8", "172.16.0.0/12", "*.local"};
    for (const char *name : {"Wi-Fi", "Ethernet"}) {
        const QJsonObject s = serviceState(QString::fromLatin1(name));
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(s[kind].toObject(), proxy(true, "127.0.0.1", preferred));
        QCOMPARE(s["bypass"].toArray(), bypass);
    }
    for (const char *name : {"Thunderbolt Bridge", "Bluetooth PAN"}) {
        const QJsonObject s = serviceState(QString::fromLatin1(name));
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(s[kind].toObject()["enabled"].toBool(), false);
        QCOMPARE(s["bypass"].toArray(), QJsonArray());
    }

    // The core accepted our secret on its control API and streams samples.
    QTRY_VERIFY_WITH_TIMEOUT(!samples.isEmpty(), 5000);

    // A restart on another port re-points the services and keeps the first snapshots.
    const qint64 firstPid = sup->corePid();
    const TunnelStartResult again = startWith(*sup, 0, {}, [&exits] { ++exits; });
    QVERIFY2(again.ok, qPrintable(again.message));
    QVERIFY(again.port != preferred);
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", again.port));
    QTRY_VERIFY(!processAlive(firstPid));
    QCOMPARE(runtimeDirs().size(), 1);

    const qint64 pid = sup->corePid();
    runVoid(sup->stop());
    QCOMPARE(sup->activePort(), 0);
    QVERIFY(!sup->proxyApplied());
    // The proxy that was on comes back as it was; those that were off are off again.
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject(), wifi["web"].toObject());
    for (const char *kind : {"secureWeb", "socks"})
        QCOMPARE(serviceState("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
    for (const char *kind : {"web", "secureWeb", "socks"})
        QCOMPARE(serviceState("Ethernet")[kind].toObject()["enabled"].toBool(),
                 ethernetBefore[kind].toObject()["enabled"].toBool());
    QVERIFY(runtimeDirs().isEmpty());
    QVERIFY(!QFileInfo::exists(dir));
    QTRY_VERIFY(!processAlive(pid));
    const qsizetype seen = samples.size();
    QTest::qWait(1300); // more than one sample interval of the core
    QCOMPARE(samples.size(), seen);
    QCOMPARE(exits, 0);
}

void TestSupervisorCore::takenPreferredPortFallsBackToEphemeral() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    auto sup = makeSupervisor();
    const TunnelStartResult r = startWith(*sup, holder.serverPort());
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY(r.port > 0 && r.port != holder.serverPort());
    QVERIFY(r.message.endsWith(QStringLiteral("系统代理 127.0.0.1:") + QString::number(r.port)));
    QCOMPARE(serviceState("Ethernet")["web"].toObject(), proxy(true, "127.0.0.1", r.port));
    runVoid(sup->stop());
}

void TestSupervisorCore::withoutNetworksetupSaysNothingWasSet_data() {
    QTest::addColumn<bool>("toolMissing"); // otherwise the tool lists no service with an address
    QTest::addRow("no networksetup") << true;
    QTest::addRow("no active service") << false;
}

// A machine without the tool (a Linux desktop) or without a network: connected, but the result
// must not claim a system proxy that nobody set.
void TestSupervisorCore::withoutNetworksetupSaysNothingWasSet() {
    QFETCH(bool, toolMissing);
    auto sup = makeSupervisor();
    if (toolMissing)
        sup->mutableSettings().networksetupPath = m_files.filePath(QStringLiteral("no-such-tool"));
    else
        writeState({service("Thunderbolt Bridge", true, QJsonValue::Null)});
    const TunnelStartResult r = startWith(*sup, 0);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.message,
             QStringLiteral("已连通 · 真实延迟 %1ms · 未找到 networksetup，系统代理未设置；"
                            "可手动使用 127.0.0.1:%2")
                 .arg(r.latencyMs)
                 .arg(r.port));
    QVERIFY(sup->systemProxyUnavailable());
    runVoid(sup->stop());
    QVERIFY(sup->systemProxyUnavailable()); // what the disconnect text reads
}

void TestSupervisorCore::rejectedDocumentQuotesCheck() {
    auto sup = makeSupervisor();
    const auto build = [](int mixed, int api, bool, const QString &secret) {
        QString doc = coreDocument(mixed, api, secret);
        doc.replace(QStringLiteral("\"tag\": \"direct\""),
                    QStringLiteral("\"tag\": \"direct\", \"no_such_field\": 1"));
        return doc;
    };
    const TunnelStartResult r =
        run(sup->start(build, false, QStringLiteral("h"), {}, {}, QString(), freePort()));
    QVERIFY(!r.ok);
    // The core's coloured line, as plain text.
    QVERIFY2(
        r.message.startsWith(QStringLiteral("路由配置校验未通过：FATAL[0000] decode config at ")),
        qPrintable(r.message));
    QVERIFY2(r.message.endsWith(QStringLiteral("/singbox.json: outbounds[0].no_such_field: json: "
                                               "unknown field \"no_such_field\"")),
             qPrintable(r.message));
    QCOMPARE(r.port, 0);
    QVERIFY(runtimeDirs().isEmpty());
    QVERIFY(!sup->hasCore());
}

void TestSupervisorCore::coreExitingDuringWaitQuotesItsLastLine() {
    auto sup = makeSupervisor();
    ScopedEnv delay("DEVCORE_BIND_DELAY_MS", "1500");
    ScopedEnv exitAfter("DEVCORE_EXIT_AFTER_MS", "200");
    QElapsedTimer watch;
    watch.start();
    const TunnelStartResult r = startWith(*sup, freePort());
    QVERIFY(!r.ok);
    QCOMPARE(r.message,
             QStringLiteral("核心启动失败：FATAL[0000] devcore: exiting on its own after "
                            "DEVCORE_EXIT_AFTER_MS=200"));
    QVERIFY2(watch.elapsed() < 1500, "the wait ends when the core exits");
    QVERIFY(runtimeDirs().isEmpty());
}

void TestSupervisorCore::quotesLastOfManyStderrLines() {
    // Many lines, then an exit before listening: the message quotes the very last one.
    auto sup = makeSupervisor();
    ScopedEnv lines("DEVCORE_STDERR_LINES", "40");
    ScopedEnv delay("DEVCORE_BIND_DELAY_MS", "1500");
    ScopedEnv exitAfter("DEVCORE_EXIT_AFTER_MS", "300");
    const TunnelStartResult r = startWith(*sup, freePort());
    QVERIFY(!r.ok);
    QCOMPARE(r.message,
             QStringLiteral("核心启动失败：FATAL[0000] devcore: exiting on its own after "
                            "DEVCORE_EXIT_AFTER_MS=300"));
}

void TestSupervisorCore::missingCoreRestoresSystemProxy() {
    auto sup = makeSupervisor();
    const TunnelStartResult up = startWith(*sup, freePort());
    QVERIFY2(up.ok, qPrintable(up.message));
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject()["enabled"].toBool(), true);
    const qint64 pid = sup->corePid();

    // The core is gone from every place it is looked for.
    sup->mutableSettings().singBoxCandidates =
        QStringList{m_files.filePath(QStringLiteral("gone/sing-box")),
                    QStringLiteral("quorvane-no-such-core-7f3a")};
    const TunnelStartResult r = startWith(*sup, freePort());
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包"));
    QVERIFY(!sup->proxyApplied());
    for (const char *kind : {"web", "secureWeb", "socks"})
        QCOMPARE(serviceState("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
    QTRY_VERIFY(!processAlive(pid));
    QVERIFY(runtimeDirs().isEmpty());
}

void TestSupervisorCore::raisingStartLeavesNothingBehind_data() {
    QTest::addColumn<bool>("builderRaises");
    QTest::addRow("core cannot be launched") << false;
    QTest::addRow("builder raises") << true;
}

void TestSupervisorCore::raisingStartLeavesNothingBehind() {
    QFETCH(bool, builderRaises);
    auto sup = makeSupervisor();
    const TunnelStartResult up = startWith(*sup, freePort());
    QVERIFY2(up.ok, qPrintable(up.message));
    const qint64 pid = sup->corePid();

    TunnelSupervisor::BuildConfig build = kBuild;
    if (builderRaises) {
        build = [](int, int, bool) -> QString {
            throw ZalvoStateError(QStringLiteral("连接已取消"));
        };
    } else {
        // Found (existence is all that is looked at) but not executable: the launch fails.
        const QString plainFile = m_files.filePath(QStringLiteral("not-executable/sing-box"));
        QVERIFY(QDir().mkpath(QFileInfo(plainFile).path()));
        QFile f(plainFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a program");
        f.close();
        sup->mutableSettings().singBoxCandidates = QStringList{plainFile};
    }

    std::exception_ptr error;
    const TunnelStartResult r = QCoro::waitFor(catching(
        sup->start(build, false, QStringLiteral("h"), {}, {}, QString(), freePort()), &error));
    QVERIFY(error);
    QVERIFY(!r.ok);
    // Nothing of the failed start, nor of the tunnel before it, is left behind.
    QVERIFY(!sup->proxyApplied());
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
    QVERIFY(runtimeDirs().isEmpty());
    QVERIFY(!sup->hasCore());
    QTRY_VERIFY(!processAlive(pid));
}

void TestSupervisorCore::failedHandshakeNamesStatus() {
    m_check->status = 503;
    auto sup = makeSupervisor();
    sup->mutableSettings().connectivityCheckHttpsUrl = m_check->url();
    const int hitsBefore = m_check->hits;
    const TunnelStartResult r = startWith(*sup, freePort());
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("节点握手未通过（HTTP 503），请切换其他线路"));
    QCOMPARE(m_check->hits - hitsBefore, 2); // both endpoints, through the core
    QVERIFY(runtimeDirs().isEmpty());
    QVERIFY(!sup->hasCore());
    QVERIFY(!sup->proxyApplied());
}

void TestSupervisorCore::coreIgnoringSigtermIsKilled() {
    auto sup = makeSupervisor();
    ScopedEnv stubborn("DEVCORE_IGNORE_SIGTERM", "1");
    const TunnelStartResult r = startWith(*sup, freePort());
    QVERIFY2(r.ok, qPrintable(r.message));
    const qint64 pid = sup->corePid();
    QElapsedTimer watch;
    watch.start();
    runVoid(sup->stop());
    const qint64 stopMs = watch.elapsed();
    // The grace period was given, then the kill followed without waiting for more.
    QVERIFY2(stopMs >= 350, qPrintable(QString::number(stopMs)));
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 1000);
    QVERIFY(runtimeDirs().isEmpty());
}

void TestSupervisorCore::exitCallbackOnlyForUnexpectedExit() {
    auto sup = makeSupervisor();
    int exits = 0;
    const auto onExit = [&exits] { ++exits; };

    // Killed from outside: reported exactly once.
    TunnelStartResult r = startWith(*sup, freePort(), {}, onExit);
    QVERIFY2(r.ok, qPrintable(r.message));
    ::kill(pid_t(sup->corePid()), SIGKILL);
    QTRY_COMPARE(exits, 1);
    // A window: a second report would have no event of its own to wait for.
    QTest::qWait(200);
    QCOMPARE(exits, 1);
    runVoid(sup->stop());
    QCOMPARE(exits, 1);

    // Stopped, or replaced by a new start: never reported.
    int stoppedExits = 0;
    const auto onStoppedExit = [&stoppedExits] { ++stoppedExits; };
    r = startWith(*sup, freePort(), {}, onStoppedExit);
    QVERIFY(r.ok);
    r = startWith(*sup, freePort(), {}, onStoppedExit);
    QVERIFY(r.ok);
    runVoid(sup->stop());
    // A window: an exit that is never reported leaves no event to wait for.
    QTest::qWait(200);
    QCOMPARE(stoppedExits, 0);
}

void TestSupervisorCore::stopDuringStartLeavesNothingApplied_data() {
    // When the stop comes: during the port wait, the tunnel check, or while the (slow) system
    // proxy tool points the services at the port.
    QTest::addColumn<int>("stopAfterMs");
    QTest::addRow("early") << 5;
    QTest::addRow("mid") << 60;
    QTest::addRow("late") << 400;
    QTest::addRow("later") << 900;
}

void TestSupervisorCore::stopDuringStartLeavesNothingApplied() {
    QFETCH(int, stopAfterMs);
    auto sup = makeSupervisor();
    ScopedEnv slowBind("DEVCORE_BIND_DELAY_MS", stopAfterMs < 50 ? "100" : "0");
    std::exception_ptr startError;
    std::exception_ptr stopError;
    QCoro::Task<TunnelStartResult> starting = catching(
        sup->start(kBuild, false, QStringLiteral("h"), {}, {}, QString(), freePort()), &startError);
    std::optional<QCoro::Task<>> stopping;
    QTimer::singleShot(stopAfterMs, sup.get(),
                       [&] { stopping = catchingVoid(sup->stop(), &stopError); });
    const TunnelStartResult r = QCoro::waitFor(std::move(starting));
    QTRY_VERIFY_WITH_TIMEOUT(stopping.has_value(), 5000);
    QCoro::waitFor(std::move(*stopping));
    QVERIFY(!startError);
    QVERIFY(!stopError);
    // Whatever the order, once both are done nothing points at the local port any more.
    QVERIFY(!sup->proxyApplied());
    for (const char *name : {"Wi-Fi", "Ethernet"}) {
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(serviceState(QString::fromLatin1(name))[kind].toObject()["enabled"].toBool(),
                     false);
    }
    QCOMPARE(sup->activePort(), 0);
    QVERIFY(!sup->hasCore());
    QVERIFY(runtimeDirs().isEmpty());
    if (!r.ok)
        QVERIFY2(r.message.startsWith(QStringLiteral("核心启动失败：")) ||
                     r.message.startsWith(QStringLiteral("节点握手未通过（")) ||
                     r.message.startsWith(QStringLiteral("路由配置校验未通过：")),
                 qPrintable(r.message));
}

QTEST_GUILESS_MAIN(TestSupervisorCore)
#include "tst_supervisor_core.moc"
