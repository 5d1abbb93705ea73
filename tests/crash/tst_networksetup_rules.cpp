// The networksetup rules on their own: what the tool's output reads as, and which saved proxies
// a restore has to probe. The plans themselves are run against the tool's stand-in, by the client
// and the guardian alike, in tst_restore_parity.

#include "crash/networksetup_rules.h"

#include <QFile>
#include <QTest>

using networksetup::Endpoint;

class TestNetworkSetupRules : public QObject {
    Q_OBJECT

private slots:
    void parsesProxy_data();
    void parsesProxy();
    void parsesBypass_data();
    void parsesBypass();
    void probesOnlySavedProxiesThatCouldBePutBack();
    void readsProxiesInForceAtTopLevelOnly_data();
    void readsProxiesInForceAtTopLevelOnly();
};

void TestNetworkSetupRules::parsesProxy_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");

    QTest::addRow("enabled with server and port")
        << "Enabled: Yes\nServer: 10.0.0.2\nPort: 8080\nAuthenticated Proxy Enabled: 0\n"
        << true << "10.0.0.2" << 8080;
    QTest::addRow("port not a number") << "Enabled: No\nServer: proxy.lan\nPort: 80a\n"
                                       << false << "proxy.lan" << 0;
    QTest::addRow("empty output") << "" << false << "" << 0;
    QTest::addRow("crlf, padding, lower-case yes")
        << "  Enabled: yes \r\nServer:   127.0.0.1  \r\nPort: 3128\r\n"
        << true << "127.0.0.1" << 3128;
    QTest::addRow("authenticated-proxy line does not switch it off")
        << "Enabled: Yes\nAuthenticated Proxy Enabled: 0\n"
        << true << "" << 0;
    QTest::addRow("later line wins")
        << "Port: 80\nServer: a\nPort: 81\nServer: b\nEnabled: No" << false << "b" << 81;
    QTest::addRow("empty values") << "Enabled:\nServer:\nPort:\n" << false << "" << 0;
    QTest::addRow("garbage") << QString::fromLatin1("\x01\x02zz\nServer\nEnabled Yes\n\xff")
                             << false << "" << 0;
    QTest::addRow("error text of the tool") << "** Error: The parameters were not valid.\n"
                                            << false << "" << 0;
}

void TestNetworkSetupRules::parsesProxy() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(QString, server);
    QFETCH(int, port);
    const ProxyEndpointState state = networksetup::parseProxy(text);
    QCOMPARE(state.enabled, enabled);
    QCOMPARE(state.server, server);
    QCOMPARE(state.port, port);
}

void TestNetworkSetupRules::parsesBypass_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("domains");
    QTest::addRow("one a line") << "*.corp\n10.0.0.0/8\n" << QStringList{"*.corp", "10.0.0.0/8"};
    QTest::addRow("crlf and padding") << "  *.corp \r\n\r\nlocalhost\r\n"
                                      << QStringList{"*.corp", "localhost"};
    QTest::addRow("none set") << "There aren't any bypass domains set on Wi-Fi.\n" << QStringList{};
    QTest::addRow("empty output") << "" << QStringList{};
}

void TestNetworkSetupRules::parsesBypass() {
    QFETCH(QString, text);
    QFETCH(QStringList, domains);
    QCOMPARE(networksetup::parseBypass(text), domains);
}

// A probe costs up to its whole time-out: only saved proxies that a plan could put back are probed,
// each once; the journal's own port never is (it is the proxy being taken down, whatever may
// listen there).
void TestNetworkSetupRules::probesOnlySavedProxiesThatCouldBePutBack() {
    ProxyJournal j;
    j.port = 7890;
    ProxyJournal::Service wifi;
    wifi.saved.service = QStringLiteral("Wi-Fi");
    wifi.saved.web = {true, QStringLiteral("10.0.0.2"), 8080};
    wifi.saved.secureWeb = {true, QStringLiteral("10.0.0.2"), 8080}; // the same one again
    wifi.saved.socks = {true, QStringLiteral("localhost"), 1080};
    ProxyJournal::Service eth;
    eth.saved.service = QStringLiteral("Ethernet");
    eth.saved.web = {false, QStringLiteral("10.0.0.4"), 8080};       // was off
    eth.saved.secureWeb = {true, QStringLiteral("localhost"), 7890}; // our own port
    eth.saved.socks = {true, QStringLiteral("10.0.0.5"), 0};         // no port
    ProxyJournal::Service late;
    late.saved.service = QStringLiteral("USB LAN");
    late.hasSnapshot = false; // switched off whatever it says
    late.saved.web = {true, QStringLiteral("10.0.0.6"), 8080};
    j.services << wifi << eth << late;

    QCOMPARE(
        networksetup::endpointsToProbe(j),
        (QList<Endpoint>{{QStringLiteral("10.0.0.2"), 8080}, {QStringLiteral("localhost"), 1080}}));
}

void TestNetworkSetupRules::readsProxiesInForceAtTopLevelOnly_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("ours");
    // The interfaces' own blocks come after the keys in force and repeat them: the last one must
    // not decide.
    QTest::addRow("ours, scoped en7 off") << "ours_scoped_en7_off.txt" << true;
    QTest::addRow("someone else's, last scoped ours") << "others_last_scoped_ours.txt" << false;
    QTest::addRow("ours, no __SCOPED__") << "ours_unscoped.txt" << true;
    QTest::addRow("off, no __SCOPED__") << "off_unscoped.txt" << false;
}

void TestNetworkSetupRules::readsProxiesInForceAtTopLevelOnly() {
    QFETCH(QString, fixture);
    QFETCH(bool, ours);
    QFile f(QStringLiteral(QV_FIXTURES_DIR "/scutil/") + fixture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QCOMPARE(networksetup::proxiesInForcePointAt(text, 7890), ours);
    QVERIFY(!networksetup::proxiesInForcePointAt(text, 7891));
    QVERIFY(networksetup::parseScutilTopLevel(text).value(QStringLiteral("FTPPassive")) ==
            QLatin1String("1"));
}

QTEST_GUILESS_MAIN(TestNetworkSetupRules)
#include "tst_networksetup_rules.moc"
