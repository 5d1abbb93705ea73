#include "services/zalvo_controller.h"
#include "version.h"

#include "base/async_util.h"
#include "core/protocol_engine.h"
#include "models/zalvo_errors.h"

#include <algorithm>
#include <exception>

namespace {

const QString kDisconnectedSummary =
    QStringLiteral("Quorvane v" QUORVANE_VERSION " · 未连接（点击可一键开启）");

// The tail of a disconnect's message when some service still points at the stopped core.
const QString kProxyNotRestored =
    QStringLiteral("但系统代理未能完全恢复，请在系统设置中检查网络代理");

QString missingCredentialMessage(const VpnLine &line) {
    return QStringLiteral("连接失败：") + line.name +
           QStringLiteral(" 缺少节点凭据，请同步后台或导入新线路");
}

QString missingEntryCredentialMessage(const VpnLine &line) {
    return QStringLiteral("连接失败：中转节点 ") + line.name + QStringLiteral(" 缺少凭据");
}

} // namespace

bool ZalvoController::_hasCredential(const VpnLine &line) {
    return line.isOvpn() || !line.secret.trimmed().isEmpty();
}

QCoro::Task<bool> ZalvoController::connect() {
    // A user's connect (and everything that reaches it: a line switch, the bridge, a setting
    // changed while up) overrides a keep-alive pass in flight.
    ++m_userCommands;
    co_return co_await _connectOrJoin();
}

QCoro::Task<bool> ZalvoController::_connectOrJoin() {
    QPointer<ZalvoController> self(this);
    // A sequence overtaken by disconnect() is only winding down (stopping what it started):
    // joining it would yield its "false", so wait for it to end and then start afresh.
    while (connectInFlight && m_inFlightGeneration != m_connectGeneration) {
        const auto stale = connectInFlight;
        co_await stale->wait();
        if (!self)
            co_return false;
    }
    if (connectInFlight) {
        reconnectQueued = true;
        const auto running = connectInFlight;
        co_return co_await running->wait();
    }
    auto pending = std::make_shared<PendingResult<bool>>();
    connectInFlight = pending;
    m_inFlightGeneration = m_connectGeneration;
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
    if (self && self->connectInFlight == pending)
        self->connectInFlight.reset();
    pending->complete(ok);
}

QString ZalvoController::_buildCoreConfig(int mixedPort, int apiPort, bool flag,
                                          const QString &apiSecret) const {
    // The supervisor passes false, meaning "detect the outgoing interface automatically".
    return ProtocolEngine::buildSingBoxConfigJson(!flag, bridge, apiPort, customRules, finalAction,
                                                  lines, mixedPort, routeMode, groups, activeLineId,
                                                  apiSecret);
}

QString ZalvoController::_coreDocumentNow() const {
    try {
        return _buildCoreConfig(1, 2, false, QString());
    } catch (...) {
        return {}; // nothing to connect with: no document
    }
}

void ZalvoController::_markDisconnected() {
    tunnelState = TunnelState::disconnected;
    connectedSeconds = 0;
    downRate = 0;
    upRate = 0;
    Q_EMIT trafficChanged(); // the callers notify the state change
}

