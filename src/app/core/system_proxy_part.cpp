#include "core/system_proxy_part.h"
#include "crash/networksetup_restore.h"
#include "crash/networksetup_rules.h"

#include <QHash>
#include <QRegularExpression>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

constexpr int kScutilTimeoutMs = 5000;

const QRegularExpression &lineBreak() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}

} // namespace

SystemProxyPart::SystemProxyPart(const Settings &settings, Host host)
    : m_settings(settings), m_host(std::move(host)) {}

QString SystemProxyPart::_networkSetupTool() const {
    return m_settings.networksetupPath.isEmpty() ? QStringLiteral("networksetup")
                                                 : m_settings.networksetupPath;
}

QCoro::Task<qv::ToolRun> SystemProxyPart::_networkSetup(QStringList args) {
    co_return co_await qv::runTool(_networkSetupTool(), args, networksetup::toolTimeoutMs);
}

QCoro::Task<> SystemProxyPart::ensureDesktopSystemProxy() {
    const int port = m_host.activeProxyPort();
    if (port <= 0)
        co_return;
    // One read-only process when nothing needs repair: every set call is a system configuration
    // change that each running program is told about.
    if (m_systemProxyApplied && !m_systemProxyRefused) {
        const std::optional<bool> inForce = co_await _proxiesInForcePointAt(port);
        if (inForce.value_or(false))
            co_return;
    }
    if (m_host.activeProxyPort() == port)
        co_await applyDesktopSystemProxy(port);
}

QCoro::Task<std::optional<bool>> SystemProxyPart::_proxiesInForcePointAt(int port) {
    const QString tool =
        m_settings.scutilPath.isEmpty() ? QStringLiteral("scutil") : m_settings.scutilPath;
    const qv::ToolRun read =
        co_await qv::runTool(tool, QStringList{QStringLiteral("--proxy")}, kScutilTimeoutMs);
    if (!read.succeeded())
        co_return std::nullopt;
    co_return _scutilProxiesPointAt(QString::fromUtf8(read.standardOutput), port);
}

bool SystemProxyPart::_scutilProxiesPointAt(const QString &text, int port) {
    QHash<QString, QString> values;
    for (const QString &raw : text.split(lineBreak())) {
        const qsizetype colon = raw.indexOf(QLatin1String(" : "));
        if (colon > 0)
            values.insert(raw.left(colon).trimmed(), raw.mid(colon + 3).trimmed());
    }
    for (const char *prefix : {"HTTP", "HTTPS", "SOCKS"}) {
        const QString p = QLatin1String(prefix);
        const QString host = values.value(p + QStringLiteral("Proxy"));
        if (values.value(p + QStringLiteral("Enable")) != QLatin1String("1") ||
            !networksetup::isLoopback(host) ||
            values.value(p + QStringLiteral("Port")) != QString::number(port))
            return false;
    }
    return true;
}

// networksetup is the only system proxy interface there is; where the tool is missing the
// apply finds no service, changes nothing and says so (unavailable()).
QCoro::Task<> SystemProxyPart::applyDesktopSystemProxy(int port) {
    co_await _applyMacSystemProxy(port);
}

QCoro::Task<> SystemProxyPart::restoreDesktopSystemProxy() {
    ++m_restoreRequests; // every apply queued before us ends after its current call
    co_await m_systemProxyTurn.lock();
    qv::AsyncMutex::Hold turn{&m_systemProxyTurn};
    // Also after an apply that stopped half-way: some service may already point at the port.
    if (!m_systemProxyApplied && m_proxiedServices.isEmpty())
        co_return;
    const bool complete = co_await _restoreMacSystemProxy();
    m_systemProxyApplied = false;
    m_restoreIncomplete = !complete;
    // Otherwise the journal keeps what is still to be put back, for the guardian or the next start.
    if (complete)
        _journalServicesRestored();
}

QCoro::Task<std::optional<QStringList>> SystemProxyPart::_activeNetworkServices(bool *toolMissing) {
    const qv::ToolRun listing = co_await _networkSetup(networksetup::listServicesArgs());
    if (toolMissing)
        *toolMissing = !listing.started;
    if (!listing.succeeded())
        co_return std::nullopt;

    static const QRegularExpression ipv4(
        QStringLiteral("IP address:\\s*(\\d+\\.\\d+\\.\\d+\\.\\d+)"));
    QStringList active;
    const QStringList lines = QString::fromUtf8(listing.standardOutput).split(lineBreak());
    for (const QString &raw : lines) {
        const QString service = raw.trimmed();
        if (service.isEmpty() || service.startsWith(QLatin1String("An asterisk")) ||
            service.startsWith(QLatin1Char('*')))
            continue;
        const qv::ToolRun info = co_await _networkSetup(networksetup::readInfoArgs(service));
        if (!info.started)
            co_return std::nullopt;
        const QRegularExpressionMatch m = ipv4.match(QString::fromUtf8(info.standardOutput));
        if (!m.hasMatch() || m.captured(1) == QLatin1String("0.0.0.0"))
            continue;
        active.append(service);
    }
    co_return active;
}

