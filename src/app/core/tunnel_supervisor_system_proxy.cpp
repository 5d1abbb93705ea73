#include "core/tunnel_supervisor.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

constexpr int kNetworkSetupTimeoutMs = 10000;
constexpr int kScutilTimeoutMs = 5000;

const QStringList &bypassEntries() {
    static const QStringList entries{QStringLiteral("127.0.0.1"),      QStringLiteral("localhost"),
                                     QStringLiteral("192.168.0.0/16"), QStringLiteral("10.0.0.0/8"),
                                     QStringLiteral("172.16.0.0/12"),  QStringLiteral("*.local")};
    return entries;
}

struct ProxyKind {
    const char *get;
    const char *set;
    const char *off;
};
constexpr ProxyKind kWeb{"-getwebproxy", "-setwebproxy", "-setwebproxystate"};
constexpr ProxyKind kSecureWeb{"-getsecurewebproxy", "-setsecurewebproxy",
                               "-setsecurewebproxystate"};
constexpr ProxyKind kSocks{"-getsocksfirewallproxy", "-setsocksfirewallproxy",
                           "-setsocksfirewallproxystate"};

QString arg(const char *text) {
    return QString::fromLatin1(text);
}

const QRegularExpression &lineBreak() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}

} // namespace

QCoro::Task<qv::ToolRun> TunnelSupervisor::_networkSetup(QStringList args) {
    const QString tool = m_settings.networksetupPath.isEmpty() ? QStringLiteral("networksetup")
                                                               : m_settings.networksetupPath;
    co_return co_await qv::runTool(tool, args, kNetworkSetupTimeoutMs);
}

QCoro::Task<> TunnelSupervisor::ensureDesktopSystemProxy() {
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
        co_await _applyDesktopSystemProxy(port);
}

QCoro::Task<std::optional<bool>> TunnelSupervisor::_proxiesInForcePointAt(int port) {
    const QString tool =
        m_settings.scutilPath.isEmpty() ? QStringLiteral("scutil") : m_settings.scutilPath;
    const qv::ToolRun read =
        co_await qv::runTool(tool, QStringList{QStringLiteral("--proxy")}, kScutilTimeoutMs);
    if (!read.succeeded())
        co_return std::nullopt;
    co_return _scutilProxiesPointAt(QString::fromUtf8(read.standardOutput), port);
}

bool TunnelSupervisor::_scutilProxiesPointAt(const QString &text, int port) {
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
            (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) ||
            values.value(p + QStringLiteral("Port")) != QString::number(port))
            return false;
    }
    return true;
}

// networksetup is the only system proxy interface there is; where the tool is missing the
// apply finds no service and changes nothing.
QCoro::Task<> TunnelSupervisor::_applyDesktopSystemProxy(int port) {
    co_await _applyMacSystemProxy(port);
}

QCoro::Task<> TunnelSupervisor::_restoreDesktopSystemProxy() {
    ++m_restoreRequests; // every apply queued before us ends after its current call
    co_await m_systemProxyTurn.lock();
    qv::AsyncMutex::Hold turn{&m_systemProxyTurn};
    // Also after an apply that stopped half-way: some service may already point at the port.
    if (!m_systemProxyApplied && m_proxiedServices.isEmpty())
        co_return;
    const bool complete = co_await _restoreMacSystemProxy();
    m_systemProxyApplied = false;
    // Otherwise the journal keeps what is still to be put back, for the guardian or the next start.
    if (complete)
        _journalServicesRestored();
}

QCoro::Task<std::optional<QStringList>> TunnelSupervisor::_activeNetworkServices() {
    const qv::ToolRun listing =
        co_await _networkSetup(QStringList{QStringLiteral("-listallnetworkservices")});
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
        const qv::ToolRun info =
            co_await _networkSetup(QStringList{QStringLiteral("-getinfo"), service});
        if (!info.started)
            co_return std::nullopt;
        const QRegularExpressionMatch m = ipv4.match(QString::fromUtf8(info.standardOutput));
        if (!m.hasMatch() || m.captured(1) == QLatin1String("0.0.0.0"))
            continue;
        active.append(service);
    }
    co_return active;
}

