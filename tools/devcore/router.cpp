#include "router.h"

#include <algorithm>

Destination Destination::parse(const QString &hostOrIp, quint16 port) {
    Destination d;
    d.port = port;
    QString text = hostOrIp;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    QHostAddress address;
    if (!text.isEmpty() && address.setAddress(text)) {
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
            address = QHostAddress(v4);
        address.setScopeId(QString());
        d.ip = address;
    } else {
        d.host = text;
    }
    return d;
}

QString Destination::hostText() const {
    return ip.isNull() ? host : ip.toString();
}

QString Destination::display() const {
    if (!ip.isNull() && ip.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(ip.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(hostText()).arg(port);
}

bool isPrivateAddress(const QHostAddress &address) {
    // "Not public" as Go's net/netip sees it: private, loopback, link-local, multicast,
    // unspecified.
    static const QList<QPair<QHostAddress, int>> ranges = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("224.0.0.0/4")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
        QHostAddress::parseSubnet(QStringLiteral("ff00::/8")),
    };
    if (address.isNull())
        return false;
    if (address == QHostAddress(QHostAddress::AnyIPv4) ||
        address == QHostAddress(QHostAddress::AnyIPv6) ||
        address == QHostAddress(QHostAddress::LocalHostIPv6))
        return true;
    for (const auto &range : ranges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

Router::Router(const CoreConfig &config) : m_rules(config.rules) {
    if (!config.finalTag.isEmpty())
        m_default = config.finalTag;
    else if (!config.outbounds.isEmpty())
        m_default = config.outbounds.first().tag;
    else
        m_default = QStringLiteral("direct");
}

namespace {

bool inAny(const QHostAddress &address, const QList<QPair<QHostAddress, int>> &prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&address](const auto &prefix) { return address.isInSubnet(prefix); });
}

bool matches(const RuleOptions &o, const Destination &d, const Destination &source,
             const QString &inboundTag) {
    if (o.logical) {
        const auto sub = [&](const RuleOptions &rule) {
            return matches(rule, d, source, inboundTag);
        };
        const bool result = o.mode == QLatin1String("and")
                                ? std::all_of(o.rules.begin(), o.rules.end(), sub)
                                : std::any_of(o.rules.begin(), o.rules.end(), sub);
        return o.invert ? !result : result;
    }
    bool result = true;
    if (!o.inbound.isEmpty() && !o.inbound.contains(inboundTag))
        result = false;
    if (result && !o.network.isEmpty() && !o.network.contains(QLatin1String("tcp")))
        result = false;

    // Source address (source_ip_cidr or source_ip_is_private) and source port: groups of their
    // own, ANDed with the rest.
    if (result && (!o.sourceIpCidr.isEmpty() || o.sourceIpIsPrivate))
        result = !source.ip.isNull() && ((o.sourceIpIsPrivate && isPrivateAddress(source.ip)) ||
                                         inAny(source.ip, o.sourceIpCidr));
    if (result && !o.sourcePort.isEmpty())
        result = o.sourcePort.contains(source.port);

    // Destination address group: every domain field, ip_cidr and ip_is_private, joined by OR.
    // Domain items need a hostname; IP items an IP literal, or the addresses an earlier `resolve`
    // rule found for the name (any of them matches).
    const bool hasAddressItems = !o.domain.isEmpty() || !o.domainSuffix.isEmpty() ||
                                 !o.domainKeyword.isEmpty() || !o.regexes.isEmpty() ||
                                 !o.ipCidr.isEmpty() || o.ipIsPrivate;
    if (result && hasAddressItems) {
        bool any = false;
        if (!d.host.isEmpty()) {
            const QString host = d.host.toLower();
            for (const QString &name : o.domain)
                any = any || host == name;
            for (const QString &suffix : o.domainSuffix) {
                if (suffix.startsWith(QLatin1Char('.')))
                    any = any || host.endsWith(suffix);
                else
                    any = any || host == suffix || host.endsWith(QLatin1Char('.') + suffix);
            }
            for (const QString &keyword : o.domainKeyword)
                any = any || host.contains(keyword);
            for (const auto &re : o.regexes)
                any = any || re.match(host).hasMatch();
        }
        const QList<QHostAddress> addresses = d.ip.isNull() ? d.resolved : QList{d.ip};
        for (const QHostAddress &address : addresses) {
            any = any || inAny(address, o.ipCidr);
            if (o.ipIsPrivate)
                any = any || isPrivateAddress(address);
        }
        result = any;
    }
    // Destination port group: port and port_range, joined by OR.
    if (result && (!o.port.isEmpty() || !o.portRange.isEmpty())) {
        bool any = o.port.contains(d.port);
        for (const auto &range : o.portRange)
            any = any || (d.port >= range.first && d.port <= range.second);
        result = any;
    }
    return o.invert ? !result : result;
}

} // namespace

RouteDecision Router::route(const Destination &destination, const Destination &source,
                            const QString &inboundTag, int from) const {
    for (int i = std::max(from, 0); i < m_rules.size(); ++i) {
        const RuleOptions &rule = m_rules[i];
        if (!matches(rule, destination, source, inboundTag))
            continue;
        RouteDecision decision;
        decision.rule = rule.description;
        if (rule.action == QLatin1String("resolve")) {
            // Not final: an IP literal has nothing to resolve, a name is looked up by the caller.
            if (destination.host.isEmpty() || !destination.resolved.isEmpty())
                continue;
            decision.resolve = true;
            decision.next = i + 1;
            decision.strategy = rule.resolveStrategy;
            return decision;
        }
        if (rule.action == QLatin1String("reject"))
            decision.reject = true;
        else
            decision.outbound = rule.outbound;
        return decision;
    }
    RouteDecision decision;
    decision.outbound = m_default;
    decision.rule = QStringLiteral("final");
    return decision;
}
