#pragma once

#include "base/pending_result.h"
#include "base/zalvo_http.h"
#include "core/routing_rules_engine.h"
#include "core/tunnel_supervisor.h"
#include "models/zalvo_models.h"
#include "services/controller_state.h"
#include "services/zalvo_controller_qml.h"
#include "services/zalvo_qml_values.h"
#include "services/zalvo_update_info.h"
#include "settings/settings.h"
#include "version.h"

#include <QObject>
#include <QPointer>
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

// The application's one state holder and command surface. Every field a screen reads is a
// read-only property: the three that tick every second while connected (`connectedSeconds`,
// `downRate`, `upRate`) and the traffic counters are notified by `trafficChanged()`, everything
// else by `changed()`. QML changes state only through the commands. The QML entries whose names
// the C++ coroutines and queries also use live in ZalvoControllerQml (see there).
//
// Note: this class declares `connect()` and `disconnect()` (the tunnel commands), which hide
// QObject's; controller code must spell signal connections as QObject::connect.
class ZalvoController : public ZalvoControllerQml {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The controller is created by the application's entry point")

    Q_PROPERTY(bool isLoggedIn READ readIsLoggedIn NOTIFY changed)
    Q_PROPERTY(bool tvMode READ readTvMode NOTIFY changed)
    Q_PROPERTY(QString apiBaseUrl READ readApiBaseUrl NOTIFY changed)
    Q_PROPERTY(QString lastMessage READ readLastMessage NOTIFY changed)
    Q_PROPERTY(QString tvPairCode READ readTvPairCode NOTIFY changed)
    Q_PROPERTY(Zalvo::TunnelState tunnelState READ readTunnelState NOTIFY changed)
    Q_PROPERTY(bool stayConnected READ readStayConnected NOTIFY changed)
    Q_PROPERTY(qint64 connectedSeconds READ readConnectedSeconds NOTIFY trafficChanged)
    Q_PROPERTY(qint64 localPort READ readLocalPort NOTIFY changed)
    Q_PROPERTY(qint64 lastLatencyMs READ readLastLatencyMs NOTIFY changed)
    Q_PROPERTY(bool keepAliveEnabled READ readKeepAliveEnabled NOTIFY changed)
    Q_PROPERTY(qint64 keepAliveCount READ readKeepAliveCount NOTIFY changed)
    Q_PROPERTY(qint64 selfHealCount READ readSelfHealCount NOTIFY changed)
    Q_PROPERTY(bool autoUpdateEnabled READ readAutoUpdateEnabled NOTIFY changed)
    Q_PROPERTY(Zalvo::UpdateStage updateStage READ readUpdateStage NOTIFY changed)
    Q_PROPERTY(double updateProgress READ readUpdateProgress NOTIFY changed)
    Q_PROPERTY(QString updateMessage READ readUpdateMessage NOTIFY changed)
    Q_PROPERTY(QString routeMode READ readRouteMode NOTIFY changed)
    Q_PROPERTY(QString finalAction READ readFinalAction NOTIFY changed)
    Q_PROPERTY(QString activeLineId READ readActiveLineId NOTIFY changed)
    Q_PROPERTY(qint64 downRate READ readDownRate NOTIFY trafficChanged)
    Q_PROPERTY(qint64 upRate READ readUpRate NOTIFY trafficChanged)
    Q_PROPERTY(bool reconnectQueued READ readReconnectQueued NOTIFY changed)
    Q_PROPERTY(bool patrolRunning READ readPatrolRunning NOTIFY changed)
    Q_PROPERTY(qint64 patrolFailures READ readPatrolFailures NOTIFY changed)
    Q_PROPERTY(qint64 downloadBytes READ readDownloadBytes NOTIFY trafficChanged)
    Q_PROPERTY(qint64 uploadBytes READ readUploadBytes NOTIFY trafficChanged)
    Q_PROPERTY(UserAccountValue user READ readUser NOTIFY changed)
    Q_PROPERTY(BridgeSettingsValue bridge READ readBridge NOTIFY changed)
    Q_PROPERTY(UpdateInfoValue updateInfo READ readUpdateInfo NOTIFY changed)

public:
    static constexpr const char *appVersion = QUORVANE_VERSION;
    static constexpr const char *desktopDeviceName = "Quorvane-macos";

