#pragma once

#include "base/pending_result.h"
#include "base/zalvo_http.h"
#include "core/real_latency_probe.h"
#include "core/routing_rules_engine.h"
#include "core/tunnel_supervisor.h"
#include "models/zalvo_models.h"
#include "services/controller_state.h"
#include "services/zalvo_connections_model.h"
#include "services/zalvo_controller_qml.h"
#include "services/zalvo_log_model.h"
#include "services/zalvo_qml_values.h"
#include "services/zalvo_update_info.h"
#include "settings/settings.h"
#include "version.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {
class BinaryMessenger;
}

// Outcome of a sign-in: signed in, or the text to show.
struct SyncOutcome {
    bool signedIn = false;
    QString error;
};

// The application's one state holder and command surface. The state is private, one value per
// concern (services/controller_state.h), and read through the readers below, which the
// read-only properties read too: the three that tick every second while connected
// (`connectedSeconds`, `downRate`, `upRate`) and the traffic counters are notified by
// `trafficChanged()`, everything else by `changed()`. QML changes state only through the commands.
// The QML entries whose names the C++ coroutines and queries also use live in ZalvoControllerQml
// (see there).
//
// Note: this class declares `connect()` and `disconnect()` (the tunnel commands), which hide
// QObject's; controller code must spell signal connections as QObject::connect.
class ZalvoController : public ZalvoControllerQml {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The controller is created by the application's entry point")

    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(bool tvMode READ tvMode NOTIFY changed)
    Q_PROPERTY(QString apiBaseUrl READ apiBaseUrl NOTIFY changed)
    Q_PROPERTY(QString lastMessage READ lastMessage NOTIFY changed)
    Q_PROPERTY(QString tvPairCode READ tvPairCode NOTIFY changed)
    Q_PROPERTY(Zalvo::TunnelState tunnelState READ tunnelState NOTIFY changed)
    Q_PROPERTY(bool stayConnected READ stayConnected NOTIFY changed)
    Q_PROPERTY(qint64 connectedSeconds READ connectedSeconds NOTIFY trafficChanged)
    Q_PROPERTY(qint64 localPort READ localPort NOTIFY changed)
    Q_PROPERTY(qint64 lastLatencyMs READ lastLatencyMs NOTIFY changed)
    Q_PROPERTY(bool keepAliveEnabled READ keepAliveEnabled NOTIFY changed)
    Q_PROPERTY(qint64 keepAliveCount READ keepAliveCount NOTIFY changed)
    Q_PROPERTY(qint64 selfHealCount READ selfHealCount NOTIFY changed)
    Q_PROPERTY(bool autoUpdateEnabled READ autoUpdateEnabled NOTIFY changed)
    Q_PROPERTY(Zalvo::UpdateStage updateStage READ updateStage NOTIFY changed)
    Q_PROPERTY(double updateProgress READ updateProgress NOTIFY changed)
    Q_PROPERTY(QString updateMessage READ updateMessage NOTIFY changed)
    // The interface language: "zh_CN" (the default) or "en".
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString routeMode READ routeMode NOTIFY changed)
    Q_PROPERTY(QString finalAction READ finalAction NOTIFY changed)
    Q_PROPERTY(QString activeLineId READ activeLineId NOTIFY changed)
    Q_PROPERTY(qint64 downRate READ downRate NOTIFY trafficChanged)
    Q_PROPERTY(qint64 upRate READ upRate NOTIFY trafficChanged)
    Q_PROPERTY(bool reconnectQueued READ reconnectQueued NOTIFY changed)
    Q_PROPERTY(bool patrolRunning READ patrolRunning NOTIFY changed)
    Q_PROPERTY(qint64 patrolFailures READ patrolFailures NOTIFY changed)
    Q_PROPERTY(qint64 downloadBytes READ downloadBytes NOTIFY trafficChanged)
    Q_PROPERTY(qint64 uploadBytes READ uploadBytes NOTIFY trafficChanged)
    Q_PROPERTY(UserAccountValue user READ user NOTIFY changed)
    Q_PROPERTY(BridgeSettingsValue bridge READ bridge NOTIFY changed)
    // What a LAN device names for this machine while sharing is on ("" when no private address).
    Q_PROPERTY(QString lanShareHost READ lanShareHost NOTIFY changed)
    Q_PROPERTY(UpdateInfoValue updateInfo READ updateInfo NOTIFY changed)
    // The lines the screens show, as the queries give them (docs/controller-surface.md).
    Q_PROPERTY(QVariantMap exitLine READ exitLineValue NOTIFY changed)
    Q_PROPERTY(QVariantMap entryLine READ entryLineValue NOTIFY changed)
    Q_PROPERTY(QVariant ovpnLine READ ovpnLineValue NOTIFY changed)
    // The live connections page (zalvo_controller_connections.cpp).
    Q_PROPERTY(ZalvoListModel *connectionModel READ connectionModel CONSTANT)
    Q_PROPERTY(QString connectionsError READ connectionsError NOTIFY connectionsChanged)
    Q_PROPERTY(bool connectionsWatched READ connectionsWatched NOTIFY connectionsChanged)
    // The real-latency test (zalvo_controller_latency.cpp): running, lines answered of those
    // sent, and why the last run could not measure at all ("" when it could).
    Q_PROPERTY(bool realLatencyRunning READ realLatencyRunning NOTIFY changed)
    Q_PROPERTY(int realLatencyDone READ realLatencyDone NOTIFY changed)
    Q_PROPERTY(int realLatencyTotal READ realLatencyTotal NOTIFY changed)
    Q_PROPERTY(QString realLatencyMessage READ realLatencyMessage NOTIFY changed)

