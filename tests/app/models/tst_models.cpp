#include "models/zalvo_errors.h"
#include "models/zalvo_models.h"

#include <QTest>

#include <limits>
#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
OrderedJson parse(const char *text) {
    return OrderedJson::parse(text);
}
} // namespace

class TestModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineDefaults() {
        const VpnLine l = VpnLine::fromJson(OrderedJson::object());
        QCOMPARE(l.protocol, QStringLiteral("AnyTLS"));
        QCOMPARE(l.scheme, QStringLiteral("anytls"));
        QCOMPARE(l.port, 443);
        QCOMPARE(l.pingMs, 45);
        QCOMPARE(l.credentialMask, QStringLiteral("••••"));
        QVERIFY(l.enabled);
        QVERIFY(l.id.isEmpty() && l.name.isEmpty() && l.host.isEmpty() && l.secret.isEmpty());
        QVERIFY(l.params.is_object() && l.params.empty());
    }

    void lineFields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<qint64>("pingMs");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("name");
        QTest::addRow("port as text")
            << R"({"port":"28443"})" << qint64(28443) << qint64(45) << true << "";
        QTest::addRow("port as real")
            << R"({"port":8443.0})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("port null") << R"({"port":null})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("port garbage")
            << R"({"port":"abc"})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("port half")
            << R"({"port":443.5})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("port beyond 64 bits")
            << R"({"port":18446744073709551615})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("ping largest 64-bit") << R"({"pingMs":9223372036854775807})" << qint64(443)
                                             << qint64(9223372036854775807) << true << "";
        QTest::addRow("ping integer")
            << R"({"pingMs":12})" << qint64(443) << qint64(12) << true << "";
        QTest::addRow("enabled text false")
            << R"({"enabled":"false"})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("enabled zero")
            << R"({"enabled":0})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("enabled null")
            << R"({"enabled":null})" << qint64(443) << qint64(45) << true << "";
        QTest::addRow("enabled false")
            << R"({"enabled":false})" << qint64(443) << qint64(45) << false << "";
        QTest::addRow("name number") << R"({"name":5})" << qint64(443) << qint64(45) << true << "5";
        QTest::addRow("name bool")
            << R"({"name":true})" << qint64(443) << qint64(45) << true << "true";
        QTest::addRow("name null") << R"({"name":null})" << qint64(443) << qint64(45) << true << "";
    }
    void lineFields() {
        QFETCH(QString, json);
        const VpnLine l = VpnLine::fromJson(OrderedJson::parse(json.toStdString()));
        QTEST(l.port, "port");
        QTEST(l.pingMs, "pingMs");
        QTEST(l.enabled, "enabled");
        QTEST(l.name, "name");
    }

    void lineParamsKeptAsObject() {
        const VpnLine l =
            VpnLine::fromJson(parse(R"({"params":{"sni":"a","x":[1,2],"alpn":["h2"]}})"));
        QCOMPARE(l.params.dump(), std::string(R"({"sni":"a","x":[1,2],"alpn":["h2"]})"));
        QVERIFY(VpnLine::fromJson(parse(R"({"params":[1]})")).params.empty());
    }

    void isOvpn_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("expected");
        QTest::addRow("vless/OpenVPN") << "vless"
                                       << "OpenVPN" << true;
        QTest::addRow("openvpn/any") << "openvpn"
                                     << "AnyTLS" << true;
        QTest::addRow("OPENVPN scheme is exact") << "OPENVPN"
                                                 << "AnyTLS" << false;
        QTest::addRow("protocol lower-cased") << "anytls"
                                              << "OPENvpn" << true;
        QTest::addRow("neither") << "trojan"
                                 << "Trojan" << false;
    }
    void isOvpn() {
        QFETCH(QString, scheme);
        QFETCH(QString, protocol);
        VpnLine l;
        l.scheme = scheme;
        l.protocol = protocol;
        QTEST(l.isOvpn(), "expected");
    }

    void account_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("deviceLimit");
        QTest::addColumn<double>("remain");
        QTest::addColumn<double>("ratio");
        QTest::addRow("defaults") << "{}" << false << qint64(5) << 357.2 << 142.8 / 500;
        QTest::addRow("device limit real")
            << R"({"deviceLimit":3.7})" << false << qint64(3) << 357.2 << 142.8 / 500;
        QTest::addRow("device limit negative real")
            << R"({"deviceLimit":-3.7})" << false << qint64(-3) << 357.2 << 142.8 / 500;
        QTest::addRow("device limit beyond 64 bits")
            << R"({"deviceLimit":18446744073709551615})" << false
            << std::numeric_limits<qint64>::max() << 357.2 << 142.8 / 500;
        QTest::addRow("quota text fails")
            << R"({"quotaGb":"500"})" << true << qint64(0) << 0.0 << 0.0;
        QTest::addRow("used list fails") << R"({"usedGb":[1]})" << true << qint64(0) << 0.0 << 0.0;
        QTest::addRow("null is absent")
            << R"({"quotaGb":null})" << false << qint64(5) << 357.2 << 142.8 / 500;
        QTest::addRow("over quota")
            << R"({"usedGb":600,"quotaGb":500})" << false << qint64(5) << 0.0 << 1.0;
        QTest::addRow("quota zero")
            << R"({"usedGb":1,"quotaGb":0})" << false << qint64(5) << 0.0 << 0.0;
        QTest::addRow("huge quota clamps")
            << R"({"usedGb":0,"quotaGb":5e9})" << false << qint64(5) << 999999.0 << 0.0;
    }
    void account() {
        QFETCH(QString, json);
        QFETCH(bool, fails);
        const auto j = OrderedJson::parse(json.toStdString());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, UserAccount::fromJson(j));
            return;
        }
        const UserAccount a = UserAccount::fromJson(j, QStringLiteral("demo@x.test"));
        QCOMPARE(a.email, QStringLiteral("demo@x.test"));
        QTEST(a.deviceLimit, "deviceLimit");
        QFETCH(double, remain);
        QFETCH(double, ratio);
        QVERIFY(qAbs(a.remainGb() - remain) < 1e-9);
        QVERIFY(qAbs(a.usageRatio() - ratio) < 1e-9);
    }

    void readersRejectNonObjects() {
        const auto arr = parse("[1]");
        QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, VpnLine::fromJson(arr));
        QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, BridgeSettings::fromJson(arr));
        QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, CustomRuleItem::fromJson(arr));
        QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, RuleGroupConfig::fromJson(arr));
        QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, DeviceSession::fromJson(arr, {}));
        QVERIFY_THROWS_EXCEPTION(ZalvoTypeError, UserAccount::fromJson(parse("\"x\"")));
    }

    void bridge_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("lanShare");
        QTest::addColumn<qint64>("lanPort");
        QTest::addRow("defaults") << "{}" << true << false << qint64(7890);
        QTest::addRow("sharing only for true")
            << R"({"lanShare":true})" << true << true << qint64(7890);
        QTest::addRow("sharing null, number, text")
            << R"({"lanShare":null,"enabled":1})" << true << false << qint64(7890);
        QTest::addRow("false flags")
            << R"({"enabled":false,"lanShare":false})" << false << false << qint64(7890);
        QTest::addRow("text flags stay on")
            << R"({"enabled":"false","lanShare":"true"})" << true << false << qint64(7890);
        QTest::addRow("sharing as 1") << R"({"lanShare":1})" << true << false << qint64(7890);
        QTest::addRow("port text") << R"({"lanPort":"1080"})" << true << false << qint64(1080);
        QTest::addRow("port real") << R"({"lanPort":1080.0})" << true << false << qint64(7890);
    }
    void bridge() {
        QFETCH(QString, json);
        const BridgeSettings b = BridgeSettings::fromJson(OrderedJson::parse(json.toStdString()));
        QTEST(b.enabled, "enabled");
        QTEST(b.lanShare, "lanShare");
        QTEST(b.lanPort, "lanPort");
        QVERIFY(b.lanGateway);
    }

    void ruleGroupLists() {
        const RuleGroupConfig g = RuleGroupConfig::fromJson(parse(
            R"({"id":"g","domainSuffix":[" cn ","",7],"domainKeyword":["a"],"ipCidr":"10.0.0.0/8"})"));
        QCOMPARE(g.domainSuffix, (QStringList{QStringLiteral("cn"), QStringLiteral("7")}));
        QVERIFY(g.ipCidr.isEmpty());
        QCOMPARE(g.totalRuleCount(), 3);
        QCOMPARE(g.action, QStringLiteral("proxy"));
        QVERIFY(g.enabled);
    }

    void customRuleDefaults() {
        const CustomRuleItem r = CustomRuleItem::fromJson(parse(R"({"pattern":10})"));
        QCOMPARE(r.type, QStringLiteral("DOMAIN-SUFFIX"));
        QCOMPARE(r.action, QStringLiteral("proxy"));
        QCOMPARE(r.pattern, QStringLiteral("10"));
    }

    void deviceCurrent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("isCurrent");
        QTest::addRow("exact") << "Quorvane-macos"
                               << "Quorvane-macos" << true;
        QTest::addRow("case differs") << "quorvane-macos"
                                      << "Quorvane-macos" << false;
        QTest::addRow("empty current") << ""
                                       << "" << false;
        QTest::addRow("other") << "iPhone"
                               << "Quorvane-macos" << false;
    }
    void deviceCurrent() {
        QFETCH(QString, name);
        QFETCH(QString, current);
        OrderedJson j = OrderedJson::object();
        j["name"] = name.toStdString();
        const DeviceSession d = DeviceSession::fromJson(j, current);
        QTEST(d.isCurrent, "isCurrent");
        QCOMPARE(d.lastSeen, QStringLiteral("当前在线"));
    }

    void enumTexts() {
        QCOMPARE(toText(TunnelState::connected), QStringLiteral("TunnelState.connected"));
        QCOMPARE(toText(UpdateStage::upToDate), QStringLiteral("UpdateStage.upToDate"));
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
