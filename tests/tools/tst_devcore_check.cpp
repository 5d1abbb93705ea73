// `devcore check`: the schema of every key the client emits, the core's error wording, and what
// check deliberately leaves to `run` (tag references).

#include "support/devcore_support.h"

#include <QtTest>

using namespace devcore_test;

namespace {

// Sets (or with an undefined value, removes) the member at a slash-separated path such as
// "outbounds/0/tls/insecure".
void setPath(QJsonValueRef ref, QStringList path, const QJsonValue &value) {
    const QString key = path.takeFirst();
    if (ref.isArray()) {
        QJsonArray array = ref.toArray();
        const int index = key.toInt();
        if (path.isEmpty()) {
            if (value.isUndefined())
                array.removeAt(index);
            else if (index >= array.size())
                array.append(value);
            else
                array[index] = value;
        } else {
            setPath(array[index], path, value);
        }
        ref = array;
        return;
    }
    QJsonObject object = ref.toObject();
    if (path.isEmpty()) {
        if (value.isUndefined())
            object.remove(key);
        else
            object[key] = value;
    } else {
        setPath(object[key], path, value);
    }
    ref = object;
}

QJsonObject mutated(QJsonObject doc, const QString &path, const QByteArray &valueJson) {
    if (path.isEmpty())
        return doc;
    QJsonValue value; // undefined: remove
    if (valueJson != "<remove>")
        value = QJsonDocument::fromJson("[" + valueJson + "]").array().first();
    QJsonArray holder{doc};
    setPath(holder[0], path.split(QLatin1Char('/')), value);
    return holder[0].toObject();
}

} // namespace

class TestDevcoreCheck : public QObject {
    Q_OBJECT

private slots:
    void schema_data();
    void schema();
    void syntax_data();
    void syntax();
    void colourUnlessDisabled();
};