    // `supervisor` replaces the real one (tests pass a scripted double); it is created last.
    explicit ZalvoController(Settings settings = Settings::defaults(),
                             quorvane::BinaryMessenger *messenger = nullptr,
                             std::unique_ptr<TunnelSupervisor> supervisor = {},
                             QObject *parent = nullptr);
    ~ZalvoController() override;

    // ---- State fields ----
    // The values are set by the constructor from ControllerState::initial(settings); the timers
    // and the supervisor are the controller's own.
    std::unique_ptr<TunnelSupervisor> supervisor;
    bool isLoggedIn;
    bool tvMode;
    QString apiBaseUrl;
    QString token;
    QString lastMessage;
    QString tvPairCode;
    QTimer *tvPairTimer = nullptr;
    TunnelState tunnelState;
    bool stayConnected;
    bool reconnectQueued;
    bool patrolRunning;
    std::shared_ptr<PendingResult<bool>> connectInFlight;
    qint64 connectedSeconds;
    qint64 localPort;
    qint64 lastLatencyMs;
    bool keepAliveEnabled;
    qint64 keepAliveCount;
    qint64 selfHealCount;
    qint64 patrolFailures;
    qint64 downloadBytes;
    qint64 uploadBytes;
    QTimer *keepAliveTimer = nullptr;
    QTimer *heartbeatTimer = nullptr;
    bool autoUpdateEnabled;
    std::optional<ZalvoUpdateInfo> updateInfo;
    UpdateStage updateStage;
    double updateProgress;
    QString updateMessage;
    QTimer *updatePatrolTimer = nullptr;
    QTimer *updateKickoffTimer = nullptr;
    QString routeMode;
    QString finalAction;
    QString activeLineId;
    QList<RuleGroupConfig> groups;
    QList<CustomRuleItem> customRules;
    qint64 downRate;
    qint64 upRate;
    QTimer *uptimeTimer = nullptr;
    UserAccount user;
    BridgeSettings bridge;
    QList<DeviceSession> devices;
    VpnLineList lines;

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
        return ControllerState::readCatalog(catalogBase64);
    }
    static VpnLineList fallbackLines() { return ControllerState::fallbackLines(); }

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
    Q_INVOKABLE void setAutoUpdateEnabled(bool value);
    // false whenever it gives up; true once the process is ending for the swap.
    QCoro::Task<bool> performSelfUpdate();

    // ---- Property readers (QML reads through these; C++ uses the fields)
    bool readIsLoggedIn() const { return isLoggedIn; }
    bool readTvMode() const { return tvMode; }
    QString readApiBaseUrl() const { return apiBaseUrl; }
    QString readLastMessage() const { return lastMessage; }
    QString readTvPairCode() const { return tvPairCode; }
    TunnelState readTunnelState() const { return tunnelState; }
    bool readStayConnected() const { return stayConnected; }
    qint64 readConnectedSeconds() const { return connectedSeconds; }
    qint64 readLocalPort() const { return localPort; }
    qint64 readLastLatencyMs() const { return lastLatencyMs; }
    bool readKeepAliveEnabled() const { return keepAliveEnabled; }
    qint64 readKeepAliveCount() const { return keepAliveCount; }
    qint64 readSelfHealCount() const { return selfHealCount; }
    bool readAutoUpdateEnabled() const { return autoUpdateEnabled; }
    UpdateStage readUpdateStage() const { return updateStage; }
    double readUpdateProgress() const { return updateProgress; }
    QString readUpdateMessage() const { return updateMessage; }
    QString readRouteMode() const { return routeMode; }
    QString readFinalAction() const { return finalAction; }
    QString readActiveLineId() const { return activeLineId; }
    qint64 readDownRate() const { return downRate; }
    qint64 readUpRate() const { return upRate; }
    bool readReconnectQueued() const { return reconnectQueued; }
    bool readPatrolRunning() const { return patrolRunning; }
    qint64 readPatrolFailures() const { return patrolFailures; }
    qint64 readDownloadBytes() const { return downloadBytes; }
    qint64 readUploadBytes() const { return uploadBytes; }
    UserAccountValue readUser() const { return UserAccountValue(user); }
    BridgeSettingsValue readBridge() const { return BridgeSettingsValue(bridge); }
    UpdateInfoValue readUpdateInfo() const { return UpdateInfoValue(updateInfo); }

