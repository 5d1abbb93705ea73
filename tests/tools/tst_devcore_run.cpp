// `devcore run`: the mixed inbound (HTTP and SOCKS5), routing, outbounds, the control API,
// signals, start-up failures and the test-only environment switches, all over real sockets.

#include "support/devcore_support.h"

#include "common/posix_fd.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace devcore_test;

namespace {

const char *kTargetName = "target.devcore.test";

QStringList resolveEnv() {
    return {QStringLiteral("DEVCORE_RESOLVE_OVERRIDE=%1=127.0.0.1").arg(kTargetName)};
}

QByteArray socksConnectRequest(const QString &host, quint16 port) {
    QByteArray req("\x05\x01\x00", 3);
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        req += '\x01';
        const quint32 v4 = address.toIPv4Address();
        for (int s = 24; s >= 0; s -= 8)
            req += char((v4 >> s) & 0xff);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        req += '\x04';
        const Q_IPV6ADDR raw = address.toIPv6Address();
        req += QByteArray(reinterpret_cast<const char *>(raw.c), 16);
    } else {
        req += '\x03';
        req += char(host.size());
        req += host.toLatin1();
    }
    req += char(port >> 8);
    req += char(port & 0xff);
    return req;
}

// Opens a tunnel through the mixed port; returns the first reply bytes (CONNECT status line or
// SOCKS5 reply) in `reply`. The socket stays open for the caller.
bool openTunnel(QTcpSocket &s, quint16 mixedPort, bool socks, const QString &host, quint16 port,
                QByteArray *reply, bool socks4 = false) {
    s.connectToHost(QHostAddress::LocalHost, mixedPort);
    // Generous: a sanitizer build on a loaded two-core machine is slow to accept.
    if (!s.waitForConnected(15000))
        return false;
    if (socks4) {
        QByteArray req("\x04\x01", 2);
        req += char(port >> 8);
        req += char(port & 0xff);
        QHostAddress address;
        if (address.setAddress(host)) {
            const quint32 v4 = address.toIPv4Address();
            for (int sh = 24; sh >= 0; sh -= 8)
                req += char((v4 >> sh) & 0xff);
            req += QByteArray("user\0", 5);
        } else {
            req += QByteArray("\0\0\0\x01user\0", 9) + host.toLatin1() + '\0';
        }
        s.write(req);
        *reply = readUntil(s, [](const QByteArray &b) { return b.size() >= 8; });
        return reply->size() >= 2 && (*reply)[1] == '\x5a';
    }
    if (socks) {
        s.write(QByteArray("\x05\x01\x00", 3));
        const QByteArray method = readUntil(s, [](const QByteArray &b) { return b.size() >= 2; });
        if (method != QByteArray("\x05\x00", 2))
            return false;
        s.write(socksConnectRequest(host, port));
        *reply = readUntil(s, [](const QByteArray &b) { return b.size() >= 10; });
        return reply->size() >= 2 && (*reply)[1] == '\x00';
    }
    const QByteArray authority =
        host.contains(QLatin1Char(':')) ? "[" + host.toLatin1() + "]" : host.toLatin1();
    s.write("CONNECT " + authority + ":" + QByteArray::number(port) +
            " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
    *reply = readUntil(s, [](const QByteArray &b) { return b.contains("\r\n\r\n"); });
    return reply->startsWith("HTTP/1.1 200 Connection established\r\n\r\n");
}

QByteArray httpOver(QTcpSocket &s, const QByteArray &request) {
    s.write(request);
    return readUntil(s, hasFullResponse);
}

QJsonArray connectionsOf(quint16 apiPort) {
    return QJsonDocument::fromJson(apiGet(apiPort, "/connections").second)
        .object()
        .value("connections")
        .toArray();
}

QJsonObject connectionTo(quint16 apiPort, const QString &hostOrIp, quint16 port) {
    for (const QJsonValue &v : connectionsOf(apiPort)) {
        const QJsonObject m = v.toObject().value("metadata").toObject();
        if ((m.value("host").toString() == hostOrIp ||
             m.value("destinationIP").toString() == hostOrIp) &&
            m.value("destinationPort").toString() == QString::number(port))
            return v.toObject();
    }
    return {};
}

} // namespace

class TestDevcoreRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void plainHttpKeepAlive();
    void plainHttpFraming_data();
    void plainHttpFraming();
    void tunnels_data();
    void tunnels();
    void connectAnswersBeforeDialling();
    void tunnelCarriesHalfClose();
    void rejectRefuses_data();
    void rejectRefuses();
    void routingSemantics_data();
    void routingSemantics();
    void logicalRules_data();
    void logicalRules();
    void rulesPickOutbounds();
    void socksOutboundAndMissingRuleOutbound();
    void trafficCountsBytes();
    void secretEnforced_data();
    void secretEnforced();
    void proxyDelay_data();
    void proxyDelay();
    void proxyDelayKeepsRequestOrder();
    void startFailures_data();
    void startFailures();
    void sigtermExitsZero();
    void testSwitches();

private:
    QJsonObject delayDocument() const;
    void checkRoute(const QJsonArray &rules, const QString &host, int port, int outbound);

private:
    std::unique_ptr<Targets> m_targets;
    quint16 m_mixed = 0;
    quint16 m_api = 0;
    QTemporaryDir m_dir;
};

void TestDevcoreRun::init() {
    m_targets = std::make_unique<Targets>();
    m_mixed = freePort();
    m_api = freePort();
}

