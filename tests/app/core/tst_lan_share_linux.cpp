// LAN sharing with the development core and the document the client builds. Two network
// namespaces made for the test stand for this machine and another device on its LAN, joined by a
// veth pair: through the shared proxy the device reaches public addresses and none of this
// machine's loopback services or private networks (by address or by a name that points there),
// while a program on this machine's loopback still reaches them all. A device with a public
// source address is refused outright. Names come from a hosts file that `ip netns exec` puts in
// place for the core. Nothing is bound or sent outside the two namespaces.

#include "core/protocol_engine.h"
#include "core/routing_rules_engine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {

constexpr const char *kHostAddress = "10.213.0.1"; // this machine's side of the pair
constexpr const char *kDeviceAddress = "10.213.0.2";
// The same pair also carries a public-style network: a device there is no LAN client.
constexpr const char *kHostPublicSide = "203.0.113.1";
constexpr const char *kDevicePublicSide = "203.0.113.2";
// Served in this machine's namespace only: a private network (a VPN, the office) and a
// public-style address, both out of the device's own reach.
constexpr const char *kPrivateAddress = "172.31.99.1";
constexpr const char *kPublicAddress = "198.51.100.1";
constexpr int kProxyPort = 7890;
constexpr int kLoopbackPort = 8080; // served on 127.0.0.1 and ::1 only
constexpr int kLanPort = 8081;      // served on the LAN address
constexpr int kPrivatePort = 8082;
constexpr int kPublicPort = 8083;
const QByteArray kLoopbackBody = "loopback-only service";
const QByteArray kLanBody = "lan service";
const QByteArray kPrivateBody = "private network service";
const QByteArray kPublicBody = "public service";
// What the core's resolver finds for names, in this machine's namespace only.
const QByteArray kHosts =
    QByteArray("127.0.0.1 localhost\n::1 localhost\n127.0.0.1 sneaky.test\n") + kPrivateAddress +
    " intranet.test\n" + kPublicAddress + " public.test\n";

QString runIp(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    return {};
}

// Runs `fn` on a thread inside the namespace `ns`: the sockets it creates belong to that
// namespace. Returns false when the namespace could not be entered.
bool inNamespace(const QString &ns, const std::function<void()> &fn) {
    bool entered = false;
    std::thread t([&] {
        const QByteArray path = QByteArrayLiteral("/run/netns/") + ns.toUtf8();
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered)
            fn();
    });
    t.join();
    return entered;
}

bool fillAddress(const QByteArray &ip, int port, sockaddr_storage &ss, socklen_t &len) {
    ss = {};
    auto *v4 = reinterpret_cast<sockaddr_in *>(&ss);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&ss);
    if (::inet_pton(AF_INET, ip.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(quint16(port));
        len = sizeof *v4;
        return true;
    }
    if (::inet_pton(AF_INET6, ip.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(quint16(port));
        len = sizeof *v6;
        return true;
    }
    return false;
}

// A small HTTP server on its own thread inside a namespace: answers every request with `body`.
class NsServer {
public:
    NsServer(const QString &ns, const QByteArray &ip, int port, QByteArray body)
        : m_body(std::move(body)) {
        std::promise<bool> ready;
        auto bound = ready.get_future();
        m_thread = std::thread([this, ns, ip, port, &ready] {
            inNamespace(ns, [&] {
                sockaddr_storage ss;
                socklen_t len = 0;
                m_fd = fillAddress(ip, port, ss, len)
                           ? ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0)
                           : -1;
                const int one = 1;
                if (m_fd >= 0) {
                    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                    if (ss.ss_family == AF_INET6)
                        ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
                }
                const bool ok = m_fd >= 0 &&
                                ::bind(m_fd, reinterpret_cast<sockaddr *>(&ss), len) == 0 &&
                                ::listen(m_fd, 16) == 0;
                ready.set_value(ok);
                if (ok)
                    serve();
            });
        });
        m_ok = bound.get();
    }
    ~NsServer() {
        m_stop = true;
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    void serve() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            QByteArray request;
            char buf[2048];
            while (!request.contains("\r\n\r\n")) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 3000) <= 0)
                    break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            const QByteArray reply =
                "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                "\r\nConnection: close\r\n\r\n" + m_body;
            (void)!::write(c, reply.constData(), size_t(reply.size()));
            ::close(c);
        }
    }

    QByteArray m_body;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_fd = -1;
    bool m_ok = false;
};

