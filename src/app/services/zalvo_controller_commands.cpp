#include "services/zalvo_controller.h"

#include "base/async_util.h"

#include "core/protocol_engine.h"
#include "core/routing_rules_engine.h"
#include "core/routing_rules_engine_net.h"
#include "models/zalvo_errors.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

#include <exception>

void ZalvoController::setRouteMode(const QString &mode) {
    if (mode == m_policy.routeMode)
        return;
    m_policy.routeMode = mode;
    notify();
    startDetached(_hotReloadIfConnected());
}

void ZalvoController::setFinalFallbackAction(const QString &action) {
    m_policy.finalAction = action;
    notify();
    startDetached(_hotReloadIfConnected());
}

void ZalvoController::setRuleGroupAction(const QString &groupId, const QString &action) {
    for (auto &g : m_policy.groups)
        if (g.id == groupId)
            g.action = action;
    notify();
    startDetached(_hotReloadIfConnected());
}

QString ZalvoController::addCustomRule(const QString &action, const QString &note,
                                       const QString &pattern, const QString &type) {
    const QString trimmed = pattern.trimmed();
    // What the compiled route would skip is refused here, with the reason, instead of being
    // saved as a rule that does nothing.
    if (const QString problem = RoutingRulesEngine::customRuleProblem(type, trimmed);
        !problem.isEmpty())
        return problem;

    // Rules are removed by id, so two rules added within one millisecond must not share one:
    // the later one takes the next free millisecond.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    auto taken = [this](const QString &id) {
        for (const auto &r : m_policy.customRules)
            if (r.id == id)
                return true;
        return false;
    };
    while (taken(QStringLiteral("cr_") + QString::number(stamp)))
        ++stamp;

    CustomRuleItem rule;
    rule.id = QStringLiteral("cr_") + QString::number(stamp);
    rule.type = type;
    rule.pattern = trimmed;
    rule.action = action;
    rule.note = note.trimmed();
    m_policy.customRules.prepend(rule);
    notify();
    startDetached(_hotReloadIfConnected());
    return {};
}

void ZalvoController::removeCustomRule(const QString &id) {
    m_policy.customRules.removeIf([&id](const CustomRuleItem &r) { return r.id == id; });
    notify();
    startDetached(_hotReloadIfConnected());
}

RouteEvaluation ZalvoController::testRoutingTarget(const QString &target) const {
    try {
        return RoutingRulesEngine::evaluateTarget(m_policy.customRules, m_policy.finalAction,
                                                  m_policy.groups, target, m_policy.routeMode);
    } catch (...) {
        // The routing test is informational; a fault in it must not reach the screen.
        return RouteEvaluation{m_policy.finalAction, QString()};
    }
}

void ZalvoController::setBridgeEnabled(bool value) {
    m_policy.bridge.enabled = value;
    notify();
    startDetached(_hotReloadIfConnected());
}

QCoro::Task<QString> ZalvoController::applyBridge(QString entryId, QString exitId) {
    if (entryId == exitId)
        co_return QCoreApplication::translate("ZalvoController", "中转线路和出口线路不能选同一条");
    QPointer<ZalvoController> self(this);
    m_policy.bridge.enabled = true;
    m_policy.bridge.entryId = entryId;
    m_policy.bridge.exitId = exitId;
    const bool ok = co_await connect();
    if (ok || !self)
        co_return QString();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty
    // lastMessage for everyone else.
    co_return QString(m_lastMessage);
}

QString ZalvoController::lanShareHost() const {
    // Only asked for while sharing is on: the interfaces are not walked for every notification.
    return m_policy.bridge.lanShare ? RouteNet::lanShareHost() : QString();
}

void ZalvoController::setLanShare(bool value) {
    m_policy.bridge.lanShare = value;
    notify();
    startDetached(_hotReloadIfConnected());
}

void ZalvoController::setLanGateway(bool value) {
    m_policy.bridge.lanGateway = value;
    notify();
}

void ZalvoController::setLanPort(qint64 port) {
    if (port < 1024 || port > 65535)
        return;
    m_policy.bridge.lanPort = port;
    m_connection.localPort = port;
    notify();
    startDetached(_hotReloadIfConnected());
}

void ZalvoController::setKeepAliveEnabled(bool value) {
    m_connection.keepAliveEnabled = value;
    startDetached(_saveLocalPrefs());
    if (value && m_connection.tunnelState == TunnelState::connected)
        _startKeepAliveWatchdog();
    else if (!value)
        _cancelTimer(m_connection.keepAliveTimer);
    _syncTray();
    notify();
}

void ZalvoController::setTvMode(bool value) {
    m_session.tvMode = value;
    if (!value) {
        _cancelTimer(m_session.tvPairTimer);
        // A pairing start still waiting for its code must not start polling afterwards.
        ++m_session.tvPairGeneration;
        // Nobody polls the code any more: coming back must not show it as if approving it on
        // the phone would still sign this device in. The tile offers a new pairing instead.
        m_session.tvPairCode.clear();
    }
    notify();
}

QString ZalvoController::importLine(const QString &input, const QString &name) {
    VpnLinePtr line;
    try {
        line = ProtocolEngine::parseInput(input, name,
                                          ProtocolEngine::ParseOptions{m_settings.providerKeyword});
    } catch (const ZalvoError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("ZalvoController", "线路导入失败");
    }
    if (!line)
        return QCoreApplication::translate("ZalvoController", "线路导入失败");
    m_policy.lines.prepend(line);
    notify();
    return {};
}

QCoro::Task<std::optional<OvpnFilePick>> ZalvoController::pickOvpnFile() {
    try {
        co_return co_await m_supervisor->pickOvpnFile();
    } catch (...) {
        co_return std::nullopt;
    }
}

void ZalvoController::updateLineMeta(const QString &id, const QString &name, const QString &note) {
    for (const auto &l : m_policy.lines) {
        if (l->id == id) {
            l->name = name;
            l->note = note;
            notify();
            return;
        }
    }
}

QCoro::Task<> ZalvoController::pingAllLines() {
    QPointer<ZalvoController> self(this);
    // The lines present now; an import meanwhile neither gets measured nor shifts the run.
    const VpnLineList snapshot = m_policy.lines;
    for (const auto &line : snapshot) {
        int ms = 999;
        try {
            ms = co_await m_supervisor->measureTcpLatency(
                line->host, int(std::clamp<qint64>(line->port, 0, 65535)));
        } catch (...) {
            ms = 999;
        }
        if (!self)
            co_return;
        line->pingMs = ms;
    }
    notify();
}

QCoro::Task<> ZalvoController::hideToStatusBar() {
    m_lastMessage =
        QCoreApplication::translate("ZalvoController", "已收起到系统状态栏，隧道后台持续运行");
    notify();
    try {
        co_await m_supervisor->hideDesktopToStatusBar();
    } catch (...) {
    }
}

QCoro::Task<> ZalvoController::minimizeWindow() {
    try {
        co_await m_supervisor->minimizeDesktopWindow();
    } catch (...) {
    }
}

QString ZalvoController::formatRate(qint64 bytesPerSecond) {
    if (bytesPerSecond < 1)
        return QStringLiteral("0.0 KB/s");
    if (bytesPerSecond > 1048575)
        return QString::number(double(bytesPerSecond) / 1048576.0, 'f', 2) +
               QStringLiteral(" MB/s");
    return QString::number(double(bytesPerSecond) / 1024.0, 'f', 1) + QStringLiteral(" KB/s");
}
