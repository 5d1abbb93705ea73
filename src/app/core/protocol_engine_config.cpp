#include "core/protocol_engine.h"
#include "core/socks_owner.h"

#include "base/json_read.h"

#include "core/routing_rules_engine.h"

// The building half of the engine: lines, bridge and routing policy into the core's document.

namespace {

std::string utf8(const QString &s) {
    return s.toStdString();
}

// An ordered object's keys are const, so growing it copies every value (deeply): reserve first.
OrderedJson objectFor(size_t keys) {
    OrderedJson o = OrderedJson::object();
    o.get_ref<OrderedJson::object_t &>().reserve(keys);
    return o;
}

QString paramText(const OrderedJson &params, const char *key, const QString &def) {
    return qv::json::text(params, key).value_or(def);
}

OrderedJson tlsObject(const VpnLine &line) {
    const OrderedJson *alpn = qv::json::present(line.params, "alpn");
    const QString fp = paramText(line.params, "fp", QString());

    OrderedJson tls = objectFor(5);
    tls["enabled"] = true;
    tls["server_name"] = utf8(paramText(line.params, "sni", line.host));
    tls["insecure"] = qv::json::isTrue(line.params, "insecure");
    if (alpn && alpn->is_array() && !alpn->empty()) {
        OrderedJson list = OrderedJson::array();
        for (const auto &item : *alpn)
            list.push_back(utf8(ZalvoJson::textOf(item)));
        tls["alpn"] = std::move(list);
    }
    // uTLS cannot drive a QUIC handshake: the core would load it and then fail every dial.
    const bool quic =
        line.scheme == QLatin1String("hysteria2") || line.scheme == QLatin1String("tuic");
    if (!fp.isEmpty() && !quic) {
        OrderedJson utls = objectFor(2);
        utls["enabled"] = true;
        utls["fingerprint"] = utf8(fp);
        tls["utls"] = std::move(utls);
    }
    return tls;
}

void keepAlive(OrderedJson &out) {
    out["tcp_keep_alive"] = "30s";
    out["tcp_keep_alive_interval"] = "15s";
}

// Served on every interface, the proxy would carry the LAN's requests to this machine's own
// loopback services and to every network it reaches (a VPN, the office, container bridges).
// Loopback clients keep the plain route; everything else is checked first.
//
// A client counts as the LAN unless it is on loopback with a real port: the core takes an HTTP
// request's X-Forwarded-For address as the source (with port 0), so any LAN client could claim to
// be 127.0.0.1, and a real TCP peer never has source port 0.
OrderedJson fromTheLan() {
    OrderedJson notLoopback = objectFor(2);
    notLoopback["source_ip_cidr"] = {"127.0.0.0/8", "::1/128", "::ffff:127.0.0.0/104"};
    notLoopback["invert"] = true;
    OrderedJson claimed = objectFor(1);
    claimed["source_port"] = {0};
    OrderedJson either = objectFor(3);
    either["type"] = "logical";
    either["mode"] = "or";
    either["rules"] = OrderedJson::array({std::move(notLoopback), std::move(claimed)});
    return either;
}

// What the LAN must not reach: loopback (named or literal) and private addresses. The core's
// address items inside one rule are alternatives.
OrderedJson notForTheLan() {
    OrderedJson r = objectFor(3);
    r["ip_cidr"] = {"0.0.0.0/32", "127.0.0.0/8", "::/128", "::1/128", "::ffff:127.0.0.0/104"};
    r["domain_suffix"] = {"localhost"};
    r["ip_is_private"] = true;
    return r;
}

// The rules that come first whenever the LAN can reach the proxy: clients from outside private,
// link-local and unique-local networks are refused (a global IPv6 address would otherwise put
// the proxy on the internet); a LAN client's name is resolved, so that a name that points at
// loopback or a private network meets the address rules; then those destinations are refused.
OrderedJson lanGuards() {
    OrderedJson outsider = objectFor(3);
    outsider["source_ip_is_private"] = true;
    outsider["invert"] = true;
    outsider["action"] = "reject";

    OrderedJson resolve = fromTheLan();
    resolve["action"] = "resolve";

    OrderedJson guard = objectFor(4);
    guard["type"] = "logical";
    guard["mode"] = "and";
    guard["rules"] = OrderedJson::array({fromTheLan(), notForTheLan()});
    guard["action"] = "reject";
    return OrderedJson::array({std::move(outsider), std::move(resolve), std::move(guard)});
}

// The first enabled line with `id`, else the first enabled line (`enabled` is never empty).
const VpnLinePtr &findById(const VpnLineList &enabled, const QString &id) {
    for (const VpnLinePtr &l : enabled) {
        if (l->id == id)
            return l;
    }
    return enabled.first();
}

} // namespace

