#include "services/zalvo_controller.h"

#include "core/ovpn_profile.h"
#include "version.h"

#include "base/async_util.h"
#include "core/protocol_engine.h"
#include "models/zalvo_errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <exception>

namespace {

QString disconnectedSummary() {
    return QCoreApplication::translate("ZalvoController", "Quorvane v%1 · 未连接（点击可一键开启）")
        .arg(QStringLiteral(QUORVANE_VERSION));
}

// How a take-down ended: "restored" only when the stop went through and every service was handed
// back. A stop that raised may have left any of them on the port. Whole sentences, so that a
// translation can order them freely.
QString takeDownMessage(bool coreLost, const std::optional<QString> &stopError,
                        bool restoreIncomplete) {
    if (stopError && !stopError->isEmpty())
        return (coreLost ? QCoreApplication::translate(
                               "ZalvoController",
                               "核心进程异常退出，隧道已断开，但系统代理未能完全恢复，"
                               "请在系统设置中检查网络代理（%1）")
                         : QCoreApplication::translate("ZalvoController",
                                                       "已断开连接，但系统代理未能完全恢复，"
                                                       "请在系统设置中检查网络代理（%1）"))
            .arg(*stopError);
    if (stopError || restoreIncomplete)
        return coreLost
                   ? QCoreApplication::translate(
                         "ZalvoController", "核心进程异常退出，隧道已断开，但系统代理未能完全恢复，"
                                            "请在系统设置中检查网络代理")
                   : QCoreApplication::translate(
                         "ZalvoController",
                         "已断开连接，但系统代理未能完全恢复，请在系统设置中检查网络代理");
    return coreLost ? QCoreApplication::translate("ZalvoController",
                                                  "核心进程异常退出，隧道已断开，系统网络已恢复")
                    : QCoreApplication::translate("ZalvoController", "已断开连接，系统网络已恢复");
}

QString missingCredentialMessage(const VpnLine &line) {
    return QCoreApplication::translate("ZalvoController",
                                       "连接失败：%1 缺少节点凭据，请同步后台或导入新线路")
        .arg(line.name);
}

QString missingEntryCredentialMessage(const VpnLine &line) {
    return QCoreApplication::translate("ZalvoController", "连接失败：中转节点 %1 缺少凭据")
        .arg(line.name);
}

} // namespace

bool ZalvoController::_hasCredential(const VpnLine &line) {
    return line.isOvpn() || !line.secret.trimmed().isEmpty();
}

QCoro::Task<bool> ZalvoController::connect() {
    // A user's connect (and everything that reaches it: a line switch, the bridge, a setting
    // changed while up) overrides a keep-alive pass in flight.
    ++m_connection.userCommands;
    co_return co_await _connectOrJoin();
}

QCoro::Task<bool> ZalvoController::_connectOrJoin() {
    QPointer<ZalvoController> self(this);
    // A sequence overtaken by disconnect() is only winding down (stopping what it started):
    // joining it would yield its "false", so wait for it to end and then start afresh.
    while (m_connection.connectInFlight &&
           m_connection.inFlightGeneration != m_connection.connectGeneration) {
        const auto stale = m_connection.connectInFlight;
        co_await stale->wait();
        if (!self)
            co_return false;
    }
    if (m_connection.connectInFlight) {
        m_connection.reconnectQueued = true;
        const auto running = m_connection.connectInFlight;
        co_return co_await running->wait();
    }
    auto pending = std::make_shared<PendingResult<bool>>();
    m_connection.connectInFlight = pending;
    m_connection.inFlightGeneration = m_connection.connectGeneration;
    startDetached(_driveConnect(pending));
    co_return co_await pending->wait();
}

QCoro::Task<> ZalvoController::_driveConnect(std::shared_ptr<PendingResult<bool>> pending) {
    QPointer<ZalvoController> self(this);
    bool ok = false;
    try {
        ok = co_await _connectInternal();
    } catch (...) {
        // _connectInternal handles the supervisor's errors itself; anything else still must
        // release the waiters.
        ok = false;
    }
    // Cleared before the waiters resume, so that they see no sequence running.
    if (self && self->m_connection.connectInFlight == pending)
        self->m_connection.connectInFlight.reset();
    pending->complete(ok);
}