public:
    static constexpr const char *appVersion = QUORVANE_VERSION;
    static constexpr const char *desktopDeviceName = "Quorvane-macos";

    // `supervisor` replaces the real one (tests pass a scripted double); it is created last.
    explicit ZalvoController(Settings settings = Settings::defaults(),
                             quorvane::BinaryMessenger *messenger = nullptr,
                             std::unique_ptr<TunnelSupervisor> supervisor = {},
                             QObject *parent = nullptr);
    ~ZalvoController() override;

    // ---- Readers (the properties read these; the state itself is private, by concern) ----
    TunnelSupervisor &supervisor() const { return *m_supervisor; }

    bool isLoggedIn() const { return m_session.isLoggedIn; }
    bool tvMode() const { return m_session.tvMode; }
    const QString &apiBaseUrl() const { return m_session.apiBaseUrl; }
    const QString &token() const { return m_session.token; }
    const QString &tvPairCode() const { return m_session.tvPairCode; }
    const UserAccount &user() const { return m_session.user; }
    const QList<DeviceSession> &devices() const { return m_session.devices; }

    const QString &lastMessage() const { return m_lastMessage; }

    TunnelState tunnelState() const { return m_connection.tunnelState; }
    bool stayConnected() const { return m_connection.stayConnected; }
    bool reconnectQueued() const { return m_connection.reconnectQueued; }
    bool patrolRunning() const { return m_connection.patrolRunning; }
    qint64 connectedSeconds() const { return m_connection.connectedSeconds; }
    qint64 localPort() const { return m_connection.localPort; }
    qint64 lastLatencyMs() const { return m_connection.lastLatencyMs; }
    bool keepAliveEnabled() const { return m_connection.keepAliveEnabled; }
    qint64 keepAliveCount() const { return m_connection.keepAliveCount; }
    qint64 selfHealCount() const { return m_connection.selfHealCount; }
    qint64 patrolFailures() const { return m_connection.patrolFailures; }
    qint64 downloadBytes() const { return m_connection.downloadBytes; }
    qint64 uploadBytes() const { return m_connection.uploadBytes; }
    qint64 downRate() const { return m_connection.downRate; }
    qint64 upRate() const { return m_connection.upRate; }

    bool autoUpdateEnabled() const { return m_update.autoUpdateEnabled; }
    const std::optional<ZalvoUpdateInfo> &updateInfo() const { return m_update.updateInfo; }
    UpdateStage updateStage() const { return m_update.updateStage; }
    double updateProgress() const { return m_update.updateProgress; }
    const QString &updateMessage() const { return m_update.updateMessage; }

    const QString &routeMode() const { return m_policy.routeMode; }
    const QString &finalAction() const { return m_policy.finalAction; }
    const QString &activeLineId() const { return m_policy.activeLineId; }
    const QList<RuleGroupConfig> &groups() const { return m_policy.groups; }
    const QList<CustomRuleItem> &customRules() const { return m_policy.customRules; }
    const BridgeSettings &bridge() const { return m_policy.bridge; }
    QString lanShareHost() const;
    const VpnLineList &lines() const { return m_policy.lines; }

    // How the process ends after a clean quit (tests replace it).
    std::function<void(int exitCode)> exitProcess;

    const Settings &settings() const { return m_settings; }

    // ---- State, start-up and preferences (zalvo_controller_state.cpp) ----
    QCoro::Task<> initPlatformMode();
    void startBackgroundServices();
    QCoro::Task<> _loadLocalPrefs();
    QCoro::Task<> _saveLocalPrefs();
    static QString _prefsFile();

    // Whether the connection sequence accepts `line` as carrying a credential.
    static bool _hasCredential(const VpnLine &line);

    VpnLineList enabledLines() const;
    VpnLinePtr findLine(const QString &id) const;
    VpnLinePtr activeExitLine() const;
    VpnLinePtr activeEntryLine() const;
    VpnLinePtr primaryOvpnLine() const;

    // The built-in catalog decoded from base64 JSON, or the fallback list when it is unusable.
    static VpnLineList readCatalog(const QString &catalogBase64) {
        return PolicyState::readCatalog(catalogBase64);
    }
    static VpnLineList fallbackLines() { return PolicyState::fallbackLines(); }

    // ---- Connection and keep-alive (zalvo_controller_connection.cpp) ----
    QCoro::Task<bool> connect();
    QCoro::Task<bool> toggleTunnel();
    QCoro::Task<> disconnect();
    QCoro::Task<bool> connectToLine(QString id);
    QCoro::Task<> _hotReloadIfConnected();
    void _startKeepAliveWatchdog();
    QCoro::Task<> _runKeepAlivePatrolOnce();
    QCoro::Task<> onAppResumed();
    void _syncTray();

    // ---- Commands (zalvo_controller_commands.cpp) ----
    Q_INVOKABLE void setRouteMode(const QString &mode);
    Q_INVOKABLE void setFinalFallbackAction(const QString &action);
    Q_INVOKABLE void setRuleGroupAction(const QString &groupId, const QString &action);
    // An empty text means success.
    Q_INVOKABLE QString addCustomRule(const QString &action, const QString &note,
                                      const QString &pattern, const QString &type);
    Q_INVOKABLE void removeCustomRule(const QString &id);
    RouteEvaluation testRoutingTarget(const QString &target) const;
    Q_INVOKABLE void setBridgeEnabled(bool value);
    QCoro::Task<QString> applyBridge(QString entryId, QString exitId);
    Q_INVOKABLE void setLanShare(bool value);
    Q_INVOKABLE void setLanGateway(bool value);
    Q_INVOKABLE void setLanPort(qint64 port);
    Q_INVOKABLE void setKeepAliveEnabled(bool value);
    Q_INVOKABLE void setTvMode(bool value);
    Q_INVOKABLE QString importLine(const QString &input, const QString &name);
    QCoro::Task<std::optional<OvpnFilePick>> pickOvpnFile();
    Q_INVOKABLE void updateLineMeta(const QString &id, const QString &name, const QString &note);
    QCoro::Task<> pingAllLines();
    QCoro::Task<> hideToStatusBar();
    QCoro::Task<> minimizeWindow();
    Q_INVOKABLE static QString formatRate(qint64 bytesPerSecond);

    // ---- Import dialog helpers (zalvo_controller_import.cpp) ----
    // Whether pickOvpnFile can show the system's chooser here (macOS); elsewhere the import dialog
    // opens the toolkit's file dialog and hands the chosen file to readOvpnFile.
    Q_INVOKABLE bool hasNativeOvpnChooser() const;
    // A chosen profile file read with pickOvpnFile's rules: {"content", "name", "error"}, the
    // error empty on success and a text for the dialog otherwise.
    Q_INVOKABLE QVariantMap readOvpnFile(const QUrl &fileUrl) const;
    // The template profile "填入示例证书" fills in; its remote is the placeholder host that the
    // supervisor refuses to start, so the template cannot be connected by mistake.
    Q_INVOKABLE QString sampleOvpnProfile() const;

    // ---- Backend client (zalvo_controller_backend.cpp) ----
    QCoro::Task<SyncOutcome> trySyncFromServer();
    QCoro::Task<SyncOutcome> trySyncFromServer(QString email, QString password);
    QCoro::Task<QString> login(QString email, QString password, QString serverAddress);
    QCoro::Task<> _fetchBootstrapWithToken();
    QCoro::Task<ZalvoHttpResponse> _requestBootstrap();
    // Fetches the bootstrap with the session's token: signedIn is true when it was applied.
    QCoro::Task<SyncOutcome> resyncFromServer();
    // True when the payload was applied (at least its account).
    bool _applyBootstrapPayload(const OrderedJson &payload);
    QCoro::Task<> sendBackendHeartbeat();
    QCoro::Task<> startTvPairing();
    QCoro::Task<> _pollTvPairOnce();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void removeDevice(const QString &id);

    // ---- Self-update (zalvo_controller_update.cpp) ----
    QCoro::Task<std::optional<ZalvoUpdateInfo>> checkForUpdate(bool manual);
    void _scheduleAutoUpdatePatrol();
    // A swap script that could not replace the bundle left a note for this start: said once.
    void _reportFailedSelfUpdate();
    Q_INVOKABLE void setAutoUpdateEnabled(bool value);

    // ---- Interface language (zalvo_controller_state.cpp) ----
    QString language() const;
    // Switches the interface at once and stores the choice; an unknown code means Chinese.
    Q_INVOKABLE void setLanguage(const QString &code);
    // false whenever it gives up; true once the process is ending for the swap.
    QCoro::Task<bool> performSelfUpdate();

    // ---- Live connections (zalvo_controller_connections.cpp) ----
    // The core's open connections are read once a period while a page watches them, and never
    // otherwise: a connected client that nobody looks at does no work for them.
    static constexpr std::chrono::milliseconds connectionsPollPeriod{1000};
    Q_INVOKABLE void setConnectionsWatched(bool watched);
    // Close one connection (by the core's id) or all of them; the list is read again after.
    Q_INVOKABLE void closeConnection(const QString &id);
    Q_INVOKABLE void closeAllConnections();
    // One read of the core's list; false when there is no core to ask or the answer was unusable.
    QCoro::Task<bool> refreshConnections();
    // An empty id closes all; true when the core confirmed.
    QCoro::Task<bool> closeConnections(QString id);
    bool connectionsWatched() const { return m_live.watched; }
    const QList<CoreConnection> &liveConnections() const { return m_live.rows; }
    const QDateTime &connectionsPolledAt() const { return m_live.polledAt; }
    const QString &connectionsError() const { return m_live.error; }
    ZalvoListModel *connectionModel();
    // ---- Real latency through each line (zalvo_controller_latency.cpp) ----
    // Starts a test of every enabled line (not OpenVPN lines; lines without a credential are
    // marked untested) in a throw-away core of its own; nothing while one runs.
    Q_INVOKABLE void startRealLatencyTest();
    Q_INVOKABLE void cancelRealLatencyTest();
    QCoro::Task<> runRealLatencyTest();
    bool realLatencyRunning() const { return m_realLatency.running; }
    int realLatencyDone() const { return m_realLatency.done; }
    int realLatencyTotal() const { return m_realLatency.total; }
    const QString &realLatencyMessage() const { return m_realLatency.message; }
    // The last result of each line measured (by line id); a line of a run under way has none
    // until it answered.
    const QHash<QString, RealLatencyResult> &realLatencyResults() const {
        return m_realLatency.results;
    }
    // The lines of the run under way that have not answered yet.
    bool realLatencyPending(const QString &lineId) const {
        return m_realLatency.pending.contains(lineId);
    }

    // What a line's derived keys (isActive, isEntry) are measured against.
    ZalvoQml::LineContext lineContext() const;
    // The line values of the exitLine, entryLine and ovpnLine properties.
    QVariantMap exitLineValue() const;
    QVariantMap entryLineValue() const;
    QVariant ovpnLineValue() const;

    // ---- Client log (zalvo_controller_log.cpp) ----
    // The log's lines for the log page, and where its file is.
    Q_PROPERTY(ZalvoLogModel *logModel READ logModel CONSTANT)
    Q_PROPERTY(QString logFilePath READ logFilePath CONSTANT)
    qv::ZalvoLog &clientLog() const { return *m_log; }
    ZalvoLogModel *logModel() const { return m_logModel.get(); }
    QString logFilePath() const { return m_log->filePath(); }
    // What "复制诊断信息" copies: version, system, build, the settings that shape a connection (no
    // credential, no address with one), then the log's last 200 lines.
    Q_INVOKABLE QString diagnosticReport() const;
    void _logEvent(qv::ZalvoLog::Level level, const QString &text) const;
    // Every credential the client holds now (the session token, each line's secret) is made
    // known to the log, so that no line can carry it, whatever printed it.
    void _logKnownSecrets();

