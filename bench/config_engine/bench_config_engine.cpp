// Figures for the configuration engine (run by hand, in a Release build):
//   parseInput on a mix of the six link kinds, a stock profile and one of 1 MiB of commented
//   remote lines, the document with 1000 custom rules and the default groups, the routing test
//   against the default groups, and the bounded parse of a backend answer against the library's
//   plain parse.

#include "base/json_read.h"
#include "core/protocol_engine.h"
#include "core/routing_rules_engine.h"

#include <benchmark/benchmark.h>

namespace {

const QStringList &linkMix() {
    static const QStringList links = {
        QStringLiteral("anytls://"
                       "s3cr3t-pass@us-la-res01.lines.example.net:8443?sni=us-la-res01.lines."
                       "example.net&alpn=h2,http/"
                       "1.1&fp=chrome#%E6%B4%9B%E6%9D%89%E7%9F%B6%20%E5%8E%9F%E7%94%9F%E4%BD%8F%E5%"
                       "AE%85%2001"),
        QStringLiteral("hy2://"
                       "c0ffee-pass@hk-relay03.lines.example.net:28443?sni=hk-relay03.lines."
                       "example.net&alpn=h3&insecure=0#HK hy2 03"),
        QStringLiteral("tuic://"
                       "3f1c2a5e-7d4b-4c1a-9e2f-0a1b2c3d4e5f:tuic-pass@jp-tyo-game04.lines.example."
                       "net:29443?congestion_control=bbr&udp_relay_mode=native&alpn=h3#JP TUIC 04"),
        QStringLiteral(
            "vless://"
            "8e2d6a0c-1b3f-4d5e-a6b7-c8d9e0f1a2b3@sg-direct05.lines.example.net:2053?security=tls&"
            "flow=xtls-rprx-vision&fp=chrome&sni=sg-direct05.lines.example.net#SG%2005"),
        QStringLiteral("trojan://"
                       "tr0jan-pass@de-fra-backup01.lines.example.net:443?allowInsecure=1&peer=de-"
                       "fra-backup01.lines.example.net#DE backup 01"),
        QStringLiteral("openvpn://vpn-gw.example.net:1194#Office VPN"),
    };
    return links;
}

void BM_ParseInputMix(benchmark::State &state) {
    const QStringList &links = linkMix();
    const ProtocolEngine::ParseOptions options{QStringLiteral("zqx")};
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProtocolEngine::parseInput(links[i], {}, options));
        i = (i + 1) % links.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseInputMix);

