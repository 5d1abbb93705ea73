#include "services/zalvo_controller.h"
#include "version.h"

#include "base/async_util.h"
#include "services/zalvo_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString checkFailed() {
    return QCoreApplication::translate("ZalvoController", "检查更新失败，请检查网络连接");
}

QString upToDate() {
    return QCoreApplication::translate("ZalvoController", "当前 v%1 已是最新版本")
        .arg(QStringLiteral(QUORVANE_VERSION));
}

QString disconnectFailed() {
    return QCoreApplication::translate("ZalvoController",
                                       "隧道未能正常断开，已取消本次自动安装，请断开连接后重试");
}

bool updateBusy(UpdateStage stage) {
    return stage == UpdateStage::downloading || stage == UpdateStage::verifying ||
           stage == UpdateStage::installing;
}

QString messageOf(const std::exception &e) {
    if (auto z = dynamic_cast<const ZalvoError *>(&e))
        return z->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QCoro::Task<std::optional<ZalvoUpdateInfo>> ZalvoController::checkForUpdate(bool manual) {
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the
    // held information.
    if (m_update.updateStage == UpdateStage::checking || updateBusy(m_update.updateStage))
        co_return std::optional<ZalvoUpdateInfo>(m_update.updateInfo);

    m_update.updateStage = UpdateStage::checking;
    if (manual)
        m_update.updateMessage =
            QCoreApplication::translate("ZalvoController", "正在检测最新版本...");
    notify();

    const std::optional<qint64> proxyPort = m_connection.tunnelState == TunnelState::connected
                                                ? std::optional<qint64>(m_connection.localPort)
                                                : std::nullopt;
    QPointer<ZalvoController> self(this);
    std::optional<ZalvoUpdateInfo> result;
    QString failure = checkFailed();
    try {
        // The television layout is a preview on this desktop build: the package that could be
        // installed here is the desktop one, whatever the layout.
        result = co_await ZalvoUpdater::checkForUpdate(proxyPort, m_session.apiBaseUrl, false,
                                                       m_settings.releaseFeedUrl);
    } catch (const ZalvoUpdateAnswerTooLarge &e) {
        // Not a network problem: telling the user to check the network would mislead.
        failure = e.message();
    } catch (...) {
        result.reset();
    }
    if (!self)
        co_return std::nullopt;

    // An upgrade may have started while this check ran (it only waits for other upgrades): its
    // stage is the guard against a second one and its texts are what the screens must show.
    if (updateBusy(m_update.updateStage)) {
        if (result) {
            m_update.updateInfo = result;
            notify();
        }
        co_return result;
    }

    if (!result) {
        _logEvent(
            qv::ZalvoLog::Level::warning,
            QStringLiteral("update check (%1): failed: %2")
                .arg(manual ? QStringLiteral("asked for") : QStringLiteral("scheduled"), failure));
        m_update.updateStage = UpdateStage::error;
        m_update.updateMessage = failure;
        if (manual)
            m_lastMessage = failure;
        notify();
        co_return std::nullopt;
    }

    m_update.updateInfo = result;
    _logEvent(qv::ZalvoLog::Level::info,
              QStringLiteral("update check (%1): %2")
                  .arg(manual ? QStringLiteral("asked for") : QStringLiteral("scheduled"),
                       result->hasUpdate
                           ? QStringLiteral("version %1 is available").arg(result->latestVersion)
                           : QStringLiteral("up to date")));
    if (result->hasUpdate) {
        const QString size = result->sizeLabel();
        m_update.updateStage = UpdateStage::available;
        m_update.updateMessage =
            size.isEmpty()
                ? QCoreApplication::translate("ZalvoController", "发现新版本 v%1 · 校验摘要已就绪")
                      .arg(result->latestVersion)
                : QCoreApplication::translate("ZalvoController",
                                              "发现新版本 v%1 (%2) · 校验摘要已就绪")
                      .arg(result->latestVersion, size);
        m_lastMessage =
            QCoreApplication::translate("ZalvoController", "发现新版本 v%1，点击即可一键升级")
                .arg(result->latestVersion);
    } else {
        m_update.updateStage = UpdateStage::upToDate;
        m_update.updateMessage = upToDate();
        if (manual)
            m_lastMessage = upToDate();
    }
    notify();
    co_return result;
}

void ZalvoController::_reportFailedSelfUpdate() {
    if (const auto notice = ZalvoUpdater::takeFailedSwapNotice(m_settings)) {
        m_update.updateStage = UpdateStage::error;
        m_update.updateMessage = *notice;
        m_lastMessage = *notice;
        notify();
    }
}

void ZalvoController::_scheduleAutoUpdatePatrol() {
    _cancelTimer(m_update.updateKickoffTimer);
    _cancelTimer(m_update.updatePatrolTimer);
    if (!m_update.autoUpdateEnabled)
        return;
    auto tick = [this] {
        // The preference may have been turned off (or loaded as off) since the timers started.
        if (m_update.autoUpdateEnabled)
            startDetached(checkForUpdate(false));
    };
    _startTimer(m_update.updateKickoffTimer, m_settings.updateKickoffDelay, false, tick);
    _startTimer(m_update.updatePatrolTimer, m_settings.updatePatrolPeriod, true, tick);
}

void ZalvoController::setAutoUpdateEnabled(bool value) {
    m_update.autoUpdateEnabled = value;
    startDetached(_saveLocalPrefs());
    const bool known = m_update.updateInfo && m_update.updateInfo->hasUpdate;
    if (value) {
        m_update.updateMessage =
            known ? QCoreApplication::translate("ZalvoController", "发现新版本 v%1，可一键自动升级")
                        .arg(m_update.updateInfo->latestVersion)
                  : QCoreApplication::translate("ZalvoController",
                                                "自动检测更新已开启（每 4 小时后台巡检）");
        _scheduleAutoUpdatePatrol();
    } else {
        _cancelTimer(m_update.updateKickoffTimer);
        _cancelTimer(m_update.updatePatrolTimer);
        if (!known)
            m_update.updateMessage =
                QCoreApplication::translate("ZalvoController", "已暂停后台自动检测更新");
    }
    notify();
}

QCoro::Task<bool> ZalvoController::performSelfUpdate() {
    if (updateBusy(m_update.updateStage))
        co_return false;

    QPointer<ZalvoController> self(this);
    std::optional<ZalvoUpdateInfo> info = m_update.updateInfo;
    if (!info) {
        info = co_await checkForUpdate(true);
        if (!self)
            co_return false;
    }
    if (!info || !info->hasUpdate) {
        // A failed check has already left its own text in lastMessage.
        if (info)
            m_lastMessage = QCoreApplication::translate("ZalvoController", "当前已是最新版本 v%1")
                                .arg(QStringLiteral(QUORVANE_VERSION));
        notify();
        co_return false;
    }

    const QString version = info->latestVersion;
    m_update.updateStage = UpdateStage::downloading;
    m_update.updateProgress = 0.01;
    m_update.updateMessage =
        QCoreApplication::translate("ZalvoController", "正在下载 v%1 安装包 (1%)...").arg(version);
    notify();

    try {
        // An installation that cannot replace itself says so before anything is downloaded.
        const QString blocked = co_await ZalvoUpdater::preflightInstall(m_settings);
        if (!self)
            co_return false;
        if (!blocked.isEmpty())
            throw ZalvoUpdateError(blocked);

        QTemporaryDir stage(QDir::tempPath() + QStringLiteral("/zalvo_upd_XXXXXX"));
        if (!stage.isValid())
            throw ZalvoUpdateError(stage.errorString());
        // The directory outlives this call: the swap script removes it, or the system after a
        // failure.
        stage.setAutoRemove(false);
        const QString stageDir = stage.path();
        QFile::setPermissions(stageDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const std::optional<qint64> proxyPort = m_connection.tunnelState == TunnelState::connected
                                                    ? std::optional<qint64>(m_connection.localPort)
                                                    : std::nullopt;
        auto progress = [self, version](double fraction, qint64, qint64) {
            if (!self)
                return;
            self->m_update.updateProgress = fraction;
            if (fraction >= 0.995) {
                self->m_update.updateStage = UpdateStage::verifying;
                self->m_update.updateMessage = QCoreApplication::translate(
                    "ZalvoController", "正在校验 SHA-256 安装包完整性...");
            } else {
                self->m_update.updateStage = UpdateStage::downloading;
                // One multi-argument arg(), never chained: the version comes from the network
                // and may itself hold "%1".
                self->m_update.updateMessage =
                    QCoreApplication::translate("ZalvoController", "正在下载 v%1 (%2%)...")
                        .arg(version, QString::number(qRound(fraction * 100)));
            }
            self->notify();
        };
        const QString package = co_await ZalvoUpdater::downloadAndVerify(
            proxyPort, *info, progress, stageDir, m_settings.maxUpdatePackageBytes);
        if (!self)
            co_return false;

        m_update.updateStage = UpdateStage::installing;
        m_update.updateProgress = 1;
        m_update.updateMessage = QCoreApplication::translate(
            "ZalvoController", "SHA-256 校验通过，正在安装并自动重启...");
        notify();

        // Unpacked first, while the tunnel still runs: a bad package must not cost the tunnel.
        ZalvoUpdater::StagedSwap swap =
            co_await ZalvoUpdater::stageMacOsSelfUpdate(stageDir, package, m_settings);
        if (!self)
            co_return false;
        // The swap starts only once the tunnel is down: a script started earlier would replace
        // the bundle under a process still busy disconnecting, and would swap even when the
        // disconnect failed.
        const bool down = co_await _disconnectChecked();
        if (!self)
            co_return false;
        if (!down)
            throw ZalvoUpdateError(disconnectFailed());
        co_await ZalvoUpdater::startSwap(std::move(swap));
        if (!self)
            co_return false;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        const QString message = messageOf(e);
        m_update.updateStage = UpdateStage::error;
        m_update.updateProgress = 0;
        m_update.updateMessage = message;
        m_lastMessage = message;
        notify();
        co_return false;
    }
    // The swap script takes over once this process has ended.
    exitProcess(0);
    co_return true;
}