void TestDevcoreCheck::schema_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected"); // empty: valid; else a piece of the last stderr line

    const QByteArray anytls =
        R"({"type":"anytls","tag":"proxy-a","server":"a.example","server_port":443,"password":"p",
        "idle_session_check_interval":"25s","idle_session_timeout":"60s","min_idle_session":2,"tcp_keep_alive":"30s",
        "tcp_keep_alive_interval":"15s","tls":{"enabled":true,"server_name":"a.example","insecure":false,"alpn":["h2"]}})";
    const QByteArray hysteria2 =
        R"({"type":"hysteria2","tag":"proxy-h","server":"h.example","server_port":443,
        "password":"p","tls":{"enabled":true,"server_name":"h.example","insecure":true}})";
    const QByteArray tuic =
        R"({"type":"tuic","tag":"proxy-t","server":"t.example","server_port":443,
        "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","password":"p","congestion_control":"bbr",
        "udp_relay_mode":"native","heartbeat":"10s","tls":{"enabled":true,"server_name":"t.example","alpn":["h3"]}})";
    const QByteArray vless =
        R"({"type":"vless","tag":"exit-v","server":"v.example","server_port":443,
        "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision","tcp_keep_alive":"30s",
        "tcp_keep_alive_interval":"15s","tls":{"enabled":true,"server_name":"v.example","insecure":false,
        "utls":{"enabled":true,"fingerprint":"chrome"}},"detour":"proxy-l1"})";
    const QByteArray socks =
        R"({"type":"socks","tag":"proxy-o","server":"127.0.0.1","server_port":11940,"version":"5"})";

    // What the client emits, for every outbound kind: accepted.
    QTest::addRow("client document") << QString() << QByteArray() << QString();
    QTest::addRow("anytls") << "outbounds/2" << anytls << QString();
    QTest::addRow("hysteria2") << "outbounds/2" << hysteria2 << QString();
    QTest::addRow("tuic") << "outbounds/2" << tuic << QString();
    QTest::addRow("vless with detour") << "outbounds/2" << vless << QString();
    QTest::addRow("openvpn socks") << "outbounds/2" << socks << QString();
    QTest::addRow("reject rule") << "route/rules/1"
                                 << QByteArray(
                                        R"({"domain_suffix":["ads.example"],"action":"reject"})")
                                 << QString();
    QTest::addRow("all rule fields")
        << "route/rules/1"
        << QByteArray(
               R"({"domain":["a.example"],"domain_suffix":["b.example"],"domain_keyword":["c"],
                         "ip_cidr":["10.0.0.0/8","::1/128"],"port":[443,80],"outbound":"direct"})")
        << QString();
    QTest::addRow("secret") << "experimental/clash_api/secret" << QByteArray(R"("s")") << QString();
    // Tag references are left to run, as the real check does.
    QTest::addRow("dangling detour passes check")
        << "outbounds/0/detour" << QByteArray(R"("ghost")") << QString();
    QTest::addRow("dangling final passes check")
        << "route/final" << QByteArray(R"("ghost")") << QString();
    QTest::addRow("dangling rule outbound passes check")
        << "route/rules/0/outbound" << QByteArray(R"("ghost")") << QString();

    // Unknown keys, at every level.
    QTest::addRow("unknown top-level key")
        << "dnsx" << QByteArray("{}") << R"(dnsx: json: unknown field "dnsx")";
    QTest::addRow("unknown inbound key")
        << "inbounds/0/sniffing" << QByteArray("true")
        << R"(inbounds[0].sniffing: json: unknown field "sniffing")";
    QTest::addRow("legacy sniff field")
        << "inbounds/0/sniff" << QByteArray("true")
        << "initialize inbound[0]: legacy inbound fields are deprecated in sing-box 1.11.0 and "
           "removed in sing-box 1.13.0";
    QTest::addRow("unknown outbound key") << "outbounds/0/filter" << QByteArray("1")
                                          << R"(outbounds[0].filter: json: unknown field "filter")";
    QTest::addRow("unknown tls key")
        << "outbounds/0/tls/certificate_public_key_sha256" << QByteArray(R"("x")")
        << R"(outbounds[0].tls.certificate_public_key_sha256: json: unknown field)";
    QTest::addRow("unknown utls key")
        << "outbounds/0/tls/utls/extra" << QByteArray("1")
        << R"(outbounds[0].tls.utls.extra: json: unknown field "extra")";
    QTest::addRow("unknown rule key") << "route/rules/0/domain_exact" << QByteArray(R"(["a"])")
                                      << R"(route.rules[0].domain_exact: json: unknown field)";
    QTest::addRow("reject with outbound")
        << "route/rules/1"
        << QByteArray(R"({"domain":["x.example"],"action":"reject","outbound":"direct"})")
        << R"(route.rules[1].outbound: json: unknown field "outbound")";
    QTest::addRow("unknown route key")
        << "route/rulez" << QByteArray("[]") << R"(route.rulez: json: unknown field)";
    QTest::addRow("unknown clash key")
        << "experimental/clash_api/cache_file" << QByteArray(R"("c.db")")
        << R"(experimental.clash_api.cache_file: json: unknown field)";
    QTest::addRow("unknown log key")
        << "log/colour" << QByteArray("false") << R"(log.colour: json: unknown field)";
    QTest::addRow("keepalive on direct is fine")
        << "outbounds/1/tcp_keep_alive" << QByteArray(R"("30s")") << QString();

    // Wrong types and out-of-range numbers.
    QTest::addRow("port as string")
        << "inbounds/0/listen_port" << QByteArray(R"("7890")")
        << R"(inbounds[0].listen_port: json: cannot unmarshal string into Go value of type uint16)";
    QTest::addRow("port out of range")
        << "outbounds/0/server_port" << QByteArray("65536")
        << "cannot unmarshal number 65536 into Go value of type uint16";
    QTest::addRow("negative port")
        << "inbounds/0/listen_port" << QByteArray("-1") << "cannot unmarshal number -1";
    QTest::addRow("fractional port")
        << "inbounds/0/listen_port" << QByteArray("80.5") << "cannot unmarshal number 80.5";
    QTest::addRow("insecure as text")
        << "outbounds/0/tls/insecure" << QByteArray(R"("1")")
        << "outbounds[0].tls.insecure: json: cannot unmarshal string into Go value of type bool";
    QTest::addRow("rule port as text") << "route/rules/0/port" << QByteArray(R"(["443"])")
                                       << "route.rules[0].port[0]: json: cannot unmarshal string";
    QTest::addRow("outbounds not a list")
        << "outbounds" << QByteArray("{}") << "outbounds: json: cannot unmarshal object";
    QTest::addRow("bad duration") << "outbounds/0/tcp_keep_alive" << QByteArray(R"("30 seconds")")
                                  << R"(time: invalid duration "30 seconds")";
    QTest::addRow("listen not an IP")
        << "inbounds/0/listen" << QByteArray(R"("localhost")") << "unable to parse IP";
    QTest::addRow("alpn as one string is fine")
        << "outbounds/0/tls/alpn" << QByteArray(R"("h2")") << QString();

    // What the core checks while building outbounds and routes.
    QTest::addRow("anytls without tls")
        << "outbounds/2"
        << QByteArray(R"({"type":"anytls","tag":"x","server":"a","server_port":1,"password":"p"})")
        << "initialize outbound[2]: TLS required";
    QTest::addRow("hysteria2 tls disabled")
        << "outbounds/2" << QByteArray(R"({"type":"hysteria2","tag":"h","tls":{"enabled":false}})")
        << "initialize outbound[2]: TLS required";
    QTest::addRow("unknown outbound type") << "outbounds/0/type" << QByteArray(R"("warp")")
                                           << "outbounds[0]: unknown outbound type: warp";
    QTest::addRow("bad fingerprint")
        << "outbounds/0/tls/utls/fingerprint" << QByteArray(R"("netscape")")
        << "initialize outbound[0]: unknown uTLS fingerprint: netscape";
    QTest::addRow("tuic bad uuid")
        << "outbounds/2"
        << QByteArray(R"({"type":"tuic","tag":"t","uuid":"abc","tls":{"enabled":true}})")
        << R"(initialize outbound[2]: invalid uuid: uuid: incorrect UUID length 3 in string "abc")";
    QTest::addRow("vless takes any id")
        << "outbounds/2" << QByteArray(R"({"type":"vless","tag":"v","uuid":"not-a-uuid"})")
        << QString();
    QTest::addRow("duplicate tag") << "outbounds/1/tag" << QByteArray(R"("proxy-l1")")
                                   << "initialize outbound[1]: duplicate outbound tag: proxy-l1";
    QTest::addRow("route rule without outbound loads")
        << "route/rules/0/outbound" << QByteArray("<remove>") << QString();
    QTest::addRow("bad cidr") << "route/rules/1"
                              << QByteArray(R"({"ip_cidr":["10.0.0.0/33"],"outbound":"direct"})")
                              << "parse rule[1]: ipcidr";
    QTest::addRow("empty domain entry")
        << "route/rules/1" << QByteArray(R"({"domain":[""],"outbound":"direct"})")
        << "parse rule[1]";
    QTest::addRow("unknown action") << "route/rules/0/action" << QByteArray(R"("drop")")
                                    << "route.rules[0]: unknown rule action: drop";
    // Logical rules: the loopback guard of a shared proxy, nesting, and the core's load errors.
    const QByteArray guard =
        R"({"type":"logical","mode":"and","rules":[
          {"source_ip_cidr":["127.0.0.0/8","::1/128","::ffff:127.0.0.0/104"],"invert":true},
          {"ip_cidr":["0.0.0.0/32","127.0.0.0/8","::/128","::1/128","::ffff:127.0.0.0/104"],
           "domain_suffix":["localhost"]}],"action":"reject"})";
    QTest::addRow("loopback guard") << "route/rules/0" << guard << QString();
    QTest::addRow("nested or, inverted, source port")
        << "route/rules/0"
        << QByteArray(R"({"type":"logical","mode":"or","invert":true,"rules":[{"source_port":[1,2]},
             {"type":"logical","mode":"and","rules":[{"port":443},{}]}],"outbound":"direct"})")
        << QString();
    QTest::addRow("logical without rules")
        << "route/rules/1" << QByteArray(R"({"type":"logical","mode":"and","outbound":"direct"})")
        << "initialize router: parse rule[1]: missing conditions";
    QTest::addRow("logical with an empty nested logical")
        << "route/rules/0" << QByteArray(R"({"type":"logical","mode":"or","rules":[{"port":1},
             {"type":"logical","mode":"and","rules":[]}],"action":"reject"})")
        << "initialize router: parse rule[0]: missing conditions";
    QTest::addRow("unknown logical mode")
        << "route/rules/0"
        << QByteArray(R"({"type":"logical","mode":"xor","rules":[{"port":1}],"action":"reject"})")
        << "initialize router: parse rule[0]: unknown logical mode: xor";
    QTest::addRow("missing logical mode")
        << "route/rules/0" << QByteArray(R"({"type":"logical","rules":[{"port":1}]})")
        << "initialize router: parse rule[0]: unknown logical mode:";
    QTest::addRow("error inside a sub-rule")
        << "route/rules/0" << QByteArray(R"({"type":"logical","mode":"and","rules":[{"port":1},
             {"source_ip_cidr":["10.0.0.0/40"]}],"action":"reject"})")
        << "parse rule[0]: sub rule[1]: source_ip_cidr";
    QTest::addRow("default-rule key on a logical rule")
        << "route/rules/0"
        << QByteArray(R"({"type":"logical","mode":"and","rules":[{"port":1}],"port":[2]})")
        << R"(route.rules[0].port: json: unknown field "port")";
    QTest::addRow("unknown key in a sub-rule")
        << "route/rules/0"
        << QByteArray(R"({"type":"logical","mode":"and","rules":[{"port":1},{"portx":2}]})")
        << R"(route.rules[0].rules[1].portx: json: unknown field "portx")";
    QTest::addRow("unknown rule type") << "route/rules/0/type" << QByteArray(R"("fancy")")
                                       << "route.rules[0]: unknown rule type: fancy";
    // The resolve action of a shared proxy and the source filter before it.
    QTest::addRow("resolve for non-loopback sources")
        << "route/rules/0" << QByteArray(R"({"type":"logical","mode":"or","rules":[
             {"source_ip_cidr":["127.0.0.0/8"],"invert":true},{"source_port":[0]}],
             "action":"resolve","strategy":"prefer_ipv4","disable_cache":true})")
        << QString();
    QTest::addRow("resolve with an unknown strategy")
        << "route/rules/0" << QByteArray(R"({"action":"resolve","strategy":"ipv5_only"})")
        << "unknown domain strategy: ipv5_only";
    QTest::addRow("resolve through a named server")
        << "route/rules/0" << QByteArray(R"({"action":"resolve","server":"dns-remote"})")
        << R"(route.rules[0].server: devcore does not implement "server")";
    QTest::addRow("outbound key on resolve")
        << "route/rules/0" << QByteArray(R"({"action":"resolve","outbound":"direct"})")
        << R"(route.rules[0].outbound: json: unknown field "outbound")";
    QTest::addRow("public sources refused")
        << "route/rules/0"
        << QByteArray(R"({"source_ip_is_private":true,"invert":true,"action":"reject"})")
        << QString();
    QTest::addRow("source_ip_is_private as text")
        << "route/rules/0/source_ip_is_private" << QByteArray(R"("yes")")
        << "route.rules[0].source_ip_is_private";
    QTest::addRow("source port as text")
        << "route/rules/0/source_port" << QByteArray(R"(["80"])") << "route.rules[0].source_port";
    QTest::addRow("bad log level")
        << "log/level" << QByteArray(R"("loud")") << "create log factory: unknown log level: loud";
}