Q_SIGNALS:
    void changed();
    // The per-second figures: connectedSeconds, downRate, upRate, downloadBytes, uploadBytes.
    void trafficChanged();
    // The phone approved the pairing code: this device is signed in with the new token.
    void tvPairApproved();

public:
    // Emits changed(): what a command ends with once it changed something a screen shows.
    void notify() { Q_EMIT changed(); }

    // Timer helpers: starting a timer always cancels the one in the same field first.
    void _startTimer(QTimer *&field, std::chrono::milliseconds period, bool periodic,
                     std::function<void()> tick);
    static void _cancelTimer(QTimer *&field);

private:
    Settings m_settings;

    // Sets every state field from `state` (the constructor's first step).
    void _adoptState(ControllerState state);

    // ---- connection: private helpers
    QCoro::Task<bool> _connectInternal();
    // connect() without counting as a user command: the keep-alive pass and the crash restart.
    QCoro::Task<bool> _connectOrJoin();
    // Bumped by every user connect and disconnect; a keep-alive pass started under another
    // value leaves the state to the user's command.
    quint64 m_userCommands = 0;
    // Runs one sequence for `pending`, completes it whatever happens and clears connectInFlight.
    QCoro::Task<> _driveConnect(std::shared_ptr<PendingResult<bool>> pending);
    // The core's document for the current state (called by the supervisor with its ports).
    // The document the builder would give a core now (fixed ports, no secret), to tell whether
    // a change of the lines or rules reaches the core; "" when none can be built.
    QString _coreDocumentNow() const;
    QString _buildCoreConfig(int mixedPort, int apiPort, bool flag,
                             const QString &apiSecret = {}) const;
    // Takes a running (or kept-up) tunnel down: guards cleared, timers cancelled, core stopped.
    // False when stopping the core (and restoring the system proxy) raised.
    QCoro::Task<bool> _tearDownTunnel();
    // disconnect(), telling whether the supervisor's stop went through without an error.
    QCoro::Task<bool> _disconnectChecked();
    // Zeroes the per-connection counters and marks the state disconnected.
    void _markDisconnected();
    void _onCoreExit();
    // The core died with keep-alive off: taken down like a disconnect.
    QCoro::Task<> _onCoreLost();
    // Bumped by disconnect(); a sequence started under an older value stops what it started.
    quint64 m_connectGeneration = 0;
    quint64 m_inFlightGeneration = 0;
    int m_disconnectsRunning = 0;
    QTimer *m_crashRestartTimer = nullptr;
    // The uptime clock (connectedSeconds). It ticks on the arrival of the core's traffic samples
    // while they come about once a period, so that a connected client wakes once a second, not
    // once for the sample and once for a timer; uptimeTimer stands in for a sample that does not
    // come. Starts (or restarts, keeping the count) the clock for a tunnel that is up.
    void _startUptimeClock();
    // Called for every traffic sample; whether the sample ticked the clock.
    bool _uptimeTickOnSample();
    std::chrono::steady_clock::time_point m_lastUptimeTick;
    std::optional<std::chrono::steady_clock::time_point> m_lastTrafficSample;

    // ---- commands: private helpers

    // ---- backend: private helpers
    // A new one-use client that always goes direct; connecting is bounded by `timeoutMs`, the
    // whole exchange by `totalTimeout` (none when zero).
    std::unique_ptr<class ZalvoHttpClient, struct ZalvoHttpClientDeleter>
    _directHttpClient(int timeoutMs = 1800, std::chrono::milliseconds totalTimeout = {}) const;
    // Heartbeats now running; a timer tick is skipped while one is.
    int m_heartbeatsRunning = 0;
    // Device identity sent to the backend, by `tvMode`.
    QString _backendDeviceName() const;
    QString _backendOsName() const;
    // "Bearer <token>"; throws when the token could not travel in a header line.
    QByteArray _bearerHeader() const;
    // Bumped by every pairing start and by leaving television mode: a start whose answer
    // arrives under an older value neither shows its code nor starts polling.
    quint64 m_tvPairGeneration = 0;

    // ---- update: private helpers
};
