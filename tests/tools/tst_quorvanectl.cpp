#include "base/user_paths.h"
#include "core/protocol_engine.h"
#include "core/routing_rules_engine.h"
#include "support/quorvanectl_runner.h"
#include "support/translation_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

using ctl_test::Result;
using ctl_test::runCtl;

const char *kOneLineState = R"({
  "lines": [{"id": "l1", "scheme": "trojan", "protocol": "Trojan", "host": "t.example.net", "port": 443,
             "secret": "pw", "params": {"sni": "t.example.net"}}],
  "bridge": {"enabled": false, "lanShare": false},
  "routingRules": {"mode": "rule", "finalAction": "direct", "groups": [],
                   "customRules": [{"id": "cr_1", "type": "DOMAIN", "pattern": "a.example", "action": "reject"}]},
  "activeLineId": "l1", "listenPort": 17890, "apiPort": 9191, "apiSecret": "s-1"
})";

} // namespace

class TestQuorvanectl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void parseLink() {
        const Result r =
            runCtl({QStringLiteral("parse"), QStringLiteral("--name"), QStringLiteral("线路 A"),
                    QStringLiteral("tuic://u:p@T.Example.net:29443?alpn=h3#tuic")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.endsWith('\n') && r.out.count('\n') == 1);
        const OrderedJson j = OrderedJson::parse(r.out.toStdString());
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"id", "name", "note", "protocol", "scheme", "host", "port",
                                    "secret", "ovpnContent", "credentialMask", "pingMs", "enabled",
                                    "warning", "params"}));
        QCOMPARE(j.at("name").get<std::string>(), std::string("线路 A"));
        QCOMPARE(j.at("host").get<std::string>(), std::string("t.example.net"));
        QVERIFY(j.at("port").is_number_integer());
        QCOMPARE(j.at("params").at("alpn").dump(), std::string(R"(["h3"])"));
    }

    void parseProfileFromStandardInput() {
        const Result r =
            runCtl({QStringLiteral("parse"), QStringLiteral("-")},
                   QByteArrayLiteral("\nclient\nremote vpn.example.net 1194\nproto tcp\n"));
        QCOMPARE(r.exitCode, 0);
        const OrderedJson j = OrderedJson::parse(r.out.toStdString());
        QCOMPARE(j.at("scheme").get<std::string>(), std::string("openvpn"));
        QCOMPARE(j.at("ovpnContent").get<std::string>(),
                 std::string("client\nremote vpn.example.net 1194\nproto tcp"));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("state"); // written to a file whose path replaces "STATE"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrStart");
        QTest::addRow("parse unsupported")
            << QStringList{"parse", "vmess://x@h.example"} << "" << 1 << "暂不支持协议: vmess\n";
        QTest::addRow("parse without text")
            << QStringList{"parse"} << "" << 2 << "用法: quorvanectl parse";
        QTest::addRow("parse invalid utf-8 on stdin")
            << QStringList{"parse", "-"} << "" << 1 << "标准输入不是有效的 UTF-8 文本";
        QTest::addRow("config without enabled lines")
            << QStringList{"config", "STATE"} << R"({"lines":[]})" << 1 << "暂无可用线路\n";
        QTest::addRow("config unknown scheme")
            << QStringList{"config", "STATE"}
            << R"({"lines":[{"id":"v","scheme":"vmess"}],"activeLineId":"v","bridge":{"enabled":false}})"
            << 1 << "Unsupported scheme vmess\n";
        QTest::addRow("config broken json") << QStringList{"config", "STATE"} << R"({"lines": [})"
                                            << 2 << "状态文件无效: 不是有效的 JSON";
        QTest::addRow("config nested too deep")
            << QStringList{"config", "STATE"}
            << QString(R"({"lines":)") + QString(40000, '[') + QString(40000, ']') + "}" << 2
            << "状态文件无效: JSON 嵌套超过 64 层";
        QTest::addRow("config top level array")
            << QStringList{"config", "STATE"} << "[]" << 2 << "状态文件无效: 顶层必须是 JSON 对象";
        QTest::addRow("config lines not objects")
            << QStringList{"config", "STATE"} << R"({"lines":[1]})" << 2
            << "状态文件无效: lines 必须是对象数组";
        QTest::addRow("config port out of range")
            << QStringList{"config", "STATE"} << R"({"listenPort":70000})" << 2
            << "状态文件无效: listenPort";
        QTest::addRow("config missing file")
            << QStringList{"config", "STATE"} << "" << 2 << "无法读取状态文件";
        QTest::addRow("route bad groups")
            << QStringList{"route", "STATE", "a.example"} << R"({"routingRules":{"groups":{}}})"
            << 2 << "状态文件无效: routingRules.groups 必须是对象数组";
        QTest::addRow("route without target")
            << QStringList{"route", "STATE"} << "{}" << 2 << "用法: quorvanectl route";
        QTest::addRow("unknown command")
            << QStringList{"frobnicate"} << "" << 2 << "未知命令: frobnicate\n";
        QTest::addRow("help for an unknown command")
            << QStringList{"help", "nosuch"} << "" << 2 << "未知命令: nosuch\n";
        // A misspelt key is named instead of silently taking the default.
        QTest::addRow("config misspelt key")
            << QStringList{"config", "STATE"} << R"({"listenport": 7891})" << 2
            << "状态文件无效: 未知的键 listenport\n";
        QTest::addRow("route misspelt routing key")
            << QStringList{"route", "STATE", "a.example"}
            << R"({"routingRules": {"mode": "global", "finalaction": "direct"}})" << 2
            << "状态文件无效: 未知的键 routingRules.finalaction\n";
    }

    // Messages follow the locale environment: English for "en*", in the order LC_ALL,
    // LC_MESSAGES, LANG (the first one set decides), Chinese otherwise.
    void messagesFollowTheLocale_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("message");
        const QString zh = QStringLiteral("未知命令: frobnicate\n");
        const QString en =
            tsfile::translations(QStringLiteral("未知命令: %1")).value(0).arg("frobnicate") + "\n";
        QVERIFY2(en != QStringLiteral("\n"), "the translation file lacks the message");
        QTest::addRow("none set") << ""
                                  << ""
                                  << "" << zh;
        QTest::addRow("LANG English") << ""
                                      << ""
                                      << "en_US.UTF-8" << en;
        QTest::addRow("LANG bare en") << ""
                                      << ""
                                      << "en" << en;
        QTest::addRow("LANG Chinese") << ""
                                      << ""
                                      << "zh_CN.UTF-8" << zh;
        QTest::addRow("LANG C") << ""
                                << ""
                                << "C.UTF-8" << zh;
        QTest::addRow("LANG German") << ""
                                     << ""
                                     << "de_DE.UTF-8" << zh;
        QTest::addRow("LC_MESSAGES over LANG") << ""
                                               << "en_GB.UTF-8"
                                               << "zh_CN.UTF-8" << en;
        QTest::addRow("LC_MESSAGES Chinese over LANG English") << ""
                                                               << "zh_CN.UTF-8"
                                                               << "en_US.UTF-8" << zh;
        QTest::addRow("LC_ALL over both") << "zh_CN.UTF-8"
                                          << "en_US.UTF-8"
                                          << "en_US.UTF-8" << zh;
        QTest::addRow("LC_ALL English") << "en_US.UTF-8"
                                        << ""
                                        << "zh_CN.UTF-8" << en;
    }
    void messagesFollowTheLocale() {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(QString, message);
        QMap<QString, QString> locale;
        if (!lcAll.isEmpty())
            locale[QStringLiteral("LC_ALL")] = lcAll;
        if (!lcMessages.isEmpty())
            locale[QStringLiteral("LC_MESSAGES")] = lcMessages;
        if (!lang.isEmpty())
            locale[QStringLiteral("LANG")] = lang;
        const Result r = runCtl({QStringLiteral("frobnicate")}, {}, locale);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith(message.toUtf8()), r.err.constData());
    }

    // Help that was asked for is output, on standard output with exit code 0.
    void helpGoesToStandardOutput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("only"); // the one command described; "" = every command
        QTest::addRow("--help") << QStringList{"--help"} << "";
        QTest::addRow("-h") << QStringList{"-h"} << "";
        QTest::addRow("help") << QStringList{"help"} << "";
        QTest::addRow("help sha256") << QStringList{"help", "sha256"} << "sha256";
        QTest::addRow("help help") << QStringList{"help", "help"} << "help";
        // The subcommand's own help, not its input ("--help" is no link).
        QTest::addRow("parse --help") << QStringList{"parse", "--help"} << "parse";
        QTest::addRow("parse -h") << QStringList{"parse", "-h"} << "parse";
        QTest::addRow("route --help") << QStringList{"route", "--help"} << "route";
        QTest::addRow("sha256 -h") << QStringList{"sha256", "-h"} << "sha256";
    }
    void helpGoesToStandardOutput() {
        QFETCH(QStringList, args);
        QFETCH(QString, only);
        const Result r = runCtl(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        for (const QByteArray &line : lines)
            QVERIFY2(line.startsWith("用法: quorvanectl "), line.constData());
        if (!only.isEmpty()) {
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines.first().startsWith("用法: quorvanectl " + only.toUtf8() + ' '));
        } else {
            QVERIFY(lines.size() >= 5);                         // every subcommand
            QVERIFY(r.out.contains("用法: quorvanectl help ")); // help lists itself
        }
    }

    void failures() {
        QFETCH(QStringList, args);
        QFETCH(QString, state);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrStart);
        const QString path =
            m_dir.filePath(QStringLiteral("state-%1.json").arg(QTest::currentDataTag()));
        if (!state.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(state.toUtf8());
        }
        args.replaceInStrings(QStringLiteral("STATE"), path);
        const Result r = runCtl(args, QByteArray("\xff\xfe", 2));
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.err).startsWith(stderrStart), r.err.constData());
        QVERIFY(r.out.isEmpty());
        if (exitCode == 1 || stderrStart.contains(QStringLiteral("状态文件"))) // one-line errors
            QCOMPARE(r.err.count('\n'), 1);
    }

    // The printed document is the builder's text for the same inputs, byte for byte.
    void configPrintsTheBuildersDocument() {
        const QString path = writeState("one-line.json", kOneLineState);
        const Result r = runCtl({QStringLiteral("config"), path});
        QCOMPARE(r.exitCode, 0);

        auto l = std::make_shared<VpnLine>(VpnLine::fromJson(OrderedJson::parse(
            R"({"id": "l1", "scheme": "trojan", "protocol": "Trojan", "host": "t.example.net", "port": 443,
                "secret": "pw", "params": {"sni": "t.example.net"}})")));
        BridgeSettings bridge;
        bridge.enabled = false;
        bridge.lanShare = false;
        CustomRuleItem rule = CustomRuleItem::fromJson(OrderedJson::parse(
            R"({"id": "cr_1", "type": "DOMAIN", "pattern": "a.example", "action": "reject"})"));
        const QString expected = ProtocolEngine::buildSingBoxConfigJson(
            true, bridge, 9191, {rule}, QStringLiteral("direct"), {l}, 17890,
            QStringLiteral("rule"), {}, QStringLiteral("l1"), QStringLiteral("s-1"));
        QCOMPARE(QString::fromUtf8(r.out), expected);
    }

    void configDefaultsAreTheControllers() {
        const Result r = runCtl({QStringLiteral("config"), writeState("empty.json", "{}")});
        QCOMPARE(r.exitCode, 0);
        const OrderedJson doc = OrderedJson::parse(r.out.toStdString());
        QCOMPARE(doc.at("inbounds").at(0).at("listen").get<std::string>(),
                 std::string("127.0.0.1"));
        QCOMPARE(doc.at("inbounds").at(0).at("listen_port").get<int>(), 7890);
        QCOMPARE(doc.at("outbounds").at(0).at("tag").get<std::string>(),
                 std::string("entry-builtin_3"));
        QCOMPARE(doc.at("outbounds").at(1).at("tag").get<std::string>(),
                 std::string("exit-builtin_6"));
        QVERIFY(!doc.contains("experimental"));
        QCOMPARE(doc.at("route").at("rules").at(0).dump(),
                 std::string(R"({"domain_suffix":["openai.com"],"outbound":"exit-builtin_6"})"));

        // A bridge object without the key keeps sharing off; only true turns it on.
        const Result kept = runCtl(
            {QStringLiteral("config"), writeState("bridge.json", R"({"bridge":{"lanPort":1}})")});
        QCOMPARE(kept.exitCode, 0);
        QVERIFY(OrderedJson::parse(kept.out.toStdString()).at("/inbounds/0/listen"_json_pointer) ==
                "127.0.0.1");
        const Result lan = runCtl(
            {QStringLiteral("config"), writeState("lan.json", R"({"bridge":{"lanShare":true}})")});
        QCOMPARE(lan.exitCode, 0);
        const OrderedJson lanDoc = OrderedJson::parse(lan.out.toStdString());
        QVERIFY(lanDoc.at("/inbounds/0/listen"_json_pointer) == "0.0.0.0");
        QVERIFY(lanDoc.at("/route/rules/0/source_ip_is_private"_json_pointer) == true);
        QVERIFY(lanDoc.at("/route/rules/1/action"_json_pointer) == "resolve");
    }

    void route_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::addRow("defaults")
            << "{}"
            << "WWW.BILIBILI.COM"
            << R"({"action":"direct","explanation":"自定义规则 DOMAIN-SUFFIX: bilibili.com"})";
        QTest::addRow("empty lists are empty")
            << R"({"routingRules":{"groups":[],"customRules":[],"finalAction":"direct"}})"
            << "www.bilibili.com"
            << R"({"action":"direct","explanation":"白名单兜底（未命中代理，走直连）"})";
        QTest::addRow("state rules")
            << kOneLineState << "a.example"
            << R"({"action":"reject","explanation":"自定义规则 DOMAIN: a.example"})";
    }
    void route() {
        QFETCH(QString, state);
        QFETCH(QString, target);
        const QString path = writeState(
            QStringLiteral("route-%1.json").arg(QTest::currentDataTag()).toUtf8(), state.toUtf8());
        const Result r = runCtl({QStringLiteral("route"), path, target});
        QCOMPARE(r.exitCode, 0);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromUtf8(r.out), expected + u'\n');
    }

    // logs: the path first, then the last lines, taken across the rotated files when the
    // current one is short; bad counts are usage errors.
    void logsTail_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // after the path
        QTest::addRow("default 50") << QStringList{} << 0 << numbered(11, 60);
        QTest::addRow("-n 3") << QStringList{"-n", "3"} << 0 << numbered(58, 60);
        QTest::addRow("-n 0: the path only") << QStringList{"-n", "0"} << 0 << QStringList{};
        QTest::addRow("more than all three files hold")
            << QStringList{"-n", "500"} << 0 << numbered(1, 60);
        QTest::addRow("-n negative") << QStringList{"-n", "-1"} << 2 << QStringList{};
        QTest::addRow("-n not a number") << QStringList{"-n", "x"} << 2 << QStringList{};
        QTest::addRow("unknown option") << QStringList{"--tail"} << 2 << QStringList{};
    }
    void logsTail() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        // Lines 1-20 in .2, 21-58 in .1, 59-60 in the current file.
        const QString log = m_dir.filePath(QStringLiteral("logs/quorvane.log"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("logs")));
        writeLines(log + QStringLiteral(".2"), numbered(1, 20));
        writeLines(log + QStringLiteral(".1"), numbered(21, 58));
        writeLines(log, numbered(59, 60));
        const Result r =
            runCtl(QStringList{QStringLiteral("logs"), QStringLiteral("--file"), log} + args);
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode != 0) {
            QVERIFY(r.out.isEmpty());
            QVERIFY(r.err.contains("logs"));
            return;
        }
        QCOMPARE(QString::fromUtf8(r.out), (QStringList{log} + lines).join(u'\n') + u'\n');
    }

    // Without --file: the platform's place under the home, the path printed even when no log
    // has been written yet (and then a failure that says so).
    void logsDefaultPathMissing() {
        const Result r = runCtl({QStringLiteral("logs")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.out).trimmed(), quorvaneLogFilePath());
        QVERIFY(!r.err.isEmpty());
    }

    // -f prints what is appended, and keeps following when the file is rotated away.
    void logsFollow() {
        const QString log = m_dir.filePath(QStringLiteral("follow/quorvane.log"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("follow")));
        writeLines(log, {QStringLiteral("old 1"), QStringLiteral("old 2")});
        QProcess p;
        p.start(QStringLiteral(QV_BIN_DIR "/quorvanectl"),
                {QStringLiteral("logs"), QStringLiteral("-f"), QStringLiteral("-n"),
                 QStringLiteral("1"), QStringLiteral("--file"), log});
        QVERIFY(p.waitForStarted(5000));
        const auto guard = qScopeGuard([&p] {
            p.kill();
            p.waitForFinished(5000);
        });
        QByteArray out;
        const auto read = [&] {
            out += p.readAllStandardOutput();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(read(), (log + QStringLiteral("\nold 2\n")).toUtf8(), 10000);
        appendLine(log, QStringLiteral("new 1"));
        QTRY_VERIFY_WITH_TIMEOUT(read().endsWith("old 2\nnew 1\n"), 10000);
        // Rotation as the client does it: the file renamed away, a new one begun.
        appendLine(log, QStringLiteral("last of the old file"));
        QVERIFY(QFile::rename(log, log + QStringLiteral(".1")));
        appendLine(log, QStringLiteral("first of the new file"));
        QTRY_VERIFY_WITH_TIMEOUT(
            read().endsWith("new 1\nlast of the old file\nfirst of the new file\n"), 10000);
        QCOMPARE(p.state(), QProcess::Running);
    }

private:
    static QStringList numbered(int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QStringLiteral("2027-01-04T10:00:00.000Z INFO  [client] line %1").arg(i);
        return out;
    }
    static void writeLines(const QString &path, const QStringList &lines) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((lines.join(u'\n') + u'\n').toUtf8());
    }
    static void appendLine(const QString &path, const QString &line) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write((line + u'\n').toUtf8());
    }

    QString writeState(const QByteArray &name, const QByteArray &content) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestQuorvanectl)
#include "tst_quorvanectl.moc"
