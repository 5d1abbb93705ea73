#pragma once

// What networksetup is asked, how its answers read, and what a restore changes, as plain functions:
// the client's own restore and the guardian's crash replay run the same rules on the same journal.

#include "crash/mac_system_proxy.h"
#include "crash/proxy_journal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace networksetup {

enum class ProxyKind { Web, SecureWeb, Socks };
inline constexpr ProxyKind proxyKinds[] = {ProxyKind::Web, ProxyKind::SecureWeb, ProxyKind::Socks};

ProxyEndpointState &endpointOf(MacServiceProxySnapshot &snapshot, ProxyKind kind);
const ProxyEndpointState &endpointOf(const MacServiceProxySnapshot &snapshot, ProxyKind kind);

// --- argument lists, the program name not included
QStringList listServicesArgs();
QStringList readInfoArgs(const QString &service);
QStringList readProxyArgs(ProxyKind kind, const QString &service);
// Setting a server also switches that proxy on.
QStringList setProxyArgs(ProxyKind kind, const QString &service, const QString &host, int port);
QStringList proxyOffArgs(ProxyKind kind, const QString &service);
QStringList readBypassArgs(const QString &service);
// An empty list is given as the tool's word "Empty", which clears it.
QStringList setBypassArgs(const QString &service, const QStringList &domains);

// --- output
// "Enabled:", "Server:" and "Port:" lines (\n or \r\n, padded or not; "yes" in any case); a port
// that is not a number reads 0, a later line overrides an earlier one, other lines are ignored.
ProxyEndpointState parseProxy(const QString &text);
// One domain a line; the tool's "There aren't any bypass domains set on ..." is the empty list.
QStringList parseBypass(const QString &text);

// `scutil --proxy`: the `key : value` lines of the outermost dictionary only (the proxies in
// force), not those of the blocks nested in it.
QHash<QString, QString> parseScutilTopLevel(const QString &text);
// Whether the proxies in force (web, secure web, SOCKS) are all on and point at 127.0.0.1:port.
bool proxiesInForcePointAt(const QString &scutilOutput, int port);

// --- restore
bool isLoopback(const QString &host);

// A setting the client made and nobody changed since: enabled, on 127.0.0.1 or localhost, at the
// journal's port or an earlier one of the same connection.
bool stillOurs(const ProxyJournal &journal, const ProxyEndpointState &now);

// The settings of one service as a restore finds them.
struct ServiceReading {
    MacServiceProxySnapshot proxies;
    QStringList bypass;
};

// Everything a restore reads: for each service of the journal its three proxies (web, secure web,
// SOCKS), then its bypass list.
QList<QStringList> restoreReads(const ProxyJournal &journal);
// The outputs of restoreReads' calls, in their order, one reading per service of the journal.
QList<ServiceReading> parseRestoreReads(const ProxyJournal &journal, const QList<QString> &outputs);

struct Endpoint {
    QString host;
    int port = 0;
    bool operator==(const Endpoint &) const = default;
};

// The saved proxies whose liveness the plan may need, each once: those that were on, with a
// server and a port, on a service with a snapshot, and not at the journal's own port (that one is
// dead by definition: it is the proxy being taken down). They do not depend on what the services
// show now, so they can be probed while the current settings are read.
QList<Endpoint> endpointsToProbe(const ProxyJournal &journal);

// The changes that hand the services back, given what they show now (`now`, one per service of
// the journal) and which saved proxies answered (`alive`, out of endpointsToProbe). A setting that
// is not still ours is left alone; one that is gets its saved proxy back when that was on, is known
// and is alive, and is switched off otherwise. A known bypass list is put back only while the
// services still show exactly the one the client set.
QList<QStringList> restorePlan(const ProxyJournal &journal, const QList<ServiceReading> &now,
                               const QList<Endpoint> &alive);

} // namespace networksetup
