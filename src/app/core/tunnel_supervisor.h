#pragma once

#include "base/process_runner.h"
#include "base/tcp_probe.h"
#include "base/terminal_text.h"
#include "base/wakeup.h"
#include "base/zalvo_log.h"
#include "core/system_proxy_part.h"
#include "core/tunnel_core_process.h"
#include "core/tunnel_desktop_channel.h"
#include "core/tunnel_traffic_stream.h"
#include "crash/mac_system_proxy.h"
#include "engine/desktop_channel.h"
#include "settings/settings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QTemporaryDir;

namespace quorvane {
class BinaryMessenger;
} // namespace quorvane

// Result of TunnelSupervisor::start.
struct TunnelStartResult {
    bool ok = false;
    int port = 0;
    int latencyMs = 0;
    QString message;
};

// Result of TunnelSupervisor::verifyProxyTunnel.
struct TunnelCheckResult {
    QString error;
    int latencyMs = 0;
    bool ok = false;
};

// A profile chosen with pickOvpnFile.
struct OvpnFilePick {
    QString content;
    QString name;
};

// The configuration builder handed to TunnelSupervisor::start: called with the local mixed port,
// the control API port, the flag of the configuration builder and the control API's secret, it
// returns the core's configuration document. A builder written for the first three arguments is
// accepted too; it then leaves the control API without a secret.
class TunnelConfigBuilder {
public:
    TunnelConfigBuilder() = default;
    template <typename F>
    requires std::is_invocable_r_v<QString, F &, int, int, bool, const QString &>
    TunnelConfigBuilder(F f) : m_fn(std::move(f)) {}
    template <typename F>
    requires(!std::is_invocable_r_v<QString, F &, int, int, bool, const QString &> &&
             std::is_invocable_r_v<QString, F &, int, int, bool>) TunnelConfigBuilder(F f)
        : m_fn([f = std::move(f)](int mixedPort, int apiPort, bool flag, const QString &) mutable {
              return f(mixedPort, apiPort, flag);
          }) {}

    QString operator()(int mixedPort, int apiPort, bool flag, const QString &apiSecret = {}) const {
        return m_fn ? m_fn(mixedPort, apiPort, flag, apiSecret) : QString();
    }
    explicit operator bool() const { return bool(m_fn); }

private:
    std::function<QString(int, int, bool, const QString &)> m_fn;
};

// Owns everything that runs outside the application while the tunnel is up: the proxy core and
// OpenVPN child processes, their working directory, the system proxy settings and the traffic
// stream; also the application's side of the desktop lifecycle channel.
//
// The controller's one entry: the start and stop sequences, the ports, the tunnel check and the
// crash journal are here; the processes (TunnelCoreProcess), the traffic stream
// (TunnelTrafficStream) and the desktop channel (TunnelDesktopChannel) are parts it owns and
// wires together (a core at its launch gate is named in the journal here; a core's own exit
// reaches the controller's callback unless this supervisor is stopping it). The parts know
// nothing of the supervisor.
//
// The public operations are virtual so that the controller can be tested against a scripted
// double; the application itself only ever uses this class.
class TunnelSupervisor : public QObject {
    Q_OBJECT
public:
    using BuildConfig = TunnelConfigBuilder;
    using TrafficCallback = TunnelTrafficStream::TrafficCallback;
    using ExitCallback = TunnelCoreProcess::ExitCallback;
    using AsyncAction = TunnelDesktopChannel::AsyncAction;

    static constexpr const char *lifecycleChannelName = quorvane::desktopchannel::name;

    explicit TunnelSupervisor(Settings settings, quorvane::BinaryMessenger *messenger = nullptr,
                              QObject *parent = nullptr);
    ~TunnelSupervisor() override;