void TestDevcoreRun::plainHttpKeepAlive() {
    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)), resolveEnv());
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, m_mixed);
    QVERIFY(s.waitForConnected(2000));
    const QByteArray url =
        "http://" + QByteArray(kTargetName) + ":" + QByteArray::number(m_targets->httpPort);
    for (const QByteArray &path : {QByteArray("/first?a=1"), QByteArray("/second")}) {
        const QByteArray r = httpOver(s, "GET " + url + path + " HTTP/1.1\r\nHost: " + kTargetName +
                                             "\r\nProxy-Connection: keep-alive\r\n\r\n");
        QVERIFY2(r.startsWith("HTTP/1.1 200 OK\r\n"), r.constData());
        // The origin sees the origin-form path and the client's Host, not the proxy's view.
        QCOMPARE(bodyOf(r), "path=" + path + " host=" + kTargetName);
        QVERIFY2(!r.toLower().contains("proxy-connection"), r.constData());
    }
    QCOMPARE(s.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_targets->httpConnections.load(), 1); // one upstream for both requests
    QVERIFY(m_targets->requestLines().first().startsWith(QLatin1String("GET /first?a=1 HTTP/1.1")));

    // "Connection: close" from the client ends the connection after the response.
    const QByteArray last =
        httpOver(s, "GET " + url + "/bye HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(bodyOf(last), QByteArray("path=/bye host=x"));
    bool closed = false;
    readToClose(s, &closed, 2000);
    QVERIFY(closed);
}

void TestDevcoreRun::plainHttpFraming_data() {
    QTest::addColumn<QByteArray>("request"); // after the request line's method and URL
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body"); // the body the client must receive (decoded)
    QTest::addColumn<bool>("keepsConnection");
    QTest::addRow("content-length body up")
        << QByteArray("POST %1/post HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello")
        << QByteArray("/post") << QByteArray("path=/post host=h body=hello") << true;
    QTest::addRow("chunked body up")
        << QByteArray("POST %1/post HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: "
                      "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
        << QByteArray("/post") << QByteArray("path=/post host=h body=abcde") << true;
    QTest::addRow("chunked response")
        << QByteArray("GET %1/chunked HTTP/1.1\r\nHost: h\r\n\r\n") << QByteArray("/chunked")
        << QByteArray("path=/chunked host=h") << true;
    QTest::addRow("no content") << QByteArray("GET %1/empty HTTP/1.1\r\nHost: h\r\n\r\n")
                                << QByteArray("/empty") << QByteArray() << true;
    QTest::addRow("head request") << QByteArray("HEAD %1/x HTTP/1.1\r\nHost: h\r\n\r\n")
                                  << QByteArray("/x") << QByteArray() << true;
    QTest::addRow("close-delimited response")
        << QByteArray("GET %1/close HTTP/1.1\r\nHost: h\r\n\r\n") << QByteArray("/close")
        << QByteArray("path=/close host=h") << false;
    QTest::addRow("http/1.0 client")
        << QByteArray("GET %1/old HTTP/1.0\r\nHost: h\r\n\r\n") << QByteArray("/old")
        << QByteArray("path=/old host=h") << false;
}

// Reads one response and decodes its body as a client would (length, chunked or to the close).
static QByteArray readResponse(QTcpSocket &s, bool head, QByteArray *headers, bool *closed) {
    QByteArray b = readUntil(s, [](const QByteArray &x) { return x.contains("\r\n\r\n"); });
    const qsizetype end = b.indexOf("\r\n\r\n");
    *headers = b.left(end).toLower();
    QByteArray rest = b.mid(end + 4);
    *closed = false;
    if (head || headers->startsWith("http/1.1 204"))
        return rest;
    if (headers->contains("transfer-encoding: chunked")) {
        rest += readUntil(s, [&](const QByteArray &x) { return (rest + x).endsWith("0\r\n\r\n"); });
        QByteArray decoded;
        qsizetype pos = 0;
        while (true) {
            const qsizetype nl = rest.indexOf("\r\n", pos);
            const qint64 size = rest.mid(pos, nl - pos).toLongLong(nullptr, 16);
            if (size == 0)
                return decoded;
            decoded += rest.mid(nl + 2, size);
            pos = nl + 2 + size + 2;
        }
    }
    const qsizetype cl = headers->indexOf("content-length:");
    if (cl >= 0) {
        const qint64 length = headers->mid(cl + 15).split('\r').first().trimmed().toLongLong();
        rest += readUntil(s, [&](const QByteArray &x) { return rest.size() + x.size() >= length; });
        return rest;
    }
    return rest + readToClose(s, closed);
}

void TestDevcoreRun::plainHttpFraming() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepsConnection);
    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)));
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, m_mixed);
    QVERIFY(s.waitForConnected(2000));
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(m_targets->httpPort);
    s.write(QByteArray(request).replace("%1", origin));
    QByteArray headers;
    bool closed = false;
    QCOMPARE(readResponse(s, request.startsWith("HEAD"), &headers, &closed), body);
    QVERIFY(m_targets->requestLines().last().contains(
        QLatin1String(" ") + QString::fromLatin1(path) + QLatin1String(" ")));
    if (keepsConnection) {
        // The same client connection carries the next request.
        s.write("GET " + origin + "/next HTTP/1.1\r\nHost: h\r\n\r\n");
        QCOMPARE(readResponse(s, false, &headers, &closed), QByteArray("path=/next host=h"));
    } else {
        QVERIFY2(headers.contains("connection: close"), headers.constData());
        readToClose(s, &closed, 2000);
        QVERIFY(closed);
    }
}

void TestDevcoreRun::tunnels_data() {
    QTest::addColumn<bool>("socks");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("socks4");
    QTest::addRow("socks4, ip") << false << "127.0.0.1" << true;
    QTest::addRow("socks4a, name") << false << kTargetName << true;
    QTest::addRow("http connect, ip") << false << "127.0.0.1" << false;
    QTest::addRow("http connect, name") << false << kTargetName << false;
    QTest::addRow("http connect, ipv6") << false << "::1" << false;
    QTest::addRow("socks5, ipv4") << true << "127.0.0.1" << false;
    QTest::addRow("socks5, domain") << true << kTargetName << false;
    QTest::addRow("socks5, ipv6") << true << "::1" << false;
}