QCoro::Task<> TunnelSupervisor::_applyMacSystemProxy(int port) {
    co_await _awaitRecovery(); // what a dead earlier run left is put back before we change anything
    const quint64 restores = m_restoreRequests;
    co_await m_systemProxyTurn.lock();
    qv::AsyncMutex::Hold turn{&m_systemProxyTurn};
    const auto aborted = [this, restores] { return m_restoreRequests != restores; };
    if (aborted())
        co_return;
    m_systemProxyRefused = false;
    const std::optional<QStringList> services = co_await _activeNetworkServices();
    if (!services || services->isEmpty() || aborted())
        co_return;

    if (!m_systemProxyApplied && m_savedProxySnapshots.isEmpty()) {
        MacServiceProxySnapshotList saved;
        for (const QString &service : *services) {
            MacServiceProxySnapshot snapshot;
            snapshot.service = service;
            for (auto [kind, into] :
                 {std::pair{&kWeb, &snapshot.web}, std::pair{&kSecureWeb, &snapshot.secureWeb},
                  std::pair{&kSocks, &snapshot.socks}}) {
                const qv::ToolRun read =
                    co_await _networkSetup(QStringList{arg(kind->get), service});
                // The tool went away or failed (a wrong snapshot would lose the user's proxy on
                // restore), or a restore came: change nothing.
                if (!read.succeeded() || aborted())
                    co_return;
                *into = _parseNetworkSetupProxy(QString::fromUtf8(read.standardOutput));
            }
            saved.append(snapshot);
            // Kept for the crash journal, so a replay can put the user's own list back.
            const qv::ToolRun bypass = co_await _networkSetup(
                QStringList{QStringLiteral("-getproxybypassdomains"), service});
            if (bypass.succeeded()) {
                QStringList domains;
                for (const QString &line :
                     QString::fromUtf8(bypass.standardOutput).split(lineBreak())) {
                    const QString d = line.trimmed();
                    if (!d.isEmpty() && !d.startsWith(QLatin1String("There aren't any")))
                        domains << d;
                }
                m_savedBypass.insert(service, domains);
            }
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
    const QString portText = QString::number(port);
    for (const QString &service : *services) {
        // Remembered before the first change, so a restore also covers a half-done apply.
        if (!m_proxiedServices.contains(service))
            m_proxiedServices.append(service);
        bool changed = false;
        for (const ProxyKind *kind : {&kWeb, &kSecureWeb, &kSocks}) {
            const qv::ToolRun set =
                co_await _networkSetup(QStringList{arg(kind->set), service, host, portText});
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
        const qv::ToolRun bypass = co_await _networkSetup(
            QStringList{QStringLiteral("-setproxybypassdomains"), service} + bypassEntries());
        if (!bypass.started || aborted()) {
            _journalAfterApply(port);
            co_return;
        }
    }
    _journalAfterApply(port);
    m_systemProxyApplied = true;
}

QCoro::Task<bool> TunnelSupervisor::_restoreMacSystemProxy() {
    const MacServiceProxySnapshotList snapshots = std::exchange(m_savedProxySnapshots, {});
    QStringList unsaved = std::exchange(m_proxiedServices, {});
    // The saved proxies are probed together, and the changes are started together: the tool
    // commits each under the system preferences lock, and a quit must fit the host's fallback.
    struct Pending {
        const ProxyKind *kind;
        QString service;
        const ProxyEndpointState *saved; // null: switch off
    };
    QList<Pending> pending;
    std::vector<QCoro::Task<bool>> probes;
    for (const MacServiceProxySnapshot &snapshot : snapshots) {
        unsaved.removeAll(snapshot.service);
        for (auto [kind, state] :
             {std::pair{&kWeb, &snapshot.web}, std::pair{&kSecureWeb, &snapshot.secureWeb},
              std::pair{&kSocks, &snapshot.socks}}) {
            pending.append({kind, snapshot.service, state});
            probes.push_back(state->enabled ? _isProxyEndpointAlive(state->server, state->port)
                                            : []() -> QCoro::Task<bool> { co_return false; }());
        }
    }
    // A service that became active after the first apply has nothing saved; it was pointed at
    // the local port, so it must not stay there once the tunnel is down.
    for (const QString &service : std::as_const(unsaved))
        for (const ProxyKind *kind : {&kWeb, &kSecureWeb, &kSocks}) {
            pending.append({kind, service, nullptr});
            probes.push_back([]() -> QCoro::Task<bool> { co_return false; }());
        }

    QList<QStringList> calls;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const bool alive = co_await std::move(probes[size_t(i)]);
        const Pending &p = pending[i];
        calls.append(alive ? QStringList{arg(p.kind->set), p.service, p.saved->server,
                                         QString::number(p.saved->port)}
                           : QStringList{arg(p.kind->off), p.service, QStringLiteral("off")});
    }
    const QString tool = m_settings.networksetupPath.isEmpty() ? QStringLiteral("networksetup")
                                                               : m_settings.networksetupPath;
    QList<qv::ToolRun> runs = co_await qv::runToolsTogether(tool, calls, kNetworkSetupTimeoutMs);
    bool complete = true;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs[i].succeeded())
            continue;
        // Once more on its own, in case it lost a race for the preferences lock.
        const qv::ToolRun again = co_await _networkSetup(calls[i]);
        complete = complete && again.succeeded();
    }
    m_savedBypass.clear();
    co_return complete;
}

ProxyEndpointState TunnelSupervisor::_parseNetworkSetupProxy(const QString &text) {
    ProxyEndpointState state;
    const QStringList lines = text.split(lineBreak());
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Enabled:"))) {
            state.enabled = line.split(QLatin1Char(':'))
                                .constLast()
                                .trimmed()
                                .compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
        } else if (line.startsWith(QLatin1String("Server:"))) {
            state.server = line.mid(7).trimmed();
        } else if (line.startsWith(QLatin1String("Port:"))) {
            bool ok = false;
            const int port = line.mid(5).trimmed().toInt(&ok, 10);
            state.port = ok ? port : 0;
        }
    }
    return state;
}
