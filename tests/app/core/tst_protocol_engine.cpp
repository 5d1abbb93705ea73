#include "../tools/quorvanectl/line_json.h"
#include "core/ovpn_profile.h"
#include "core/protocol_engine.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Every key of `expected` (a JSON object text) must equal the line's field of the same name.
void compareFields(const VpnLine &line, const QString &expected) {
    const OrderedJson actual = lineJson(line);
    const OrderedJson want = OrderedJson::parse(expected.toStdString());
    for (auto it = want.begin(); it != want.end(); ++it) {
        const std::string got = actual.at(it.key()).dump();
        const std::string exp = it.value().dump();
        QVERIFY2(got == exp,
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(QString::fromStdString(it.key()), QString::fromStdString(got),
                                     QString::fromStdString(exp))));
    }
}

QString failureOf(const QString &input, const QString &name = {}) {
    try {
        ProtocolEngine::parseInput(input, name, {QStringLiteral("zqx")});
    } catch (const ZalvoFormatError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

const char *kProfile = "\n\n  client\ndev tun\nproto tcp\nremote vpn.example.net 1195\n<ca>\n"
                       "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n\n";

} // namespace

class TestProtocolEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void links_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::addRow("anytls full")
            << "anytls://s3cr3t-pass@Edge.Example.COM:8443?sni=cdn.example.com&alpn=h2,http/"
               "1.1&fp=chrome#LA%2001"
            << ""
            << R"({"name":"LA 01","note":"AnyTLS 专线","protocol":"AnyTLS","scheme":"anytls",
                         "host":"edge.example.com","port":8443,"secret":"s3cr3t-pass","ovpnContent":"",
                         "credentialMask":"s3cr••••pass","pingMs":42,"enabled":true,"warning":"",
                         "params":{"sni":"cdn.example.com","alpn":["h2","http/1.1"],"fp":"chrome",
                                   "insecure":false,"flow":"","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("HY2 upper case")
            << "HY2://pw@h.example.org"
            << ""
            << R"({"protocol":"Hysteria2","scheme":"hysteria2","port":443})";
        QTest::addRow("hy2")
            << "hy2://pw@h.example.org:1"
            << ""
            << R"({"protocol":"Hysteria2","scheme":"hysteria2","port":1,"note":"低延迟高速中转"})";
        QTest::addRow("hysteria2") << "hysteria2://pw@h.example.org"
                                   << ""
                                   << R"({"protocol":"Hysteria2","scheme":"hysteria2"})";
        QTest::addRow("tuic params")
            << "tuic://"
               "uuid-1:pw@t.example.org:29443?congestion_control=cubic&udp_relay_mode=quic&alpn=h3"
            << ""
            << R"({"protocol":"TUIC","note":"游戏/语音低延迟","secret":"uuid-1:pw",
                   "params":{"sni":"t.example.org","alpn":["h3"],"fp":"","insecure":false,"flow":"",
                             "congestionControl":"cubic","udpRelayMode":"quic"}})";
        QTest::addRow("vless flow")
            << "vless://0f7c-uuid@v.example.org:2053?flow=xtls-rprx-vision&security=tls"
            << ""
            << R"({"protocol":"VLESS","note":"高稳定直连","params":{"sni":"v.example.org","alpn":[],"fp":"",
                                          "insecure":false,"flow":"xtls-rprx-vision","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("trojan default note")
            << "trojan://pw@t.example.org"
            << ""
            << R"({"protocol":"Trojan","note":"通用专线","port":443})";
        QTest::addRow("openvpn link default port")
            << "openvpn://o.example.org"
            << ""
            << R"({"protocol":"OpenVPN","scheme":"openvpn","port":1194,
                                                         "ovpnContent":"","note":"OpenVPN 链接"})";
        QTest::addRow("no user info") << "trojan://t.example.org:443"
                                      << ""
                                      << R"({"secret":"","credentialMask":"••••"})";
        QTest::addRow("no fragment names by host and port") << "trojan://pw@t.example.org"
                                                            << ""
                                                            << R"({"name":"t.example.org:443"})";
        QTest::addRow("empty fragment") << "trojan://pw@t.example.org:8443#"
                                        << ""
                                        << R"({"name":"t.example.org:8443"})";
        QTest::addRow("given name wins, fragment still infers")
            << "vless://u@v.example.org#tuic%20backup"
            << "我的线路"
            << R"({"name":"我的线路","note":"游戏/语音低延迟"})";
        QTest::addRow("empty sni stays empty")
            << "trojan://pw@t.example.org?sni=&peer=p.example.org"
            << ""
            << R"({"params":{"sni":"","alpn":[],"fp":"","insecure":false,"flow":"",
                                                     "congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("key without = is empty")
            << "trojan://pw@t.example.org?sni"
            << ""
            << R"({"params":{"sni":"","alpn":[],"fp":"","insecure":false,"flow":"",
                                                      "congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("peer when sni absent")
            << "trojan://pw@t.example.org?peer=p.example.org"
            << ""
            << R"({"params":{"sni":"p.example.org","alpn":[],"fp":"","insecure":false,
                                                    "flow":"","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("insecure word true")
            << "trojan://pw@h.example?insecure=true&allowInsecure=yes"
            << ""
            << R"({"params":{"sni":"h.example","alpn":[],"fp":"","insecure":false,
                                                  "flow":"","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("allowInsecure 1")
            << "trojan://pw@h.example?allowInsecure=1"
            << ""
            << R"({"params":{"sni":"h.example","alpn":[],"fp":"","insecure":true,
                                               "flow":"","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("alpn blanks, repeated key, form decoding")
            << "trojan://pw@h.example?alpn=h2,%20,h3&fp=a&fp=fire+fox"
            << ""
            << R"({"params":{"sni":"h.example","alpn":["h2","h3"],"fp":"fire fox","insecure":false,
                   "flow":"","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("escaped keys are read")
            << "trojan://pw@h.example?s%6Ei=x.example&%66p=a+b&congestion%5Fcontrol=cubic"
            << ""
            << R"({"params":{"sni":"x.example","alpn":[],"fp":"a b","insecure":false,
                   "flow":"","congestionControl":"cubic","udpRelayMode":"native"}})";
        QTest::addRow("user info decoded, plus kept")
            << "tuic://c0ffee%3Aid:p%40ss+w%2Fd@h.example"
            << ""
            << R"({"secret":"c0ffee:id:p@ss+w/d","credentialMask":"c0ff••••+w/d"})";
        QTest::addRow("ipv6 host") << "hy2://pw@[2001:DB8::1]:443"
                                   << ""
                                   << R"({"host":"2001:db8::1","name":"2001:db8::1:443"})";
        QTest::addRow("punycode host stays ascii")
            << "vless://u@xn--fiqs8s.cn:8443"
            << ""
            << R"({"host":"xn--fiqs8s.cn","name":"xn--fiqs8s.cn:8443",
                                                        "params":{"sni":"xn--fiqs8s.cn","alpn":[],"fp":"","insecure":false,
                                                                  "flow":"","congestionControl":"bbr","udpRelayMode":"native"}})";
        QTest::addRow("unicode host becomes punycode") << "trojan://p@BÜCHER.de"
                                                       << ""
                                                       << R"({"host":"xn--bcher-kva.de"})";
        QTest::addRow("ipv6 zone decoded") << "vless://u@[fe80::1%25eth0]:1"
                                           << ""
                                           << R"({"host":"fe80::1%eth0"})";
        QTest::addRow("free-text fragment")
            << "vless://u@v.example.org#🇺🇸 LA | 01 %E4%B8%93%E7%BA%BF 100%"
            << ""
            << R"({"name":"🇺🇸 LA | 01 专线 100%"})";
        QTest::addRow("escaped U+FEFF is kept") << "trojan://p@h.example#%EF%BB%BFx"
                                                << ""
                                                << R"({"name":"\ufeffx"})";
        QTest::addRow("fragment mentioning remote is still a link")
            << "vless://u@v.example.org#remote host 1194"
            << ""
            << R"({"scheme":"vless","host":"v.example.org","name":"remote host 1194"})";
        QTest::addRow("isp and ai in capitals") << "anytls://p@h.example#US ISP AI"
                                                << ""
                                                << R"({"note":"美国原生住宅"})";
        QTest::addRow("non-ASCII fragment")
            << "anytls://p@h.example#%E6%B4%9B%E6%9D%89%E7%9F%B6 Isp Ai"
            << ""
            << R"({"note":"美国原生住宅"})";
        QTest::addRow("non-ASCII fragment, keyword") << "anytls://p@h.example#东京 zQx"
                                                     << ""
                                                     << R"({"note":"美西高速主线"})";
        QTest::addRow("isp alone") << "anytls://p@h.example#us-isp"
                                   << ""
                                   << R"({"note":"美国静态住宅"})";
        QTest::addRow("dc9 in host") << "anytls://p@sjc-DC9.example"
                                     << ""
                                     << R"({"note":"美西高速主线"})";
        QTest::addRow("provider keyword") << "anytls://p@h.example#ZQX 07"
                                          << ""
                                          << R"({"note":"美西高速主线"})";
        QTest::addRow("hy2 in fragment of trojan") << "trojan://p@h.example#hy2-ish"
                                                   << ""
                                                   << R"({"note":"低延迟高速中转"})";
    }
    void links() {
        QFETCH(QString, input);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const VpnLinePtr line = ProtocolEngine::parseInput(input, name, {QStringLiteral("zqx")});
        QVERIFY(line);
        compareFields(*line, expected);
    }

    void paramsKeepTheirOrder() {
        const auto line = ProtocolEngine::parseInput(
            QStringLiteral("trojan://p@h.example?udp_relay_mode=quic&sni=s&flow=f"), {});
        QCOMPARE(QString::fromStdString(line->params.dump()),
                 QStringLiteral(R"({"sni":"s","alpn":[],"fp":"","insecure":false,"flow":"f",)"
                                R"("congestionControl":"bbr","udpRelayMode":"quic"})"));
    }

    void failures_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("请输入线路链接或选择 .ovpn 证书文件");
        const QString noRemote = QStringLiteral(".ovpn 证书缺少 remote <服务器> <端口> 配置");
        const QString badLink = QStringLiteral("无法识别链接格式，请检查协议头与服务器地址");
        const QString badEscape = QStringLiteral("链接中的百分号编码不是有效的 UTF-8 文本");

        QTest::addRow("empty") << "" << empty;
        QTest::addRow("blank") << " \n\t " << empty;
        QTest::addRow("ca without remote") << "<ca>\nMIIB\n</ca>" << noRemote;
        QTest::addRow("client line without remote") << "dev tun\n  client \nnobind" << noRemote;
        QTest::addRow("only a commented remote")
            << "client\n# remote vpn.example.net 1194\n; remote b 1" << noRemote;
        QTest::addRow("plain text") << "hello world" << badLink;
        QTest::addRow("word") << "justtext" << badLink;
        QTest::addRow("no host") << "trojan://pw@:443" << badLink;
        QTest::addRow("IPv6 zone with an invalid escape")
            << "anytls://s@[fe80::1%25%ffeth0]:443" << badLink;
        QTest::addRow("scheme only") << "trojan:pw" << badLink;
        QTest::addRow("port out of range") << "trojan://pw@h.example:65536" << badLink;
        QTest::addRow("negative port") << "trojan://pw@h.example:-1" << badLink;
        QTest::addRow("broken escape") << "trojan://p%zz@h.example" << badLink;
        QTest::addRow("NUL byte") << QStringLiteral("trojan://pw@h.exa") + QChar(0) +
                                         QStringLiteral("mple")
                                  << badLink;
        QTest::addRow("unsupported")
            << "vmess://abc@h.example:1" << QStringLiteral("暂不支持协议: vmess");
        QTest::addRow("unsupported, lower-cased")
            << "SS://abc@h.example" << QStringLiteral("暂不支持协议: ss");
        QTest::addRow("invalid utf-8 in user info") << "trojan://p%FF@h.example" << badEscape;
        QTest::addRow("truncated utf-8 in fragment") << "trojan://p@h.example#%E4%B8" << badEscape;
        QTest::addRow("invalid utf-8 in query") << "trojan://p@h.example?x=%C3" << badEscape;
        QTest::addRow("overlong encoding") << "trojan://p@h.example#%C0%AF" << badEscape;
    }
    void failures() {
        QFETCH(QString, input);
        QFETCH(QString, message);
        QCOMPARE(failureOf(input), message);
    }

    void profiles_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addRow("stock profile")
            << kProfile << ""
            << R"({"name":"vpn.example.net.ovpn","note":"OpenVPN 证书","protocol":"OpenVPN","scheme":"openvpn",
                   "host":"vpn.example.net","port":1195,"secret":"PEM-CERT","credentialMask":"PEM-CERT-4096",
                   "pingMs":58,"enabled":true,"warning":"","params":{"transportProto":"tcp","hasCa":true}})";
        QTest::addRow("capitals, given name") << "REMOTE 10.1.2.3 443\nPROTO TCP"
                                              << "办公室"
                                              << R"({"name":"办公室","host":"10.1.2.3","port":443,
                                                    "params":{"transportProto":"tcp","hasCa":false}})";
        QTest::addRow("no proto is udp") << "remote h.example 1194"
                                         << ""
                                         << R"({"params":{"transportProto":"udp","hasCa":false}})";
        QTest::addRow("tcp-client") << "remote h.example 1194\nproto tcp-client"
                                    << ""
                                    << R"({"params":{"transportProto":"tcp","hasCa":false}})";
        QTest::addRow("udp6") << "proto udp6\nremote h.example 1194"
                              << ""
                              << R"({"params":{"transportProto":"udp","hasCa":false}})";
        QTest::addRow("first remote wins") << "remote a.example 1\nremote b.example 2"
                                           << ""
                                           << R"({"host":"a.example","port":1})";
        QTest::addRow("commented remote and proto are ignored")
            << "client\n#remote old.example 1\n  ; remote older.example 2\n# proto tcp\nremote "
               "new.example 3"
            << ""
            << R"({"host":"new.example","port":3,"params":{"transportProto":"udp","hasCa":false}})";
        // Old Mac editors end lines with a bare CR: a comment ends there, like at LF or CRLF.
        QTest::addRow("bare CR: commented remote and proto are ignored")
            << "client\r#remote old.example 1\r# proto tcp\rremote new.example 3\r"
            << ""
            << R"({"host":"new.example","port":3,"params":{"transportProto":"udp","hasCa":false}})";
        QTest::addRow("CRLF: commented remote is ignored")
            << "#remote old.example 1\r\nremote new.example 3\r\n"
            << ""
            << R"({"host":"new.example","port":3})";
        QTest::addRow("port too long for 64 bits") << "remote h.example 99999999999999999999"
                                                   << ""
                                                   << R"({"port":1194})";
        QTest::addRow("port without range check") << "remote h.example 70000"
                                                  << ""
                                                  << R"({"port":70000})";
    }
    // Every directive of a profile must be on the allow-list: anything that runs a program or
    // touches a file is refused by name, never stripped.
    void profileDirectives_data() {
        QTest::addColumn<QString>("body");    // after "client\nremote vpn.example.net 1194\n"
        QTest::addColumn<QString>("refused"); // "" = accepted
        QTest::addRow("the hostile profile")
            << "dev null\nscript-security 2\nup \"/bin/sh -c 'touch /tmp/pwned'\""
            << "script-security";
        QTest::addRow("up alone") << "up /tmp/x.sh"
                                  << "up";
        QTest::addRow("double-dash form") << "--route-up /tmp/x.sh"
                                          << "route-up";
        QTest::addRow("plugin") << "plugin /usr/lib/x.so"
                                << "plugin";
        QTest::addRow("log file") << "log-append /tmp/ovpn.log"
                                  << "log-append";
        QTest::addRow("status file") << "status /tmp/s"
                                     << "status";
        QTest::addRow("management") << "management 127.0.0.1 7505"
                                    << "management";
        QTest::addRow("setenv") << "setenv FOO bar"
                                << "setenv";
        QTest::addRow("another config") << "config /etc/x.conf"
                                        << "config";
        QTest::addRow("tls-verify") << "tls-verify /bin/true"
                                    << "tls-verify";
        QTest::addRow("capitals are not a way round") << "UP /tmp/x.sh"
                                                      << "UP";
        QTest::addRow("ca from a file") << "ca /etc/ssl/ca.pem"
                                        << "ca";
        QTest::addRow("credentials from a file") << "auth-user-pass /tmp/pw"
                                                 << "auth-user-pass";
        QTest::addRow("connection block") << "<connection>\nremote b 1\n</connection>"
                                          << "<connection>";
        QTest::addRow("unclosed block") << "<ca>\nMIIB"
                                        << "<ca>";
        QTest::addRow("a remote broken over two lines") << "remote\rsplit.example 1"
                                                        << "split.example";
        QTest::addRow("a long name is cut")
            << QString(100, u'x') << QString(64, u'x') + QStringLiteral("…");
        QTest::addRow("stock client profile")
            << "dev tun\nproto udp\nnobind\npersist-key\npersist-tun\nremote-cert-tls server\n"
               "cipher AES-256-GCM\ndata-ciphers AES-256-GCM:AES-128-GCM\nauth SHA256\n"
               "auth-user-pass\nverb 3\nkey-direction "
               "1\n<ca>\nup\n</ca>\n<tls-auth>\nx\n</tls-auth>"
            << "";
        QTest::addRow("inline keyword") << "tls-crypt [inline]\n<tls-crypt>\nk\n</tls-crypt>"
                                        << "";
        QTest::addRow("comments and blanks") << "# up /x\n  ; plugin y\n\n\t\n"
                                             << "";
    }
    void profileDirectives() {
        QFETCH(QString, body);
        QFETCH(QString, refused);
        const QString profile = QStringLiteral("client\nremote vpn.example.net 1194\n") + body;
        const QString message = refused.isEmpty()
                                    ? QStringLiteral("<no error>")
                                    : QStringLiteral("证书包含不允许的指令：") + refused;
        QCOMPARE(failureOf(profile), message);
        QCOMPARE(ovpn_profile::refusal(profile), refused.isEmpty() ? QString() : message);
    }

    void profiles() {
        QFETCH(QString, input);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const VpnLinePtr line = ProtocolEngine::parseInput(input, name);
        compareFields(*line, expected);
        QCOMPARE(line->ovpnContent, input.trimmed());
    }

    void maskSecret_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("mask");
        QTest::addRow("empty") << ""
                               << "••••";
        QTest::addRow("one") << "x"
                             << "x••••";
        QTest::addRow("eight") << "abcdefgh"
                               << "ab••••";
        QTest::addRow("nine") << "abcdefghi"
                              << "abcd••••fghi";
        QTest::addRow("emoji kept whole") << "🔑🔑🔑🔑🔑🔑🔑🔑🔑"
                                          << "🔑🔑🔑🔑••••🔑🔑🔑🔑";
    }
    void maskSecret() {
        QFETCH(QString, secret);
        QTEST(ProtocolEngine::maskSecret(secret), "mask");
    }

    void identifiersDifferWithinOneMillisecond() {
        const QRegularExpression shape(QStringLiteral("^local_\\d{13,}_\\d+$"));
        QSet<QString> ids;
        for (int i = 0; i < 50; ++i) {
            const auto line =
                ProtocolEngine::parseInput(QStringLiteral("trojan://p@h.example"), {});
            QVERIFY2(shape.match(line->id).hasMatch(), qPrintable(line->id));
            ids.insert(line->id);
        }
        QCOMPARE(ids.size(), 50);
    }

    // The provider keyword is deployment data: it takes part only when set, after the fixed tests.
    void providerKeyword_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        QTest::addRow("keyword in host") << "lzv"
                                         << "trojan://p@sjc-LZV-01.example"
                                         << "美西高速主线";
        QTest::addRow("keyword in fragment") << "lzv"
                                             << "trojan://p@h.example#lzv%20edge"
                                             << "美西高速主线";
        QTest::addRow("isp wins over keyword") << "lzv"
                                               << "trojan://p@lzv.example#isp"
                                               << "美国静态住宅";
        QTest::addRow("other keyword") << "abc"
                                       << "trojan://p@sjc-lzv-01.example"
                                       << "通用专线";
        QTest::addRow("empty keyword matches nothing") << ""
                                                       << "trojan://p@h.example"
                                                       << "通用专线";
    }
    void providerKeyword() {
        QFETCH(QString, keyword);
        QFETCH(QString, link);
        const auto line =
            ProtocolEngine::parseInput(link, {}, ProtocolEngine::ParseOptions{keyword});
        QTEST(line->note, "note");
    }

    // Hostile input gives a line or a format error, never anything else.
    void hostileInput_data() {
        QTest::addColumn<QString>("input");
        const qsizetype mib = 1 << 20;
        QTest::addRow("1 MiB of letters") << QString(mib, u'a');
        QTest::addRow("remote and 1 MiB token") << QStringLiteral("remote ") + QString(mib, u'x');
        QTest::addRow("1 MiB of commented remotes")
            << QStringLiteral("# remote a 1 ").repeated(mib / 13);
        QTest::addRow("1 MiB link")
            << QStringLiteral("trojan://") + QString(mib, u'p') + QStringLiteral("@h.example");
        QTest::addRow("1 MiB of escapes")
            << QStringLiteral("trojan://p@h.example#") + QStringLiteral("%F0").repeated(mib / 3);
        QTest::addRow("NULs") << QString(64, QChar(0));
        QTest::addRow("ipv6 garbage") << "trojan://p@[::1::2]:1";
        QTest::addRow("huge port") << "trojan://p@h.example:99999999999999999999999";
        QTest::addRow("lone percent") << "trojan://p@h.example?%";
    }
    void hostileInput() {
        QFETCH(QString, input);
        try {
            const auto line = ProtocolEngine::parseInput(input, {});
            QVERIFY(line);
            QVERIFY(!line->name.contains(QChar(0xFFFD)));
        } catch (const ZalvoFormatError &) {
        }
    }
};

QTEST_GUILESS_MAIN(TestProtocolEngine)
#include "tst_protocol_engine.moc"
