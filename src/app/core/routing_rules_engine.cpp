#include "core/routing_rules_engine.h"

#include "core/routing_rules_engine_net.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <optional>

// Route compilation and the routing test. Both read the rules through the same helpers below, so
// the test reports what the compiled route does in the core.

namespace {

const QString kDirect = QStringLiteral("direct");

int actionPriority(const QString &action) {
    if (action == QLatin1String("reject"))
        return 0;
    if (action == QLatin1String("direct"))
        return 1;
    return 2;
}

QList<const RuleGroupConfig *> orderedEnabledGroups(const QList<RuleGroupConfig> &groups) {
    QList<const RuleGroupConfig *> out;
    out.reserve(groups.size());
    for (const RuleGroupConfig &g : groups) {
        if (g.enabled)
            out.append(&g);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RuleGroupConfig *a, const RuleGroupConfig *b) {
                         return actionPriority(a->action) < actionPriority(b->action);
                     });
    return out;
}

// Domain patterns in lower case: the core lower-cases the destination but not the pattern.
QString suffixEntry(const QString &raw) {
    QString s = raw.trimmed().toLower();
    if (s.startsWith(u'.'))
        s.remove(0, 1);
    return s;
}

QString plainEntry(const QString &raw) {
    return raw.trimmed().toLower();
}

// A custom IP-CIDR pattern: a bare address gets the full mask; anything else unusable is dropped.
std::optional<QString> customCidr(const QString &pattern, RouteNet::Prefix *parsed = nullptr) {
    auto prefix = RouteNet::parsePrefix(pattern);
    if (!prefix)
        return std::nullopt;
    if (parsed)
        *parsed = *prefix;
    if (pattern.contains(u'/'))
        return pattern;
    return pattern + (prefix->address.v6 ? QStringLiteral("/128") : QStringLiteral("/32"));
}

// PORT patterns: a decimal integer after trimming, 1 to 65535.
std::optional<int> customPort(const QString &pattern) {
    bool ok = false;
    const qlonglong n = pattern.toLongLong(&ok, 10);
    if (!ok || n < 1 || n > 65535)
        return std::nullopt;
    return int(n);
}

// The core's domain_suffix: "a.com" covers a.com and its subdomains; ".a.com" only subdomains.
bool suffixMatches(QStringView host, QStringView suffix) {
    if (suffix.startsWith(u'.'))
        return host.endsWith(suffix);
    return host == suffix || (host.size() > suffix.size() && host.endsWith(suffix) &&
                              host[host.size() - suffix.size() - 1] == u'.');
}

std::string utf8(const QString &s) {
    return s.toStdString();
}

// An ordered object's keys are const, so growing it copies every value (deeply): reserve first.
OrderedJson objectFor(size_t keys) {
    OrderedJson o = OrderedJson::object();
    o.get_ref<OrderedJson::object_t &>().reserve(keys);
    return o;
}

void addAction(OrderedJson &rule, const QString &action, const QString &proxyTag) {
    if (action == QLatin1String("reject"))
        rule["action"] = "reject";
    else if (action == QLatin1String("direct"))
        rule["outbound"] = "direct";
    else
        rule["outbound"] = utf8(proxyTag);
}

OrderedJson oneOf(const QString &value) {
    return OrderedJson::array({utf8(value)});
}

OrderedJson privateRule() {
    OrderedJson r = objectFor(2);
    r["ip_is_private"] = true;
    r["outbound"] = "direct";
    return r;
}

struct GroupLists {
    QStringList suffixes, keywords, cidrs;
};

GroupLists groupLists(const RuleGroupConfig &g) {
    GroupLists out;
    for (const QString &e : g.domainSuffix) {
        const QString s = suffixEntry(e);
        if (!s.isEmpty())
            out.suffixes.append(s);
    }
    for (const QString &e : g.domainKeyword) {
        const QString s = plainEntry(e);
        if (!s.isEmpty())
            out.keywords.append(s);
    }
    for (const QString &e : g.ipCidr) {
        // An entry the core cannot read would make it refuse the whole document.
        const QString s = e.trimmed();
        if (!s.isEmpty() && RouteNet::parsePrefix(s))
            out.cidrs.append(s);
    }
    return out;
}

OrderedJson textArray(const QStringList &items) {
    OrderedJson a = OrderedJson::array();
    for (const QString &s : items)
        a.push_back(utf8(s));
    return a;
}

// What the routing test looks at: the host (lower case), the literal address if it is one, and
// the port when the target names one.
struct Target {
    QString host;
    std::optional<RouteNet::Address> address;
    std::optional<int> port;
};

std::optional<int> portOf(QStringView text) {
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    if (n < 1 || n > 65535)
        return std::nullopt;
    return n;
}