void TestDevcoreRun::tunnels() {
    QFETCH(bool, socks);
    QFETCH(QString, host);
    QFETCH(bool, socks4);
    const bool v6 = host == QLatin1String("::1");
    if (v6 && m_targets->http6Port == 0)
        QSKIP("no IPv6 loopback here");
    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)), resolveEnv());
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket s;
    QByteArray reply;
    const quint16 port = v6 ? m_targets->http6Port : m_targets->httpPort;
    QVERIFY2(openTunnel(s, m_mixed, socks, host, port, &reply, socks4), reply.toHex().constData());
    // Two requests through the same tunnel: bytes pass both ways unchanged.
    for (int i = 0; i < 2; ++i) {
        const QByteArray r =
            httpOver(s, "GET /t" + QByteArray::number(i) + " HTTP/1.1\r\nHost: h\r\n\r\n");
        QCOMPARE(bodyOf(r), "path=/t" + QByteArray::number(i) + " host=h");
    }
    const QJsonObject c = connectionTo(m_api, host, port);
    QVERIFY2(!c.isEmpty(), QJsonDocument(connectionsOf(m_api)).toJson().constData());
    QCOMPARE(c.value("metadata").toObject().value("type").toString(),
             QStringLiteral("mixed/mixed-in"));
    QCOMPARE(c.value("metadata").toObject().value("host").toString(),
             host == QLatin1String(kTargetName) ? host : QString());
    // A name is not private, so it falls to the final outbound; loopback addresses go direct.
    QCOMPARE(c.value("chains").toArray().first().toString(), host == QLatin1String(kTargetName)
                                                                 ? QStringLiteral("proxy-l1")
                                                                 : QStringLiteral("direct"));
}

void TestDevcoreRun::connectAnswersBeforeDialling() {
    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)));
    QVERIFY(core.waitForPort(m_mixed));
    const quint16 closedPort = freePort();
    QTcpSocket s;
    QByteArray reply;
    // The 200 comes first; the refused upstream shows only as the tunnel closing.
    QVERIFY(openTunnel(s, m_mixed, false, QStringLiteral("127.0.0.1"), closedPort, &reply));
    bool closed = false;
    QCOMPARE(readToClose(s, &closed, 3000), QByteArray());
    QVERIFY(closed);
    // SOCKS5 answers only after the dial, with "connection refused".
    QTcpSocket t;
    QVERIFY(!openTunnel(t, m_mixed, true, QStringLiteral("127.0.0.1"), closedPort, &reply));
    QCOMPARE(reply.left(2), QByteArray("\x05\x05", 2));
    QTRY_VERIFY_WITH_TIMEOUT(core.stderrText().contains("connect: connection refused"), 3000);

    // UDP ASSOCIATE is not served: "command not supported", then the connection ends.
    QTcpSocket udp;
    udp.connectToHost(QHostAddress::LocalHost, m_mixed);
    QVERIFY(udp.waitForConnected(2000));
    udp.write(QByteArray("\x05\x01\x00", 3));
    QCOMPARE(readUntil(udp, [](const QByteArray &b) { return b.size() >= 2; }),
             QByteArray("\x05\x00", 2));
    udp.write(QByteArray("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    closed = false;
    QCOMPARE(readToClose(udp, &closed).left(2), QByteArray("\x05\x07", 2));
    QVERIFY(closed);

    // A dial that hangs (a listener whose queue one filler has filled drops further SYNs) is
    // listed from the moment it is routed, as the core lists it, and closing it there ends the
    // tunnel without waiting for the dial.
    const int hole = posixfd::streamSocket(AF_INET, false);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(hole, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    QCOMPARE(::listen(hole, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(hole, reinterpret_cast<sockaddr *>(&a), &len);
    const quint16 holePort = ntohs(a.sin_port);
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, holePort);
    QVERIFY(filler.waitForConnected(2000));
    QTcpSocket dialling;
    QVERIFY(openTunnel(dialling, m_mixed, false, QStringLiteral("127.0.0.1"), holePort, &reply));
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_api).size(), 1, 3000);
    const QJsonObject listed = connectionsOf(m_api).first().toObject();
    QCOMPARE(listed.value("metadata").toObject().value("destinationPort").toString(),
             QString::number(holePort));
    QCOMPARE(apiGet(m_api, "/connections/" + listed.value("id").toString().toLatin1(), {}, "DELETE")
                 .first,
             204);
    closed = false;
    readToClose(dialling, &closed, 3000);
    QVERIFY(closed);
    QCOMPARE(connectionsOf(m_api).size(), 0);
    ::close(hole);
}

void TestDevcoreRun::tunnelCarriesHalfClose() {
    // A target that reads to the end of the request and only then answers with the byte count:
    // the answer can only come if the client's half-close travelled through the tunnel.
    const int listener = posixfd::streamSocket(AF_INET, false);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    QCOMPARE(::listen(listener, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    const quint16 targetPort = ntohs(a.sin_port);
    // Declared before the core, so that on any early return the core (and its sockets) goes first
    // and the thread can finish.
    struct Target {
        int listener;
        std::thread thread;
        ~Target() {
            ::shutdown(listener, SHUT_RDWR);
            ::close(listener);
            if (thread.joinable())
                thread.join();
        }
    } target{listener, {}};
    target.thread = std::thread([listener] {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            return;
        char buffer[65536];
        qint64 total = 0;
        ssize_t n;
        while ((n = ::read(c, buffer, sizeof buffer)) > 0)
            total += n;
        const QByteArray answer = "got " + QByteArray::number(total);
        (void)::write(c, answer.constData(), size_t(answer.size()));
        ::close(c);
    });

    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)));
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket s;
    QByteArray reply;
    QVERIFY(openTunnel(s, m_mixed, false, QStringLiteral("127.0.0.1"), targetPort, &reply));
    const QByteArray payload(1024 * 1024, 'z');
    s.write(payload);
    while (s.bytesToWrite() > 0)
        QVERIFY(s.waitForBytesWritten(3000));
    ::shutdown(int(s.socketDescriptor()), SHUT_WR);
    bool closed = false;
    const QByteArray answer = readToClose(s, &closed, 5000);
    QCOMPARE(answer, "got " + QByteArray::number(payload.size()));
    QVERIFY(closed);
}

