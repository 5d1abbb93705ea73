#include "crash/networksetup_rules.h"

#include <QRegularExpression>

namespace networksetup {

namespace {

struct Verbs {
    const char *read;
    const char *set;
    const char *state;
};

Verbs verbs(ProxyKind kind) {
    switch (kind) {
    case ProxyKind::Web:
        return {"-getwebproxy", "-setwebproxy", "-setwebproxystate"};
    case ProxyKind::SecureWeb:
        return {"-getsecurewebproxy", "-setsecurewebproxy", "-setsecurewebproxystate"};
    case ProxyKind::Socks:
        break;
    }
    return {"-getsocksfirewallproxy", "-setsocksfirewallproxy", "-setsocksfirewallproxystate"};
}

const QRegularExpression &lineBreak() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}

constexpr qsizetype kReadsPerService = 4; // three proxies and the bypass list

} // namespace

ProxyEndpointState &endpointOf(MacServiceProxySnapshot &snapshot, ProxyKind kind) {
    switch (kind) {
    case ProxyKind::Web:
        return snapshot.web;
    case ProxyKind::SecureWeb:
        return snapshot.secureWeb;
    case ProxyKind::Socks:
        break;
    }
    return snapshot.socks;
}

const ProxyEndpointState &endpointOf(const MacServiceProxySnapshot &snapshot, ProxyKind kind) {
    return endpointOf(const_cast<MacServiceProxySnapshot &>(snapshot), kind);
}

QStringList listServicesArgs() {
    return {QStringLiteral("-listallnetworkservices")};
}

QStringList readInfoArgs(const QString &service) {
    return {QStringLiteral("-getinfo"), service};
}

QStringList readProxyArgs(ProxyKind kind, const QString &service) {
    return {QLatin1String(verbs(kind).read), service};
}

QStringList setProxyArgs(ProxyKind kind, const QString &service, const QString &host, int port) {
    return {QLatin1String(verbs(kind).set), service, host, QString::number(port)};
}

QStringList proxyOffArgs(ProxyKind kind, const QString &service) {
    return {QLatin1String(verbs(kind).state), service, QStringLiteral("off")};
}

QStringList readBypassArgs(const QString &service) {
    return {QStringLiteral("-getproxybypassdomains"), service};
}

QStringList setBypassArgs(const QString &service, const QStringList &domains) {
    QStringList args{QStringLiteral("-setproxybypassdomains"), service};
    if (domains.isEmpty())
        args << QStringLiteral("Empty");
    else
        args << domains;
    return args;
}

ProxyEndpointState parseProxy(const QString &text) {
    ProxyEndpointState state;
    for (const QString &raw : text.split(lineBreak())) {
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

QStringList parseBypass(const QString &text) {
    QStringList domains;
    for (const QString &line : text.split(lineBreak())) {
        const QString d = line.trimmed();
        if (!d.isEmpty() && !d.startsWith(QLatin1String("There aren't any")))
            domains << d;
    }
    return domains;
}

QHash<QString, QString> parseScutilTopLevel(const QString &text) {
    // The outermost dictionary holds the proxies in force; the blocks nested in it (the exception
    // list, __SCOPED__ with one dictionary per interface) repeat the same keys and must not win.
    QHash<QString, QString> values;
    int depth = 0;
    for (const QString &raw : text.split(lineBreak())) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("}")) {
            --depth;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1String(" : "));
        const bool opens = line.endsWith(QLatin1Char('{'));
        if (depth == 1 && colon > 0 && !opens)
            values.insert(line.left(colon).trimmed(), line.mid(colon + 3).trimmed());
        if (opens)
            ++depth;
    }
    return values;
}

bool proxiesInForcePointAt(const QString &scutilOutput, int port) {
    const QHash<QString, QString> values = parseScutilTopLevel(scutilOutput);
    for (const char *prefix : {"HTTP", "HTTPS", "SOCKS"}) {
        const QString p = QLatin1String(prefix);
        if (values.value(p + QStringLiteral("Enable")) != QLatin1String("1") ||
            !isLoopback(values.value(p + QStringLiteral("Proxy"))) ||
            values.value(p + QStringLiteral("Port")) != QString::number(port))
            return false;
    }
    return true;
}

bool isLoopback(const QString &host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

bool stillOurs(const ProxyJournal &journal, const ProxyEndpointState &now) {
    // A restart moves the services to the new port one call at a time: the earlier ports of the
    // connection are ours as well.
    return now.enabled && isLoopback(now.server) &&
           (now.port == journal.port || journal.formerPorts.contains(now.port));
}

QList<QStringList> restoreReads(const ProxyJournal &journal) {
    QList<QStringList> reads;
    for (const ProxyJournal::Service &s : journal.services) {
        for (ProxyKind kind : proxyKinds)
            reads << readProxyArgs(kind, s.saved.service);
        reads << readBypassArgs(s.saved.service);
    }
    return reads;
}

QList<ServiceReading> parseRestoreReads(const ProxyJournal &journal,
                                        const QList<QString> &outputs) {
    QList<ServiceReading> out;
    for (qsizetype i = 0; i < journal.services.size(); ++i) {
        ServiceReading r;
        r.proxies.service = journal.services[i].saved.service;
        qsizetype at = i * kReadsPerService;
        for (ProxyKind kind : proxyKinds)
            endpointOf(r.proxies, kind) = parseProxy(outputs.value(at++));
        r.bypass = parseBypass(outputs.value(at));
        out << r;
    }
    return out;
}

namespace {
// Whether the saved setting of `kind` would be put back if it answers.
bool restorable(const ProxyJournal &journal, const ProxyJournal::Service &s, ProxyKind kind) {
    const ProxyEndpointState &saved = endpointOf(s.saved, kind);
    return s.hasSnapshot && saved.enabled && !saved.server.isEmpty() && saved.port > 0 &&
           !(isLoopback(saved.server) && saved.port == journal.port);
}
} // namespace

QList<Endpoint> endpointsToProbe(const ProxyJournal &journal) {
    QList<Endpoint> out;
    for (const ProxyJournal::Service &s : journal.services) {
        for (ProxyKind kind : proxyKinds) {
            if (!restorable(journal, s, kind))
                continue;
            const ProxyEndpointState &saved = endpointOf(s.saved, kind);
            const Endpoint e{saved.server, saved.port};
            if (!out.contains(e))
                out << e;
        }
    }
    return out;
}

QList<QStringList> restorePlan(const ProxyJournal &journal, const QList<ServiceReading> &now,
                               const QList<Endpoint> &alive) {
    QList<QStringList> calls;
    for (qsizetype i = 0; i < journal.services.size() && i < now.size(); ++i) {
        const ProxyJournal::Service &s = journal.services[i];
        const QString &service = s.saved.service;
        for (ProxyKind kind : proxyKinds) {
            if (!stillOurs(journal, endpointOf(now[i].proxies, kind)))
                continue; // switched off or changed by the user since: not ours to touch
            const ProxyEndpointState &saved = endpointOf(s.saved, kind);
            if (restorable(journal, s, kind) && alive.contains(Endpoint{saved.server, saved.port}))
                calls << setProxyArgs(kind, service, saved.server, saved.port);
            else
                calls << proxyOffArgs(kind, service); // a proxy that does not answer is no help
        }
        // Only a list that is still ours is put back; one the user set meanwhile stays.
        if (s.bypassKnown && now[i].bypass == quorvaneBypassDomains())
            calls << setBypassArgs(service, s.bypass);
    }
    return calls;
}

} // namespace networksetup