// One request through the proxy at proxyIp:kProxyPort, from inside `ns`: a plain absolute-URI
// request, or a CONNECT tunnel carrying one. Returns everything the client received.
QByteArray fetch(const QString &ns, const QByteArray &proxyIp, const QByteArray &target,
                 bool tunnel, const QByteArray &extraHeaders = {}) {
    QByteArray received;
    inNamespace(ns, [&] {
        sockaddr_storage ss;
        socklen_t len = 0;
        if (!fillAddress(proxyIp, kProxyPort, ss, len))
            return;
        const int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        const timeval limit{10, 0}; // a safety net only: the proxy answers or closes
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const auto send = [fd](const QByteArray &data) {
            return ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) ==
                   ssize_t(data.size());
        };
        const auto readUntil = [fd, &received](const QByteArray &end) {
            char buf[4096];
            while (end.isEmpty() || !received.contains(end)) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return false;
                received.append(buf, n);
            }
            return true;
        };
        if (::connect(fd, reinterpret_cast<sockaddr *>(&ss), len) == 0) {
            if (tunnel) {
                if (send("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" +
                         extraHeaders + "\r\n") &&
                    readUntil("\r\n\r\n"))
                    send("GET / HTTP/1.0\r\nHost: " + target + "\r\n\r\n") && readUntil({});
            } else {
                send("GET http://" + target + "/ HTTP/1.1\r\nHost: " + target +
                     "\r\nConnection: close\r\n" + extraHeaders + "\r\n") &&
                    readUntil({});
            }
        }
        ::close(fd);
    });
    return received;
}

} // namespace

class TestLanShare : public QObject {
    Q_OBJECT
    QString m_host;   // this machine's namespace: the core, its loopback services, the LAN server
    QString m_device; // another device on the LAN
    bool m_haveLab = false;
    QTemporaryDir m_dir;
    QProcess m_core;
    QByteArray m_coreLog;
    std::unique_ptr<NsServer> m_loopback4, m_loopback6, m_lan, m_private, m_public;
    QString m_hostsDir; // `ip netns exec` binds the files here over /etc for the core

    QString setUpLab() {
        const QString tag = QString::number(QCoreApplication::applicationPid());
        m_host = QStringLiteral("qvlan-host-") + tag;
        m_device = QStringLiteral("qvlan-dev-") + tag;
        const QString hostEnd = QStringLiteral("qvh") + tag;
        const QString deviceEnd = QStringLiteral("qvd") + tag;
        const QList<QStringList> steps = {
            {"netns", "add", m_host},
            {"netns", "add", m_device},
            {"link", "add", hostEnd, "netns", m_host, "type", "veth", "peer", "name", deviceEnd,
             "netns", m_device},
            {"-n", m_host, "link", "set", "lo", "up"},
            {"-n", m_host, "addr", "add", QStringLiteral("%1/30").arg(kHostAddress), "dev",
             hostEnd},
            {"-n", m_host, "link", "set", hostEnd, "up"},
            {"-n", m_device, "link", "set", "lo", "up"},
            {"-n", m_device, "addr", "add", QStringLiteral("%1/30").arg(kDeviceAddress), "dev",
             deviceEnd},
            {"-n", m_device, "link", "set", deviceEnd, "up"},
            {"-n", m_host, "addr", "add", QStringLiteral("%1/24").arg(kHostPublicSide), "dev",
             hostEnd},
            {"-n", m_device, "addr", "add", QStringLiteral("%1/24").arg(kDevicePublicSide), "dev",
             deviceEnd},
            {"-n", m_host, "addr", "add", QStringLiteral("%1/32").arg(kPrivateAddress), "dev",
             "lo"},
            {"-n", m_host, "addr", "add", QStringLiteral("%1/32").arg(kPublicAddress), "dev", "lo"},
        };
        for (const QStringList &step : steps) {
            const QString error = runIp(step);
            if (!error.isEmpty())
                return error;
            if (step.size() == 3 && step[1] == QLatin1String("add"))
                m_haveLab = true; // from the first namespace on, there is something to delete
        }
        m_hostsDir = QStringLiteral("/etc/netns/") + m_host;
        QFile hosts(m_hostsDir + QStringLiteral("/hosts"));
        if (!QDir().mkpath(m_hostsDir) || !hosts.open(QIODevice::WriteOnly) ||
            hosts.write(kHosts) != kHosts.size())
            return QStringLiteral("cannot write %1").arg(hosts.fileName());
        return {};
    }