Q_SIGNALS:
    void changed();
    // The per-second figures: connectedSeconds, downRate, upRate, downloadBytes, uploadBytes.
    void trafficChanged();
    // The phone approved the pairing code: this device is signed in with the new token.
    void tvPairApproved();
    // The live connections list, its error or its watching changed.
    void connectionsChanged();
    // The interface language changed: whatever shows translated text renders it again.
    void languageChanged();

public:
    // Emits changed(): what a command ends with once it changed something a screen shows.
    void notify() { Q_EMIT changed(); }

    // Timer helpers: starting a timer always cancels the one in the same field first.
    void _startTimer(QTimer *&field, std::chrono::milliseconds period, bool periodic,
                     std::function<void()> tick);
    static void _cancelTimer(QTimer *&field);

private:
    friend struct ZalvoControllerTestAccess;

    Settings m_settings;
    ConnectionState m_connection;
    SessionState m_session;
    UpdateState m_update;
    PolicyState m_policy;
    // The status line every concern writes to.
    QString m_lastMessage;
    std::unique_ptr<TunnelSupervisor> m_supervisor;

    // ---- real latency: the probe and what the screens read of it
    struct RealLatencyState {
        bool running = false;
        int done = 0;
        int total = 0;
        QString message;
        QHash<QString, RealLatencyResult> results;
        QSet<QString> pending;
    };
    RealLatencyState m_realLatency;
    std::unique_ptr<RealLatencyProbe> m_realLatencyProbe;

    // ---- connection: private helpers
    QCoro::Task<bool> _connectInternal();
    // connect() without counting as a user command: the keep-alive pass and the crash restart.
    QCoro::Task<bool> _connectOrJoin();
    // Runs one sequence for `pending`, completes it whatever happens and clears connectInFlight.
    QCoro::Task<> _driveConnect(std::shared_ptr<PendingResult<bool>> pending);
    // The core's document for the current state (called by the supervisor with its ports).
    // The document the builder would give a core now (fixed ports, no secret), to tell whether
    // a change of the lines or rules reaches the core; "" when none can be built.
    QString _coreDocumentNow() const;
    QString _buildCoreConfig(int mixedPort, int apiPort, bool flag,
                             const QString &apiSecret = {}) const;
    // Takes a running (or kept-up) tunnel down: guards cleared, timers cancelled, core stopped.
    // What stopping the core (and restoring the system proxy) raised, as text ("" when it gave
    // none); none when it went through.
    QCoro::Task<std::optional<QString>> _tearDownTunnel();
    // disconnect(), telling whether the supervisor's stop went through without an error.
    QCoro::Task<bool> _disconnectChecked();
    // Zeroes the per-connection counters and marks the state disconnected.
    void _markDisconnected();
    void _onCoreExit();
    // The core died with keep-alive off: taken down like a disconnect.
    QCoro::Task<> _onCoreLost();
    // The uptime clock (connectedSeconds). It ticks on the arrival of the core's traffic samples
    // while they come about once a period, so that a connected client wakes once a second, not
    // once for the sample and once for a timer; uptimeTimer stands in for a sample that does not
    // come. Starts (or restarts, keeping the count) the clock for a tunnel that is up.
    void _startUptimeClock();
    // Called for every traffic sample; whether the sample ticked the clock.
    bool _uptimeTickOnSample();

    // ---- commands: private helpers

    // ---- backend: private helpers
    // A new one-use client that always goes direct; connecting is bounded by `timeoutMs`, the
    // whole exchange by `totalTimeout` (none when zero).
    std::unique_ptr<class ZalvoHttpClient, struct ZalvoHttpClientDeleter>
    _directHttpClient(int timeoutMs = 1800, std::chrono::milliseconds totalTimeout = {}) const;
    // Device identity sent to the backend, by `tvMode`.
    QString _backendDeviceName() const;
    QString _backendOsName() const;
    // "Bearer <token>"; throws when the token could not travel in a header line.
    QByteArray _bearerHeader() const;

    // ---- update: private helpers

    // ---- live connections: state and private helpers
    struct LiveConnections {
        bool watched = false;
        QList<CoreConnection> rows;
        QDateTime polledAt;
        QString error;           // the last failure of a read or a close; "" when none
        bool readFailed = false; // `error` is a read's: the next good read clears it
        QTimer *pollTimer = nullptr;
        ZalvoHttpClientPtr client; // of the read in flight
        quint64 generation = 0;    // moves on when watching stops or a close overtakes a read
        ZalvoListModel *model = nullptr;
    } m_live;
    // The control API's address of `path` and its secret header; none while no core serves.
    std::optional<std::pair<QString, ZalvoHttpClient::Headers>>
    _controlApiRequest(const QString &path) const;
    void _setConnectionsError(const QString &text, bool ofRead);

    // ---- client log: made first in the constructor, handed to the supervisor
    std::unique_ptr<qv::ZalvoLog> m_log;
    std::unique_ptr<ZalvoLogModel> m_logModel;
    void _setUpLog();
};
