#include "core/system_proxy_part.h"
#include "base/tcp_probe.h"
#include "crash/networksetup_restore.h"
#include "crash/networksetup_rules.h"

#include <QHash>
#include <QRegularExpression>

#include <iterator>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

constexpr int kScutilTimeoutMs = 5000;
constexpr int kLivenessConnectMs = 220;

const QRegularExpression &lineBreak() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}

} // namespace

SystemProxyPart::SystemProxyPart(const Settings &settings) : m_settings(settings) {}

QCoro::Task<bool> SystemProxyPart::isProxyEndpointAlive(QString host, int port) {
    if (host.isEmpty() || port <= 0)
        co_return false;
    if (networksetup::isLoopback(host) && port == m_activeProxyPort)
        co_return false; // our own proxy
    co_return co_await qv::tcpConnect(host, port, kLivenessConnectMs);
}

QString SystemProxyPart::_networkSetupTool() const {
    return m_settings.networksetupPath.isEmpty() ? QStringLiteral("networksetup")
                                                 : m_settings.networksetupPath;
}

QCoro::Task<qv::ToolRun> SystemProxyPart::_networkSetup(QStringList args) {
    co_return co_await qv::runTool(_networkSetupTool(), args, networksetup::toolTimeoutMs);
}

QCoro::Task<> SystemProxyPart::ensureDesktopSystemProxy() {
    const int port = m_activeProxyPort;
    if (port <= 0)
        co_return;
    // One read-only process when nothing needs repair: every set call is a system configuration
    // change that each running program is told about.
    if (m_systemProxyApplied && !m_systemProxyRefused) {
        const std::optional<bool> inForce = co_await _proxiesInForcePointAt(port);
        if (inForce.value_or(false))
            co_return;
    }
    if (m_activeProxyPort == port)
        co_await applyDesktopSystemProxy(port);
}

QCoro::Task<std::optional<bool>> SystemProxyPart::_proxiesInForcePointAt(int port) {
    const QString tool =
        m_settings.scutilPath.isEmpty() ? QStringLiteral("scutil") : m_settings.scutilPath;
    const qv::ToolRun read =
        co_await qv::runTool(tool, QStringList{QStringLiteral("--proxy")}, kScutilTimeoutMs);
    if (!read.succeeded())
        co_return std::nullopt;
    co_return networksetup::proxiesInForcePointAt(QString::fromUtf8(read.standardOutput), port);
}

// networksetup is the only system proxy interface there is; where the tool is missing the
// apply finds no service and changes nothing.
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

QCoro::Task<std::optional<SystemProxyPart::ActiveServices>>
SystemProxyPart::_activeNetworkServices(bool withSettings, bool *toolMissing) {
    // Per service its address, then (for a snapshot) its three proxies and its bypass list, all
    // in one batch: the settings of a service found inactive are read for nothing, but the apply
    // waits for one round of the tool fewer.
    const int perService = withSettings ? 5 : 1;
    const auto readsOf = [withSettings](const QString &service) {
        QList<QStringList> reads{networksetup::readInfoArgs(service)};
        if (withSettings) {
            for (networksetup::ProxyKind kind : networksetup::proxyKinds)
                reads << networksetup::readProxyArgs(kind, service);
            reads << networksetup::readBypassArgs(service);
        }
        return reads;
    };

    // The services of the last listing are read together with the listing itself: they rarely
    // change, and a right guess saves a whole round of the tool. What the listing then names
    // beyond the guess, or what failed, is read in a second round.
    const QStringList guess = m_lastListedServices;
    QList<QStringList> first{networksetup::listServicesArgs()};
    for (const QString &service : guess)
        first << readsOf(service);
    QList<qv::ToolRun> firstRuns =
        co_await qv::runToolsTogether(_networkSetupTool(), first, networksetup::toolTimeoutMs);
    qv::ToolRun listing = firstRuns.takeFirst();
    if (!listing.succeeded() && listing.started)
        listing = co_await _networkSetup(networksetup::listServicesArgs());
    if (toolMissing)
        *toolMissing = !listing.started;
    if (!listing.succeeded())
        co_return std::nullopt;

    QStringList listed;
    const QStringList lines = QString::fromUtf8(listing.standardOutput).split(lineBreak());
    for (const QString &raw : lines) {
        const QString service = raw.trimmed();
        if (service.isEmpty() || service.startsWith(QLatin1String("An asterisk")) ||
            service.startsWith(QLatin1Char('*')))
            continue;
        listed.append(service);
    }
    m_lastListedServices = listed;

    QList<qv::ToolRun> runs(listed.size() * perService);
    QList<QStringList> again;
    QList<qsizetype> againAt;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const qsizetype g = guess.indexOf(listed[i]);
        const QList<QStringList> reads = readsOf(listed[i]);
        for (qsizetype k = 0; k < perService; ++k) {
            const qsizetype at = i * perService + k;
            if (g >= 0 && firstRuns[g * perService + k].succeeded()) {
                runs[at] = firstRuns[g * perService + k];
            } else {
                again << reads[k];
                againAt << at;
            }
        }
    }
    if (!again.isEmpty()) {
        const QList<qv::ToolRun> second =
            co_await networksetup::runCalls(_networkSetupTool(), again);
        for (qsizetype j = 0; j < second.size(); ++j)
            runs[againAt[j]] = second[j];
    }

    static const QRegularExpression ipv4(
        QStringLiteral("IP address:\\s*(\\d+\\.\\d+\\.\\d+\\.\\d+)"));
    ActiveServices out;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const qv::ToolRun &info = runs[i * perService];
        if (!info.started)
            co_return std::nullopt;
        const QRegularExpressionMatch m = ipv4.match(QString::fromUtf8(info.standardOutput));
        if (!m.hasMatch() || m.captured(1) == QLatin1String("0.0.0.0"))
            continue;
        out.names.append(listed[i]);
        if (withSettings)
            out.settings.append(runs.mid(i * perService + 1, perService - 1));
    }
    co_return out;
}