void TestDevcoreCheck::schema() {
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const QJsonObject doc = mutated(clientDocument(7890, 9090), path, value);
    QTemporaryDir dir;
    const QString file = writeDocument(dir, doc);
    const Finished r = runToEnd({"--disable-color", "check", "-c", file});
    QCOMPARE(r.status, QProcess::NormalExit);
    if (expected.isEmpty()) {
        QVERIFY2(r.stderrText.isEmpty(), r.stderrText.constData());
        QCOMPARE(r.exitCode, 0);
        return;
    }
    QCOMPARE(r.exitCode, 1);
    const QString line = lastLine(r.stderrText);
    QVERIFY2(line.startsWith(QLatin1String("FATAL[0000] ")), qPrintable(line));
    QVERIFY2(line.contains(expected), qPrintable(line));
    QCOMPARE(r.stderrText.trimmed().count('\n'), 0); // one line
}

void TestDevcoreCheck::syntax_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("comments and trailing commas")
        << QByteArray("{\n // note\n \"log\": {\"level\": \"warn\",}, /* x */\n}") << QString();
    QTest::addRow("truncated") << QByteArray("{\"log\": {\"level\": \"info\"")
                               << "unexpected end of JSON input";
    QTest::addRow("garbage")
        << QByteArray("{\"log\": x}")
        << "row 1, column 9: invalid character 'x' looking for beginning of value";
    QTest::addRow("empty") << QByteArray("") << "unexpected end of JSON input";
}

