#include "core/routing_rules_engine.h"

#include <QFile>
#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(CustomRuleItem)

namespace {

CustomRuleItem rule(const QString &type, const QString &pattern,
                    const QString &action = QStringLiteral("proxy")) {
    CustomRuleItem r;
    r.id = QStringLiteral("cr_t");
    r.type = type;
    r.pattern = pattern;
    r.action = action;
    return r;
}

// The controller's four sample rules.
QList<CustomRuleItem> sampleRules() {
    return {rule(QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("openai.com"),
                 QStringLiteral("proxy")),
            rule(QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("bilibili.com"),
                 QStringLiteral("direct")),
            rule(QStringLiteral("IP-CIDR"), QStringLiteral("192.168.31.0/24"),
                 QStringLiteral("direct")),
            rule(QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("doubleclick.net"),
                 QStringLiteral("reject"))};
}

RuleGroupConfig group(const QString &id, const QString &action, QStringList suffixes,
                      QStringList keywords = {}, QStringList cidrs = {}, bool enabled = true) {
    RuleGroupConfig g;
    g.id = id;
    g.name = id;
    g.action = action;
    g.enabled = enabled;
    g.domainSuffix = std::move(suffixes);
    g.domainKeyword = std::move(keywords);
    g.ipCidr = std::move(cidrs);
    return g;
}

QString dump(const OrderedJson &j) {
    return QString::fromStdString(j.dump());
}

const QString kTag = QStringLiteral("proxy-l1");

} // namespace

class TestRoutingRulesEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultGroups_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("suffixes");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QStringList>("cidrs");
        QTest::addRow("ai") << 0 << "ai_services"
                            << "proxy" << 15 << QStringList{"openai", "anthropic", "chatgpt"}
                            << QStringList{};
        QTest::addRow("streaming")
            << 1 << "streaming_tv"
            << "proxy" << 18 << QStringList{"netflix", "googlevideo", "youtube"} << QStringList{};
        QTest::addRow("social") << 2 << "social_im"
                                << "proxy" << 15 << QStringList{"telegram"}
                                << QStringList{"91.108.4.0/22",  "91.108.8.0/22",
                                               "91.108.12.0/22", "91.108.16.0/22",
                                               "91.108.56.0/22", "149.154.160.0/20"};
        QTest::addRow("dev") << 3 << "dev_cloud"
                             << "proxy" << 14 << QStringList{"github"} << QStringList{};
        QTest::addRow("google") << 4 << "google_apple_intl"
                                << "proxy" << 10 << QStringList{"google"} << QStringList{};
        QTest::addRow("corp") << 5 << "corp_intranet"
                              << "proxy" << 3 << QStringList{}
                              << QStringList{"10.10.0.0/16", "172.24.0.0/16"};
        QTest::addRow("cn") << 6 << "cn_direct"
                            << "direct" << 24
                            << QStringList{"baidu", "alipay", "taobao", "bilibili"}
                            << QStringList{"127.0.0.0/8",    "10.0.0.0/8",    "172.16.0.0/12",
                                           "192.168.0.0/16", "100.64.0.0/10", "223.5.5.5/32"};
        QTest::addRow("ads") << 7 << "ad_privacy_block"
                             << "reject" << 8 << QStringList{"adservice", "pagead2"}
                             << QStringList{};
    }
    void defaultGroups() {
        QFETCH(int, index);
        const QList<RuleGroupConfig> groups = RoutingRulesEngine::defaultGroups();
        QCOMPARE(groups.size(), 8);
        const RuleGroupConfig &g = groups[index];
        QTEST(g.id, "id");
        QTEST(g.action, "action");
        QVERIFY(g.enabled);
        QVERIFY(!g.name.isEmpty() && !g.description.isEmpty());
        QTEST(int(g.domainSuffix.size()), "suffixes");
        QTEST(g.domainKeyword, "keywords");
        QTEST(g.ipCidr, "cidrs");
        for (const QString &s : g.domainSuffix) {
            QVERIFY2(s == s.trimmed().toLower() && !s.startsWith(u'.') && !s.isEmpty(),
                     qPrintable(s));
            QCOMPARE(g.domainSuffix.count(s), 1);
        }
    }

    void defaultGroupsNamesAndOrder() {
        const QList<RuleGroupConfig> groups = RoutingRulesEngine::defaultGroups();
        QCOMPARE(groups[0].name, QStringLiteral("AI 与大模型服务"));
        QCOMPARE(groups[1].name, QStringLiteral("4K 流媒体与客厅影音（TV 优选）"));
        QCOMPARE(
            groups[6].description,
            QStringLiteral("微信、淘宝、B站、抖音、爱优腾、国内网银与 .cn 域名本地直连不绕路"));
        QCOMPARE(groups[7].name, QStringLiteral("广告追踪与隐私遥测拦截"));
        QCOMPARE(groups[5].domainSuffix.mid(0, 2), (QStringList{"internal", "corp"}));
        QCOMPARE(groups[6].domainSuffix.mid(0, 4),
                 (QStringList{"cn", "com.cn", "gov.cn", "edu.cn"}));
    }

    // The reviewed document: any change of rule order, key order or value shows here.
    void ruleModeRouteMatchesReviewedFixture() {
        QFile f(QStringLiteral(QV_FIXTURES_DIR "/config/rule_route_default.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const OrderedJson expected = OrderedJson::parse(f.readAll().toStdString());
        const OrderedJson route = RoutingRulesEngine::compileSingBoxRoute(
            true, sampleRules(), QStringLiteral("proxy"), QStringLiteral("exit-builtin_6"),
            RoutingRulesEngine::defaultGroups(), QStringLiteral("rule"));
        QCOMPARE(QString::fromStdString(route.dump(2)), QString::fromStdString(expected.dump(2)));
    }

    void globalMode() {
        const QString expected = QStringLiteral(
            R"({"rules":[{"ip_is_private":true,"outbound":"direct"}],"final":"proxy-l1","auto_detect_interface":true})");
        QCOMPARE(dump(RoutingRulesEngine::compileSingBoxRoute(
                     true, sampleRules(), QStringLiteral("direct"), kTag,
                     RoutingRulesEngine::defaultGroups(), QStringLiteral("global"))),
                 expected);
        const OrderedJson noDetect = RoutingRulesEngine::compileSingBoxRoute(
            false, {}, QStringLiteral("proxy"), kTag, {}, QStringLiteral("global"));
        QVERIFY(!noDetect.contains("auto_detect_interface"));
    }

    void customRules_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>(
            "expected"); // the rules before the private-address rule; "" = skipped
        QTest::addRow("suffix loses one dot")
            << "DOMAIN-SUFFIX"
            << " .Example.COM "
            << "proxy"
            << R"({"domain_suffix":["example.com"],"outbound":"proxy-l1"})";
        QTest::addRow("suffix that is only a dot") << "DOMAIN-SUFFIX"
                                                   << "."
                                                   << "proxy"
                                                   << "";
        QTest::addRow("keyword keeps its dot")
            << "DOMAIN-KEYWORD"
            << ".Ads"
            << "reject"
            << R"({"domain_keyword":[".ads"],"action":"reject"})";
        QTest::addRow("domain lower-cased")
            << "DOMAIN"
            << "API.Example.com"
            << "direct"
            << R"({"domain":["api.example.com"],"outbound":"direct"})";
        QTest::addRow("cidr without mask") << "IP-CIDR"
                                           << "1.2.3.4"
                                           << "direct"
                                           << R"({"ip_cidr":["1.2.3.4/32"],"outbound":"direct"})";
        QTest::addRow("ipv6 without mask")
            << "IP-CIDR"
            << "2001:db8::1"
            << "proxy"
            << R"({"ip_cidr":["2001:db8::1/128"],"outbound":"proxy-l1"})";
        QTest::addRow("ipv6 network") << "IP-CIDR"
                                      << "2001:db8::/32"
                                      << "reject"
                                      << R"({"ip_cidr":["2001:db8::/32"],"action":"reject"})";
        QTest::addRow("cidr mask too long") << "IP-CIDR"
                                            << "10.0.0.0/33"
                                            << "direct"
                                            << "";
        QTest::addRow("cidr not an address") << "IP-CIDR"
                                             << "example.com/8"
                                             << "direct"
                                             << "";
        QTest::addRow("cidr short form") << "IP-CIDR"
                                         << "10.1/16"
                                         << "direct"
                                         << "";
        QTest::addRow("port") << "PORT"
                              << " +0443 "
                              << "reject"
                              << R"({"port":[443],"action":"reject"})";
        QTest::addRow("port 0") << "PORT"
                                << "0"
                                << "proxy"
                                << "";
        QTest::addRow("port 65536") << "PORT"
                                    << "65536"
                                    << "proxy"
                                    << "";
        QTest::addRow("port not a number") << "PORT"
                                           << "https"
                                           << "proxy"
                                           << "";
        QTest::addRow("empty pattern") << "DOMAIN"
                                       << "   "
                                       << "proxy"
                                       << "";
        QTest::addRow("unknown type") << "GEOIP"
                                      << "cn"
                                      << "direct"
                                      << "";
        QTest::addRow("type compared exactly") << "domain"
                                               << "a.example"
                                               << "direct"
                                               << "";
        QTest::addRow("unknown action goes to proxy")
            << "DOMAIN"
            << "a.example"
            << "block"
            << R"({"domain":["a.example"],"outbound":"proxy-l1"})";
    }
    void customRules() {
        QFETCH(QString, type);
        QFETCH(QString, pattern);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        const OrderedJson route = RoutingRulesEngine::compileSingBoxRoute(
            false, {rule(type, pattern, action)}, QStringLiteral("proxy"), kTag, {},
            QStringLiteral("rule"));
        const OrderedJson &rules = route.at("rules");
        const QString privateRule = QStringLiteral(R"({"ip_is_private":true,"outbound":"direct"})");
        const QString before = expected.isEmpty() ? QString() : expected + QLatin1Char(',');
        QCOMPARE(dump(rules), QLatin1Char('[') + before + privateRule + QLatin1Char(']'));
        // The add-rule dialog's check agrees with the route about the five types: what it lets
        // through is compiled, what it refuses is skipped (other types are the route's alone).
        static const QStringList known{"DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN", "IP-CIDR",
                                       "PORT"};
        if (known.contains(type))
            QCOMPARE(RoutingRulesEngine::customRuleProblem(type, pattern).isEmpty(),
                     !expected.isEmpty());
    }

    void ruleOrderAndGroups() {
        const QList<CustomRuleItem> custom = {
            rule(QStringLiteral("IP-CIDR"), QStringLiteral("9.9.9.0/24"), QStringLiteral("direct")),
            rule(QStringLiteral("DOMAIN"), QStringLiteral("a.example"), QStringLiteral("direct")),
        };
        const QList<RuleGroupConfig> groups = {
            group(QStringLiteral("p"), QStringLiteral("proxy"), {QStringLiteral(" .P.Example ")},
                  {QStringLiteral("pk")}),
            group(QStringLiteral("only_ip"), QStringLiteral("direct"), {}, {},
                  {QStringLiteral("8.8.8.8"), QStringLiteral("bad/99"), QStringLiteral(" ")}),
            group(QStringLiteral("off"), QStringLiteral("reject"), {QStringLiteral("off.example")},
                  {}, {}, false),
            group(QStringLiteral("r"), QStringLiteral("reject"), {QStringLiteral("")},
                  {QStringLiteral("AdS")}, {QStringLiteral("6.6.0.0/16")}),
        };
        const OrderedJson route = RoutingRulesEngine::compileSingBoxRoute(
            true, custom, QStringLiteral("reject"), kTag, groups, QStringLiteral("rule"));
        QCOMPARE(
            dump(route),
            QStringLiteral(
                R"({"rules":[)"
                R"({"domain":["a.example"],"outbound":"direct"},)"
                R"({"domain_keyword":["ads"],"action":"reject"},)"
                R"({"domain_suffix":["p.example"],"domain_keyword":["pk"],"outbound":"proxy-l1"},)"
                R"({"ip_cidr":["9.9.9.0/24"],"outbound":"direct"},)"
                R"({"ip_is_private":true,"outbound":"direct"},)"
                R"({"ip_cidr":["6.6.0.0/16"],"action":"reject"},)"
                R"({"ip_cidr":["8.8.8.8"],"outbound":"direct"}],)"
                R"("final":"proxy-l1","auto_detect_interface":true})"));
    }

    void finalAction_data() {
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("final");
        QTest::addRow("direct") << "direct"
                                << "direct";
        QTest::addRow("proxy") << "proxy"
                               << "proxy-l1";
        QTest::addRow("reject") << "reject"
                                << "proxy-l1";
        QTest::addRow("other") << "whatever"
                               << "proxy-l1";
    }
    void finalAction() {
        QFETCH(QString, fallback);
        const OrderedJson route = RoutingRulesEngine::compileSingBoxRoute(
            false, {}, fallback, kTag, {}, QStringLiteral("rule"));
        QTEST(QString::fromStdString(route.at("final").get<std::string>()), "final");
    }

    void evaluate_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QList<CustomRuleItem>>("extra"); // tested before the sample rules
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("explanation");
        using L = QList<CustomRuleItem>;
        const QString rule_ = QStringLiteral("rule");
        const QString proxy = QStringLiteral("proxy");
        const QString fallbackProxy = QStringLiteral("默认兜底规则（海外未知域名走代理）");

        QTest::addRow("empty") << rule_ << proxy << L{} << "   "
                               << "proxy"
                               << "请输入域名或 IP";
        QTest::addRow("custom suffix, subdomain") << rule_ << proxy << L{} << "api.openai.com"
                                                  << "proxy"
                                                  << "自定义规则 DOMAIN-SUFFIX: openai.com";
        QTest::addRow("suffix is not a letter suffix") << rule_ << proxy << L{} << "notopenai.com"
                                                       << "proxy"
                                                       << "AI 与大模型服务（关键字 openai）";
        QTest::addRow("upper case, scheme and path")
            << rule_ << proxy << L{} << "HTTPS://WWW.BILIBILI.COM/video/1"
            << "direct"
            << "自定义规则 DOMAIN-SUFFIX: bilibili.com";
        QTest::addRow("host with port") << rule_ << proxy << L{} << "doubleclick.net:443/x"
                                        << "reject"
                                        << "自定义规则 DOMAIN-SUFFIX: doubleclick.net";
        QTest::addRow("custom cidr before private check")
            << rule_ << proxy << L{} << "192.168.31.20"
            << "direct"
            << "自定义规则 IP-CIDR: 192.168.31.0/24";
        QTest::addRow("private address") << rule_ << proxy << L{} << "192.168.1.1"
                                         << "direct"
                                         << "局域网内网地址直连";
        QTest::addRow("private ipv6") << rule_ << proxy << L{} << "[fd00::1]:8080"
                                      << "direct"
                                      << "局域网内网地址直连";
        QTest::addRow("ipv6 loopback bare") << rule_ << proxy << L{} << "::1"
                                            << "direct"
                                            << "局域网内网地址直连";
        QTest::addRow("name that looks private") << rule_ << proxy << L{} << "10.example.com"
                                                 << "proxy" << fallbackProxy;
        QTest::addRow("CGNAT is not private, group cidr")
            << rule_ << proxy << L{} << "100.64.1.1"
            << "direct"
            << "国内网站、视频、网银与局域网（100.64.0.0/10）";
        QTest::addRow("telegram address") << rule_ << proxy << L{} << "91.108.56.100"
                                          << "proxy"
                                          << "国际通讯与社交平台（91.108.56.0/22）";
        QTest::addRow("reject group first")
            << rule_ << proxy << L{} << "pagead2.googlesyndication.com"
            << "reject"
            << "广告追踪与隐私遥测拦截（.googlesyndication.com）";
        QTest::addRow("direct group before proxy") << rule_ << proxy << L{} << "www.gov.cn"
                                                   << "direct"
                                                   << "国内网站、视频、网银与局域网（.cn）";
        QTest::addRow("group suffix") << rule_ << proxy << L{} << "music.youtube.com"
                                      << "proxy"
                                      << "4K 流媒体与客厅影音（TV 优选）（.youtube.com）";
        QTest::addRow("public ip falls through") << rule_ << proxy << L{} << "8.8.8.8"
                                                 << "proxy" << fallbackProxy;
        QTest::addRow("direct fallback") << rule_ << "direct" << L{} << "unknown.example"
                                         << "direct"
                                         << "白名单兜底（未命中代理，走直连）";
        QTest::addRow("reject fallback routes via proxy")
            << rule_ << "reject" << L{} << "unknown.example"
            << "proxy" << fallbackProxy;
        QTest::addRow("global, public") << "global"
                                        << "direct" << L{} << "api.openai.com"
                                        << "proxy"
                                        << "全局模式 · 所有流量走代理出口";
        QTest::addRow("global, private") << "global" << proxy << L{} << "10.1.2.3"
                                         << "direct"
                                         << "局域网私有地址保护";
        QTest::addRow("global, private-looking name")
            << "global" << proxy << L{} << "10.example.com"
            << "proxy"
            << "全局模式 · 所有流量走代理出口";

        QTest::addRow("cidr /8 covers the whole network")
            << rule_ << proxy
            << L{rule(QStringLiteral("IP-CIDR"), QStringLiteral("10.0.0.0/8"),
                      QStringLiteral("reject"))}
            << "10.20.5.5"
            << "reject"
            << "自定义规则 IP-CIDR: 10.0.0.0/8";
        QTest::addRow("cidr needs an address")
            << rule_ << proxy
            << L{rule(QStringLiteral("IP-CIDR"), QStringLiteral("10.0.0.0/8"),
                      QStringLiteral("reject"))}
            << "10.0.0.example"
            << "proxy" << fallbackProxy;
        QTest::addRow("cidr ipv6")
            << rule_ << proxy
            << L{rule(QStringLiteral("IP-CIDR"), QStringLiteral("2001:db8::/32"),
                      QStringLiteral("reject"))}
            << "http://[2001:DB8:1::5]:8080/"
            << "reject"
            << "自定义规则 IP-CIDR: 2001:db8::/32";
        QTest::addRow("bare cidr is one address")
            << rule_ << proxy
            << L{rule(QStringLiteral("IP-CIDR"), QStringLiteral("8.8.8.8"),
                      QStringLiteral("direct"))}
            << "8.8.8.9"
            << "proxy" << fallbackProxy;
        QTest::addRow("port rule")
            << rule_ << proxy
            << L{rule(QStringLiteral("PORT"), QStringLiteral("8443"), QStringLiteral("direct"))}
            << "api.openai.com:8443"
            << "direct"
            << "自定义规则 PORT: 8443";
        QTest::addRow("port rule needs the port")
            << rule_ << proxy
            << L{rule(QStringLiteral("PORT"), QStringLiteral("8443"), QStringLiteral("direct"))}
            << "x.example"
            << "proxy" << fallbackProxy;
        QTest::addRow("domain rule keeps its dot")
            << rule_ << proxy
            << L{rule(QStringLiteral("DOMAIN"), QStringLiteral(".x.example"),
                      QStringLiteral("direct"))}
            << "x.example"
            << "proxy" << fallbackProxy;
        QTest::addRow("pattern in upper case")
            << rule_ << proxy
            << L{rule(QStringLiteral("DOMAIN"), QStringLiteral("X.Example"),
                      QStringLiteral("direct"))}
            << "x.example"
            << "direct"
            << "自定义规则 DOMAIN: X.Example";
        QTest::addRow("punycode host of a url stays punycode")
            << rule_ << proxy
            << L{rule(QStringLiteral("DOMAIN"), QStringLiteral("xn--fiqs8s.cn"),
                      QStringLiteral("reject"))}
            << "https://xn--fiqs8s.cn/"
            << "reject"
            << "自定义规则 DOMAIN: xn--fiqs8s.cn";
        QTest::addRow("keyword never matches an address")
            << rule_ << proxy
            << L{rule(QStringLiteral("DOMAIN-KEYWORD"), QStringLiteral("8.8"),
                      QStringLiteral("direct"))}
            << "8.8.8.8"
            << "proxy" << fallbackProxy;
        QTest::addRow("custom cidr after custom names")
            << rule_ << proxy
            << L{rule(QStringLiteral("IP-CIDR"), QStringLiteral("1.1.1.0/24"),
                      QStringLiteral("reject")),
                 rule(QStringLiteral("PORT"), QStringLiteral("53"), QStringLiteral("direct"))}
            << "1.1.1.1:53"
            << "direct"
            << "自定义规则 PORT: 53";
    }
    void evaluate() {
        QFETCH(QString, mode);
        QFETCH(QString, fallback);
        QFETCH(QList<CustomRuleItem>, extra);
        QFETCH(QString, target);
        const RouteEvaluation r = RoutingRulesEngine::evaluateTarget(
            extra + sampleRules(), fallback, RoutingRulesEngine::defaultGroups(), target, mode);
        QTEST(r.action, "action");
        QTEST(r.explanation, "explanation");
    }

    void disabledGroupIsSkipped() {
        QList<RuleGroupConfig> groups = RoutingRulesEngine::defaultGroups();
        for (RuleGroupConfig &g : groups)
            g.enabled = g.id != QLatin1String("ad_privacy_block");
        const RouteEvaluation r = RoutingRulesEngine::evaluateTarget(
            {}, QStringLiteral("proxy"), groups, QStringLiteral("pagead2.googlesyndication.com"),
            QStringLiteral("rule"));
        QCOMPARE(r.action, QStringLiteral("proxy"));
        QCOMPARE(r.explanation, QStringLiteral("Google 全系与海外办公服务（关键字 google）"));
    }
};

QTEST_GUILESS_MAIN(TestRoutingRulesEngine)
#include "tst_routing_rules_engine.moc"
