#include "services/zalvo_controller.h"
#include "version.h"

#include "base/async_util.h"
#include "base/json_read.h"
#include "base/user_paths.h"
#include "settings/language.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

ZalvoController::ZalvoController(Settings settings, quorvane::BinaryMessenger *messenger,
                                 std::unique_ptr<TunnelSupervisor> supervisorOverride,
                                 QObject *parent)
    : ZalvoControllerQml(parent), m_settings(std::move(settings)),
      m_session(SessionState::initial(m_settings)), m_update(UpdateState::initial()),
      m_policy(PolicyState::initial(m_settings)) {
    exitProcess = [](int code) {
        // Leave the event loop so that the host's main returns the code.
        QCoreApplication::exit(code);
    };
    m_supervisor = supervisorOverride ? std::move(supervisorOverride)
                                      : std::make_unique<TunnelSupervisor>(m_settings, messenger);
    _setUpLog();
}

ZalvoController::~ZalvoController() = default;

QCoro::Task<> ZalvoController::initPlatformMode() {
    if (m_session.tvMode)
        co_return;
    QPointer<ZalvoController> self(this);
    const bool isTv = co_await m_supervisor->detectAndroidTv();
    if (!self)
        co_return;
    if (isTv) {
        m_session.tvMode = true;
        notify();
    }
}

void ZalvoController::startBackgroundServices() {
    // Whatever a run that died left in the system proxy is put back first; the supervisor holds
    // every system proxy change until this has finished.
    startDetached([](QPointer<ZalvoController> self) -> QCoro::Task<> {
        co_await self->m_supervisor->recoverFromPreviousRun();
        if (!self)
            co_return;
        // An earlier run's settings that keep failing to come back: said once.
        const QString notice = self->m_supervisor->takeRecoveryNotice();
        if (!notice.isEmpty()) {
            self->m_lastMessage = notice;
            self->notify();
        }
    }(QPointer<ZalvoController>(this)));
    startDetached(_loadLocalPrefs());
    _reportFailedSelfUpdate();

    QPointer<ZalvoController> self(this);
    m_supervisor->bindDesktopLifecycleHandlers(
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
    _startTimer(m_session.heartbeatTimer, m_settings.heartbeatPeriod, true, [this] {
        if (m_session.heartbeatsRunning == 0)
            startDetached(sendBackendHeartbeat());
    });

    _scheduleAutoUpdatePatrol();
}

QString ZalvoController::_prefsFile() {
    return quorvanePrefsFile();
}

QCoro::Task<> ZalvoController::_loadLocalPrefs() {
    QFile file(_prefsFile());
    if (!file.exists())
        co_return;
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    const QByteArray bytes = file.readAll();
    const auto parsed = qv::json::parse<OrderedJson>(bytes.begin(), bytes.end());
    if (!parsed || !parsed->is_object())
        co_return;
    const OrderedJson &json = *parsed;
    if (auto it = json.find("autoUpdateEnabled"); it != json.end() && it->is_boolean())
        m_update.autoUpdateEnabled = it->get<bool>();
    if (auto it = json.find("keepAliveEnabled"); it != json.end() && it->is_boolean())
        m_connection.keepAliveEnabled = it->get<bool>();
    // The start-up text names the preference; it must not claim automatic updates are on when
    // the stored preference turned them off. A check that has already ended keeps its own text.
    if (!m_update.autoUpdateEnabled && m_update.updateStage == UpdateStage::idle &&
        m_update.updateMessage == UpdateState::startMessage())
        m_update.updateMessage =
            QCoreApplication::translate("ZalvoController", "当前版本 v%1 · 自动更新已关闭")
                .arg(QStringLiteral(QUORVANE_VERSION));
    _syncTray();
    notify();
}

QCoro::Task<> ZalvoController::_saveLocalPrefs() {
    const QString path = _prefsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    OrderedJson json = OrderedJson::object();
    json["autoUpdateEnabled"] = m_update.autoUpdateEnabled;
    json["keepAliveEnabled"] = m_connection.keepAliveEnabled;
    json["language"] = language::current().toStdString();
    // Written through a temporary file so a crash never leaves half a file behind.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(json.dump()));
        file.commit();
    }
    co_return;
}

QString ZalvoController::language() const {
    return language::current();
}

void ZalvoController::setLanguage(const QString &code) {
    const QString wanted = language::normalized(code);
    if (wanted == language::current())
        return;
    if (!language::apply(wanted)) {
        qWarning("Quorvane: no translation for language %s", qPrintable(wanted));
        return;
    }
    startDetached(_saveLocalPrefs());
    // The status bar's summary is made here; it is sent again in the new language.
    _syncTray();
    Q_EMIT languageChanged();
    notify();
}

VpnLineList ZalvoController::enabledLines() const {
    VpnLineList out;
    for (const auto &l : m_policy.lines)
        if (l->enabled)
            out.append(l);
    return out;
}

VpnLinePtr ZalvoController::findLine(const QString &id) const {
    const VpnLineList enabled = enabledLines();
    if (enabled.isEmpty())
        return m_policy.lines.isEmpty() ? nullptr : m_policy.lines.first();
    for (const auto &l : enabled)
        if (l->id == id)
            return l;
    return enabled.first();
}

VpnLinePtr ZalvoController::activeExitLine() const {
    // The line the document dials (the engine reads the same rule); so does the tray.
    return findLine(m_policy.exitLineId());
}

VpnLinePtr ZalvoController::activeEntryLine() const {
    return findLine(m_policy.bridge.entryId);
}

VpnLinePtr ZalvoController::primaryOvpnLine() const {
    for (const auto &l : m_policy.lines)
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
