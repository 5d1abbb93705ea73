#include "services/zalvo_controller.h"
#include "version.h"

#include "base/async_util.h"
#include "services/zalvo_updater.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>

namespace {

const QString kCheckFailed = QStringLiteral("检查更新失败，请检查网络连接");
const QString kUpToDate = QStringLiteral("当前 v" QUORVANE_VERSION " 已是最新版本");
const QString kDisconnectFailed =
    QStringLiteral("隧道未能正常断开，已取消本次自动安装，请断开连接后重试");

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
    if (updateStage == UpdateStage::checking || updateBusy(updateStage))
        co_return std::optional<ZalvoUpdateInfo>(updateInfo);

    updateStage = UpdateStage::checking;
    if (manual)
        updateMessage = QStringLiteral("正在检测最新版本...");
    notify();

    const std::optional<qint64> proxyPort =
        tunnelState == TunnelState::connected ? std::optional<qint64>(localPort) : std::nullopt;
    QPointer<ZalvoController> self(this);
    std::optional<ZalvoUpdateInfo> result;
    QString failure = kCheckFailed;
    try {
        // The television layout is a preview on this desktop build: the package that could be
        // installed here is the desktop one, whatever the layout.
        result = co_await ZalvoUpdater::checkForUpdate(proxyPort, apiBaseUrl, false,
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
    if (updateBusy(updateStage)) {
        if (result) {
            updateInfo = result;
            notify();
        }
        co_return result;
    }

    if (!result) {
        updateStage = UpdateStage::error;
        updateMessage = failure;
        if (manual)
            lastMessage = failure;
        notify();
        co_return std::nullopt;
    }

    updateInfo = result;
    if (result->hasUpdate) {
        const QString size = result->sizeLabel();
        updateStage = UpdateStage::available;
        updateMessage =
            QStringLiteral("发现新版本 v") + result->latestVersion +
            (size.isEmpty() ? QString() : QStringLiteral(" (") + size + QStringLiteral(")")) +
            QStringLiteral(" · 校验摘要已就绪");
        lastMessage = QStringLiteral("发现新版本 v") + result->latestVersion +
                      QStringLiteral("，点击即可一键升级");
    } else {
        updateStage = UpdateStage::upToDate;
        updateMessage = kUpToDate;
        if (manual)
            lastMessage = kUpToDate;
    }
    notify();
    co_return result;
}

void ZalvoController::_scheduleAutoUpdatePatrol() {
    _cancelTimer(updateKickoffTimer);
    _cancelTimer(updatePatrolTimer);
    if (!autoUpdateEnabled)
        return;
    auto tick = [this] {
        // The preference may have been turned off (or loaded as off) since the timers started.
        if (autoUpdateEnabled)
            startDetached(checkForUpdate(false));
    };
    _startTimer(updateKickoffTimer, m_settings.updateKickoffDelay, false, tick);
    _startTimer(updatePatrolTimer, m_settings.updatePatrolPeriod, true, tick);
}

void ZalvoController::setAutoUpdateEnabled(bool value) {
    autoUpdateEnabled = value;
    startDetached(_saveLocalPrefs());
    const bool known = updateInfo && updateInfo->hasUpdate;
    if (value) {
        updateMessage = known ? QStringLiteral("发现新版本 v") + updateInfo->latestVersion +
                                    QStringLiteral("，可一键自动升级")
                              : QStringLiteral("自动检测更新已开启（每 4 小时后台巡检）");
        _scheduleAutoUpdatePatrol();
    } else {
        _cancelTimer(updateKickoffTimer);
        _cancelTimer(updatePatrolTimer);
        if (!known)
            updateMessage = QStringLiteral("已暂停后台自动检测更新");
    }
    notify();
}

QCoro::Task<bool> ZalvoController::performSelfUpdate() {
    if (updateBusy(updateStage))
        co_return false;

    QPointer<ZalvoController> self(this);
    std::optional<ZalvoUpdateInfo> info = updateInfo;
    if (!info) {
        info = co_await checkForUpdate(true);
        if (!self)
            co_return false;
    }
    if (!info || !info->hasUpdate) {
        // A failed check has already left its own text in lastMessage.
        if (info)
            lastMessage = QStringLiteral("当前已是最新版本 v" QUORVANE_VERSION);
        notify();
        co_return false;
    }

    const QString version = info->latestVersion;
    updateStage = UpdateStage::downloading;
    updateProgress = 0.01;
    updateMessage = QStringLiteral("正在下载 v") + version + QStringLiteral(" 安装包 (1%)...");
    notify();

    try {
        QTemporaryDir stage(QDir::tempPath() + QStringLiteral("/zalvo_upd_XXXXXX"));
        if (!stage.isValid())
            throw ZalvoUpdateError(stage.errorString());
        // The directory outlives this call: the swap script removes it, or the system after a
        // failure.
        stage.setAutoRemove(false);
        const QString stageDir = stage.path();
        QFile::setPermissions(stageDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const std::optional<qint64> proxyPort =
            tunnelState == TunnelState::connected ? std::optional<qint64>(localPort) : std::nullopt;
        auto progress = [self, version](double fraction, qint64, qint64) {
            if (!self)
                return;
            self->updateProgress = fraction;
            if (fraction >= 0.995) {
                self->updateStage = UpdateStage::verifying;
                self->updateMessage = QStringLiteral("正在校验 SHA-256 安装包完整性...");
            } else {
                self->updateStage = UpdateStage::downloading;
                // Concatenated, not arg()-chained: the version comes from the network and may
                // itself hold "%1".
                self->updateMessage =
                    QStringLiteral("正在下载 v") + version + QStringLiteral(" (") +
                    QString::number(qRound(fraction * 100)) + QStringLiteral("%)...");
            }
            self->notify();
        };
        const QString package =
            co_await ZalvoUpdater::downloadAndVerify(proxyPort, *info, progress, stageDir);
        if (!self)
            co_return false;

        updateStage = UpdateStage::installing;
        updateProgress = 1;
        updateMessage = QStringLiteral("SHA-256 校验通过，正在安装并自动重启...");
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
            throw ZalvoUpdateError(kDisconnectFailed);
        co_await ZalvoUpdater::startSwap(std::move(swap));
        if (!self)
            co_return false;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        const QString message = messageOf(e);
        updateStage = UpdateStage::error;
        updateProgress = 0;
        updateMessage = message;
        lastMessage = message;
        notify();
        co_return false;
    }
    // The swap script takes over once this process has ended.
    exitProcess(0);
    co_return true;
}