void TestDevcoreRun::rejectRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("http connect") << "connect";
    QTest::addRow("socks5") << "socks";
    QTest::addRow("plain http") << "plain";
}

void TestDevcoreRun::rejectRefuses() {
    QFETCH(QString, kind);
    QJsonObject doc = clientDocument(m_mixed, m_api);
    QJsonObject route = doc["route"].toObject();
    QJsonArray rules = route["rules"].toArray();
    rules.prepend(QJsonObject{{"domain_suffix", QJsonArray{"devcore.test"}}, {"action", "reject"}});
    route["rules"] = rules;
    doc["route"] = route;
    Core core(writeDocument(m_dir, doc), resolveEnv());
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket s;
    QByteArray reply;
    bool closed = false;
    if (kind == QLatin1String("plain")) {
        s.connectToHost(QHostAddress::LocalHost, m_mixed);
        QVERIFY(s.waitForConnected(2000));
        s.write("GET http://" + QByteArray(kTargetName) + ":" +
                QByteArray::number(m_targets->httpPort) + "/ HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(readToClose(s, &closed), QByteArray());
    } else if (kind == QLatin1String("socks")) {
        QVERIFY(!openTunnel(s, m_mixed, true, kTargetName, m_targets->httpPort, &reply));
        QCOMPARE(reply.left(2), QByteArray("\x05\x02", 2));
        readToClose(s, &closed);
    } else {
        QVERIFY(openTunnel(s, m_mixed, false, kTargetName, m_targets->httpPort, &reply));
        s.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(readToClose(s, &closed), QByteArray());
    }
    QVERIFY(closed);
    QCOMPARE(m_targets->httpConnections.load(), 0);
}

void TestDevcoreRun::routingSemantics_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("outbound"); // index of the recording server: 0 = A, 1 = B, 2 = final C
    QTest::addRow("suffix matches the domain itself") << "a.example" << 80 << 0;
    QTest::addRow("suffix matches a subdomain") << "x.a.example" << 80 << 0;
    QTest::addRow("suffix is not a substring match") << "xa.example" << 80 << 2;
    QTest::addRow("leading dot excludes the apex") << "b.example" << 80 << 2;
    QTest::addRow("leading dot matches a subdomain") << "y.b.example" << 80 << 0;
    QTest::addRow("host is lower-cased for keywords") << "HasKWinside.test" << 80 << 1;
    QTest::addRow("exact domain") << "exact.example" << 80 << 1;
    QTest::addRow("exact domain only") << "sub.exact.example" << 80 << 2;
    QTest::addRow("ipv6 cidr") << "2001:db8::5" << 80 << 1;
    QTest::addRow("bare address is /32") << "198.51.100.7" << 80 << 1;
    QTest::addRow("next address misses") << "198.51.100.8" << 80 << 2;
    QTest::addRow("cgnat is not private") << "100.64.0.1" << 80 << 2;
    QTest::addRow("link-local is private") << "169.254.1.1" << 80 << 0;
    QTest::addRow("rfc1918 is private") << "10.1.2.3" << 80 << 0;
    QTest::addRow("ula is private") << "fc00::1" << 80 << 0;
    QTest::addRow("a name is never private") << "localhost" << 80 << 2;
    QTest::addRow("domain and port both hold") << "port.example" << 8443 << 0;
    QTest::addRow("domain without the port") << "port.example" << 443 << 2;
}

// Every outbound is a socks outbound to a recording server on loopback: nothing is dialled
// anywhere else, whatever the destination. `outbound` is the index of the server that must see
// the connection: 0 = A, 1 = B, 2 = final C.
void TestDevcoreRun::checkRoute(const QJsonArray &rules, const QString &host, int port,
                                int outbound) {
    QJsonArray outbounds;
    for (int i = 0; i < 3; ++i)
        outbounds.append(QJsonObject{{"type", "socks"},
                                     {"tag", QString(QChar('A' + i))},
                                     {"server", "127.0.0.1"},
                                     {"server_port", m_targets->recorderPorts[i]}});
    QJsonObject doc = clientDocument(m_mixed, m_api);
    doc["outbounds"] = outbounds;
    doc["route"] = QJsonObject{{"rules", rules}, {"final", "C"}};
    Core core(writeDocument(m_dir, doc));
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket s;
    QByteArray reply;
    QVERIFY(openTunnel(s, m_mixed, false, host, quint16(port), &reply));
    const QString expected =
        (host.contains(QLatin1Char(':')) ? QHostAddress(host).toString() : host) +
        QLatin1Char(':') + QString::number(port);
    QTRY_VERIFY_WITH_TIMEOUT(!m_targets->recorded(outbound).isEmpty(), 3000);
    QCOMPARE(m_targets->recorded(outbound), QStringList{expected});
    for (int other = 0; other < 3; ++other) {
        if (other != outbound)
            QVERIFY2(m_targets->recorded(other).isEmpty(),
                     qPrintable(m_targets->recorded(other).join(' ')));
    }
}

void TestDevcoreRun::routingSemantics() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, outbound);
    const QJsonArray rules{
        QJsonObject{{"domain_suffix", QJsonArray{"port.example"}},
                    {"port", QJsonArray{8443}},
                    {"outbound", "A"}},
        QJsonObject{{"domain_suffix", QJsonArray{"a.example"}}, {"outbound", "A"}},
        QJsonObject{{"domain_suffix", QJsonArray{".b.example"}}, {"outbound", "A"}},
        QJsonObject{{"domain_keyword", QJsonArray{"kw"}}, {"outbound", "B"}},
        QJsonObject{{"domain", QJsonArray{"exact.example"}}, {"outbound", "B"}},
        QJsonObject{{"ip_cidr", QJsonArray{"2001:db8::/32", "198.51.100.7"}}, {"outbound", "B"}},
        QJsonObject{{"ip_is_private", true}, {"outbound", "A"}},
    };
    checkRoute(rules, host, port, outbound);
}