Target readTarget(const QString &text) {
    Target t;
    if (text.contains(QLatin1String("://"))) {
        const QUrl url(text);
        if (url.isValid()) {
            // Punycode stays punycode, as the core sees the name.
            t.host = url.host().toLower();
            const bool ascii = std::all_of(t.host.cbegin(), t.host.cend(),
                                           [](QChar c) { return c.unicode() < 0x80; });
            if (!ascii && !t.host.contains(u':'))
                t.host = QString::fromLatin1(QUrl::toAce(t.host));
            if (url.port() > 0)
                t.port = url.port();
        } else {
            t.host = text;
        }
    } else {
        const qsizetype slash = text.indexOf(u'/');
        const QStringView hostPort = slash < 0 ? QStringView(text) : QStringView(text).left(slash);
        if (hostPort.startsWith(u'[')) {
            const qsizetype close = hostPort.indexOf(u']');
            if (close > 0) {
                t.host = hostPort.mid(1, close - 1).toString();
                const QStringView rest = hostPort.mid(close + 1);
                if (rest.startsWith(u':'))
                    t.port = portOf(rest.mid(1));
            } else {
                t.host = hostPort.toString();
            }
        } else if (hostPort.count(u':') >= 2 && RouteNet::parseAddress(hostPort)) {
            t.host = hostPort.toString(); // a bare IPv6 literal
        } else {
            const qsizetype colon = hostPort.indexOf(u':');
            t.host = (colon < 0 ? hostPort : hostPort.left(colon)).toString();
            if (colon >= 0)
                t.port = portOf(hostPort.mid(colon + 1));
        }
    }
    if (const auto a = RouteNet::parseAddress(t.host))
        t.address = RouteNet::unmapped(*a);
    return t;
}

bool prefixMatches(const RouteNet::Prefix &prefix, const RouteNet::Address &address) {
    return RouteNet::contains(prefix, address);
}

} // namespace

OrderedJson RoutingRulesEngine::compileSingBoxRoute(
    bool autoDetectInterface, const QList<CustomRuleItem> &customRules, const QString &finalAction,
    const QString &proxyTag, const QList<RuleGroupConfig> &groups, const QString &routeMode) {
    OrderedJson route = objectFor(3);
    if (routeMode == QLatin1String("global")) {
        route["rules"] = OrderedJson::array({privateRule()});
        route["final"] = utf8(proxyTag);
        if (autoDetectInterface)
            route["auto_detect_interface"] = true;
        return route;
    }

    OrderedJson names = OrderedJson::array();
    OrderedJson addresses = OrderedJson::array();
    for (const CustomRuleItem &rule : customRules) {
        const QString pattern = rule.pattern.trimmed();
        if (!customRuleProblem(rule.type, pattern).isEmpty())
            continue; // the core would refuse it, or it matches nothing
        OrderedJson r = objectFor(2);
        OrderedJson *list = &names;
        if (rule.type == QLatin1String("DOMAIN-SUFFIX")) {
            r["domain_suffix"] = oneOf(suffixEntry(pattern));
        } else if (rule.type == QLatin1String("DOMAIN-KEYWORD")) {
            r["domain_keyword"] = oneOf(plainEntry(pattern));
        } else if (rule.type == QLatin1String("DOMAIN")) {
            r["domain"] = oneOf(plainEntry(pattern));
        } else if (rule.type == QLatin1String("IP-CIDR")) {
            r["ip_cidr"] = oneOf(*customCidr(pattern));
            list = &addresses;
        } else if (rule.type == QLatin1String("PORT")) {
            r["port"] = OrderedJson::array({*customPort(pattern)});
        } else {
            continue; // a type the route does not know
        }
        addAction(r, rule.action, proxyTag);
        list->push_back(std::move(r));
    }
    addresses.push_back(privateRule());

    for (const RuleGroupConfig *g : orderedEnabledGroups(groups)) {
        const GroupLists lists = groupLists(*g);
        if (!lists.suffixes.isEmpty() || !lists.keywords.isEmpty()) {
            OrderedJson r = objectFor(3);
            if (!lists.suffixes.isEmpty())
                r["domain_suffix"] = textArray(lists.suffixes);
            if (!lists.keywords.isEmpty())
                r["domain_keyword"] = textArray(lists.keywords);
            addAction(r, g->action, proxyTag);
            names.push_back(std::move(r));
        }
        if (!lists.cidrs.isEmpty()) {
            OrderedJson r = objectFor(2);
            r["ip_cidr"] = textArray(lists.cidrs);
            addAction(r, g->action, proxyTag);
            addresses.push_back(std::move(r));
        }
    }

    for (auto &r : addresses)
        names.push_back(std::move(r));
    route["rules"] = std::move(names);
    route["final"] =
        finalAction == QLatin1String("direct") ? std::string("direct") : utf8(proxyTag);
    if (autoDetectInterface)
        route["auto_detect_interface"] = true;
    return route;
}

namespace {

// A built-in group's name in the interface's language (the group keeps its source text).
QString groupName(const RuleGroupConfig &g) {
    return QCoreApplication::translate("ZalvoModels", g.name.toUtf8().constData());
}

} // namespace

