#pragma once

#include "base/pending_result.h"
#include "base/process_runner.h"
#include "base/tcp_probe.h"
#include "base/terminal_text.h"
#include "base/wakeup.h"
#include "crash/mac_system_proxy.h"
#include "crash/proxy_journal.h"
#include "engine/desktop_channel.h"
#include "settings/settings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QTemporaryDir;

namespace quorvane {
class BinaryMessenger;
class MethodChannel;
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
// The public operations are virtual so that the controller can be tested against a scripted
// double; the application itself only ever uses this class.
class TunnelSupervisor : public QObject {
    Q_OBJECT
public:
    using BuildConfig = TunnelConfigBuilder;
    using TrafficCallback = std::function<void(qint64 down, qint64 up)>;
    using ExitCallback = std::function<void()>;
    using AsyncAction = std::function<QCoro::Task<>()>;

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
    // Receives the duration of each step of start ("stopPrevious", "locate", "prepare", "check",
    // "launch", "portWait", "tunnelCheck", "systemProxy", "total"); for benchmarks.
    using TimingSink = std::function<void(const QString &step, qint64 nanoseconds)>;
    void setTimingSink(TimingSink sink) { m_timingSink = std::move(sink); }

    // --- system proxy (tunnel_supervisor_system_proxy.cpp)
    virtual QCoro::Task<> ensureDesktopSystemProxy();

    // --- crash safety (tunnel_supervisor_crash_safety.cpp)
    // Puts back what an earlier run that died left in the system proxy (from its journal) and
    // stops cores it left behind. Runs once; start() and every system proxy change wait for it.
    virtual QCoro::Task<> recoverFromPreviousRun();
    QString proxyJournalPath() const;
    // A text for the user when an earlier run's journal keeps failing to replay (once per journal);
    // "" otherwise. Taking it clears it.
    QString takeRecoveryNotice() { return std::exchange(m_recoveryNotice, QString()); }

    // The address the core's mixed inbound listens on ("0.0.0.0" when shared with the LAN); the
    // preferred port is probed there.
    void setMixedListenAddress(QString address) { m_mixedListenAddress = std::move(address); }
    // True while a core started by this supervisor runs and serves the active port.
    virtual bool coreServing() const;

    // --- desktop integration (tunnel_supervisor_desktop.cpp)
    virtual void bindDesktopLifecycleHandlers(AsyncAction onCheckUpdate, AsyncAction onCleanQuit,
                                              AsyncAction onToggleTunnel);
    virtual QCoro::Task<> syncDesktopTrayState(bool connected, bool keepAlive, QString summary);
    virtual QCoro::Task<> hideDesktopToStatusBar();
    virtual QCoro::Task<> minimizeDesktopWindow();
    virtual QCoro::Task<bool> detectAndroidTv();
    virtual QCoro::Task<std::optional<OvpnFilePick>> pickOvpnFile();

    const Settings &settings() const { return m_settings; }

protected:
    Settings m_settings;
    QPointer<quorvane::BinaryMessenger> m_messenger;

    // --- core process supervision: private state and helpers
    struct CoreRun; // per-start state shared with the callbacks of the core process

    QPointer<QProcess> m_coreProcess;
    QPointer<QProcess> m_openVpnProcess;
    std::unique_ptr<QTemporaryDir> m_runtimeDir;
    bool m_stopping = false;
    quint64 m_stopRequests = 0; // stop() calls so far; a start that sees it change gives up
    int m_activeProxyPort = 0;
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
    QCoro::Task<TunnelStartResult> _failStart(QString message);
    QProcess *_launchCore(QString corePath, QString configPath, std::shared_ptr<CoreRun> run,
                          ExitCallback onCoreExit);
    void _launchOpenVpn(QString profilePath);
    void _killChildrenNow();
    static QString _newApiSecret();

    // --- system proxy: private state and helpers (tunnel_supervisor_system_proxy.cpp)
    bool m_systemProxyApplied = false;
    MacServiceProxySnapshotList m_savedProxySnapshots;
    // Every service pointed at the local port since the first apply, snapshot or not.
    QStringList m_proxiedServices;
    // Applies and restores take turns. A restore asks every apply queued before it to end after
    // its current call and waits for them, so that it sees every change and the snapshots, and
    // nothing is re-pointed after it.
    qv::AsyncMutex m_systemProxyTurn;
    quint64 m_restoreRequests = 0;

    static ProxyEndpointState _parseNetworkSetupProxy(const QString &text);
    // Whether the proxies in force (scutil --proxy: the primary service's) all point at
    // 127.0.0.1:port; none when they could not be read.
    QCoro::Task<std::optional<bool>> _proxiesInForcePointAt(int port);
    static bool _scutilProxiesPointAt(const QString &text, int port);
    QCoro::Task<> _applyDesktopSystemProxy(int port);
    QCoro::Task<> _restoreDesktopSystemProxy();
    QCoro::Task<> _applyMacSystemProxy(int port);
    // False when the tool could not be run to the end (the journal is then kept for a replay).
    QCoro::Task<bool> _restoreMacSystemProxy();
    // The services with an IPv4 address, in listing order; none when the listing failed.
    QCoro::Task<std::optional<QStringList>> _activeNetworkServices();
    QCoro::Task<qv::ToolRun> _networkSetup(QStringList args);

    // --- crash safety: private state and helpers
    QString m_corePath;   // the core executable of the current run
    qint64 m_corePid = 0; // its process id once launched
    bool m_journalActive = false;
    bool m_systemProxyRefused = false;             // the last apply was refused by the system
    QHash<QString, QStringList> m_savedBypass;     // bypass lists read before the first apply
    QList<ProxyJournal::Service> m_journalEntries; // services the journal covers, with their past
    int m_journalPort = 0;                         // the port they point at
    QList<int> m_journalPorts;                     // every local port the journal has named
    QStringList m_changedServices;                 // services a set call really changed
    qint64 m_guardianPid = 0;
    std::shared_ptr<PendingResult<bool>> m_recovery; // set once the recovery has begun
    QString m_recoveryNotice;
    QByteArray m_journalWritten; // what the journal on disk holds, as we last wrote it

    QCoro::Task<> _awaitRecovery();
    void _countFailedReplay(const QString &path);
    // Records the services about to point at `port` (before any change is made).
    void _journalBeforeApply(int port, const QStringList &services);
    void _journalAfterApply(int port);
    // After a restore that succeeded: the services are the user's again.
    void _journalServicesRestored();
    // Writes what runs and what is changed now (and makes sure a guardian watches this process),
    // or removes the journal when nothing is.
    void _journalSync();
    void _spawnGuardian();
    QString _guardianProgram() const;

    // --- traffic stream (tunnel_supervisor_traffic.cpp): private state and helpers
    QNetworkAccessManager *m_trafficClient = nullptr; // owned
    QPointer<QNetworkReply> m_trafficSubscription;
    QByteArray m_trafficPending; // bytes of an unfinished line
    QString m_apiSecret;         // of the running core's control API

    void _startClashTrafficStream(int apiPort, TrafficCallback onTraffic);
    void _stopTrafficStreams();
    // (down, up) of one stream line; none for a line that carries no sample.
    static std::optional<std::pair<qint64, qint64>> _parseTrafficLine(const QByteArray &line);

    // --- desktop integration: private state and helpers
    quorvane::MethodChannel *m_lifecycleChannel = nullptr;
    // The lifecycle channel on m_messenger, created on first use; null without a messenger.
    quorvane::MethodChannel *_desktopChannel();
};