// The client here is on loopback, with a source port the system picked (never 1).
void TestDevcoreRun::logicalRules_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("outbound");
    QTest::addRow("and: the source part decides") << "and.example" << 80 << 1;
    QTest::addRow("or: the name") << "or.example" << 80 << 0;
    QTest::addRow("or: the port") << "any.test" << 4444 << 0;
    QTest::addRow("nested inverted or holds") << "nest.example" << 80 << 1;
    QTest::addRow("nested inverted or fails") << "nest.example" << 2 << 2;
    QTest::addRow("inverted source port") << "src.example" << 80 << 0;
    QTest::addRow("source port that is not ours") << "srcp.example" << 80 << 2;
    QTest::addRow("inverted logical rule holds") << "free.test" << 80 << 0;
    QTest::addRow("inverted logical rule fails") << "inv.example" << 80 << 2;
}

void TestDevcoreRun::logicalRules() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, outbound);
    const auto logical = [](const char *mode, QJsonArray rules, const char *to,
                            bool invert = false) {
        QJsonObject r{{"type", "logical"}, {"mode", mode}, {"rules", rules}};
        if (invert)
            r["invert"] = true;
        if (to)
            r["outbound"] = to;
        return r;
    };
    const auto suffix = [](const char *s) { return QJsonObject{{"domain_suffix", QJsonArray{s}}}; };
    const QJsonArray rules{
        logical("and",
                {QJsonObject{{"source_ip_cidr", QJsonArray{"10.0.0.0/8"}}}, suffix("and.example")},
                "A"),
        logical("and",
                {QJsonObject{{"source_ip_cidr", QJsonArray{"127.0.0.0/8", "::1"}}},
                 suffix("and.example")},
                "B"),
        logical("or",
                {QJsonObject{{"domain", QJsonArray{"or.example"}}}, QJsonObject{{"port", 4444}}},
                "A"),
        logical(
            "and",
            {suffix("nest.example"),
             logical("or", {QJsonObject{{"port", 1}}, QJsonObject{{"port", 2}}}, nullptr, true)},
            "B"),
        logical(
            "and",
            {suffix("src.example"), QJsonObject{{"source_port", QJsonArray{1}}, {"invert", true}}},
            "A"),
        logical("and", {suffix("srcp.example"), QJsonObject{{"source_port", QJsonArray{1}}}}, "B"),
        // Every name but these goes to A: they alone are left for the final outbound.
        logical("or",
                {suffix("inv.example"), suffix("nest.example"), suffix("srcp.example"),
                 suffix("other.test")},
                "A", true),
    };
    checkRoute(rules, host, port, outbound);
}