QString RoutingRulesEngine::customRuleProblem(const QString &type, const QString &pattern) {
    const QString p = pattern.trimmed();
    if (p.isEmpty())
        return QCoreApplication::translate("RoutingRulesEngine",
                                           "请输入域名、关键字、IP 网段或端口");
    if (type == QLatin1String("DOMAIN-SUFFIX"))
        return suffixEntry(p).isEmpty()
                   ? QCoreApplication::translate("RoutingRulesEngine", "域名后缀不能只有一个点")
                   : QString();
    if (type == QLatin1String("DOMAIN-KEYWORD") || type == QLatin1String("DOMAIN"))
        return {};
    if (type == QLatin1String("IP-CIDR"))
        return customCidr(p) ? QString()
                             : QCoreApplication::translate(
                                   "RoutingRulesEngine",
                                   "IP 网段格式不正确，例如 192.168.0.0/16 或 10.0.0.1");
    if (type == QLatin1String("PORT"))
        return customPort(p) ? QString()
                             : QCoreApplication::translate("RoutingRulesEngine",
                                                           "端口需为 1–65535 之间的整数");
    // Other types are kept as given and left out of the route (the dialog offers the five).
    return {};
}

RouteEvaluation RoutingRulesEngine::evaluateTarget(const QList<CustomRuleItem> &customRules,
                                                   const QString &finalAction,
                                                   const QList<RuleGroupConfig> &groups,
                                                   const QString &target,
                                                   const QString &routeMode) {
    const QString text = target.trimmed().toLower();
    if (text.isEmpty())
        return {QStringLiteral("proxy"),
                QCoreApplication::translate("RoutingRulesEngine", "请输入域名或 IP")};

    const Target t = readTarget(text);
    const bool isPrivate = t.address && RouteNet::isPrivate(*t.address);
    const bool isName = !t.address; // name rules never match an address literal

    if (routeMode == QLatin1String("global")) {
        if (isPrivate)
            return {kDirect,
                    QCoreApplication::translate("RoutingRulesEngine", "局域网私有地址保护")};
        return {QStringLiteral("proxy"),
                QCoreApplication::translate("RoutingRulesEngine", "全局模式 · 所有流量走代理出口")};
    }

    // Custom name and port rules, then custom address rules: the compiled route's order.
    for (const CustomRuleItem &rule : customRules) {
        const QString pattern = rule.pattern.trimmed();
        if (pattern.isEmpty())
            continue;
        bool hit = false;
        if (rule.type == QLatin1String("DOMAIN-SUFFIX")) {
            const QString s = suffixEntry(pattern);
            hit = isName && !s.isEmpty() && suffixMatches(t.host, s);
        } else if (rule.type == QLatin1String("DOMAIN-KEYWORD")) {
            hit = isName && t.host.contains(plainEntry(pattern));
        } else if (rule.type == QLatin1String("DOMAIN")) {
            hit = isName && t.host == plainEntry(pattern);
        } else if (rule.type == QLatin1String("PORT")) {
            const auto port = customPort(pattern);
            hit = port && t.port == port;
        }
        if (hit)
            return {rule.action,
                    QCoreApplication::translate("RoutingRulesEngine", "自定义规则 %1: %2")
                        .arg(rule.type, rule.pattern)};
    }
    if (t.address) {
        for (const CustomRuleItem &rule : customRules) {
            if (rule.type != QLatin1String("IP-CIDR"))
                continue;
            RouteNet::Prefix prefix;
            if (customCidr(rule.pattern.trimmed(), &prefix) && prefixMatches(prefix, *t.address))
                return {rule.action,
                        QCoreApplication::translate("RoutingRulesEngine", "自定义规则 %1: %2")
                            .arg(rule.type, rule.pattern)};
        }
    }

    if (isPrivate)
        return {kDirect, QCoreApplication::translate("RoutingRulesEngine", "局域网内网地址直连")};

    const QList<const RuleGroupConfig *> ordered = orderedEnabledGroups(groups);
    if (isName) {
        for (const RuleGroupConfig *g : ordered) {
            for (const QString &e : g->domainSuffix) {
                const QString s = suffixEntry(e);
                if (!s.isEmpty() && suffixMatches(t.host, s))
                    return {g->action,
                            QCoreApplication::translate("RoutingRulesEngine", "%1（.%2）")
                                .arg(groupName(*g), s)};
            }
            for (const QString &e : g->domainKeyword) {
                const QString k = plainEntry(e);
                if (!k.isEmpty() && t.host.contains(k))
                    return {g->action,
                            QCoreApplication::translate("RoutingRulesEngine", "%1（关键字 %2）")
                                .arg(groupName(*g), k)};
            }
        }
    } else {
        for (const RuleGroupConfig *g : ordered) {
            for (const QString &e : g->ipCidr) {
                const QString entry = e.trimmed();
                const auto prefix = RouteNet::parsePrefix(entry);
                if (prefix && prefixMatches(*prefix, *t.address))
                    return {g->action, QCoreApplication::translate("RoutingRulesEngine", "%1（%2）")
                                           .arg(groupName(*g), entry)};
            }
        }
    }

    if (finalAction == QLatin1String("direct"))
        return {kDirect, QCoreApplication::translate("RoutingRulesEngine",
                                                     "白名单兜底（未命中代理，走直连）")};
    return {
        QStringLiteral("proxy"),
        QCoreApplication::translate("RoutingRulesEngine", "默认兜底规则（海外未知域名走代理）")};
}