void BM_ParseProfile(benchmark::State &state) {
    const QString profile = QStringLiteral(
        "client\ndev tun\nproto udp\nremote vpn.example.net 1194\nresolv-retry infinite\nnobind\n"
        "persist-key\npersist-tun\nremote-cert-tls server\ncipher AES-256-GCM\nverb 3\n<ca>\n"
        "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUB0\n-----END CERTIFICATE-----\n</ca>\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(ProtocolEngine::parseInput(profile, {}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseProfile);

// 1 MiB of commented-out `remote` lines ahead of the real one: the reader must stay linear.
void BM_ParseProfileCommentedRemotes(benchmark::State &state) {
    const QString profile = QStringLiteral("# remote a.example 1\n").repeated((1 << 20) / 21) +
                            QStringLiteral("client\nremote vpn.example.net 1194\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(ProtocolEngine::parseInput(profile, {}));
    state.SetBytesProcessed(state.iterations() * profile.size() * qint64(sizeof(QChar)));
}
BENCHMARK(BM_ParseProfileCommentedRemotes)->Unit(benchmark::kMillisecond);

QList<CustomRuleItem> thousandRules() {
    const char *types[] = {"DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN", "IP-CIDR", "PORT"};
    const char *actions[] = {"proxy", "direct", "reject"};
    QList<CustomRuleItem> rules;
    for (int i = 0; i < 1000; ++i) {
        CustomRuleItem r;
        r.id = QStringLiteral("cr_%1").arg(i);
        r.type = QLatin1String(types[i % 5]);
        r.action = QLatin1String(actions[i % 3]);
        switch (i % 5) {
        case 3:
            r.pattern = QStringLiteral("10.%1.%2.0/24").arg(i / 256).arg(i % 256);
            break;
        case 4:
            r.pattern = QString::number(1024 + i);
            break;
        default:
            r.pattern = QStringLiteral("Service-%1.Example.com").arg(i);
            break;
        }
        rules.append(r);
    }
    return rules;
}

VpnLineList twoLines() {
    auto entry = std::make_shared<VpnLine>(VpnLine::fromJson(OrderedJson::parse(
        R"({"id":"builtin_3","scheme":"hysteria2","host":"hk.example.net","port":28443,"secret":"p",
            "params":{"sni":"hk.example.net","alpn":["h3"]}})")));
    auto exit = std::make_shared<VpnLine>(VpnLine::fromJson(OrderedJson::parse(
        R"({"id":"builtin_6","scheme":"anytls","host":"la.example.net","port":8443,"secret":"p",
            "params":{"sni":"la.example.net","alpn":["h2","http/1.1"],"fp":"chrome"}})")));
    return {entry, exit};
}

void BM_BuildConfig1000Rules(benchmark::State &state) {
    const QList<CustomRuleItem> rules = thousandRules();
    const QList<RuleGroupConfig> groups = RoutingRulesEngine::defaultGroups();
    const VpnLineList lines = twoLines();
    BridgeSettings bridge;
    bridge.entryId = QStringLiteral("builtin_3");
    bridge.exitId = QStringLiteral("builtin_6");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProtocolEngine::buildSingBoxConfigJson(
            true, bridge, 43121, rules, QStringLiteral("proxy"), lines, 7890,
            QStringLiteral("rule"), groups, QStringLiteral("builtin_6"), QStringLiteral("secret")));
    }
}
BENCHMARK(BM_BuildConfig1000Rules)->Unit(benchmark::kMicrosecond);

void BM_EvaluateTarget(benchmark::State &state) {
    const QList<RuleGroupConfig> groups = RoutingRulesEngine::defaultGroups();
    QList<CustomRuleItem> rules;
    for (const auto &[type, pattern, action] : {std::tuple{"DOMAIN-SUFFIX", "openai.com", "proxy"},
                                                {"DOMAIN-SUFFIX", "bilibili.com", "direct"},
                                                {"IP-CIDR", "192.168.31.0/24", "direct"},
                                                {"DOMAIN-SUFFIX", "doubleclick.net", "reject"}}) {
        CustomRuleItem r;
        r.type = QLatin1String(type);
        r.pattern = QLatin1String(pattern);
        r.action = QLatin1String(action);
        rules.append(r);
    }
    // Hits early and late in the group order, addresses, and names that fall through to the end.
    const QStringList targets = {
        QStringLiteral("api.openai.com"),
        QStringLiteral("https://www.notion.so/workspace"),
        QStringLiteral("pagead2.googlesyndication.com"),
        QStringLiteral("unknown-site.example.org:443"),
        QStringLiteral("91.108.56.10"),
        QStringLiteral("8.8.8.8"),
        QStringLiteral("[2001:db8::1]:443"),
        QStringLiteral("www.figma.com"),
        QStringLiteral("192.168.1.20"),
        QStringLiteral("CDN.Example.NET"),
    };
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RoutingRulesEngine::evaluateTarget(
            rules, QStringLiteral("proxy"), groups, targets[i], QStringLiteral("rule")));
        i = (i + 1) % targets.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateTarget);

// A bootstrap with 1000 lines, each with a few parameters: about what the 4 MiB cap allows.
const std::string &bigBootstrap() {
    static const std::string text = [] {
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        for (int i = 0; i < 1000; ++i)
            lines.push_back({{"id", "line-" + std::to_string(i)},
                             {"name", "洛杉矶 原生住宅 " + std::to_string(i)},
                             {"host", "us-la-res01.lines.example.net"},
                             {"port", 8443},
                             {"secret", std::string(32, 's')},
                             {"note", std::string(200, 'n')},
                             {"params", {{"sni", "a.example.net"}, {"alpn", {"h2", "http/1.1"}}}}});
        return nlohmann::ordered_json{{"ok", true}, {"user", {{"email", "u@x"}}}, {"lines", lines}}
            .dump();
    }();
    return text;
}

void BM_ParseBootstrapPlain(benchmark::State &state) {
    const std::string &text = bigBootstrap();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text.begin(), text.end()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseBootstrapPlain)->Unit(benchmark::kMillisecond);

void BM_ParseBootstrapBounded(benchmark::State &state) {
    const std::string &text = bigBootstrap();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::json::parse<nlohmann::ordered_json>(text.begin(), text.end()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseBootstrapBounded)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