void TestDevcoreRun::rulesPickOutbounds() {
    QJsonObject doc = clientDocument(m_mixed, m_api);
    QJsonArray outbounds = doc["outbounds"].toArray();
    // A bridge: the exit hop is dialled through the entry hop.
    outbounds.prepend(QJsonObject{{"type", "vless"},
                                  {"tag", "exit-b"},
                                  {"server", "exit.example"},
                                  {"server_port", 443},
                                  {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
                                  {"tls", QJsonObject{{"enabled", true}}},
                                  {"detour", "entry-a"}});
    outbounds.prepend(QJsonObject{{"type", "hysteria2"},
                                  {"tag", "entry-a"},
                                  {"server", "entry.example"},
                                  {"server_port", 443},
                                  {"password", "p"},
                                  {"tls", QJsonObject{{"enabled", true}}}});
    doc["outbounds"] = outbounds;
    QJsonObject route = doc["route"].toObject();
    route["rules"] = QJsonArray{
        QJsonObject{{"domain_suffix", QJsonArray{"devcore.test"}},
                    {"port", QJsonArray{m_targets->echoPort}},
                    {"outbound", "exit-b"}},
        QJsonObject{{"ip_cidr", QJsonArray{"127.0.0.0/8"}}, {"outbound", "proxy-l1"}},
        QJsonObject{{"ip_is_private", true}, {"outbound", "direct"}},
    };
    doc["route"] = route;
    Core core(writeDocument(m_dir, doc), resolveEnv());
    QVERIFY(core.waitForPort(m_mixed));

    QTcpSocket byName, byAddress, byNameOtherPort;
    QByteArray reply;
    QVERIFY(openTunnel(byName, m_mixed, false, kTargetName, m_targets->echoPort, &reply));
    QVERIFY(openTunnel(byAddress, m_mixed, true, QStringLiteral("127.0.0.1"), m_targets->echoPort,
                       &reply));
    QVERIFY(openTunnel(byNameOtherPort, m_mixed, true, kTargetName, m_targets->httpPort, &reply));
    byName.write("ping");
    QCOMPARE(readUntil(byName, [](const QByteArray &b) { return b.size() >= 4; }),
             QByteArray("ping"));

    const QJsonObject name = connectionTo(m_api, kTargetName, m_targets->echoPort);
    QCOMPARE(name.value("chains").toArray(), QJsonArray{"exit-b"});
    QCOMPARE(name.value("devcoreDetourChain").toArray(), (QJsonArray{"exit-b", "entry-a"}));
    QCOMPARE(name.value("rule").toString(),
             QStringLiteral("domain_suffix=devcore.test port=%1 => route(exit-b)")
                 .arg(m_targets->echoPort));
    const QJsonObject address =
        connectionTo(m_api, QStringLiteral("127.0.0.1"), m_targets->echoPort);
    QCOMPARE(address.value("chains").toArray(), QJsonArray{"proxy-l1"});
    QCOMPARE(address.value("rule").toString(),
             QStringLiteral("ip_cidr=127.0.0.0/8 => route(proxy-l1)"));
    QCOMPARE(address.value("metadata").toObject().value("destinationIP").toString(),
             QStringLiteral("127.0.0.1"));
    // The name with another port fails the first rule (AND of the groups), and an IP rule never
    // matches a name: it ends at final.
    const QJsonObject other = connectionTo(m_api, kTargetName, m_targets->httpPort);
    QCOMPARE(other.value("chains").toArray(), QJsonArray{"proxy-l1"});
    QCOMPARE(other.value("rule").toString(), QStringLiteral("final"));

    QVERIFY(QDateTime::fromString(name.value("start").toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(name.value("start").toString().endsWith(QLatin1Char('Z')));

    // The API closes one connection by id, then all; a tunnel closed by its client leaves too.
    QCOMPARE(
        apiGet(m_api, "/connections/" + name.value("id").toString().toLatin1(), {}, "DELETE").first,
        204);
    bool closed = false;
    readToClose(byName, &closed);
    QVERIFY(closed);
    QCOMPARE(connectionsOf(m_api).size(), 2);
    byNameOtherPort.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_api).size(), 1, 3000);
    QCOMPARE(apiGet(m_api, "/connections", {}, "DELETE").first, 204);
    readToClose(byAddress, &closed);
    QVERIFY(closed);
    QCOMPARE(connectionsOf(m_api).size(), 0);
}

void TestDevcoreRun::socksOutboundAndMissingRuleOutbound() {
    // A second core acts as the SOCKS5 server that the first one's socks outbound speaks to.
    const quint16 serverMixed = freePort();
    const quint16 serverApi = freePort();
    Core server(writeDocument(m_dir, QJsonDocument(clientDocument(serverMixed, serverApi)).toJson(),
                              QStringLiteral("server.json")),
                resolveEnv());
    QVERIFY(server.waitForPort(serverMixed));

    QJsonObject doc = clientDocument(m_mixed, m_api);
    QJsonArray outbounds = doc["outbounds"].toArray();
    outbounds.prepend(QJsonObject{{"type", "socks"},
                                  {"tag", "proxy-ovpn"},
                                  {"server", "127.0.0.1"},
                                  {"server_port", serverMixed},
                                  {"version", "5"}});
    doc["outbounds"] = outbounds;
    QJsonObject route = doc["route"].toObject();
    route["rules"] = QJsonArray{
        QJsonObject{{"port", QJsonArray{m_targets->echoPort}}, {"outbound", "ghost"}},
        QJsonObject{{"domain", QJsonArray{kTargetName}}, {"outbound", "proxy-ovpn"}},
    };
    doc["route"] = route;
    // The client core passes the name on; the SOCKS5 server resolves it (the client core cannot).
    Core core(writeDocument(m_dir, doc));
    QVERIFY(core.waitForPort(m_mixed));

    QTcpSocket s;
    QByteArray reply;
    QVERIFY(openTunnel(s, m_mixed, false, kTargetName, m_targets->httpPort, &reply));
    QCOMPARE(bodyOf(httpOver(s, "GET /via HTTP/1.1\r\nHost: h\r\n\r\n")),
             QByteArray("path=/via host=h"));
    const QJsonObject atServer = connectionTo(serverApi, kTargetName, m_targets->httpPort);
    QVERIFY2(!atServer.isEmpty(), "the socks server saw no connection");
    QCOMPARE(atServer.value("chains").toArray(), QJsonArray{"proxy-l1"});
    QCOMPARE(connectionTo(m_api, kTargetName, m_targets->httpPort).value("chains").toArray(),
             QJsonArray{"proxy-ovpn"});

    // A rule naming no outbound fails the connection that matches it, with the core's wording.
    QTcpSocket ghost;
    QVERIFY(openTunnel(ghost, m_mixed, false, QStringLiteral("127.0.0.1"), m_targets->echoPort,
                       &reply));
    bool closed = false;
    QCOMPARE(readToClose(ghost, &closed), QByteArray());
    QVERIFY(closed);
    QTRY_VERIFY_WITH_TIMEOUT(core.stderrText().contains("outbound not found: ghost"), 3000);
}

void TestDevcoreRun::trafficCountsBytes() {
    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)));
    QVERIFY(core.waitForPort(m_mixed));
    QVERIFY(core.waitForPort(m_api));
    QTcpSocket stream;
    stream.connectToHost(QHostAddress::LocalHost, m_api);
    QVERIFY(stream.waitForConnected(2000));
    stream.write("GET /traffic HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray got = readUntil(stream, [](const QByteArray &b) { return b.contains("\r\n\r\n"); });
    QVERIFY2(got.startsWith("HTTP/1.1 200 OK\r\n"), got.constData());
    QVERIFY(got.contains("Content-Type: application/json"));

    const QByteArray payload(300 * 1024, 'x');
    QTcpSocket tunnel;
    QByteArray reply;
    QVERIFY(openTunnel(tunnel, m_mixed, false, QStringLiteral("127.0.0.1"), m_targets->echoPort,
                       &reply));
    tunnel.write(payload);
    const QByteArray echoed = readUntil(
        tunnel, [&](const QByteArray &b) { return b.size() >= payload.size(); }, 5000);
    QCOMPARE(echoed.size(), payload.size());

    // Sum the per-second samples until the transfer shows up in full; each line is one object.
    qint64 up = 0;
    qint64 down = 0;
    int samples = 0;
    QByteArray pending = got.mid(got.indexOf("\r\n\r\n") + 4);
    QElapsedTimer t;
    t.start();
    while ((up < payload.size() || down < payload.size()) && t.elapsed() < 5000) {
        if (stream.waitForReadyRead(500))
            pending += stream.readAll();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains("up")) {
                QVERIFY(o.value("up").isDouble() && o.value("down").isDouble());
                up += o.value("up").toInteger();
                down += o.value("down").toInteger();
                ++samples;
            }
        }
    }
    // The tunnel's own CONNECT line is not relayed, so the counts are the payload exactly.
    QCOMPARE(up, qint64(payload.size()));
    QCOMPARE(down, qint64(payload.size()));
    QVERIFY(samples >= 1);
    QCOMPARE(connectionTo(m_api, QStringLiteral("127.0.0.1"), m_targets->echoPort)
                 .value("upload")
                 .toInteger(),
             qint64(payload.size()));
}

