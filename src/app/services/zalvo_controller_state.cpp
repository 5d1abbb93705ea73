#include "services/zalvo_controller.h"
#include "version.h"

#include "base/async_util.h"
#include "base/user_paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// The update area's text until a check or the preference says otherwise (the field's initial
// value).
const QString kStartUpdateText = QStringLiteral("当前版本 v" QUORVANE_VERSION " · 自动更新已开启");

} // namespace

ZalvoController::ZalvoController(Settings settings, quorvane::BinaryMessenger *messenger,
                                 std::unique_ptr<TunnelSupervisor> supervisorOverride,
                                 QObject *parent)
    : ZalvoControllerQml(parent), m_settings(std::move(settings)) {
    _adoptState(ControllerState::initial(m_settings));
    exitProcess = [](int code) {
        // Leave the event loop so that the host's main returns the code.
        QCoreApplication::exit(code);
    };
    supervisor = supervisorOverride ? std::move(supervisorOverride)
                                    : std::make_unique<TunnelSupervisor>(m_settings, messenger);
}

ZalvoController::~ZalvoController() = default;

void ZalvoController::_adoptState(ControllerState state) {
    isLoggedIn = std::move(state.isLoggedIn);
    tvMode = std::move(state.tvMode);
    apiBaseUrl = std::move(state.apiBaseUrl);
    token = std::move(state.token);
    lastMessage = std::move(state.lastMessage);
    tvPairCode = std::move(state.tvPairCode);
    tunnelState = std::move(state.tunnelState);
    stayConnected = std::move(state.stayConnected);
    reconnectQueued = std::move(state.reconnectQueued);
    patrolRunning = std::move(state.patrolRunning);
    connectedSeconds = std::move(state.connectedSeconds);
    localPort = std::move(state.localPort);
    lastLatencyMs = std::move(state.lastLatencyMs);
    keepAliveEnabled = std::move(state.keepAliveEnabled);
    keepAliveCount = std::move(state.keepAliveCount);
    selfHealCount = std::move(state.selfHealCount);
    patrolFailures = std::move(state.patrolFailures);
    downloadBytes = std::move(state.downloadBytes);
    uploadBytes = std::move(state.uploadBytes);
    autoUpdateEnabled = std::move(state.autoUpdateEnabled);
    updateInfo = std::move(state.updateInfo);
    updateStage = std::move(state.updateStage);
    updateProgress = std::move(state.updateProgress);
    updateMessage = std::move(state.updateMessage);
    routeMode = std::move(state.routeMode);
    finalAction = std::move(state.finalAction);
    activeLineId = std::move(state.activeLineId);
    groups = std::move(state.groups);
    customRules = std::move(state.customRules);
    downRate = std::move(state.downRate);
    upRate = std::move(state.upRate);
    user = std::move(state.user);
    bridge = std::move(state.bridge);
    devices = std::move(state.devices);
    lines = std::move(state.lines);
}

QCoro::Task<> ZalvoController::initPlatformMode() {
    if (tvMode)
        co_return;
    QPointer<ZalvoController> self(this);
    const bool isTv = co_await supervisor->detectAndroidTv();
    if (!self)
        co_return;
    if (isTv) {
        tvMode = true;
        notify();
    }
}