QCoro::Task<> SystemProxyPart::_applyMacSystemProxy(int port) {
    co_await awaitRecovery(); // what a dead earlier run left is put back before we change anything
    const quint64 restores = m_restoreRequests;
    co_await m_systemProxyTurn.lock();
    qv::AsyncMutex::Hold turn{&m_systemProxyTurn};
    const auto aborted = [this, restores] { return m_restoreRequests != restores; };
    if (aborted())
        co_return;
    m_systemProxyRefused = false;
    m_systemProxyUnavailable = false;
    bool toolMissing = false;
    const std::optional<QStringList> services = co_await _activeNetworkServices(&toolMissing);
    if (aborted())
        co_return;
    if (toolMissing || (services && services->isEmpty())) {
        m_systemProxyUnavailable = true;
        co_return;
    }
    if (!services)
        co_return;

    if (!m_systemProxyApplied && m_savedProxySnapshots.isEmpty()) {
        MacServiceProxySnapshotList saved;
        for (const QString &service : *services) {
            MacServiceProxySnapshot snapshot;
            snapshot.service = service;
            for (networksetup::ProxyKind kind : networksetup::proxyKinds) {
                const qv::ToolRun read =
                    co_await _networkSetup(networksetup::readProxyArgs(kind, service));
                // The tool went away or failed (a wrong snapshot would lose the user's proxy on
                // restore), or a restore came: change nothing.
                if (!read.succeeded() || aborted())
                    co_return;
                networksetup::endpointOf(snapshot, kind) =
                    networksetup::parseProxy(QString::fromUtf8(read.standardOutput));
            }
            saved.append(snapshot);
            // Kept for the journal, so that a restore can put the user's own list back.
            const qv::ToolRun bypass =
                co_await _networkSetup(networksetup::readBypassArgs(service));
            if (bypass.succeeded())
                m_savedBypass.insert(
                    service, networksetup::parseBypass(QString::fromUtf8(bypass.standardOutput)));
        }
        if (aborted())
            co_return;
        // A restore that failed earlier left the user's own settings in the journal; what the
        // services show now may be that run's dead port.
        for (MacServiceProxySnapshot &snap : saved)
            for (const ProxyJournal::Service &e : std::as_const(m_journalEntries))
                if (e.hasSnapshot && e.saved.service == snap.service)
                    snap = e.saved;
        m_savedProxySnapshots = saved;
    }
    if (aborted())
        co_return;

    // Written before the first change, so that a crash in the middle is covered too.
    _journalBeforeApply(port, *services);

    const QString host = QStringLiteral("127.0.0.1");
    for (const QString &service : *services) {
        // Remembered before the first change, so a restore also covers a half-done apply.
        if (!m_proxiedServices.contains(service))
            m_proxiedServices.append(service);
        bool changed = false;
        for (networksetup::ProxyKind kind : networksetup::proxyKinds) {
            const qv::ToolRun set =
                co_await _networkSetup(networksetup::setProxyArgs(kind, service, host, port));
            if (!set.started) {
                // An earlier proxy of this service may already point at the port.
                if (changed && !m_changedServices.contains(service))
                    m_changedServices.append(service);
                _journalAfterApply(port);
                co_return;
            }
            // macOS refuses (exit 14) when its settings require an administrator.
            if (set.succeeded())
                changed = true;
            else
                m_systemProxyRefused = true;
            if (aborted()) {
                if (changed && !m_changedServices.contains(service))
                    m_changedServices.append(service);
                _journalAfterApply(port);
                co_return;
            }
        }
        if (changed && !m_changedServices.contains(service))
            m_changedServices.append(service);
        const qv::ToolRun bypass =
            co_await _networkSetup(networksetup::setBypassArgs(service, quorvaneBypassDomains()));
        if (!bypass.started || aborted()) {
            _journalAfterApply(port);
            co_return;
        }
    }
    _journalAfterApply(port);
    m_systemProxyApplied = true;
}

QCoro::Task<bool> SystemProxyPart::_restoreMacSystemProxy() {
    m_savedProxySnapshots.clear();
    m_proxiedServices.clear();
    m_savedBypass.clear();
    // The journal covers every service an apply changed, with what it had before (a service
    // that became active later has no snapshot and is switched off), so this restore and a crash
    // replay follow one rule: only what still points at our ports is handed back.
    const ProxyJournal journal = _journalRecord();
    const bool complete = co_await networksetup::restoreServices(
        _networkSetupTool(), journal, [this](QString host, int port) {
            return m_host.isProxyEndpointAlive(std::move(host), port);
        });
    co_return complete;
}