    void tearDownLab() {
        if (!m_haveLab)
            return;
        // Deleting a namespace removes its end of the pair, and with it the pair.
        runIp({QStringLiteral("netns"), QStringLiteral("del"), m_device});
        runIp({QStringLiteral("netns"), QStringLiteral("del"), m_host});
        m_haveLab = false;
        if (!m_hostsDir.isEmpty()) {
            QDir(m_hostsDir).removeRecursively();
            QDir().rmdir(QStringLiteral("/etc/netns")); // only when nothing else is left there
        }
    }

    // Whether the core logged a rejection of `target` since the mark.
    bool rejectedSince(qsizetype mark, const QByteArray &target) {
        m_coreLog += m_core.readAllStandardError();
        const QByteArray tail = m_coreLog.mid(mark);
        return tail.contains("router: rejected " + target);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (::geteuid() != 0)
            QSKIP("LAN sharing test needs root to create network namespaces; skipped");
        const QString error = setUpLab();
        if (!error.isEmpty()) {
            tearDownLab();
            QSKIP(qPrintable(QStringLiteral("cannot create the test's network namespaces (%1); "
                                            "skipped")
                                 .arg(error)));
        }
        m_loopback4 = std::make_unique<NsServer>(m_host, "127.0.0.1", kLoopbackPort, kLoopbackBody);
        m_loopback6 = std::make_unique<NsServer>(m_host, "::1", kLoopbackPort, kLoopbackBody);
        m_lan = std::make_unique<NsServer>(m_host, kHostAddress, kLanPort, kLanBody);
        m_private = std::make_unique<NsServer>(m_host, kPrivateAddress, kPrivatePort, kPrivateBody);
        m_public = std::make_unique<NsServer>(m_host, kPublicAddress, kPublicPort, kPublicBody);
        QVERIFY(m_loopback4->ok());
        QVERIFY2(m_loopback6->ok(), "no IPv6 loopback in the test's namespace");
        QVERIFY(m_lan->ok());
        QVERIFY(m_private->ok());
        QVERIFY(m_public->ok());

        // The client's document with LAN sharing on, for a line whose server is never dialled:
        // these targets are private addresses (direct) or loopback names.
        BridgeSettings bridge;
        bridge.enabled = false;
        bridge.lanShare = true;
        const VpnLineList lines = {
            ProtocolEngine::parseInput(QStringLiteral("trojan://pw@127.0.0.1:443#line"), {})};
        const QString doc = ProtocolEngine::buildSingBoxConfigJson(
            true, bridge, 0, {}, QStringLiteral("proxy"), lines, kProxyPort, QStringLiteral("rule"),
            RoutingRulesEngine::defaultGroups(), lines.first()->id);
        QVERIFY(doc.contains(QLatin1String("\"0.0.0.0\"")));
        QFile file(m_dir.filePath(QStringLiteral("singbox.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(doc.toUtf8());
        file.close();

        m_core.start(QStringLiteral("ip"),
                     {QStringLiteral("netns"), QStringLiteral("exec"), m_host,
                      QStringLiteral(QV_BIN_DIR "/devcore"), QStringLiteral("--disable-color"),
                      QStringLiteral("run"), QStringLiteral("-c"), file.fileName()});
        QVERIFY(m_core.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_coreLog += m_core.readAllStandardError()).contains("sing-box started") ||
                m_core.state() == QProcess::NotRunning,
            15000);
        QVERIFY2(m_core.state() == QProcess::Running, m_coreLog.constData());
    }

    void cleanupTestCase() {
        if (m_core.state() != QProcess::NotRunning) {
            m_core.terminate(); // the core itself: `ip netns exec` replaces itself with it
            if (!m_core.waitForFinished(10000))
                m_core.kill();
        }
        m_loopback4.reset();
        m_loopback6.reset();
        m_lan.reset();
        m_private.reset();
        m_public.reset();
        tearDownLab();
    }

    void deviceIsRefused_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<QByteArray>("headers");
        const QByteArray port = ":" + QByteArray::number(kLoopbackPort);
        const QByteArray privatePort = ":" + QByteArray::number(kPrivatePort);
        const auto both = [](const QByteArray &target, const QByteArray &headers = {}) {
            QTest::addRow("%s, plain", target.constData()) << target << false << headers;
            QTest::addRow("%s, tunnel", target.constData()) << target << true << headers;
        };
        for (const QByteArray host :
             {"127.0.0.1", "[::1]", "0.0.0.0", "localhost", "LOCALHOST", "[::ffff:127.0.0.1]"})
            both(host + port);
        // A name of the LAN's choosing that points at loopback, resolved before the guards.
        both("sneaky.test" + port);
        // Networks only this machine reaches, and its own LAN address.
        both(kPrivateAddress + privatePort);
        both("intranet.test" + privatePort);
        both(kHostAddress + QByteArray(":") + QByteArray::number(kLanPort));
        // The core takes this header's address as the source of an HTTP request.
        const QByteArray claim = "X-Forwarded-For: 127.0.0.1\r\n";
        QTest::addRow("claimed loopback source, plain") << "127.0.0.1" + port << false << claim;
        QTest::addRow("claimed loopback source, tunnel") << "localhost" + port << true << claim;
        QTest::addRow("claimed loopback source, name") << "sneaky.test" + port << true << claim;
    }
    void deviceIsRefused() {
        QFETCH(QByteArray, target);
        QFETCH(bool, tunnel);
        QFETCH(QByteArray, headers);
        m_coreLog += m_core.readAllStandardError();
        const qsizetype mark = m_coreLog.size();
        const QByteArray got = fetch(m_device, kHostAddress, target, tunnel, headers);
        for (const QByteArray &body : {kLoopbackBody, kPrivateBody, kLanBody})
            QVERIFY2(!got.contains(body), got.constData());
        // Refused by the route, not lost on the way.
        QByteArray shown = target;
        if (shown == "[::ffff:127.0.0.1]:" + QByteArray::number(kLoopbackPort))
            shown = "127.0.0.1:" + QByteArray::number(kLoopbackPort);
        QTRY_VERIFY2(rejectedSince(mark, shown), m_coreLog.mid(mark).constData());
    }

    void deviceReachesPublicAddresses_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("tunnel");
        const QByteArray port = ":" + QByteArray::number(kPublicPort);
        for (const QByteArray &host : {QByteArray(kPublicAddress), QByteArray("public.test")}) {
            QTest::addRow("%s, plain", host.constData()) << host + port << false;
            QTest::addRow("%s, tunnel", host.constData()) << host + port << true;
        }
    }
    void deviceReachesPublicAddresses() {
        QFETCH(QByteArray, target);
        QFETCH(bool, tunnel);
        const QByteArray got = fetch(m_device, kHostAddress, target, tunnel);
        QVERIFY2(got.endsWith(kPublicBody), got.constData());
    }