OrderedJson ProtocolEngine::toSingBoxOutbound(const VpnLine &line, const QString &tag,
                                              const QString &detourTag) {
    const OrderedJson tls = tlsObject(line);
    const QString &scheme = line.scheme;
    OrderedJson out = objectFor(12);
    auto head = [&](const char *type) {
        out["type"] = type;
        out["tag"] = utf8(tag);
        out["server"] = utf8(line.host);
        out["server_port"] = line.port;
    };
    if (scheme == QLatin1String("anytls")) {
        head("anytls");
        out["password"] = utf8(line.secret);
        out["idle_session_check_interval"] = "25s";
        out["idle_session_timeout"] = "60s";
        out["min_idle_session"] = 2;
        keepAlive(out);
        out["tls"] = tls;
    } else if (scheme == QLatin1String("hysteria2")) {
        head("hysteria2");
        out["password"] = utf8(line.secret);
        out["tls"] = tls;
    } else if (scheme == QLatin1String("tuic")) {
        head("tuic");
        const qsizetype colon = line.secret.indexOf(u':');
        out["uuid"] = utf8(colon < 0 ? line.secret : line.secret.left(colon));
        out["password"] = utf8(colon < 0 ? QString() : line.secret.mid(colon + 1));
        const QString cc = paramText(line.params, "congestionControl", QString());
        const QString relay = paramText(line.params, "udpRelayMode", QString());
        out["congestion_control"] = utf8(cc.isEmpty() ? QStringLiteral("bbr") : cc);
        out["udp_relay_mode"] = utf8(relay.isEmpty() ? QStringLiteral("native") : relay);
        out["heartbeat"] = "10s";
        out["tls"] = tls;
    } else if (scheme == QLatin1String("vless")) {
        head("vless");
        out["uuid"] = utf8(line.secret);
        const QString flow = paramText(line.params, "flow", QString());
        if (!flow.isEmpty())
            out["flow"] = utf8(flow);
        keepAlive(out);
        out["tls"] = tls;
    } else if (scheme == QLatin1String("trojan")) {
        head("trojan");
        out["password"] = utf8(line.secret);
        keepAlive(out);
        out["tls"] = tls;
    } else if (scheme == QLatin1String("openvpn")) {
        // The OpenVPN client runs beside the core and offers SOCKS5 on this fixed local port.
        out["type"] = "socks";
        out["tag"] = utf8(tag);
        out["server"] = "127.0.0.1";
        out["server_port"] = socks_owner::openVpnSocksPort;
        out["version"] = "5";
        return out;
    } else {
        throw ZalvoUnsupportedError(QStringLiteral("Unsupported scheme ") + scheme);
    }
    if (!detourTag.isEmpty())
        out["detour"] = utf8(detourTag);
    return out;
}

QString ProtocolEngine::buildSingBoxConfigJson(
    bool autoDetectInterface, const BridgeSettings &bridge, int apiPort,
    const QList<CustomRuleItem> &customRules, const QString &finalAction, const VpnLineList &lines,
    int listenPort, const QString &routeMode, const QList<RuleGroupConfig> &groups,
    const QString &activeLineId, const QString &apiSecret) {
    VpnLineList enabled;
    for (const VpnLinePtr &l : lines) {
        if (l && l->enabled)
            enabled.append(l);
    }
    if (enabled.isEmpty())
        throw ZalvoStateError(QCoreApplication::translate("ProtocolEngine", "暂无可用线路"));

    OrderedJson inbound = objectFor(4);
    inbound["type"] = "mixed";
    inbound["tag"] = "mixed-in";
    inbound["listen"] = bridge.listenAddress().toStdString();
    inbound["listen_port"] = listenPort;

    OrderedJson outbounds = OrderedJson::array();
    QString proxyTag;
    const bool bridged = bridge.enabled && !bridge.entryId.isEmpty() && !bridge.exitId.isEmpty() &&
                         bridge.entryId != bridge.exitId;
    if (bridged) {
        const VpnLine &entry = *findById(enabled, bridge.entryId);
        const VpnLine &exit = *findById(enabled, bridge.exitId);
        const QString entryTag = QStringLiteral("entry-") + entry.id;
        proxyTag = QStringLiteral("exit-") + exit.id;
        outbounds.push_back(toSingBoxOutbound(entry, entryTag));
        outbounds.push_back(toSingBoxOutbound(exit, proxyTag, entryTag));
    } else {
        // The same line as the controller's exit line: with the bridge on but not applicable
        // that is the bridge's exit, not the selection.
        const VpnLine &line = *findById(enabled, bridge.exitLineId(activeLineId));
        proxyTag = QStringLiteral("proxy-") + line.id;
        outbounds.push_back(toSingBoxOutbound(line, proxyTag));
    }
    OrderedJson direct = objectFor(2);
    direct["type"] = "direct";
    direct["tag"] = "direct";
    outbounds.push_back(std::move(direct));

    OrderedJson doc = objectFor(5);
    doc["log"] = OrderedJson::object({{"level", "info"}});
    doc["inbounds"] = OrderedJson::array({std::move(inbound)});
    doc["outbounds"] = std::move(outbounds);
    OrderedJson route = RoutingRulesEngine::compileSingBoxRoute(
        autoDetectInterface, customRules, finalAction, proxyTag, groups, routeMode);
    if (bridge.lanShare) {
        OrderedJson &rules = route["rules"];
        const OrderedJson guards = lanGuards();
        rules.insert(rules.begin(), guards.begin(), guards.end());
    }
    doc["route"] = std::move(route);
    if (apiPort > 0) {
        OrderedJson clash = objectFor(2);
        clash["external_controller"] = "127.0.0.1:" + std::to_string(apiPort);
        if (!apiSecret.isEmpty())
            clash["secret"] = utf8(apiSecret);
        doc["experimental"] = OrderedJson::object({{"clash_api", std::move(clash)}});
    }
    return QString::fromStdString(doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace)) +
           u'\n';
}
