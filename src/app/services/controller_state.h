#pragma once

#include "base/pending_result.h"
#include "models/zalvo_models.h"
#include "services/zalvo_update_info.h"
#include "settings/settings.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// The controller's state, one value per concern. Each starts from `initial(settings)` where it
// has deployment defaults; tools read those values without constructing a controller, its
// supervisor and its timers. The controller holds one of each privately and hands them out
// through its readers; the timers, in-flight handles and re-entry guards of a concern live with
// it and are only ever set by the controller.

// The tunnel and what keeps it up: state, counters, rates, the keep-alive preference.
struct ConnectionState {
    TunnelState tunnelState = TunnelState::disconnected;
    bool stayConnected = false;
    bool reconnectQueued = false;
    bool patrolRunning = false;
    qint64 connectedSeconds = 0;
    qint64 localPort = 7890;
    qint64 lastLatencyMs = 0;
    bool keepAliveEnabled = true;
    qint64 keepAliveCount = 0;
    qint64 selfHealCount = 0;
    qint64 patrolFailures = 0;
    qint64 downloadBytes = 0;
    qint64 uploadBytes = 0;
    qint64 downRate = 0;
    qint64 upRate = 0;

    // The sequence under way, if any (joined by every connect made meanwhile).
    std::shared_ptr<PendingResult<bool>> connectInFlight;
    QTimer *keepAliveTimer = nullptr;
    QTimer *uptimeTimer = nullptr;
    QTimer *crashRestartTimer = nullptr;
    // Bumped by every user connect and disconnect; a keep-alive pass started under another
    // value leaves the state to the user's command.
    quint64 userCommands = 0;
    // Bumped by disconnect(); a sequence started under an older value stops what it started.
    quint64 connectGeneration = 0;
    // The generation the sequence in flight started under.
    quint64 inFlightGeneration = 0;
    int disconnectsRunning = 0;
    // The uptime clock's last tick and the last traffic sample's arrival.
    std::chrono::steady_clock::time_point lastUptimeTick;
    std::optional<std::chrono::steady_clock::time_point> lastTrafficSample;
};

// The signed-in session: account, token, backend address, devices, television pairing.
struct SessionState {
    bool isLoggedIn = true;
    bool tvMode = false;
    QString apiBaseUrl;
    QString token;
    QString tvPairCode;
    UserAccount user;
    QList<DeviceSession> devices;

    QTimer *tvPairTimer = nullptr;
    QTimer *heartbeatTimer = nullptr;
    // Heartbeats now running; a timer tick is skipped while one is.
    int heartbeatsRunning = 0;
    // Bumped by every pairing start and by leaving television mode: a start whose answer
    // arrives under an older value neither shows its code nor starts polling.
    quint64 tvPairGeneration = 0;
    // When the current code's polling must end (Settings::tvPairPollLimit after it was shown).
    QDeadlineTimer tvPairDeadline;

    static SessionState initial(const Settings &settings);
};

// Self-update: the preference, the last check's result and the stage of an upgrade.
struct UpdateState {
    bool autoUpdateEnabled = true;
    std::optional<ZalvoUpdateInfo> updateInfo;
    UpdateStage updateStage = UpdateStage::idle;
    double updateProgress = 0;
    QString updateMessage;

    QTimer *updatePatrolTimer = nullptr;
    QTimer *updateKickoffTimer = nullptr;

    static UpdateState initial();
    // The update area's text until a check or the stored preference says otherwise.
    static QString startMessage();
};

// What the core is told to do: the lines, the selection, the bridge and the routing rules.
struct PolicyState {
    QString routeMode;
    QString finalAction;
    QString activeLineId;
    QList<RuleGroupConfig> groups;
    QList<CustomRuleItem> customRules;
    BridgeSettings bridge;
    VpnLineList lines; // new line objects on every call of initial()

    // The id of the line traffic leaves from (see BridgeSettings::exitLineId).
    QString exitLineId() const { return bridge.exitLineId(activeLineId); }

    static PolicyState initial(const Settings &settings);

    // The built-in catalog decoded from base64 JSON, or the fallback list when it is unusable.
    static VpnLineList readCatalog(const QString &catalogBase64);
    static VpnLineList fallbackLines();
};
