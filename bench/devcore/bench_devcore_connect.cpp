// Sends N MiB (256 by default) over loopback to a sink, once directly and once through devcore's
// HTTP CONNECT tunnel, and prints both rates and their ratio (best of several rounds each).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunk = 1 << 20;

// A listening socket on a kernel-chosen loopback port, or -1 (the reason on stderr).
int listenLoopback(quint16 &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        std::fprintf(stderr, "socket: %s\n", std::strerror(errno));
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const char *failed = nullptr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        failed = "bind 127.0.0.1:0";
    else if (::listen(fd, 16) != 0)
        failed = "listen";
    else if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        failed = "getsockname";
    if (failed) {
        std::fprintf(stderr, "%s: %s\n", failed, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

int connectLoopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Accepts connections forever; reads each to its end, then answers with one byte.
void sinkLoop(int listener) {
    std::vector<char> buffer(kChunk);
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            return;
        while (::read(c, buffer.data(), buffer.size()) > 0) {
        }
        const char ack = 'k';
        (void)::write(c, &ack, 1);
        ::close(c);
    }
}

// Sends `bytes` on `fd`, half-closes, waits for the sink's byte; returns seconds.
double transfer(int fd, qint64 bytes) {
    std::vector<char> buffer(kChunk, 'x');
    QElapsedTimer t;
    t.start();
    qint64 left = bytes;
    while (left > 0) {
        const ssize_t n =
            ::write(fd, buffer.data(), size_t(qMin<qint64>(left, qint64(buffer.size()))));
        if (n <= 0)
            return -1;
        left -= n;
    }
    ::shutdown(fd, SHUT_WR);
    char ack = 0;
    if (::read(fd, &ack, 1) != 1)
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

bool openConnectTunnel(int fd, quint16 target) {
    const QByteArray req =
        "CONNECT 127.0.0.1:" + QByteArray::number(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::write(fd, req.constData(), size_t(req.size())) != req.size())
        return false;
    QByteArray reply;
    char c;
    while (!reply.endsWith("\r\n\r\n") && ::read(fd, &c, 1) == 1)
        reply += c;
    return reply.startsWith("HTTP/1.1 200");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const qint64 bytes = mib * 1024 * 1024;

    quint16 sinkPort = 0;
    const int sink = listenLoopback(sinkPort);
    if (sink < 0)
        return 1;
    std::thread(sinkLoop, sink).detach();

    // A free port for devcore's inbound: taken from the kernel, then let go.
    quint16 mixedPort = 0;
    const int pick = listenLoopback(mixedPort);
    if (pick < 0)
        return 1;
    ::close(pick);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bench.json"));
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(R"({"log":{"level":"warn"},
            "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":%1}],
            "outbounds":[{"type":"direct","tag":"direct"}],
            "route":{"rules":[{"ip_is_private":true,"outbound":"direct"}],"final":"direct"}})")
                    .arg(mixedPort)
                    .toUtf8());
    }
    QProcess core;
    core.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    core.start(QStringLiteral(DEVCORE_PATH), {QStringLiteral("--disable-color"),
                                              QStringLiteral("run"), QStringLiteral("-c"), config});
    int probe = -1;
    for (int i = 0; i < 100 && probe < 0; ++i) {
        QThread::msleep(20);
        probe = connectLoopback(mixedPort);
    }
    if (probe < 0) {
        std::fprintf(stderr, "devcore did not start\n");
        return 1;
    }
    ::close(probe);

    double bestDirect = 1e9;
    double bestProxy = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const int d = connectLoopback(sinkPort);
        const double direct = transfer(d, bytes);
        ::close(d);
        const int p = connectLoopback(mixedPort);
        if (!openConnectTunnel(p, sinkPort)) {
            std::fprintf(stderr, "CONNECT failed\n");
            return 1;
        }
        const double proxied = transfer(p, bytes);
        ::close(p);
        if (direct <= 0 || proxied <= 0) {
            std::fprintf(stderr, "transfer failed\n");
            return 1;
        }
        bestDirect = qMin(bestDirect, direct);
        bestProxy = qMin(bestProxy, proxied);
        std::printf("round %d: direct %.0f MiB/s, via devcore CONNECT %.0f MiB/s\n", r + 1,
                    double(mib) / direct, double(mib) / proxied);
    }
    std::printf("best of %d, %lld MiB: direct %.0f MiB/s, via devcore %.0f MiB/s, ratio %.2f (goal "
                ">= 0.50)\n",
                rounds, static_cast<long long>(mib), double(mib) / bestDirect,
                double(mib) / bestProxy, bestDirect / bestProxy);
    core.terminate();
    core.waitForFinished(3000);
    return 0;
}
