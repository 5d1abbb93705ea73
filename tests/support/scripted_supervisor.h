#pragma once

// A TunnelSupervisor double for controller tests: every call is logged, starts and checks follow
// a script (result, delay, raising), and the callbacks of the last start are kept so that a test
// can play the core's exit or a traffic sample.

#include "core/tunnel_supervisor.h"
#include "models/zalvo_errors.h"

#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using Access = ZalvoControllerTestAccess;

struct ScriptedStart {
    TunnelStartResult result;
    int delayMs = 0;
    enum Raise { none, runtimeError, zalvoError } raise = none;
    bool callBuild = false; // calls the builder like the real supervisor does
};

struct TrayCall {
    bool connected = false;
    bool keepAlive = false;
    QString summary;
};

inline TunnelStartResult okStart(int port = 7890, int latency = 42) {
    return TunnelStartResult{
        true, port, latency,
        QStringLiteral("已连通 · 真实延迟 %1ms · 系统代理 127.0.0.1:%2").arg(latency).arg(port)};
}

inline TunnelStartResult failedStart(
    const QString &message = QStringLiteral("节点握手未通过（远端响应超时），请切换其他线路")) {
    return TunnelStartResult{false, 0, 0, message};
}

class ScriptedSupervisor : public TunnelSupervisor {
public:
    explicit ScriptedSupervisor(Settings s) : TunnelSupervisor(std::move(s)) {}

    // Consumed front to back; when empty, `defaultStart` answers.
    QList<ScriptedStart> starts;
    ScriptedStart defaultStart{okStart()};
    QList<TunnelCheckResult> checks;
    TunnelCheckResult defaultCheck{QString(), 30, true};
    int startDelayMs = 0;
    int stopDelayMs = 0;
    int checkDelayMs = 0;
    int pingDelayMs = 5;
    bool realPing = false; // measure with the real supervisor's TCP latency probe

    QStringList log;
    QList<TrayCall> tray;
    ExitCallback lastExit;
    TrafficCallback lastTraffic;
    QString lastConfig;
    bool coreRunning = false; // what a real supervisor would have running now
    int startCount = 0;
    int startsInProgress = 0;
    int maxConcurrentPings = 0;
    int pingsInProgress = 0;

    QCoro::Task<TunnelStartResult> start(BuildConfig buildConfig, bool isOvpn, QString server,
                                         TrafficCallback onTraffic, ExitCallback onCoreExit,
                                         QString ovpnContent, int preferredPort) override {
        ++startCount;
        ++startsInProgress;
        coreRunning = false; // the previous core is stopped first
        log << QStringLiteral("start:%1:%2:%3:%4")
                   .arg(server)
                   .arg(isOvpn)
                   .arg(ovpnContent.isEmpty() ? QStringLiteral("-") : QStringLiteral("ovpn"))
                   .arg(preferredPort);
        const ScriptedStart step = starts.isEmpty() ? defaultStart : starts.takeFirst();
        const int delay = step.delayMs ? step.delayMs : startDelayMs;
        if (delay)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        --startsInProgress;
        if (step.raise == ScriptedStart::runtimeError)
            throw std::runtime_error("cannot create the working directory");
        if (step.raise == ScriptedStart::zalvoError)
            throw ZalvoStateError(QStringLiteral("无法写入核心配置"));
        if (step.callBuild)
            lastConfig = buildConfig(step.result.port, 9090, false); // its errors pass through
        lastExit = std::move(onCoreExit);
        lastTraffic = std::move(onTraffic);
        coreRunning = step.result.ok;
        log << QStringLiteral("started:%1").arg(step.result.ok);
        co_return step.result;
    }

    QCoro::Task<> stop() override {
        log << QStringLiteral("stop");
        if (stopDelayMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(stopDelayMs));
        coreRunning = false;
        log << QStringLiteral("stopped");
    }

    QCoro::Task<TunnelCheckResult> verifyProxyTunnel(int port) override {
        log << QStringLiteral("verify:%1").arg(port);
        if (checkDelayMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(checkDelayMs));
        co_return checks.isEmpty() ? defaultCheck : checks.takeFirst();
    }

    QCoro::Task<int> measureTcpLatency(QString host, int port) override {
        const QString what = host + QLatin1Char(':') + QString::number(port);
        log << QStringLiteral("ping>") + what;
        ++pingsInProgress;
        maxConcurrentPings = std::max(maxConcurrentPings, pingsInProgress);
        int ms = 100 + port % 100;
        if (realPing)
            ms = co_await TunnelSupervisor::measureTcpLatency(host, port);
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(pingDelayMs));
        --pingsInProgress;
        log << QStringLiteral("ping<") + what;
        co_return ms;
    }

    bool coreServing() const override { return coreRunning; }
    // Where the connections page reads the core's list (a test's stand-in API); none by default.
    ControlApi api;
    ControlApi controlApi() const override { return api; }

    QCoro::Task<> ensureDesktopSystemProxy() override {
        log << QStringLiteral("ensure");
        co_return;
    }

    QCoro::Task<> syncDesktopTrayState(bool connected, bool keepAlive, QString summary) override {
        tray << TrayCall{connected, keepAlive, summary};
        co_return;
    }

    void bindDesktopLifecycleHandlers(AsyncAction, AsyncAction, AsyncAction) override {}
    QCoro::Task<> hideDesktopToStatusBar() override {
        log << QStringLiteral("hide");
        co_return;
    }
    QCoro::Task<> minimizeDesktopWindow() override {
        log << QStringLiteral("minimize");
        co_return;
    }
    QCoro::Task<bool> detectAndroidTv() override { co_return false; }

    QStringList startLog() const { return log.filter(QStringLiteral("start:")); }
    int stops() const { return log.count(QStringLiteral("stop")); }
};

// Shared by the controller suites: a controller on a scripted supervisor, a backend that drops
// every connection at once (so heartbeats end on loopback), and a blocking wait for a task.
namespace controller_test {

template <typename T> T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

struct Rig {
    ScriptedSupervisor *sup = nullptr;
    std::unique_ptr<ZalvoController> c;

    ZalvoController *operator->() const { return c.get(); }

    VpnLinePtr line(const QString &id) const {
        for (const auto &l : Access::policy(c).lines)
            if (l->id == id)
                return l;
        return nullptr;
    }
    QString host(const QString &id) const { return line(id)->host; }
    // Ends once no sequence runs any more (a test's settle point).
    void settle() const { QTRY_VERIFY_WITH_TIMEOUT(!Access::connection(c).connectInFlight, 5000); }
};

// What the controller suites start from: the backend at `apiBaseUrl`, and the heartbeat, the
// keep-alive patrol and the uptime tick an hour apart, so that no timer fires unasked.
inline Settings quietSettings(const QString &apiBaseUrl) {
    Settings s = Settings::defaults(); // the catalog's lines carry secrets
    s.apiBaseUrl = apiBaseUrl;
    s.heartbeatPeriod = std::chrono::hours(1);
    s.keepAlivePeriod = std::chrono::hours(1);
    s.uptimeTick = std::chrono::hours(1);
    return s;
}

inline Rig makeRig(const Settings &s) {
    auto sup = std::make_unique<ScriptedSupervisor>(s);
    Rig r;
    r.sup = sup.get();
    r.c = std::make_unique<ZalvoController>(s, nullptr, std::move(sup));
    return r;
}

class DroppingBackend : public QTcpServer {
public:
    DroppingBackend() {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

} // namespace controller_test