QCoro::Task<bool> ZalvoController::_tearDownTunnel() {
    stayConnected = false;
    reconnectQueued = false;
    patrolFailures = 0;
    _cancelTimer(keepAliveTimer);
    _cancelTimer(uptimeTimer);
    _cancelTimer(m_crashRestartTimer);
    try {
        co_await supervisor->stop();
    } catch (...) {
        // stop() is not expected to fail; the callers' state changes must happen regardless.
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ZalvoController::_connectInternal() {
    QPointer<ZalvoController> self(this);
    const quint64 generation = m_connectGeneration;

    const VpnLinePtr exitLine = activeExitLine();
    QString credentialFailure;
    if (!exitLine || !_hasCredential(*exitLine)) {
        credentialFailure = exitLine
                                ? missingCredentialMessage(*exitLine)
                                : QStringLiteral("连接失败：缺少节点凭据，请同步后台或导入新线路");
    } else if (bridge.enabled) {
        const VpnLinePtr entryLine = activeEntryLine();
        if (entryLine && !_hasCredential(*entryLine))
            credentialFailure = missingEntryCredentialMessage(*entryLine);
    }
    if (!credentialFailure.isEmpty()) {
        // The new settings cannot be applied. A tunnel that is up (or kept up by the watchdog)
        // keeps running the previous settings, so leaving it would show one line while traffic
        // uses another: take it down, so that what the screen and the tray show is true.
        if (tunnelState == TunnelState::connected || stayConnected) {
            co_await _tearDownTunnel();
            if (!self)
                co_return false;
            _markDisconnected();
        }
        tunnelState = TunnelState::disconnected;
        lastMessage = credentialFailure;
        _syncTray();
        notify();
        co_return false;
    }

    tunnelState = TunnelState::connecting;
    downRate = 0;
    upRate = 0;
    Q_EMIT trafficChanged();
    notify();

    // Generic over trailing arguments so that the control-API secret, when the supervisor hands
    // one over, passes straight through.
    TunnelSupervisor::BuildConfig buildConfig = [self](int mixedPort, int apiPort, bool flag,
                                                       const auto &...apiSecret) -> QString {
        if (!self)
            throw ZalvoStateError(QStringLiteral("连接已取消"));
        return self->_buildCoreConfig(mixedPort, apiPort, flag, apiSecret...);
    };
    auto onTraffic = [self](qint64 down, qint64 up) {
        if (!self)
            return;
        const bool ticked = self->_uptimeTickOnSample();
        // An idle tunnel reports zeros every second; the rates shown would not change.
        const bool idle = down == 0 && up == 0 && self->downRate == 0 && self->upRate == 0;
        if (!idle) {
            self->downRate = down;
            self->upRate = up;
            self->downloadBytes += down;
            self->uploadBytes += up;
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
    supervisor->setMixedListenAddress(bridge.lanShare ? QStringLiteral("0.0.0.0")
                                                      : QStringLiteral("127.0.0.1"));
    try {
        result = co_await supervisor->start(std::move(buildConfig), ovpn, exitLine->host,
                                            std::move(onTraffic), std::move(onCoreExit),
                                            ovpn ? exitLine->ovpnContent : QString(),
                                            int(std::clamp<qint64>(bridge.lanPort, 0, 65535)));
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
            co_await supervisor->stop();
        } catch (...) {
        }
        if (!self)
            co_return false;
        result = TunnelStartResult{};
        if (!builderText.isEmpty())
            result.message = QStringLiteral("连接失败：") + builderText;
        else if (!raisedText.isEmpty())
            result.message =
                QStringLiteral("连接失败：隧道核心启动异常（") + raisedText + QStringLiteral("）");
        else
            result.message = QStringLiteral("连接失败：隧道核心启动异常，请重试");
    }

    if (generation != m_connectGeneration) {
        // disconnect() ran meanwhile and owns the end state; only undo what this start brought up.
        if (result.ok) {
            try {
                co_await supervisor->stop();
            } catch (...) {
            }
        }
        co_return false;
    }

    lastMessage = result.message;
    if (result.ok) {
        stayConnected = true;
        patrolFailures = 0;
        tunnelState = TunnelState::connected;
        localPort = result.port;
        lastLatencyMs = result.latencyMs;
        if (result.latencyMs > 0)
            exitLine->pingMs = result.latencyMs;
        _startUptimeClock();
        _startKeepAliveWatchdog();
        _syncTray();
        startDetached(sendBackendHeartbeat());
        notify();
        if (reconnectQueued) {
            reconnectQueued = false;
            co_return co_await _connectInternal();
        }
        co_return true;
    }

    _cancelTimer(uptimeTimer);
    if (!stayConnected)
        _cancelTimer(keepAliveTimer);
    _markDisconnected();
    _syncTray();
    notify();
    co_return false;
}

void ZalvoController::_startUptimeClock() {
    m_lastUptimeTick = std::chrono::steady_clock::now();
    m_lastTrafficSample.reset(); // a new start streams anew
    _startTimer(uptimeTimer, m_settings.uptimeTick, true, [this] {
        ++connectedSeconds;
        m_lastUptimeTick = std::chrono::steady_clock::now();
        // Back to the plain period after the grace a sample had.
        uptimeTimer->start(m_settings.uptimeTick);
        Q_EMIT trafficChanged();
    });
}

bool ZalvoController::_uptimeTickOnSample() {
    if (!uptimeTimer)
        return false; // not up (yet): the clock is not running
    const auto now = std::chrono::steady_clock::now();
    const auto period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_settings.uptimeTick);
    // Only a stream that delivers about once a period can carry the clock; samples that come
    // faster, slower or once only leave it to the timer.
    const bool regular =
        m_lastTrafficSample && std::chrono::abs(now - *m_lastTrafficSample - period) <= period / 4;
    m_lastTrafficSample = now;
    if (!regular)
        return false;
    // A sample just after the timer's tick takes that tick over instead of counting again, so
    // that the clock moves on to the samples' phase.
    const bool tick = now - m_lastUptimeTick >= period / 2;
    if (tick)
        ++connectedSeconds;
    m_lastUptimeTick = now;
    // The timer now only covers a sample that does not come: it waits a quarter period longer
    // than the next sample should take, and then ticks a quarter period late, once.
    uptimeTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(period + period / 4));
    return tick;
}

void ZalvoController::_onCoreExit() {
    if (!stayConnected || connectInFlight)
        return;
    if (!keepAliveEnabled) {
        // Nothing brings the core back, and the system proxy still points at its dead port:
        // showing "connected" would hide that every connection now fails.
        startDetached(_onCoreLost());
        return;
    }
    ++selfHealCount;
    lastMessage = QStringLiteral("后台保活：核心进程异常退出，正在毫秒级自动拉起...");
    notify();
    _startTimer(m_crashRestartTimer, m_settings.crashRestartDelay, false, [this] {
        if (stayConnected)
            startDetached(_connectOrJoin());
    });
}

QCoro::Task<> ZalvoController::_onCoreLost() {
    QPointer<ZalvoController> self(this);
    co_await _tearDownTunnel();
    if (!self)
        co_return;
    if (connectInFlight)
        co_return; // a connect made meanwhile owns the state
    _markDisconnected();
    lastMessage = supervisor->systemProxyRestoreIncomplete()
                      ? QStringLiteral("核心进程异常退出，隧道已断开，") + kProxyNotRestored
                  : supervisor->systemProxyUnavailable()
                      ? QStringLiteral("核心进程异常退出，隧道已断开")
                      : QStringLiteral("核心进程异常退出，隧道已断开，系统网络已恢复");
    _syncTray();
    notify();
}

QCoro::Task<bool> ZalvoController::toggleTunnel() {
    switch (tunnelState) {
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
    ++m_userCommands;
    ++m_connectGeneration;
    ++m_disconnectsRunning;
    const auto running = connectInFlight;

    // Stopping at once restores the system proxy even while a start is still under way; the
    // overtaken sequence then stops whatever its start brought up before it completes.
    const bool stopped = co_await _tearDownTunnel();
    if (!self)
        co_return false;
    if (running)
        co_await running->wait();
    if (!self)
        co_return false;
    --m_disconnectsRunning;

    // A connect made after this disconnect owns the state from here on.
    if (!connectInFlight)
        _markDisconnected();
    // "Restored" only when every service was handed back: otherwise the user's browser may still
    // point at a port nobody serves.
    lastMessage = supervisor->systemProxyRestoreIncomplete()
                      ? QStringLiteral("已断开连接，") + kProxyNotRestored
                  : supervisor->systemProxyUnavailable()
                      ? QStringLiteral("已断开连接")
                      : QStringLiteral("已断开连接，系统网络已恢复");
    _syncTray();
    startDetached(sendBackendHeartbeat());
    notify();
    co_return stopped;
}

QCoro::Task<bool> ZalvoController::connectToLine(QString id) {
    // findLine() would quietly substitute another line for a disabled one, and the screen's toast
    // would then name a line that is not the one connected: refuse instead, touching nothing.
    const bool onlyDisabled =
        std::none_of(lines.cbegin(), lines.cend(),
                     [&](const VpnLinePtr &l) { return l->enabled && l->id == id; }) &&
        std::any_of(lines.cbegin(), lines.cend(),
                    [&](const VpnLinePtr &l) { return !l->enabled && l->id == id; });
    if (onlyDisabled) {
        lastMessage = QStringLiteral("线路已停用，无法连接");
        notify();
        co_return false;
    }
    if (bridge.enabled && id == bridge.entryId) {
        bridge.enabled = false;
        activeLineId = id;
    } else if (bridge.enabled) {
        bridge.exitId = id;
    } else {
        activeLineId = id;
    }
    co_return co_await connect();
}

QCoro::Task<> ZalvoController::_hotReloadIfConnected() {
    // Neither a tunnel being taken down nor a sequence overtaken by disconnect() counts as up.
    const bool up = tunnelState == TunnelState::connected && m_disconnectsRunning == 0;
    const bool starting = connectInFlight && m_inFlightGeneration == m_connectGeneration;
    if (up || starting)
        co_await connect();
}

void ZalvoController::_startKeepAliveWatchdog() {
    _cancelTimer(keepAliveTimer);
    if (!keepAliveEnabled)
        return;
    _startTimer(keepAliveTimer, m_settings.keepAlivePeriod, true,
                [this] { startDetached(_runKeepAlivePatrolOnce()); });
}

QCoro::Task<> ZalvoController::_runKeepAlivePatrolOnce() {
    if (!stayConnected || !keepAliveEnabled || patrolRunning || connectInFlight)
        co_return;
    QPointer<ZalvoController> self(this);
    patrolRunning = true;
    // A disconnect while the pass waits ends the pass: it must not bring the tunnel back. Nor
    // may any other user command that came meanwhile be followed by a repair of the state it
    // replaced: the user's own connection is under way and its result is the one to show.
    const quint64 commands = m_userCommands;
    auto stillWanted = [&self, commands] {
        return self && self->stayConnected && self->m_userCommands == commands;
    };
    try {
        co_await supervisor->ensureDesktopSystemProxy();
        if (stillWanted() && localPort >= 1) {
            const TunnelCheckResult check = co_await supervisor->verifyProxyTunnel(int(localPort));
            if (stillWanted()) {
                if (check.ok) {
                    patrolFailures = 0;
                    ++keepAliveCount;
                    lastLatencyMs = check.latencyMs;
                    if (const VpnLinePtr exitLine = activeExitLine())
                        exitLine->pingMs = check.latencyMs;
                    notify();
                } else {
                    ++patrolFailures;
                    bool failedOver = false;
                    if (patrolFailures >= 3) {
                        const VpnLinePtr current = activeExitLine();
                        VpnLineList candidates;
                        for (const auto &l : lines) {
                            if (!l->enabled || l->isOvpn() || l->secret.trimmed().isEmpty())
                                continue;
                            if ((current && l->id == current->id) || l->id == bridge.entryId)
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
                            if (bridge.enabled)
                                bridge.exitId = next->id;
                            else
                                activeLineId = next->id;
                            patrolFailures = 0;
                            ++selfHealCount;
                            const bool ok = co_await _connectOrJoin();
                            if (!self)
                                co_return;
                            if (ok && stillWanted()) {
                                lastMessage =
                                    QStringLiteral("后台保活：原出口响应超时，已自动切换至 ") +
                                    next->name;
                                notify();
                            }
                        }
                    }
                    if (!failedOver && patrolFailures >= 2) {
                        ++selfHealCount;
                        const bool ok = co_await _connectOrJoin();
                        if (ok && stillWanted()) {
                            patrolFailures = 0;
                            lastMessage =
                                QStringLiteral("后台保活：检测到网络波动，隧道已自动重连恢复");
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
        self->patrolRunning = false;
}

QCoro::Task<> ZalvoController::onAppResumed() {
    QPointer<ZalvoController> self(this);
    if (stayConnected && keepAliveEnabled)
        co_await _runKeepAlivePatrolOnce();
    if (self)
        startDetached(sendBackendHeartbeat());
}

void ZalvoController::_syncTray() {
    QString summary = kDisconnectedSummary;
    if (tunnelState == TunnelState::connected) {
        const VpnLinePtr exitLine = activeExitLine();
        const QString exitName = exitLine ? exitLine->name : QString();
        summary =
            QStringLiteral("Quorvane v") + QLatin1String(appVersion) + QStringLiteral(" · 已连接 ");
        if (bridge.enabled) {
            const VpnLinePtr entryLine = findLine(bridge.entryId);
            summary += (entryLine ? entryLine->name : QString()) + QStringLiteral(" → ") + exitName;
        } else {
            summary += exitName;
        }
    }
    startDetached(supervisor->syncDesktopTrayState(tunnelState == TunnelState::connected,
                                                   keepAliveEnabled, summary));
}
