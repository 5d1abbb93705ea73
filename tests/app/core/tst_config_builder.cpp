#include "core/protocol_engine.h"
#include "core/routing_rules_engine.h"

#include <QTest>

namespace {

VpnLinePtr line(const QString &id, const QString &scheme, const char *params = "{}",
                bool enabled = true, const QString &secret = QStringLiteral("s3cret")) {
    auto l = std::make_shared<VpnLine>();
    l->id = id;
    l->scheme = scheme;
    l->host = id + QStringLiteral(".example.net");
    l->port = 8443;
    l->secret = secret;
    l->enabled = enabled;
    l->params = OrderedJson::parse(params);
    return l;
}

BridgeSettings bridge(bool enabled, const QString &entry, const QString &exit,
                      bool lanShare = false) {
    BridgeSettings b;
    b.enabled = enabled;
    b.entryId = entry;
    b.exitId = exit;
    b.lanShare = lanShare;
    return b;
}

struct Build {
    BridgeSettings bridge;
    VpnLineList lines;
    QString active;
    int apiPort = 0;
    QString secret;
    QString mode = QStringLiteral("rule");
};

Build mk(const BridgeSettings &br, VpnLineList lines, const QString &active, int apiPort = 0,
         const QString &mode = QStringLiteral("rule")) {
    return Build{br, std::move(lines), active, apiPort, {}, mode};
}

OrderedJson build(const Build &b) {
    const QString text = ProtocolEngine::buildSingBoxConfigJson(
        true, b.bridge, b.apiPort, {}, QStringLiteral("proxy"), b.lines, 7890, b.mode,
        RoutingRulesEngine::defaultGroups(), b.active, b.secret);
    return OrderedJson::parse(text.toStdString());
}

QString at(const OrderedJson &doc, const char *pointer) {
    const OrderedJson::json_pointer p(pointer);
    return doc.contains(p) ? QString::fromStdString(doc.at(p).dump()) : QStringLiteral("<absent>");
}

} // namespace

Q_DECLARE_METATYPE(Build)

class TestConfigBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Key order, two-space indentation and integer ports of one whole document.
    void wholeDocument() {
        const QString text = ProtocolEngine::buildSingBoxConfigJson(
            false, bridge(false, {}, {}, false), 43121, {}, QStringLiteral("proxy"),
            {line(QStringLiteral("a"), QStringLiteral("hysteria2"),
                  R"({"sni":"h.example","alpn":["h3"],"fp":"chrome"})")},
            17890, QStringLiteral("global"), {}, QStringLiteral("a"), QStringLiteral("tok-1"));
        QCOMPARE(text, QStringLiteral(R"({
  "log": {
    "level": "info"
  },
  "inbounds": [
    {
      "type": "mixed",
      "tag": "mixed-in",
      "listen": "127.0.0.1",
      "listen_port": 17890
    }
  ],
  "outbounds": [
    {
      "type": "hysteria2",
      "tag": "proxy-a",
      "server": "a.example.net",
      "server_port": 8443,
      "password": "s3cret",
      "tls": {
        "enabled": true,
        "server_name": "h.example",
        "insecure": false,
        "alpn": [
          "h3"
        ]
      }
    },
    {
      "type": "direct",
      "tag": "direct"
    }
  ],
  "route": {
    "rules": [
      {
        "ip_is_private": true,
        "outbound": "direct"
      }
    ],
    "final": "proxy-a"
  },
  "experimental": {
    "clash_api": {
      "external_controller": "127.0.0.1:43121",
      "secret": "tok-1"
    }
  }
}
)"));
    }

    void outbounds_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("detour");
        QTest::addColumn<QString>("expected");
        QTest::addRow("anytls")
            << "anytls"
            << R"({"sni":"s.example","alpn":["h2","http/1.1"],"fp":"chrome","insecure":true})"
            << "pw"
            << ""
            << R"({"type":"anytls","tag":"t","server":"x.example.net","server_port":8443,"password":"pw",)"
               R"("idle_session_check_interval":"25s","idle_session_timeout":"60s","min_idle_session":2,)"
               R"("tcp_keep_alive":"30s","tcp_keep_alive_interval":"15s","tls":{"enabled":true,"server_name":"s.example",)"
               R"("insecure":true,"alpn":["h2","http/1.1"],"utls":{"enabled":true,"fingerprint":"chrome"}}})";
        QTest::addRow("hysteria2 fingerprint dropped")
            << "hysteria2"
            << R"({"fp":"chrome"})"
            << "pw"
            << "e"
            << R"({"type":"hysteria2","tag":"t","server":"x.example.net","server_port":8443,"password":"pw",)"
               R"("tls":{"enabled":true,"server_name":"x.example.net","insecure":false},"detour":"e"})";
        QTest::addRow("tuic several colons")
            << "tuic"
            << R"({"fp":"chrome","congestionControl":"cubic"})"
            << "u-1:p:w:d"
            << ""
            << R"({"type":"tuic","tag":"t","server":"x.example.net","server_port":8443,"uuid":"u-1","password":"p:w:d",)"
               R"("congestion_control":"cubic","udp_relay_mode":"native","heartbeat":"10s",)"
               R"("tls":{"enabled":true,"server_name":"x.example.net","insecure":false}})";
        QTest::addRow("tuic without colon")
            << "tuic"
            << "{}"
            << "u-1"
            << ""
            << R"({"type":"tuic","tag":"t","server":"x.example.net","server_port":8443,"uuid":"u-1","password":"",)"
               R"("congestion_control":"bbr","udp_relay_mode":"native","heartbeat":"10s",)"
               R"("tls":{"enabled":true,"server_name":"x.example.net","insecure":false}})";
        QTest::addRow("vless flow, text insecure")
            << "vless"
            << R"({"flow":"xtls-rprx-vision","insecure":"1","fp":"safari"})"
            << "uuid"
            << "e"
            << R"({"type":"vless","tag":"t","server":"x.example.net","server_port":8443,"uuid":"uuid","flow":"xtls-rprx-vision",)"
               R"("tcp_keep_alive":"30s","tcp_keep_alive_interval":"15s","tls":{"enabled":true,"server_name":"x.example.net",)"
               R"("insecure":false,"utls":{"enabled":true,"fingerprint":"safari"}},"detour":"e"})";
        QTest::addRow("vless empty flow, alpn as text")
            << "vless"
            << R"({"flow":"","alpn":"h2"})"
            << "uuid"
            << ""
            << R"({"type":"vless","tag":"t","server":"x.example.net","server_port":8443,"uuid":"uuid",)"
               R"("tcp_keep_alive":"30s","tcp_keep_alive_interval":"15s","tls":{"enabled":true,"server_name":"x.example.net","insecure":false}})";
        QTest::addRow("trojan empty alpn list")
            << "trojan"
            << R"({"alpn":[],"sni":""})"
            << "pw"
            << ""
            << R"({"type":"trojan","tag":"t","server":"x.example.net","server_port":8443,"password":"pw",)"
               R"("tcp_keep_alive":"30s","tcp_keep_alive_interval":"15s","tls":{"enabled":true,"server_name":"","insecure":false}})";
        QTest::addRow("openvpn never detours")
            << "openvpn"
            << "{}"
            << "PEM-CERT"
            << "e"
            << R"({"type":"socks","tag":"t","server":"127.0.0.1","server_port":11940,"version":"5"})";
    }
    void outbounds() {
        QFETCH(QString, scheme);
        QFETCH(QString, params);
        QFETCH(QString, secret);
        QFETCH(QString, detour);
        const VpnLinePtr l =
            line(QStringLiteral("x"), scheme, params.toUtf8().constData(), true, secret);
        QTEST(QString::fromStdString(
                  ProtocolEngine::toSingBoxOutbound(*l, QStringLiteral("t"), detour).dump()),
              "expected");
    }

    void documents_data() {
        QTest::addColumn<Build>("input");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("expected");
        const auto a = line(QStringLiteral("a"), QStringLiteral("anytls"));
        const auto b = line(QStringLiteral("b"), QStringLiteral("trojan"));
        const auto off = line(QStringLiteral("off"), QStringLiteral("vless"), "{}", false);
        const auto ovpn = line(QStringLiteral("o"), QStringLiteral("openvpn"));

        QTest::addRow("lan share listens everywhere")
            << mk(bridge(false, {}, {}, true), {a}, {}) << "/inbounds/0/listen"
            << R"("0.0.0.0")";
        QTest::addRow("no lan share, loopback")
            << mk(bridge(false, {}, {}, false), {a}, {}) << "/inbounds/0/listen"
            << R"("127.0.0.1")";
        QTest::addRow("listen port as given")
            << mk(bridge(false, {}, {}), {a}, {}) << "/inbounds/0/listen_port"
            << "7890";
        QTest::addRow("no control port, no experimental")
            << mk(bridge(false, {}, {}), {a}, {}) << "/experimental"
            << "<absent>";
        QTest::addRow("control port without secret")
            << mk(bridge(false, {}, {}), {a}, {}, 9090) << "/experimental"
            << R"({"clash_api":{"external_controller":"127.0.0.1:9090"}})";
        QTest::addRow("bridge") << mk(bridge(true, "a", "b"), {a, b}, "a") << "/outbounds/1/detour"
                                << R"("entry-a")";
        QTest::addRow("bridge final is the exit")
            << mk(bridge(true, "a", "b"), {a, b}, "a") << "/route/final"
            << R"("exit-b")";
        QTest::addRow("bridge, direct last")
            << mk(bridge(true, "a", "b"), {a, b}, "a") << "/outbounds/2/tag"
            << R"("direct")";
        QTest::addRow("bridge of equal ids is a single line, the exit")
            << mk(bridge(true, "b", "b"), {a, b}, "a") << "/outbounds/0/tag"
            << R"("proxy-b")";
        QTest::addRow("bridge without entry dials the exit, not the selection")
            << mk(bridge(true, "", "b"), {a, b}, "a") << "/outbounds/0/tag"
            << R"("proxy-b")";
        QTest::addRow("lan share refuses clients from outside private networks first")
            << mk(bridge(false, {}, {}, true), {a}, "a") << "/route/rules/0"
            << R"({"source_ip_is_private":true,"invert":true,"action":"reject"})";
        QTest::addRow("lan share resolves a LAN client's names")
            << mk(bridge(false, {}, {}, true), {a}, "a") << "/route/rules/1/action"
            << R"("resolve")";
        QTest::addRow("lan share then refuses loopback and private destinations")
            << mk(bridge(false, {}, {}, true), {a}, "a") << "/route/rules/2/rules/1"
            << R"({"ip_cidr":["0.0.0.0/32","127.0.0.0/8","::/128","::1/128","::ffff:127.0.0.0/104"],)"
               R"("domain_suffix":["localhost"],"ip_is_private":true})";
        QTest::addRow("...in global mode too")
            << mk(bridge(false, {}, {}, true), {a}, "a", 0, "global") << "/route/rules/3"
            << R"({"ip_is_private":true,"outbound":"direct"})";
        QTest::addRow("bridge without entry is a single line")
            << mk(bridge(true, "", "b"), {a, b}, "a") << "/outbounds/1/tag"
            << R"("direct")";
        QTest::addRow("disabled bridge, empty selection takes the exit id")
            << mk(bridge(false, "a", "b"), {a, b}, "") << "/outbounds/0/tag"
            << R"("proxy-b")";
        QTest::addRow("disabled entry becomes the first enabled line, even the exit")
            << mk(bridge(true, "off", "a"), {off, a, b}, "") << "/outbounds/0/tag"
            << R"("entry-a")";
        QTest::addRow("...and the exit hop still detours")
            << mk(bridge(true, "off", "a"), {off, a, b}, "") << "/outbounds/1/detour"
            << R"("entry-a")";
        QTest::addRow("unknown selection falls back to the first enabled line")
            << mk(bridge(false, {}, {}), {off, b, a}, "nope") << "/outbounds/0/tag"
            << R"("proxy-b")";
        QTest::addRow("openvpn exit hop has no detour")
            << mk(bridge(true, "a", "o"), {a, ovpn}, "") << "/outbounds/1"
            << R"({"type":"socks","tag":"exit-o","server":"127.0.0.1","server_port":11940,"version":"5"})";
        QTest::addRow("global mode route")
            << mk(bridge(false, {}, {}), {a}, "a", 0, "global") << "/route/rules"
            << R"([{"ip_is_private":true,"outbound":"direct"}])";
        QTest::addRow("rule mode proxies to the line")
            << mk(bridge(false, {}, {}), {a}, "a") << "/route/rules/5/outbound"
            << R"("proxy-a")";
        QTest::addRow("auto detection passed on")
            << mk(bridge(false, {}, {}), {a}, "a") << "/route/auto_detect_interface"
            << "true";
    }
    void documents() {
        QFETCH(Build, input);
        QFETCH(QString, pointer);
        QTEST(at(build(input), pointer.toUtf8().constData()), "expected");
    }

    void errors() {
        const BridgeSettings br = bridge(false, {}, {});
        try {
            ProtocolEngine::buildSingBoxConfigJson(
                true, br, 0, {}, QStringLiteral("proxy"),
                {line(QStringLiteral("x"), QStringLiteral("anytls"), "{}", false)}, 7890,
                QStringLiteral("rule"), {}, {});
            QFAIL("no error for a list without enabled lines");
        } catch (const ZalvoStateError &e) {
            QCOMPARE(e.message(), QStringLiteral("暂无可用线路"));
        }
        try {
            ProtocolEngine::buildSingBoxConfigJson(
                true, br, 0, {}, QStringLiteral("proxy"),
                {line(QStringLiteral("x"), QStringLiteral("vmess"))}, 7890, QStringLiteral("rule"),
                {}, {});
            QFAIL("no error for an unknown scheme");
        } catch (const ZalvoUnsupportedError &e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported scheme vmess"));
        }
    }

    void thousandCustomRulesStayValid() {
        QList<CustomRuleItem> rules;
        for (int i = 0; i < 1000; ++i) {
            CustomRuleItem r;
            r.type = i % 2 ? QStringLiteral("IP-CIDR") : QStringLiteral("DOMAIN-SUFFIX");
            r.pattern = i % 2 ? QStringLiteral("10.%1.0.0/16").arg(i % 256)
                              : QStringLiteral("Host%1.Example").arg(i);
            rules.append(r);
        }
        const OrderedJson doc =
            OrderedJson::parse(ProtocolEngine::buildSingBoxConfigJson(
                                   true, bridge(false, {}, {}), 0, rules, QStringLiteral("proxy"),
                                   {line(QStringLiteral("a"), QStringLiteral("anytls"))}, 7890,
                                   QStringLiteral("rule"), RoutingRulesEngine::defaultGroups(), {})
                                   .toStdString());
        // 1000 custom, 8 group name rules, the private rule and 3 group address rules.
        QCOMPARE(doc.at("route").at("rules").size(), size_t(1012));
        QCOMPARE(doc.at("route").at("rules").at(0).dump(),
                 std::string(R"({"domain_suffix":["host0.example"],"outbound":"proxy-a"})"));
    }
};

QTEST_GUILESS_MAIN(TestConfigBuilder)
#include "tst_config_builder.moc"