void ZalvoController::startBackgroundServices() {
    // Whatever a run that died left in the system proxy is put back first; the supervisor holds
    // every system proxy change until this has finished.
    startDetached([](QPointer<ZalvoController> self) -> QCoro::Task<> {
        co_await self->supervisor->recoverFromPreviousRun();
        if (!self)
            co_return;
        // An earlier run's settings that keep failing to come back: said once.
        const QString notice = self->supervisor->takeRecoveryNotice();
        if (!notice.isEmpty()) {
            self->lastMessage = notice;
            self->notify();
        }
    }(QPointer<ZalvoController>(this)));
    startDetached(_loadLocalPrefs());
    _reportFailedSelfUpdate();

    QPointer<ZalvoController> self(this);
    supervisor->bindDesktopLifecycleHandlers(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->checkForUpdate(true);
        },
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->disconnect();
            if (self)
                self->exitProcess(0);
        },
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->toggleTunnel();
        });

    _syncTray();

    // The first heartbeat goes out one period after start-up, not at start-up.
    // A tick while a heartbeat is still out is skipped: against a backend that stops answering,
    // heartbeats would otherwise pile up one connection per period.
    _startTimer(heartbeatTimer, m_settings.heartbeatPeriod, true, [this] {
        if (m_heartbeatsRunning == 0)
            startDetached(sendBackendHeartbeat());
    });

    _scheduleAutoUpdatePatrol();
}

QString ZalvoController::_prefsFile() {
    return quorvaneUserDir() + QStringLiteral("/client_prefs.json");
}

QCoro::Task<> ZalvoController::_loadLocalPrefs() {
    QFile file(_prefsFile());
    if (!file.exists())
        co_return;
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    const QByteArray bytes = file.readAll();
    const auto json = OrderedJson::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        co_return;
    if (auto it = json.find("autoUpdateEnabled"); it != json.end() && it->is_boolean())
        autoUpdateEnabled = it->get<bool>();
    if (auto it = json.find("keepAliveEnabled"); it != json.end() && it->is_boolean())
        keepAliveEnabled = it->get<bool>();
    // The start-up text names the preference; it must not claim automatic updates are on when
    // the stored preference turned them off. A check that has already ended keeps its own text.
    if (!autoUpdateEnabled && updateStage == UpdateStage::idle && updateMessage == kStartUpdateText)
        updateMessage = QStringLiteral("当前版本 v" QUORVANE_VERSION " · 自动更新已关闭");
    _syncTray();
    notify();
}

QCoro::Task<> ZalvoController::_saveLocalPrefs() {
    const QString path = _prefsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    OrderedJson json = OrderedJson::object();
    json["autoUpdateEnabled"] = autoUpdateEnabled;
    json["keepAliveEnabled"] = keepAliveEnabled;
    // Written through a temporary file so a crash never leaves half a file behind.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(json.dump()));
        file.commit();
    }
    co_return;
}

VpnLineList ZalvoController::enabledLines() const {
    VpnLineList out;
    for (const auto &l : lines)
        if (l->enabled)
            out.append(l);
    return out;
}

VpnLinePtr ZalvoController::findLine(const QString &id) const {
    const VpnLineList enabled = enabledLines();
    if (enabled.isEmpty())
        return lines.isEmpty() ? nullptr : lines.first();
    for (const auto &l : enabled)
        if (l->id == id)
            return l;
    return enabled.first();
}

VpnLinePtr ZalvoController::activeExitLine() const {
    // Without a selection the document dials the bridge's exit line; so does the tray.
    return findLine(bridge.enabled || activeLineId.isEmpty() ? bridge.exitId : activeLineId);
}

VpnLinePtr ZalvoController::activeEntryLine() const {
    return findLine(bridge.entryId);
}

VpnLinePtr ZalvoController::primaryOvpnLine() const {
    for (const auto &l : lines)
        if (l->enabled && l->isOvpn())
            return l;
    return nullptr;
}

void ZalvoController::_startTimer(QTimer *&field, std::chrono::milliseconds period, bool periodic,
                                  std::function<void()> tick) {
    _cancelTimer(field);
    auto *timer = new QTimer(this);
    timer->setSingleShot(!periodic);
    timer->setInterval(period);
    QObject::connect(timer, &QTimer::timeout, this, std::move(tick));
    field = timer;
    timer->start();
}

void ZalvoController::_cancelTimer(QTimer *&field) {
    if (!field)
        return;
    field->stop();
    field->deleteLater();
    field = nullptr;
}