void TestDevcoreRun::secretEnforced_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QTest::addRow("no header") << QByteArray() << 401;
    QTest::addRow("wrong secret") << QByteArray("Authorization: Bearer nope\r\n") << 401;
    QTest::addRow("no bearer word") << QByteArray("Authorization: s3cr3t\r\n") << 401;
    QTest::addRow("right secret") << QByteArray("Authorization: Bearer s3cr3t\r\n") << 200;
}

void TestDevcoreRun::secretEnforced() {
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    QJsonObject doc = clientDocument(m_mixed, m_api);
    doc["experimental"] =
        QJsonObject{{"clash_api",
                     QJsonObject{{"external_controller", QStringLiteral("127.0.0.1:%1").arg(m_api)},
                                 {"secret", "s3cr3t"}}}};
    Core core(writeDocument(m_dir, doc));
    QVERIFY(core.waitForPort(m_api));
    for (const QByteArray &path : {QByteArray("/version"), QByteArray("/connections")}) {
        const auto [code, body] = apiGet(m_api, path, headers);
        QCOMPARE(code, status);
        if (status == 401)
            QCOMPARE(body, QByteArray(R"({"message":"Unauthorized"})"));
    }
}

// A line whose tag needs percent-encoding, a blocked one, and the API behind a secret.
QJsonObject TestDevcoreRun::delayDocument() const {
    QJsonObject doc = clientDocument(m_mixed, m_api);
    doc["outbounds"] = QJsonArray{QJsonObject{{"type", "direct"}, {"tag", "香港 01"}},
                                  QJsonObject{{"type", "block"}, {"tag", "blocked"}},
                                  QJsonObject{{"type", "direct"}, {"tag", "direct"}}};
    doc["route"] = QJsonObject{{"final", "direct"}};
    doc["experimental"] =
        QJsonObject{{"clash_api",
                     QJsonObject{{"external_controller", QStringLiteral("127.0.0.1:%1").arg(m_api)},
                                 {"secret", "s3cr3t"}}}};
    return doc;
}

void TestDevcoreRun::proxyDelay_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("server"); // "answers", "slow" (never answers), "down"
    QTest::addColumn<QString>("query");  // {url} is the server's URL
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // empty: {"delay": n} with n >= 0
    const QString line = QStringLiteral("香港 01");
    const QString ok = QStringLiteral("url={url}&timeout=5000");
    const QByteArray right = "s3cr3t";
    const QByteArray bad = R"({"message":"Body invalid"})";
    const QByteArray failed = R"({"message":"An error occurred in the delay test"})";
    QTest::addRow("answers") << line << "answers" << ok << right << 200 << QByteArray();
    QTest::addRow("slow past the time-out")
        << line << "slow" << QStringLiteral("url={url}&timeout=300") << right << 504
        << QByteArray(R"({"message":"Timeout"})");
    QTest::addRow("server down") << line << "down" << ok << right << 503 << failed;
    QTest::addRow("blocked line") << "blocked"
                                  << "answers" << ok << right << 503 << failed;
    QTest::addRow("unknown tag") << "香港 02"
                                 << "answers" << ok << right << 404
                                 << QByteArray(R"({"message":"Resource not found"})");
    QTest::addRow("no url") << line << "answers" << QStringLiteral("timeout=5000") << right << 400
                            << bad;
    QTest::addRow("not an http url")
        << line << "answers" << QStringLiteral("url=ftp%3A%2F%2F127.0.0.1%2F&timeout=5000") << right
        << 400 << bad;
    QTest::addRow("no timeout") << line << "answers" << QStringLiteral("url={url}") << right << 400
                                << bad;
    QTest::addRow("timeout not a number")
        << line << "answers" << QStringLiteral("url={url}&timeout=5s") << right << 400 << bad;
    QTest::addRow("timeout past 16 bits")
        << line << "answers" << QStringLiteral("url={url}&timeout=40000") << right << 400 << bad;
    QTest::addRow("wrong secret") << line << "answers" << ok << QByteArray("nope") << 401
                                  << QByteArray(R"({"message":"Unauthorized"})");
}

void TestDevcoreRun::proxyDelay() {
    QFETCH(QString, tag);
    QFETCH(QString, server);
    QFETCH(QString, query);
    QFETCH(QByteArray, secret);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // Accepts (through the listen backlog) and never answers; closed when the row ends.
    QTcpServer slow;
    QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server == QLatin1String("answers") ? m_targets->httpPort
                         : server == QLatin1String("slow")  ? slow.serverPort()
                                                            : freePort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/generate_204?probe=1").arg(port);
    query.replace(QStringLiteral("{url}"), QString::fromLatin1(QUrl::toPercentEncoding(url)));

    Core core(writeDocument(m_dir, delayDocument()));
    QVERIFY(core.waitForPort(m_api));
    const QByteArray path = "/proxies/" + QUrl::toPercentEncoding(tag) + "/delay?" + query.toUtf8();
    const auto [code, answer] = apiGet(m_api, path, "Authorization: Bearer " + secret + "\r\n");
    QCOMPARE(code, status);
    if (!body.isEmpty()) {
        QCOMPARE(answer, body);
        return;
    }
    const QJsonObject o = QJsonDocument::fromJson(answer).object();
    QCOMPARE(o.keys(), QStringList{"delay"});
    QVERIFY2(o.value("delay").isDouble() && o.value("delay").toInt(-1) >= 0, answer.constData());
    // Measured by a real request to the URL, path and query included.
    QVERIFY(m_targets->requestLines().contains("GET /generate_204?probe=1 HTTP/1.1"));
}