// The calls run as the restore's do: each batch started together, a call that failed once more
// on its own (every one commits under the system preferences lock).
QCoro::Task<> SystemProxyPart::_applyMacSystemProxy(int port) {
    co_await awaitRecovery(); // what a dead earlier run left is put back before we change anything
    const quint64 restores = m_restoreRequests;
    co_await m_systemProxyTurn.lock();
    qv::AsyncMutex::Hold turn{&m_systemProxyTurn};
    const auto aborted = [this, restores] { return m_restoreRequests != restores; };
    if (aborted())
        co_return;
    m_systemProxyRefused = false;
    const bool takeSnapshot = !m_systemProxyApplied && m_savedProxySnapshots.isEmpty();
    m_systemProxyUnavailable = false;
    bool toolMissing = false;
    const std::optional<ActiveServices> active =
        co_await _activeNetworkServices(takeSnapshot, &toolMissing);
    if (aborted())
        co_return;
    // No tool, or no service to point at the port: nothing is set, and the result says so.
    if (toolMissing || (active && active->names.isEmpty())) {
        m_systemProxyUnavailable = true;
        co_return;
    }
    if (!active)
        co_return;
    const QStringList &services = active->names;

    if (takeSnapshot) {
        MacServiceProxySnapshotList saved;
        for (qsizetype i = 0; i < services.size(); ++i) {
            const QString &service = services.at(i);
            const QList<qv::ToolRun> &read = active->settings[i];
            MacServiceProxySnapshot snapshot;
            snapshot.service = service;
            qsizetype at = 0;
            for (networksetup::ProxyKind kind : networksetup::proxyKinds) {
                const qv::ToolRun &r = read[at++];
                // The tool went away or failed: a wrong snapshot would lose the user's proxy on
                // restore, so nothing is changed.
                if (!r.succeeded())
                    co_return;
                networksetup::endpointOf(snapshot, kind) =
                    networksetup::parseProxy(QString::fromUtf8(r.standardOutput));
            }
            saved.append(snapshot);
            // Kept for the journal, so that a restore can put the user's own list back.
            const qv::ToolRun &bypass = read[at];
            if (bypass.succeeded())
                m_savedBypass.insert(
                    service, networksetup::parseBypass(QString::fromUtf8(bypass.standardOutput)));
        }
        // A restore that failed earlier (ours, or a dead run's whose replay failed) left the
        // user's own settings in the journal; what the services show now may be that run's dead
        // port, which is never taken for the user's proxy.
        for (MacServiceProxySnapshot &snap : saved) {
            for (networksetup::ProxyKind kind : networksetup::proxyKinds) {
                ProxyEndpointState &e = networksetup::endpointOf(snap, kind);
                if (e.enabled && networksetup::isLoopback(e.server) &&
                    m_journalPorts.contains(e.port))
                    e.enabled = false;
            }
            for (const ProxyJournal::Service &e : std::as_const(m_journalEntries))
                if (e.hasSnapshot && e.saved.service == snap.service)
                    snap = e.saved;
        }
        m_savedProxySnapshots = saved;
    }

    // Written before the first change, so that a crash in the middle is covered too.
    _journalBeforeApply(port, services);

    // Remembered before the first change, so a restore also covers a half-done apply.
    for (const QString &service : services)
        if (!m_proxiedServices.contains(service))
            m_proxiedServices.append(service);
    // Per service: its three proxies, then the bypass list.
    const QString host = QStringLiteral("127.0.0.1");
    QList<QStringList> writes;
    for (const QString &service : services) {
        for (networksetup::ProxyKind kind : networksetup::proxyKinds)
            writes << networksetup::setProxyArgs(kind, service, host, port);
        writes << networksetup::setBypassArgs(service, quorvaneBypassDomains());
    }
    const QList<qv::ToolRun> written = co_await networksetup::runCalls(_networkSetupTool(), writes);
    bool complete = true;
    qsizetype at = 0;
    for (const QString &service : services) {
        bool changed = false;
        for (qsizetype k = 0; k < qsizetype(std::size(networksetup::proxyKinds)); ++k) {
            const qv::ToolRun &set = written[at++];
            // macOS refuses (exit 14) when its settings require an administrator.
            if (set.succeeded())
                changed = true;
            else if (set.started)
                m_systemProxyRefused = true;
            else
                complete = false; // the tool went away
        }
        complete = complete && written[at++].started;
        // Also when the tool went away after an earlier proxy of it pointed at the port.
        if (changed && !m_changedServices.contains(service))
            m_changedServices.append(service);
    }
    _journalAfterApply(port);
    if (complete && !aborted())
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
        _networkSetupTool(), journal,
        [this](QString host, int port) { return isProxyEndpointAlive(std::move(host), port); });
    co_return complete;
}
