// The core's traffic stream on its own: the line parser, and the stream against a local server
// that plays the core's control API.

#include "core/tunnel_traffic_stream.h"
#include "support/supervisor_support.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <limits>

using namespace supervisor_test;

namespace {

// A server that answers /traffic with a close-delimited body the test writes line by line.
class TrafficServer : public QObject {
public:
    TrafficServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                client = s;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    head += s->readAll();
                    if (answer && !answered && head.contains("\r\n\r\n")) {
                        answered = true;
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                 "Connection: close\r\n\r\n");
                    }
                });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    void send(const QByteArray &bytes) {
        client->write(bytes);
        client->flush();
    }

    QPointer<QTcpSocket> client;
    QByteArray head;
    bool answer = true;
    bool answered = false;

private:
    QTcpServer m_server;
};

using Sample = std::pair<qint64, qint64>;

using Sample = std::pair<qint64, qint64>;

} // namespace

class TestTrafficStream : public QObject {
    Q_OBJECT

private slots:
    void parsesTrafficLines_data();
    void parsesTrafficLines();
    void streamsTrafficWithSecret();
    void trafficStreamStopsCleanly();
};

void TestTrafficStream::parsesTrafficLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<Sample>>("expected");

    QTest::addRow("down first") << QByteArray(R"({"up":1024,"down":2048})")
                                << std::optional<Sample>(Sample{2048, 1024});
    QTest::addRow("fraction truncated")
        << QByteArray(R"({"up":0.9,"down":1500.7})") << std::optional<Sample>(Sample{1500, 0});
    QTest::addRow("no members") << QByteArray(R"({"x":1})") << std::optional<Sample>(Sample{0, 0});
    QTest::addRow("null counts as 0")
        << QByteArray(R"({"up":null,"down":5})") << std::optional<Sample>(Sample{5, 0});
    QTest::addRow("padded") << QByteArray("  {\"up\":1,\"down\":2}\r ")
                            << std::optional<Sample>(Sample{2, 1});
    QTest::addRow("blank") << QByteArray("   ") << std::optional<Sample>();
    QTest::addRow("not json") << QByteArray("hello") << std::optional<Sample>();
    QTest::addRow("not an object") << QByteArray("[1,2]") << std::optional<Sample>();
    QTest::addRow("string value") << QByteArray(R"({"up":"1","down":2})")
                                  << std::optional<Sample>();
    QTest::addRow("bool value") << QByteArray(R"({"up":1,"down":true})") << std::optional<Sample>();
    QTest::addRow("huge value saturates")
        << QByteArray(R"({"up":1e300,"down":1})")
        << std::optional<Sample>(Sample{1, std::numeric_limits<qint64>::max()});
    QTest::addRow("binary junk") << QByteArray("\x00\xff{\x01", 4) << std::optional<Sample>();
}

void TestTrafficStream::parsesTrafficLines() {
    QFETCH(QByteArray, line);
    QFETCH(std::optional<Sample>, expected);
    QCOMPARE(TunnelTrafficStream::_parseTrafficLine(line), expected);
}

void TestTrafficStream::streamsTrafficWithSecret() {
    TrafficServer server;
    LoopbackProxy envProxy;
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(envProxy.port()));
    TunnelTrafficStream stream;
    QList<Sample> samples;
    stream._startClashTrafficStream(server.port(), QStringLiteral("s3cret"),
                                    [&samples](qint64 down, qint64 up) {
                                        samples.append({down, up});
                                    });
    QTRY_VERIFY(server.answered);
    qunsetenv("http_proxy");
    QVERIFY(server.head.startsWith("GET /traffic HTTP/1.1\r\n"));
    QVERIFY(server.head.contains("\r\nAuthorization: Bearer s3cret\r\n"));
    QCOMPARE(envProxy.requestLines.size(), 0);

    // Lines split across writes, blank lines and junk between samples.
    server.send("{\"up\":1024,\"down\":2048}\n\n{\"up\":");
    server.send("3,\"down\":4}\nnot json\n[1]\n");
    server.send("{\"down\":1500.7}\r\n");
    QTRY_COMPARE(samples.size(), 3);
    QCOMPARE(samples, (QList<Sample>{{2048, 1024}, {4, 3}, {1500, 0}}));

    // A line that never ends does not pile up without bound, and the stream goes on after it.
    server.send(QByteArray(200 * 1024, 'x'));
    server.send("\n{\"up\":7,\"down\":8}\n");
    QTRY_COMPARE(samples.size(), 4);
    QCOMPARE(samples.last(), Sample(8, 7));

    // The core ending the stream leaves no client behind.
    server.client->disconnectFromHost();
    QTRY_VERIFY(!stream.isOpen());
}

void TestTrafficStream::trafficStreamStopsCleanly() {
    TunnelTrafficStream stream;
    int calls = 0;
    const auto count = [&calls](qint64, qint64) { ++calls; };

    // No port, no stream.
    stream._startClashTrafficStream(0, {}, count);
    QVERIFY(!stream.isOpen());

    // Stopped while streaming: lines sent afterwards reach nobody.
    TrafficServer server;
    stream._startClashTrafficStream(server.port(), {}, count);
    QTRY_VERIFY(server.answered);
    server.send("{\"up\":1,\"down\":1}\n");
    QTRY_COMPARE(calls, 1);
    stream._stopTrafficStreams();
    QVERIFY(!stream.isOpen());
    if (server.client && server.client->state() == QAbstractSocket::ConnectedState)
        server.send("{\"up\":2,\"down\":2}\n");
    // A window: a line that reaches nobody leaves no event to wait for.
    QTest::qWait(150);
    QCOMPARE(calls, 1);

    // Stopped while the request is still unanswered: the connection is closed, no callback.
    TrafficServer silent;
    silent.answer = false;
    stream._startClashTrafficStream(silent.port(), {}, count);
    QTRY_VERIFY(!silent.head.isEmpty());
    stream._stopTrafficStreams();
    QTRY_VERIFY(!silent.client || silent.client->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(calls, 1);

    // A second start replaces the first stream.
    TrafficServer a;
    TrafficServer b;
    stream._startClashTrafficStream(a.port(), {}, count);
    QTRY_VERIFY(a.answered);
    stream._startClashTrafficStream(b.port(), {}, count);
    QTRY_VERIFY(b.answered);
    QTRY_VERIFY(!a.client || a.client->state() == QAbstractSocket::UnconnectedState);
    b.send("{\"up\":1,\"down\":1}\n");
    QTRY_COMPARE(calls, 2);
}

QTEST_GUILESS_MAIN(TestTrafficStream)
#include "tst_tunnel_traffic_stream.moc"