    // --- core process supervision (tunnel_supervisor.cpp)
    virtual QCoro::Task<TunnelStartResult> start(BuildConfig buildConfig, bool isOvpn,
                                                 QString server, TrafficCallback onTraffic,
                                                 ExitCallback onCoreExit, QString ovpnContent,
                                                 int preferredPort);
    virtual QCoro::Task<> stop();
    virtual QCoro::Task<TunnelCheckResult> verifyProxyTunnel(int port);
    virtual QCoro::Task<int> measureTcpLatency(QString host, int port);
    // The core executable a start would run (none when there is none to trust).
    QCoro::Task<std::optional<QString>> locateCore() { return _locateSingBox(); }
    // Receives the duration of each step of start ("stopPrevious", "locate", "prepare", "check",
    // "launch", "portWait", "tunnelCheck", "systemProxy", "total"); for benchmarks.
    using TimingSink = std::function<void(const QString &step, qint64 nanoseconds)>;
    void setTimingSink(TimingSink sink) { m_timingSink = std::move(sink); }

    // --- system proxy and crash safety (SystemProxyPart; forwarded in
    // tunnel_supervisor_system_proxy.cpp)
    virtual QCoro::Task<> ensureDesktopSystemProxy();
    // Puts back what an earlier run that died left in the system proxy (from its journal) and
    // stops cores it left behind. Runs once; start() and every system proxy change wait for it.
    virtual QCoro::Task<> recoverFromPreviousRun();
    QString proxyJournalPath() const;
    // The last hand-back of the system proxy left some service unrestored (the journal keeps it).
    bool systemProxyRestoreIncomplete() const;
    // The last apply found no networksetup (or no service): the system proxy was never set.
    bool systemProxyUnavailable() const;
    // A text for the user when an earlier run's journal keeps failing to replay (once per journal);
    // "" otherwise. Taking it clears it.
    QString takeRecoveryNotice();

    // The address the core's mixed inbound listens on ("0.0.0.0" when shared with the LAN); the
    // preferred port is probed there.
    void setMixedListenAddress(QString address) { m_mixedListenAddress = std::move(address); }
    // True while a core started by this supervisor runs and serves the active port.
    virtual bool coreServing() const;
    // The running core's control API on 127.0.0.1 (port 0 while no core serves).
    struct ControlApi {
        int port = 0;
        QString secret;
    };
    virtual ControlApi controlApi() const;

    // --- desktop integration (tunnel_supervisor_desktop.cpp)
    virtual void bindDesktopLifecycleHandlers(AsyncAction onCheckUpdate, AsyncAction onCleanQuit,
                                              AsyncAction onToggleTunnel);
    virtual QCoro::Task<> syncDesktopTrayState(bool connected, bool keepAlive, QString summary);
    virtual QCoro::Task<> hideDesktopToStatusBar();
    virtual QCoro::Task<> minimizeDesktopWindow();
    virtual QCoro::Task<bool> detectAndroidTv();
    virtual QCoro::Task<std::optional<OvpnFilePick>> pickOvpnFile();

    const Settings &settings() const { return m_settings; }

    // --- the client log: the start's steps and times, the core's output and its own exits, the
    // system proxy's hand-back and the recovery of an earlier run. Without one nothing is logged.
    void setLog(qv::ZalvoLog *log) { m_log = log; }

protected:
    QPointer<qv::ZalvoLog> m_log;
    void _log(qv::ZalvoLog::Level level, const QString &text) const;

    Settings m_settings;

    // --- core process supervision: private state and helpers
    // The core and OpenVPN processes; a launched core waits at its gate for _coreAtGate.
    TunnelCoreProcess m_core;
    std::unique_ptr<QTemporaryDir> m_runtimeDir;
    bool m_stopping = false;
    quint64 m_stopRequests = 0; // stop() calls so far; a start that sees it change gives up
    int m_activeProxyPort = 0;
    QString m_corePath;      // the core executable of the current run
    qint64 m_corePid = 0;    // its process id once launched
    QString m_openVpnPath;   // the OpenVPN executable of the current run
    qint64 m_openVpnPid = 0; // its process id once launched (the guardian stops it too)
    QString m_mixedListenAddress = QStringLiteral("127.0.0.1");
    TimingSink m_timingSink;