void TestDevcoreCheck::syntax() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString file = writeDocument(dir, text, QStringLiteral("c.json"));
    const Finished r = runToEnd({"--disable-color", "check", "-c", file});
    if (expected.isEmpty()) {
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.stderrText.isEmpty());
        return;
    }
    QCOMPARE(r.exitCode, 1);
    const QString line = lastLine(r.stderrText);
    QVERIFY2(line.startsWith(QStringLiteral("FATAL[0000] decode config at %1: ").arg(file)),
             qPrintable(line));
    QVERIFY2(line.contains(expected), qPrintable(line));
}

void TestDevcoreCheck::colourUnlessDisabled() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("absent.json"));
    const Finished coloured = runToEnd({"check", "-c", missing});
    QCOMPARE(coloured.exitCode, 1);
    QVERIFY2(coloured.stderrText.startsWith("\x1b[31mFATAL\x1b[0m[0000] read config at "),
             coloured.stderrText.constData());
    const Finished plain = runToEnd({"check", "--disable-color", "-c", missing});
    QCOMPARE(plain.exitCode, 1);
    QCOMPARE(plain.stderrText,
             QByteArray("FATAL[0000] read config at " + missing.toUtf8() + ": open " +
                        missing.toUtf8() + ": no such file or directory\n"));
}

QTEST_GUILESS_MAIN(TestDevcoreCheck)
#include "tst_devcore_check.moc"