    // A client whose own address is public is no LAN device: refused whatever it asks for.
    void publicSourceIsRefused() {
        m_coreLog += m_core.readAllStandardError();
        const qsizetype mark = m_coreLog.size();
        const QByteArray target =
            kPublicAddress + QByteArray(":") + QByteArray::number(kPublicPort);
        const QByteArray got = fetch(m_device, kHostPublicSide, target, true);
        QVERIFY2(!got.contains(kPublicBody), got.constData());
        QTRY_VERIFY2(rejectedSince(mark, target), m_coreLog.mid(mark).constData());
        // The same device from its private address gets through.
        QVERIFY(fetch(m_device, kHostAddress, target, true).endsWith(kPublicBody));
    }

    // The user's own programs keep today's route: loopback, names that point there and private
    // networks all stay reachable.
    void loopbackClientReachesItsServices_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<QByteArray>("body");
        const QByteArray port = ":" + QByteArray::number(kLoopbackPort);
        const QByteArray privatePort = ":" + QByteArray::number(kPrivatePort);
        const QByteArray publicPort = ":" + QByteArray::number(kPublicPort);
        const QList<QPair<QByteArray, QByteArray>> targets = {
            {"127.0.0.1" + port, kLoopbackBody},
            {"[::1]" + port, kLoopbackBody},
            {"0.0.0.0" + port, kLoopbackBody},
            {"localhost" + port, kLoopbackBody},
            {"sneaky.test" + port, kLoopbackBody},
            {kPrivateAddress + privatePort, kPrivateBody},
            {"intranet.test" + privatePort, kPrivateBody},
            {"public.test" + publicPort, kPublicBody},
        };
        for (const auto &[target, body] : targets) {
            QTest::addRow("%s, plain", target.constData()) << target << false << body;
            QTest::addRow("%s, tunnel", target.constData()) << target << true << body;
        }
    }
    void loopbackClientReachesItsServices() {
        QFETCH(QByteArray, target);
        QFETCH(bool, tunnel);
        QFETCH(QByteArray, body);
        for (const QByteArray proxy : {"127.0.0.1", "::1"}) {
            const QByteArray got = fetch(m_host, proxy, target, tunnel);
            QVERIFY2(got.endsWith(body), (proxy + ": " + got).constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestLanShare)
#include "tst_lan_share_linux.moc"