// A probe answers later; a request pipelined behind it on the same connection waits its turn.
void TestDevcoreRun::proxyDelayKeepsRequestOrder() {
    QTcpServer slow;
    QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
    Core core(writeDocument(m_dir, delayDocument()));
    QVERIFY(core.waitForPort(m_api));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, m_api);
    QVERIFY(s.waitForConnected(5000));
    const QByteArray auth = "Host: 127.0.0.1\r\nAuthorization: Bearer s3cr3t\r\n\r\n";
    const QByteArray url =
        QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:%1/").arg(slow.serverPort()));
    s.write("GET /proxies/direct/delay?timeout=300&url=" + url + " HTTP/1.1\r\n" + auth +
            "GET /version HTTP/1.1\r\n" + auth);
    const QByteArray both = readUntil(s, [](const QByteArray &b) {
        return b.contains(R"({"message":"Timeout"})") && b.contains("\"version\"");
    });
    QVERIFY2(both.startsWith("HTTP/1.1 504 Gateway Timeout\r\n"), both.constData());
    QVERIFY(both.indexOf(R"({"message":"Timeout"})") < both.indexOf("\"version\""));
}

void TestDevcoreRun::startFailures_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    QTest::addRow("mixed port taken")
        << "port"
        << "FATAL[0000] start service: start inbound/mixed[mixed-in]: listen tcp "
           "127.0.0.1:{mixed}: bind: address already in use";
    QTest::addRow("api port taken")
        << "api"
        << "FATAL[0000] start service: finish-start clash server: external controller listen "
           "error: listen tcp 127.0.0.1:{api}: bind: address already in use";
    QTest::addRow("dangling detour")
        << "detour"
        << "FATAL[0000] start service: dependency[ghost] not found for outbound[proxy-l1]";
    QTest::addRow("detour cycle") << "cycle"
                                  << "FATAL[0000] start service: circular outbound dependency: "
                                     "proxy-l1 -> direct -> proxy-l1";
    QTest::addRow("dangling final")
        << "final"
        << "FATAL[0000] start service: default outbound not found: ghost";
    QTest::addRow("decode error") << "decode"
                                  << "FATAL[0000] decode config at";
    QTest::addRow("build error")
        << "build"
        << "FATAL[0000] create service: initialize outbound[0]: TLS required";
}

void TestDevcoreRun::startFailures() {
    QFETCH(QString, what);
    QFETCH(QString, expected);
    QJsonObject doc = clientDocument(m_mixed, m_api);
    QJsonArray outbounds = doc["outbounds"].toArray();
    QJsonObject proxy = outbounds[0].toObject();
    QTcpServer blocker;
    if (what == QLatin1String("port"))
        QVERIFY(blocker.listen(QHostAddress::LocalHost, m_mixed));
    else if (what == QLatin1String("api"))
        QVERIFY(blocker.listen(QHostAddress::LocalHost, m_api));
    else if (what == QLatin1String("detour"))
        proxy["detour"] = "ghost";
    else if (what == QLatin1String("cycle")) {
        proxy["detour"] = "direct";
        outbounds[1] = QJsonObject{{"type", "direct"}, {"tag", "direct"}, {"detour", "proxy-l1"}};
    } else if (what == QLatin1String("final")) {
        QJsonObject route = doc["route"].toObject();
        route["final"] = "ghost";
        doc["route"] = route;
    } else if (what == QLatin1String("decode"))
        proxy["server_port"] = "443";
    else if (what == QLatin1String("build")) {
        proxy["type"] = "anytls";
        proxy.remove("tls");
    }
    outbounds[0] = proxy;
    doc["outbounds"] = outbounds;
    const Finished r = runToEnd({"--disable-color", "run", "-c", writeDocument(m_dir, doc)});
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 1);
    const QString line = lastLine(r.stderrText);
    expected.replace(QLatin1String("{mixed}"), QString::number(m_mixed))
        .replace(QLatin1String("{api}"), QString::number(m_api));
    QVERIFY2(line.startsWith(expected), qPrintable(line));
}

void TestDevcoreRun::sigtermExitsZero() {
    Core core(writeDocument(m_dir, clientDocument(m_mixed, m_api)));
    QVERIFY(core.waitForPort(m_mixed));
    QTcpSocket open; // an open tunnel does not hold the exit up
    QByteArray reply;
    QVERIFY(
        openTunnel(open, m_mixed, false, QStringLiteral("127.0.0.1"), m_targets->echoPort, &reply));
    core.terminate();
    QVERIFY(core.waitForExit(3000));
    QCOMPARE(core.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(core.process().exitCode(), 0);
    QVERIFY(!canConnect(m_mixed));
    QVERIFY(!canConnect(m_api));
    QVERIFY(!core.stderrText().contains("FATAL"));
}

void TestDevcoreRun::testSwitches() {
    const QString config = writeDocument(m_dir, clientDocument(m_mixed, m_api));
    {
        // Exits by itself with 1 and says why on its last line.
        QElapsedTimer t;
        t.start();
        const Finished r =
            runToEnd({"--disable-color", "run", "-c", config}, {"DEVCORE_EXIT_AFTER_MS=300"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(t.elapsed() >= 250);
        QVERIFY2(lastLine(r.stderrText).contains(QLatin1String("DEVCORE_EXIT_AFTER_MS=300")),
                 r.stderrText.constData());
    }
    {
        // Ignores SIGTERM: still serving after it, until killed.
        Core core(config, {"DEVCORE_IGNORE_SIGTERM=1"});
        QVERIFY(core.waitForPort(m_mixed));
        core.terminate();
        QVERIFY(!core.waitForExit(500));
        QVERIFY(canConnect(m_mixed));
        core.process().kill();
        QVERIFY(core.waitForExit(2000));
    }
    {
        // Prints the requested number of lines first (even for a check).
        const Finished r =
            runToEnd({"--disable-color", "check", "-c", config}, {"DEVCORE_STDERR_LINES=20"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.stderrText.count('\n'), 20);
    }
    {
        // Binds only after the delay.
        Core core(config, {"DEVCORE_BIND_DELAY_MS=800"});
        // A window: the port must stay closed for a while before the delayed bind.
        QThread::msleep(300);
        QVERIFY(!canConnect(m_mixed));
        QVERIFY(core.waitForPort(m_mixed, 3000));
    }
}

QTEST_GUILESS_MAIN(TestDevcoreRun)
#include "tst_devcore_run.moc"
