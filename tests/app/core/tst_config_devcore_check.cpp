// Every kind of document the builder emits passes the development core's schema check.

#include "core/protocol_engine.h"
#include "core/routing_rules_engine.h"
#include "services/zalvo_controller.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const kLinks[] = {
    "anytls://s3cr3t@la.example.net:8443?sni=la.example.net&alpn=h2,http/1.1&fp=chrome#LA",
    "hy2://pw@hk.example.net:28443?sni=hk.example.net&alpn=h3&fp=chrome&insecure=1#HK",
    ("tuic://"
     "3f1c2a5e-7d4b-4c1a-9e2f-0a1b2c3d4e5f:pw@[2001:db8::7]:29443?alpn=h3&congestion_control=cubic&"
     "udp_relay_mode=quic"),
    ("vless://"
     "8e2d6a0c-1b3f-4d5e-a6b7-c8d9e0f1a2b3@sg.example.net:2053?flow=xtls-rprx-vision&fp=chrome"),
    "trojan://pw@de.example.net?allowInsecure=1&peer=cdn.example.net",
    "openvpn://office.example.net",
};

QList<CustomRuleItem> everyKindOfRule() {
    QList<CustomRuleItem> rules;
    const char *const rows[][3] = {
        {"DOMAIN-SUFFIX", ".Example.COM", "proxy"},
        {"DOMAIN-KEYWORD", "tracker", "reject"},
        {"DOMAIN", "api.example.org", "direct"},
        {"IP-CIDR", "203.0.113.7", "direct"},
        {"IP-CIDR", "2001:db8::/32", "reject"},
        {"PORT", "8443", "proxy"},
        {"PORT", "0", "proxy"},
        {"IP-CIDR", "not-an-address", "direct"},
    };
    for (const auto &row : rows) {
        CustomRuleItem r;
        r.type = QLatin1String(row[0]);
        r.pattern = QLatin1String(row[1]);
        r.action = QLatin1String(row[2]);
        rules.append(r);
    }
    return rules;
}

struct Case {
    VpnLineList lines;
    BridgeSettings bridge;
    QString active;
    QString mode = QStringLiteral("rule");
    int apiPort = 0;
    QString secret;
    QList<CustomRuleItem> rules;
};

Case mk(VpnLineList lines, const BridgeSettings &bridge, const QString &active,
        const QString &mode = QStringLiteral("rule"), int apiPort = 0, const QString &secret = {},
        QList<CustomRuleItem> rules = {}) {
    return Case{std::move(lines), bridge, active, mode, apiPort, secret, std::move(rules)};
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestConfigDevcoreCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void check_data() {
        QTest::addColumn<Case>("input");
        VpnLineList lines;
        for (const char *link : kLinks)
            lines.append(ProtocolEngine::parseInput(QString::fromLatin1(link), {}));
        BridgeSettings off;
        off.enabled = false;
        off.lanShare = false;

        for (const VpnLinePtr &l : lines) {
            QTest::addRow("single %s", qPrintable(l->scheme))
                << mk(lines, off, l->id, QStringLiteral("rule"), 0, {}, everyKindOfRule());
        }
        BridgeSettings bridge;
        bridge.entryId = lines[1]->id; // hysteria2 entry
        bridge.exitId = lines[0]->id;  // anytls exit
        QTest::addRow("bridge") << mk(lines, bridge, {}, QStringLiteral("rule"), 43121,
                                      QStringLiteral("s3cret-api"));
        bridge.exitId = lines[5]->id;
        QTest::addRow("bridge to openvpn") << mk(lines, bridge, QString());
        bridge.entryId = lines[5]->id;
        bridge.exitId = lines[3]->id;
        QTest::addRow("bridge from openvpn") << mk(lines, bridge, QString());
        QTest::addRow("global mode") << mk(lines, off, lines[2]->id, QStringLiteral("global"));
        BridgeSettings lan = off;
        lan.lanShare = true;
        QTest::addRow("lan share") << mk(lines, lan, lines[4]->id);
        QTest::addRow("api secret")
            << mk(lines, off, lines[0]->id, QStringLiteral("rule"), 9090, QStringLiteral("tok"));
        // The built-in catalog with the controller's initial bridge: every line of it, both hops.
        const VpnLineList catalog =
            ZalvoController::readCatalog(Settings::defaults().catalogBase64);
        BridgeSettings initial;
        initial.entryId = QStringLiteral("builtin_3");
        initial.exitId = QStringLiteral("builtin_6");
        QTest::addRow("catalog, initial bridge")
            << mk(catalog, initial, QStringLiteral("builtin_6"), QStringLiteral("rule"), 43121,
                  QStringLiteral("x"));
        for (const VpnLinePtr &l : catalog)
            QTest::addRow("catalog %s", qPrintable(l->id)) << mk(catalog, off, l->id);
        QTest::addRow("api without secret")
            << mk(lines, off, lines[0]->id, QStringLiteral("rule"), 9090);
    }
    void check() {
        QFETCH(Case, input);
        const QString doc = ProtocolEngine::buildSingBoxConfigJson(
            true, input.bridge, input.apiPort, input.rules, QStringLiteral("direct"), input.lines,
            17890, input.mode, RoutingRulesEngine::defaultGroups(), input.active, input.secret);
        const QString path = m_dir.filePath(QStringLiteral("%1.json").arg(m_count++));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(doc.toUtf8());
        f.close();

        QProcess core;
        core.start(QStringLiteral(QV_BIN_DIR "/devcore"),
                   {QStringLiteral("check"), QStringLiteral("-c"), path});
        QVERIFY(core.waitForFinished(30000));
        QVERIFY2(core.exitStatus() == QProcess::NormalExit && core.exitCode() == 0,
                 (core.readAllStandardError() + "\n" + doc.toUtf8()).constData());
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

QTEST_GUILESS_MAIN(TestConfigDevcoreCheck)
#include "tst_config_devcore_check.moc"