QString ZalvoController::_buildCoreConfig(int mixedPort, int apiPort, bool flag,
                                          const QString &apiSecret) const {
    // The supervisor passes false, meaning "detect the outgoing interface automatically".
    return ProtocolEngine::buildSingBoxConfigJson(
        !flag, m_policy.bridge, apiPort, m_policy.customRules, m_policy.finalAction, m_policy.lines,
        mixedPort, m_policy.routeMode, m_policy.groups, m_policy.activeLineId, apiSecret);
}

QString ZalvoController::_coreDocumentNow() const {
    try {
        return _buildCoreConfig(1, 2, false, QString());
    } catch (...) {
        return {}; // nothing to connect with: no document
    }
}

void ZalvoController::_markDisconnected() {
    m_connection.tunnelState = TunnelState::disconnected;
    m_connection.connectedSeconds = 0;
    m_connection.downRate = 0;
    m_connection.upRate = 0;
    Q_EMIT trafficChanged(); // the callers notify the state change
}

QCoro::Task<std::optional<QString>> ZalvoController::_tearDownTunnel() {
    m_connection.stayConnected = false;
    m_connection.reconnectQueued = false;
    m_connection.patrolFailures = 0;
    _cancelTimer(m_connection.keepAliveTimer);
    _cancelTimer(m_connection.uptimeTimer);
    _cancelTimer(m_connection.crashRestartTimer);
    // The callers' state changes must happen whatever the stop raised; they tell the user.
    try {
        co_await m_supervisor->stop();
    } catch (const ZalvoError &e) {
        co_return e.message();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    } catch (...) {
        co_return QString();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ZalvoController::_connectInternal() {
    QPointer<ZalvoController> self(this);
    const quint64 generation = m_connection.connectGeneration;
    QElapsedTimer watch;
    watch.start();
    using Level = qv::ZalvoLog::Level;

    const VpnLinePtr exitLine = activeExitLine();
    QString credentialFailure;
    if (!exitLine || !_hasCredential(*exitLine)) {
        credentialFailure =
            exitLine ? missingCredentialMessage(*exitLine)
                     : QCoreApplication::translate(
                           "ZalvoController", "连接失败：缺少节点凭据，请同步后台或导入新线路");
    } else if (exitLine->isOvpn() && !exitLine->ovpnContent.isEmpty()) {
        // Stored and backend profiles pass the same allow-list as an import, at every connect.
        const QString refused = ovpn_profile::refusal(exitLine->ovpnContent);
        if (!refused.isEmpty())
            credentialFailure =
                QCoreApplication::translate("ZalvoController", "连接失败：%1").arg(refused);
    }
    if (credentialFailure.isEmpty() && m_policy.bridge.enabled) {
        const VpnLinePtr entryLine = activeEntryLine();
        if (entryLine && !_hasCredential(*entryLine))
            credentialFailure = missingEntryCredentialMessage(*entryLine);
    }
    if (!credentialFailure.isEmpty()) {
        // The new settings cannot be applied. A tunnel that is up (or kept up by the watchdog)
        // keeps running the previous settings, so leaving it would show one line while traffic
        // uses another: take it down, so that what the screen and the tray show is true.
        if (m_connection.tunnelState == TunnelState::connected || m_connection.stayConnected) {
            co_await _tearDownTunnel();
            if (!self)
                co_return false;
            _markDisconnected();
        }
        m_connection.tunnelState = TunnelState::disconnected;
        m_lastMessage = credentialFailure;
        _logEvent(Level::warning,
                  QStringLiteral("connect: refused before start: ") + credentialFailure);
        _syncTray();
        notify();
        co_return false;
    }

    _logKnownSecrets(); // lines imported or synced since: their credentials too
    {
        const VpnLinePtr entry = m_policy.bridge.enabled ? activeEntryLine() : VpnLinePtr();
        _logEvent(
            Level::info,
            QStringLiteral("connect: %1 (%2)%3, route mode %4, keep-alive %5")
                .arg(exitLine->name, exitLine->protocol,
                     entry ? QStringLiteral(" through %1 (%2)").arg(entry->name, entry->protocol)
                           : QString(),
                     m_policy.routeMode,
                     m_connection.keepAliveEnabled ? QStringLiteral("on") : QStringLiteral("off")));
    }
    m_connection.tunnelState = TunnelState::connecting;
    m_connection.downRate = 0;
    m_connection.upRate = 0;
    Q_EMIT trafficChanged();
    notify();

    // Generic over trailing arguments so that the control-API secret, when the supervisor hands
    // one over, passes straight through.
    TunnelSupervisor::BuildConfig buildConfig = [self](int mixedPort, int apiPort, bool flag,
                                                       const auto &...apiSecret) -> QString {
        if (!self)
            throw ZalvoStateError(QCoreApplication::translate("ZalvoController", "连接已取消"));
        return self->_buildCoreConfig(mixedPort, apiPort, flag, apiSecret...);
    };
    auto onTraffic = [self](qint64 down, qint64 up) {
        if (!self)
            return;
        const bool ticked = self->_uptimeTickOnSample();
        // An idle tunnel reports zeros every second; the rates shown would not change.
        const bool idle = down == 0 && up == 0 && self->m_connection.downRate == 0 &&
                          self->m_connection.upRate == 0;
        if (!idle) {
            self->m_connection.downRate = down;
            self->m_connection.upRate = up;
            self->m_connection.downloadBytes += down;
            self->m_connection.uploadBytes += up;
        }
        if (ticked || !idle)
            Q_EMIT self->trafficChanged();
    };
    auto onCoreExit = [self]() {
        if (self)
            self->_onCoreExit();
    };

    const bool ovpn = exitLine->isOvpn();
    TunnelStartResult result;
    bool raised = false;
    QString raisedText;
    QString builderText;
    // Where the configuration below makes the core listen; its preferred port is probed there.
    m_supervisor->setMixedListenAddress(m_policy.bridge.listenAddress());
    try {
        result = co_await m_supervisor->start(
            std::move(buildConfig), ovpn, exitLine->host, std::move(onTraffic),
            std::move(onCoreExit), ovpn ? exitLine->ovpnContent : QString(),
            int(std::clamp<qint64>(m_policy.bridge.lanPort, 0, 65535)));
    } catch (const ZalvoError &e) {
        // The builder's own errors (raised through start) already carry a text for the user.
        raised = true;
        builderText = e.message();
    } catch (const std::exception &e) {
        raised = true;
        raisedText = QString::fromUtf8(e.what());
    } catch (...) {
        raised = true;
    }
    if (!self)
        co_return false;

    if (raised) {
        // The supervisor leaves whatever it had started behind when it raises; stop() removes
        // the processes and the working directory and restores the system proxy.
        try {
            co_await m_supervisor->stop();
        } catch (...) {
        }
        if (!self)
            co_return false;
        result = TunnelStartResult{};
        if (!builderText.isEmpty())
            result.message =
                QCoreApplication::translate("ZalvoController", "连接失败：%1").arg(builderText);
        else if (!raisedText.isEmpty())
            result.message =
                QCoreApplication::translate("ZalvoController", "连接失败：隧道核心启动异常（%1）")
                    .arg(raisedText);
        else
            result.message = QCoreApplication::translate("ZalvoController",
                                                         "连接失败：隧道核心启动异常，请重试");
    }

    if (generation != m_connection.connectGeneration) {
        // disconnect() ran meanwhile and owns the end state; only undo what this start brought up.
        _logEvent(
            Level::info,
            QStringLiteral("connect: overtaken by a disconnect after %1 ms").arg(watch.elapsed()));
        if (result.ok) {
            try {
                co_await m_supervisor->stop();
            } catch (...) {
            }
        }
        co_return false;
    }

    m_lastMessage = result.message;
    _logEvent(result.ok ? Level::info : Level::error,
              QStringLiteral("connect: %1 after %2 ms: %3")
                  .arg(result.ok ? QStringLiteral("up") : QStringLiteral("failed"))
                  .arg(watch.elapsed())
                  .arg(result.message));
    if (result.ok) {
        m_connection.stayConnected = true;
        m_connection.patrolFailures = 0;
        m_connection.tunnelState = TunnelState::connected;
        m_connection.localPort = result.port;
        m_connection.lastLatencyMs = result.latencyMs;
        if (result.latencyMs > 0)
            exitLine->pingMs = result.latencyMs;
        _startUptimeClock();
        _startKeepAliveWatchdog();
        _syncTray();
        startDetached(sendBackendHeartbeat());
        notify();
        if (m_connection.reconnectQueued) {
            m_connection.reconnectQueued = false;
            co_return co_await _connectInternal();
        }
        co_return true;
    }

    _cancelTimer(m_connection.uptimeTimer);
    if (!m_connection.stayConnected)
        _cancelTimer(m_connection.keepAliveTimer);
    _markDisconnected();
    _syncTray();
    notify();
    co_return false;
}

void ZalvoController::_startUptimeClock() {
    m_connection.lastUptimeTick = std::chrono::steady_clock::now();
    m_connection.lastTrafficSample.reset(); // a new start streams anew
    _startTimer(m_connection.uptimeTimer, m_settings.uptimeTick, true, [this] {
        ++m_connection.connectedSeconds;
        m_connection.lastUptimeTick = std::chrono::steady_clock::now();
        // Back to the plain period after the grace a sample had.
        m_connection.uptimeTimer->start(m_settings.uptimeTick);
        Q_EMIT trafficChanged();
    });
}

bool ZalvoController::_uptimeTickOnSample() {
    if (!m_connection.uptimeTimer)
        return false; // not up (yet): the clock is not running
    const auto now = std::chrono::steady_clock::now();
    const auto period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_settings.uptimeTick);
    // Only a stream that delivers about once a period can carry the clock; samples that come
    // faster, slower or once only leave it to the timer.
    const bool regular =
        m_connection.lastTrafficSample &&
        std::chrono::abs(now - *m_connection.lastTrafficSample - period) <= period / 4;
    m_connection.lastTrafficSample = now;
    if (!regular)
        return false;
    // A sample just after the timer's tick takes that tick over instead of counting again, so
    // that the clock moves on to the samples' phase.
    const bool tick = now - m_connection.lastUptimeTick >= period / 2;
    if (tick)
        ++m_connection.connectedSeconds;
    m_connection.lastUptimeTick = now;
    // The timer now only covers a sample that does not come: it waits a quarter period longer
    // than the next sample should take, and then ticks a quarter period late, once.
    m_connection.uptimeTimer->start(
        std::chrono::duration_cast<std::chrono::milliseconds>(period + period / 4));
    return tick;
}

void ZalvoController::_onCoreExit() {
    if (!m_connection.stayConnected || m_connection.connectInFlight)
        return;
    if (!m_connection.keepAliveEnabled) {
        _logEvent(qv::ZalvoLog::Level::error,
                  QStringLiteral("connect: the core ended on its own and keep-alive is off; "
                                 "the tunnel is taken down"));
        // Nothing brings the core back, and the system proxy still points at its dead port:
        // showing "connected" would hide that every connection now fails.
        startDetached(_onCoreLost());
        return;
    }
    ++m_connection.selfHealCount;
    _logEvent(qv::ZalvoLog::Level::warning,
              QStringLiteral("keep-alive: the core ended on its own; restarting it in %1 ms "
                             "(repair %2)")
                  .arg(m_settings.crashRestartDelay.count())
                  .arg(m_connection.selfHealCount));
    m_lastMessage = QCoreApplication::translate(
        "ZalvoController", "后台保活：核心进程异常退出，正在毫秒级自动拉起...");
    notify();
    _startTimer(m_connection.crashRestartTimer, m_settings.crashRestartDelay, false, [this] {
        if (m_connection.stayConnected)
            startDetached(_connectOrJoin());
    });
}

QCoro::Task<> ZalvoController::_onCoreLost() {
    QPointer<ZalvoController> self(this);
    const std::optional<QString> stopError = co_await _tearDownTunnel();
    if (!self)
        co_return;
    if (m_connection.connectInFlight)
        co_return; // a connect made meanwhile owns the state
    _markDisconnected();
    m_lastMessage =
        !stopError && !m_supervisor->systemProxyRestoreIncomplete() &&
                m_supervisor->systemProxyUnavailable()
            ? QCoreApplication::translate("ZalvoController", "核心进程异常退出，隧道已断开")
            // (no system proxy was ever set)
            : takeDownMessage(true, stopError, m_supervisor->systemProxyRestoreIncomplete());
    _logEvent(qv::ZalvoLog::Level::error, QStringLiteral("disconnect: ") + m_lastMessage);
    _syncTray();
    notify();
}

QCoro::Task<bool> ZalvoController::toggleTunnel() {
    switch (m_connection.tunnelState) {
    case TunnelState::connecting:
        co_return false;
    case TunnelState::connected:
        co_await disconnect();
        co_return false;
    case TunnelState::disconnected:
        break;
    }
    co_return co_await connect();
}

QCoro::Task<> ZalvoController::disconnect() {
    co_await _disconnectChecked();
}

QCoro::Task<bool> ZalvoController::_disconnectChecked() {
    QPointer<ZalvoController> self(this);
    QElapsedTimer watch;
    watch.start();
    _logEvent(qv::ZalvoLog::Level::info, QStringLiteral("disconnect: asked for"));
    ++m_connection.userCommands;
    ++m_connection.connectGeneration;
    ++m_connection.disconnectsRunning;
    const auto running = m_connection.connectInFlight;

    // Stopping at once restores the system proxy even while a start is still under way; the
    // overtaken sequence then stops whatever its start brought up before it completes.
    const std::optional<QString> stopError = co_await _tearDownTunnel();
    if (!self)
        co_return false;
    if (running)
        co_await running->wait();
    if (!self)
        co_return false;
    --m_connection.disconnectsRunning;

    // A connect made after this disconnect owns the state from here on.
    if (!m_connection.connectInFlight)
        _markDisconnected();
    // "Restored" only when every service was handed back: otherwise the user's browser may still
    // point at a port nobody serves.
    m_lastMessage =
        !stopError && !m_supervisor->systemProxyRestoreIncomplete() &&
                m_supervisor->systemProxyUnavailable()
            ? QCoreApplication::translate("ZalvoController", "已断开连接")
            // (no system proxy was ever set)
            : takeDownMessage(false, stopError, m_supervisor->systemProxyRestoreIncomplete());
    _logEvent(
        stopError || m_supervisor->systemProxyRestoreIncomplete() ? qv::ZalvoLog::Level::error
                                                                  : qv::ZalvoLog::Level::info,
        QStringLiteral("disconnect: done in %1 ms: %2").arg(watch.elapsed()).arg(m_lastMessage));
    _syncTray();
    startDetached(sendBackendHeartbeat());
    notify();
    co_return !stopError;
}

QCoro::Task<bool> ZalvoController::connectToLine(QString id) {
    // findLine() would quietly substitute another line for a disabled one, and the screen's toast
    // would then name a line that is not the one connected: refuse instead, touching nothing.
    const bool onlyDisabled =
        std::none_of(m_policy.lines.cbegin(), m_policy.lines.cend(),
                     [&](const VpnLinePtr &l) { return l->enabled && l->id == id; }) &&
        std::any_of(m_policy.lines.cbegin(), m_policy.lines.cend(),
                    [&](const VpnLinePtr &l) { return !l->enabled && l->id == id; });
    if (onlyDisabled) {
        m_lastMessage = QCoreApplication::translate("ZalvoController", "线路已停用，无法连接");
        notify();
        co_return false;
    }
    if (m_policy.bridge.enabled && id == m_policy.bridge.entryId) {
        m_policy.bridge.enabled = false;
        m_policy.activeLineId = id;
    } else if (m_policy.bridge.enabled) {
        m_policy.bridge.exitId = id;
    } else {
        m_policy.activeLineId = id;
    }
    co_return co_await connect();
}

QCoro::Task<> ZalvoController::_hotReloadIfConnected() {
    // Neither a tunnel being taken down nor a sequence overtaken by disconnect() counts as up.
    const bool up =
        m_connection.tunnelState == TunnelState::connected && m_connection.disconnectsRunning == 0;
    const bool starting = m_connection.connectInFlight &&
                          m_connection.inFlightGeneration == m_connection.connectGeneration;
    if (up || starting)
        co_await connect();
}

void ZalvoController::_startKeepAliveWatchdog() {
    _cancelTimer(m_connection.keepAliveTimer);
    if (!m_connection.keepAliveEnabled)
        return;
    _startTimer(m_connection.keepAliveTimer, m_settings.keepAlivePeriod, true,
                [this] { startDetached(_runKeepAlivePatrolOnce()); });
}

QCoro::Task<> ZalvoController::_runKeepAlivePatrolOnce() {
    if (!m_connection.stayConnected || !m_connection.keepAliveEnabled ||
        m_connection.patrolRunning || m_connection.connectInFlight)
        co_return;
    QPointer<ZalvoController> self(this);
    m_connection.patrolRunning = true;
    // A disconnect while the pass waits ends the pass: it must not bring the tunnel back. Nor
    // may any other user command that came meanwhile be followed by a repair of the state it
    // replaced: the user's own connection is under way and its result is the one to show.
    const quint64 commands = m_connection.userCommands;
    auto stillWanted = [&self, commands] {
        return self && self->m_connection.stayConnected &&
               self->m_connection.userCommands == commands;
    };
    try {
        co_await m_supervisor->ensureDesktopSystemProxy();
        if (stillWanted() && m_connection.localPort >= 1) {
            const TunnelCheckResult check =
                co_await m_supervisor->verifyProxyTunnel(int(m_connection.localPort));
            if (stillWanted()) {
                if (check.ok) {
                    m_connection.patrolFailures = 0;
                    ++m_connection.keepAliveCount;
                    m_connection.lastLatencyMs = check.latencyMs;
                    if (const VpnLinePtr exitLine = activeExitLine())
                        exitLine->pingMs = check.latencyMs;
                    notify();
                } else {
                    ++m_connection.patrolFailures;
                    _logEvent(qv::ZalvoLog::Level::warning,
                              QStringLiteral("keep-alive: tunnel check failed (%1 in a row): %2")
                                  .arg(m_connection.patrolFailures)
                                  .arg(check.error));
                    bool failedOver = false;
                    if (m_connection.patrolFailures >= 3) {
                        const VpnLinePtr current = activeExitLine();
                        VpnLineList candidates;
                        for (const auto &l : m_policy.lines) {
                            if (!l->enabled || l->isOvpn() || l->secret.trimmed().isEmpty())
                                continue;
                            if ((current && l->id == current->id) ||
                                l->id == m_policy.bridge.entryId)
                                continue;
                            if (l->pingMs >= 500)
                                continue;
                            candidates.append(l);
                        }
                        std::stable_sort(candidates.begin(), candidates.end(),
                                         [](const VpnLinePtr &a, const VpnLinePtr &b) {
                                             return a->pingMs < b->pingMs;
                                         });
                        if (!candidates.isEmpty()) {
                            failedOver = true;
                            const VpnLinePtr next = candidates.first();
                            if (m_policy.bridge.enabled)
                                m_policy.bridge.exitId = next->id;
                            else
                                m_policy.activeLineId = next->id;
                            m_connection.patrolFailures = 0;
                            ++m_connection.selfHealCount;
                            _logEvent(qv::ZalvoLog::Level::warning,
                                      QStringLiteral("keep-alive: switching the exit from %1 to %2")
                                          .arg(current ? current->name : QString(), next->name));
                            const bool ok = co_await _connectOrJoin();
                            if (!self)
                                co_return;
                            if (ok && stillWanted()) {
                                m_lastMessage = QCoreApplication::translate(
                                                    "ZalvoController",
                                                    "后台保活：原出口响应超时，已自动切换至 %1")
                                                    .arg(next->name);
                                notify();
                            }
                        }
                    }
                    if (!failedOver && m_connection.patrolFailures >= 2) {
                        ++m_connection.selfHealCount;
                        _logEvent(qv::ZalvoLog::Level::warning,
                                  QStringLiteral("keep-alive: reconnecting the same line"));
                        const bool ok = co_await _connectOrJoin();
                        if (!self)
                            co_return;
                        if (ok && stillWanted()) {
                            m_connection.patrolFailures = 0;
                            m_lastMessage = QCoreApplication::translate(
                                "ZalvoController", "后台保活：检测到网络波动，隧道已自动重连恢复");
                            notify();
                        }
                    }
                }
            }
        }
    } catch (...) {
        // A pass that fails leaves the counters as they are; the next tick tries again.
    }
    if (self)
        self->m_connection.patrolRunning = false;
}

QCoro::Task<> ZalvoController::onAppResumed() {
    QPointer<ZalvoController> self(this);
    if (m_connection.stayConnected && m_connection.keepAliveEnabled)
        co_await _runKeepAlivePatrolOnce();
    if (self)
        startDetached(sendBackendHeartbeat());
}

void ZalvoController::_syncTray() {
    QString summary = disconnectedSummary();
    if (m_connection.tunnelState == TunnelState::connected) {
        const VpnLinePtr exitLine = activeExitLine();
        QString route = exitLine ? exitLine->name : QString();
        if (m_policy.bridge.enabled) {
            const VpnLinePtr entryLine = findLine(m_policy.bridge.entryId);
            route = (entryLine ? entryLine->name : QString()) + QStringLiteral(" → ") + route;
        }
        summary = QCoreApplication::translate("ZalvoController", "Quorvane v%1 · 已连接 %2")
                      .arg(QLatin1String(appVersion), route);
    }
    startDetached(
        m_supervisor->syncDesktopTrayState(m_connection.tunnelState == TunnelState::connected,
                                           m_connection.keepAliveEnabled, summary));
}