    QCoro::Task<> _stopProcessesOnly();
    QCoro::Task<std::optional<QString>> _locateSingBox();
    QCoro::Task<std::optional<QString>> _locateBinary(QStringList candidates);
    static int _allocatePort(int preferred, const QString &bindAddress = QString());
    QCoro::Task<bool> _waitForLocalPort(int port, std::function<bool()> hasExited);
    // The port wait of a start: true once the mixed port accepts and the control API answers our
    // secret while the core still runs, so that another program that took the port between the
    // probe and the core's bind is never taken for the core. apiPort 0: the port alone.
    QCoro::Task<bool> _waitForOwnCore(int mixedPort, int apiPort, QString secret,
                                      std::function<bool()> hasExited);
    static QCoro::Task<bool> _controlApiAnswers(int apiPort, QString secret);
    QCoro::Task<bool> _isProxyEndpointAlive(QString host, int port);
    QCoro::Task<TunnelCheckResult> _checkEndpoint(QString url, int port);

    // --- the start's steps (tunnel_supervisor.cpp): each goes on over one StartRun or says why
    // the start ends; _abortStart is the one way out of a start that does not go through.
    struct StartRun {
        BuildConfig buildConfig;
        bool isOvpn = false;
        QString server;
        ExitCallback onCoreExit;
        QString ovpnContent;
        int preferredPort = 0;
        std::function<bool()> stopped;         // a stop came after this start began
        std::function<void(const char *)> lap; // the timing sink's clock
        QString corePath;                      // as located
        int mixedPort = 0;
        int apiPort = 0;
        QString configPath;
        std::shared_ptr<TunnelCoreProcess::CoreRun> core;
        TunnelCheckResult verified;
        // "核心启动失败：" and the core's last line of standard error.
        QString coreFailed() const;
    };
    struct StartAbort {
        enum class Kind {
            fail,      // a result that is not ok, with `message`
            raise,     // `message` raised as a ZalvoError (or `error` as it is)
            portTaken, // another program has the port: the start may be tried again
        };
        Kind kind = Kind::fail;
        QString message;
        std::exception_ptr error; // the configuration builder's own, raised unchanged
        static StartAbort fail(QString message);
        static StartAbort raise(QString message);
    };
    QCoro::Task<std::optional<StartAbort>> _runStartSteps(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _stopPreviousStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _locateStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _prepareStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _checkStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _launchStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _portWaitStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _tunnelCheckStep(StartRun &run);
    QCoro::Task<std::optional<StartAbort>> _systemProxyStep(StartRun &run);
    // Stops what the start brought up, hands the system proxy back, forgets the port, and ends
    // the start as `abort` says.
    QCoro::Task<TunnelStartResult> _abortStart(StartAbort abort);
    // A launched core at its gate: the working directory's owner record and the journal name it.
    void _coreAtGate(qint64 pid);
    void _killChildrenNow();

    // --- system proxy and crash journal: the part that does the work, and the operations the
    // rest of the supervisor calls (tunnel_supervisor_system_proxy.cpp)
    std::unique_ptr<SystemProxyPart> m_systemProxy = std::make_unique<SystemProxyPart>(m_settings);

    // The port the core serves now, here and in the part (0: none).
    void _setActiveProxyPort(int port);
    QCoro::Task<> _applyDesktopSystemProxy(int port);
    QCoro::Task<> _restoreDesktopSystemProxy();
    QCoro::Task<> _awaitRecovery();
    void _journalSync();

    // --- traffic stream: opened after a verified start, closed with the processes
    TunnelTrafficStream m_traffic;
    QString m_apiSecret; // of the running core's control API
    int m_apiPort = 0;   // of a verified start; 0 once its processes stop

    // --- desktop integration: the lifecycle channel to the host
    TunnelDesktopChannel m_desktop;
};
