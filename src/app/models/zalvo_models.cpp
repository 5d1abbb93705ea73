#include "models/zalvo_models.h"

#include "base/answer_limits.h"
#include "base/json_read.h"
#include "models/zalvo_errors.h"

#include <QMetaEnum>

#include <algorithm>

QString toText(TunnelState s) {
    return QStringLiteral("TunnelState.") +
           QLatin1String(QMetaEnum::fromType<TunnelState>().valueToKey(int(s)));
}

QString toText(UpdateStage s) {
    return QStringLiteral("UpdateStage.") +
           QLatin1String(QMetaEnum::fromType<UpdateStage>().valueToKey(int(s)));
}

namespace ZalvoJson {

using qv::json::present;

QString textOf(const OrderedJson &v) {
    // Invalid UTF-8 inside nested values is replaced rather than thrown on.
    return qv::json::textOf(v);
}

QString text(const OrderedJson &obj, const char *key, const QString &def) {
    return qv::json::text(obj, key).value_or(def);
}

qint64 integer(const OrderedJson &obj, const char *key, qint64 def) {
    const auto it = obj.find(key);
    // Beyond the 64-bit range the value is no integer of ours (a port, a ping); its text form
    // does not parse either, so it gives the default rather than a saturated number.
    if (it != obj.end())
        if (const auto n = qv::json::exactIntegerOf(*it))
            return *n;
    // Everything else, null and absence included, goes through its text form.
    const QString t = it == obj.end() ? QStringLiteral("null") : textOf(*it);
    bool ok = false;
    const qint64 n = t.trimmed().toLongLong(&ok, 10);
    return ok ? n : def;
}

bool truth(const OrderedJson &obj, const char *key) {
    const auto it = obj.find(key);
    return !(it != obj.end() && it->is_boolean() && !it->get<bool>());
}

// For settings that open something up: only the JSON literal true turns them on.
bool exactlyTrue(const OrderedJson &obj, const char *key) {
    return qv::json::isTrue(obj, key);
}

QStringList textList(const OrderedJson &obj, const char *key) {
    QStringList out;
    const OrderedJson *v = present(obj, key);
    if (!v || !v->is_array())
        return out;
    for (const auto &e : *v) {
        const QString t = textOf(e).trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

void requireObject(const OrderedJson &v, const char *what) {
    if (!v.is_object())
        throw ZalvoTypeError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
}

} // namespace ZalvoJson

using namespace ZalvoJson;

namespace {
// A text member cut to its cap: outside data never reaches a screen at any length.
QString cappedText(const OrderedJson &json, const char *key, const QString &def, int maxChars) {
    return qv::limits::capped(text(json, key, def), maxChars);
}
} // namespace

VpnLine VpnLine::fromJson(const OrderedJson &json) {
    requireObject(json, "VpnLine");
    VpnLine l;
    l.id = text(json, "id", l.id);
    l.name = cappedText(json, "name", l.name, qv::limits::nameChars);
    l.note = cappedText(json, "note", l.note, qv::limits::noteChars);
    l.protocol = text(json, "protocol", l.protocol);
    l.scheme = text(json, "scheme", l.scheme);
    l.host = text(json, "host", l.host);
    l.port = integer(json, "port", l.port);
    l.secret = text(json, "secret", l.secret);
    l.ovpnContent = text(json, "ovpnContent", l.ovpnContent);
    l.credentialMask = text(json, "credentialMask", l.credentialMask);
    l.pingMs = integer(json, "pingMs", l.pingMs);
    l.enabled = truth(json, "enabled");
    l.warning = cappedText(json, "warning", l.warning, qv::limits::warningChars);
    const auto p = json.find("params");
    if (p != json.end() && p->is_object())
        l.params = *p;
    return l;
}

bool VpnLine::isOvpn() const {
    return scheme == QLatin1String("openvpn") || protocol.toLower() == QLatin1String("openvpn");
}

namespace {
// UserAccount numbers: absent (or null) gives the default, a number is taken, anything else fails.
template <typename T, typename Read>
void accountNumber(const OrderedJson &json, const char *key, T &field, Read read) {
    try {
        if (const auto v = read(json, key))
            field = T(*v);
    } catch (const qv::json::KindError &) {
        throw ZalvoTypeError(
            QStringLiteral("UserAccount.%1: expected a number").arg(QLatin1String(key)));
    }
}
} // namespace

UserAccount UserAccount::fromJson(const OrderedJson &json, const QString &demoEmail) {
    requireObject(json, "UserAccount");
    UserAccount a;
    a.email = cappedText(json, "email", demoEmail, qv::limits::emailChars);
    a.plan = cappedText(json, "plan", a.plan, qv::limits::nameChars);
    accountNumber(json, "usedGb", a.usedGb, qv::json::number<OrderedJson>);
    accountNumber(json, "quotaGb", a.quotaGb, qv::json::number<OrderedJson>);
    accountNumber(json, "deviceLimit", a.deviceLimit, qv::json::integer<OrderedJson>);
    a.expiresAt = text(json, "expiresAt", a.expiresAt);
    return a;
}

double UserAccount::remainGb() const {
    return std::clamp(quotaGb - usedGb, 0.0, 999999.0);
}

double UserAccount::usageRatio() const {
    if (!(quotaGb > 0))
        return 0;
    return std::clamp(usedGb / quotaGb, 0.0, 1.0);
}

BridgeSettings BridgeSettings::fromJson(const OrderedJson &json) {
    requireObject(json, "BridgeSettings");
    BridgeSettings b;
    b.enabled = truth(json, "enabled");
    b.entryId = text(json, "entryId", b.entryId);
    b.exitId = text(json, "exitId", b.exitId);
    b.lanShare = exactlyTrue(json, "lanShare");
    b.lanPort = integer(json, "lanPort", b.lanPort);
    b.lanGateway = truth(json, "lanGateway");
    return b;
}

DeviceSession DeviceSession::fromJson(const OrderedJson &json, const QString &currentDeviceName) {
    requireObject(json, "DeviceSession");
    DeviceSession d;
    d.id = text(json, "id", d.id);
    d.name = cappedText(json, "name", d.name, qv::limits::nameChars);
    d.os = text(json, "os", d.os);
    d.lastSeen = text(json, "lastSeen", d.lastSeen);
    d.isCurrent = !currentDeviceName.isEmpty() && d.name == currentDeviceName;
    return d;
}

CustomRuleItem CustomRuleItem::fromJson(const OrderedJson &json) {
    requireObject(json, "CustomRuleItem");
    CustomRuleItem r;
    r.id = text(json, "id", r.id);
    r.type = text(json, "type", r.type);
    r.pattern = text(json, "pattern", r.pattern);
    r.action = text(json, "action", r.action);
    r.note = cappedText(json, "note", r.note, qv::limits::noteChars);
    return r;
}

RuleGroupConfig RuleGroupConfig::fromJson(const OrderedJson &json) {
    requireObject(json, "RuleGroupConfig");
    RuleGroupConfig g;
    g.id = text(json, "id", g.id);
    g.name = cappedText(json, "name", g.name, qv::limits::nameChars);
    g.description = text(json, "description", g.description);
    g.action = text(json, "action", g.action);
    g.enabled = truth(json, "enabled");
    g.domainSuffix = textList(json, "domainSuffix");
    g.domainKeyword = textList(json, "domainKeyword");
    g.ipCidr = textList(json, "ipCidr");
    return g;
}

int RuleGroupConfig::totalRuleCount() const {
    return int(domainSuffix.size() + domainKeyword.size() + ipCidr.size());
}
