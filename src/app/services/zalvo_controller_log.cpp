// The controller's part of the client log: setting it up, the credentials it must never show, and
// the diagnostic report of the log page.
#include "services/zalvo_controller.h"

#include "base/user_paths.h"

#include <QSysInfo>

#if !defined(QUORVANE_BUILD_PRESET)
#define QUORVANE_BUILD_PRESET "unknown"
#endif

namespace {

constexpr int kReportLines = 200;

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString tunnelStateName(TunnelState state) {
    switch (state) {
    case TunnelState::disconnected:
        return QStringLiteral("disconnected");
    case TunnelState::connecting:
        return QStringLiteral("connecting");
    case TunnelState::connected:
        return QStringLiteral("connected");
    }
    return {};
}

} // namespace

void ZalvoController::_setUpLog() {
    m_log = std::make_unique<qv::ZalvoLog>(quorvaneLogFilePath(m_settings.logFilePath));
    m_logModel = std::make_unique<ZalvoLogModel>(m_log.get());
    m_supervisor->setLog(m_log.get());
    _logKnownSecrets();
    _logEvent(qv::ZalvoLog::Level::info,
              QStringLiteral("client: Quorvane %1 starts on %2 (%3, build %4)")
                  .arg(QLatin1String(appVersion), QSysInfo::prettyProductName(),
                       QSysInfo::currentCpuArchitecture(), QLatin1String(QUORVANE_BUILD_PRESET)));
}

void ZalvoController::_logEvent(qv::ZalvoLog::Level level, const QString &text) const {
    m_log->write(level, QStringLiteral("client"), text);
}

void ZalvoController::_logKnownSecrets() {
    m_log->addSecret(m_session.token);
    m_log->addSecret(m_settings.demoPassword);
    for (const VpnLinePtr &line : m_policy.lines) {
        m_log->addSecret(line->secret);
        // "method:password" and "user:password" forms: each part can be echoed on its own.
        for (const QString &part : line->secret.split(QLatin1Char(':')))
            m_log->addSecret(part);
    }
}

QString ZalvoController::diagnosticReport() const {
    const VpnLinePtr exitLine = activeExitLine();
    const VpnLinePtr entryLine = m_policy.bridge.enabled ? activeEntryLine() : VpnLinePtr();
    const auto lineName = [](const VpnLinePtr &line) {
        return line ? QStringLiteral("%1 (%2)").arg(line->name, line->protocol)
                    : QStringLiteral("none");
    };
    QStringList out{
        QStringLiteral("Quorvane %1").arg(QLatin1String(appVersion)),
        QStringLiteral("system: %1, kernel %2 %3, %4")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                 QSysInfo::currentCpuArchitecture()),
        QStringLiteral("build: %1").arg(QLatin1String(QUORVANE_BUILD_PRESET)),
        QStringLiteral("signed in: %1, television layout: %2")
            .arg(yesNo(m_session.isLoggedIn), yesNo(m_session.tvMode)),
        QStringLiteral("backend: %1").arg(m_session.apiBaseUrl),
        QStringLiteral("tunnel: %1, local port %2, last latency %3 ms")
            .arg(tunnelStateName(m_connection.tunnelState))
            .arg(m_connection.localPort)
            .arg(m_connection.lastLatencyMs),
        QStringLiteral("exit line: %1; bridge: %2, entry line: %3")
            .arg(lineName(exitLine), yesNo(m_policy.bridge.enabled), lineName(entryLine)),
        QStringLiteral("lines: %1 (%2 enabled)")
            .arg(m_policy.lines.size())
            .arg(enabledLines().size()),
        QStringLiteral("routing: mode %1, final action %2, %3 groups, %4 custom rules")
            .arg(m_policy.routeMode, m_policy.finalAction)
            .arg(m_policy.groups.size())
            .arg(m_policy.customRules.size()),
        QStringLiteral("LAN share: %1, gateway: %2, port %3")
            .arg(yesNo(m_policy.bridge.lanShare), yesNo(m_policy.bridge.lanGateway))
            .arg(m_policy.bridge.lanPort),
        QStringLiteral("keep-alive: %1 (%2 passes, %3 repairs), automatic updates: %4")
            .arg(yesNo(m_connection.keepAliveEnabled))
            .arg(m_connection.keepAliveCount)
            .arg(m_connection.selfHealCount)
            .arg(yesNo(m_update.autoUpdateEnabled)),
        QStringLiteral("log file: %1").arg(m_log->filePath()),
        QString(),
        QStringLiteral("last %1 log lines:").arg(kReportLines),
    };
    // The head passes the log's own redaction too: a backend address may carry user-info.
    QString head = out.join(QLatin1Char('\n'));
    head = qv::ZalvoLog::redact(head);
    return head + QLatin1Char('\n') + m_log->tail(kReportLines).join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}
