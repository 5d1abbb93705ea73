#include "net.h"

#include "common/posix_fd.h"

#include <QHostInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#if defined(__linux__)
#include <sys/uio.h>
#endif
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

constexpr qsizetype kHandshakeChunk = 64 * 1024;
constexpr qsizetype kRelayBuffer = 512 * 1024;
constexpr int kRelayRounds = 16; // reads per wake-up before other connections get a turn
#if defined(__linux__)
// The splice relay's pipe (Linux only; elsewhere the copy loop needs none).
constexpr int kPipeSize = 1024 * 1024;
#endif

bool wouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

bool sockaddrFor(const QHostAddress &address, quint16 port, sockaddr_storage &storage,
                 socklen_t &length) {
    std::memset(&storage, 0, sizeof storage);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR raw = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, raw.c, 16);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Test-only: DEVCORE_RESOLVE_OVERRIDE="name=127.0.0.1,other=::1" answers for names before the
// system resolver, so that tests can route by names they control without any DNS traffic.
QList<QHostAddress> overrideFor(const QString &host) {
    static const QString overrides =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("DEVCORE_RESOLVE_OVERRIDE"));
    QList<QHostAddress> out;
    for (const QString &entry : overrides.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0 || entry.left(eq).trimmed().compare(host, Qt::CaseInsensitive) != 0)
            continue;
        QHostAddress address(entry.mid(eq + 1).trimmed());
        if (!address.isNull())
            out << address;
    }
    return out;
}

} // namespace

void setSocketOptions(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    posixfd::setNonBlocking(fd);
    posixfd::suppressSigpipe(fd);
}

QString errnoText(int err) {
    switch (err) {
    case ECONNREFUSED:
        return QStringLiteral("connection refused");
    case ECONNRESET:
        return QStringLiteral("connection reset by peer");
    case ETIMEDOUT:
        return QStringLiteral("i/o timeout");
    case ENETUNREACH:
        return QStringLiteral("network is unreachable");
    case EHOSTUNREACH:
        return QStringLiteral("no route to host");
    case EPIPE:
        return QStringLiteral("broken pipe");
    case EADDRINUSE:
        return QStringLiteral("address already in use");
    case EACCES:
        return QStringLiteral("permission denied");
    case EADDRNOTAVAIL:
        return QStringLiteral("cannot assign requested address");
    default:
        return QString::fromLocal8Bit(std::strerror(err)).toLower();
    }
}

QString endpointText(const QHostAddress &address, quint16 port) {
    if (address == QHostAddress(QHostAddress::Any))
        return QStringLiteral("[::]:%1").arg(port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

QString peerText(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return {};
    QHostAddress address(reinterpret_cast<sockaddr *>(&storage));
    const quint16 port = storage.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port)
                             : ntohs(reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    return endpointText(address, port);
}

// ---- Stream -------------------------------------------------------------------------------------

Stream::Stream(int fd, QObject *parent) : QObject(parent), m_fd(fd) {
    setSocketOptions(fd);
    m_read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_write->setEnabled(false);
    connect(m_read, &QSocketNotifier::activated, this, &Stream::onReadable);
    connect(m_write, &QSocketNotifier::activated, this, &Stream::flush);
}

Stream::~Stream() {
    close();
}

int Stream::release() {
    const int fd = m_fd;
    // Called from the notifiers' own handlers too: disable now, delete once they have returned.
    for (QSocketNotifier *n : {m_read, m_write}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_read = m_write = nullptr;
    m_fd = -1;
    return fd;
}

void Stream::close() {
    if (m_fd < 0)
        return;
    ::close(release());
}

void Stream::setReading(bool on) {
    if (m_read && !m_eof && m_fd >= 0)
        m_read->setEnabled(on);
}

void Stream::onReadable() {
    const qsizetype before = m_in.size();
    m_in.resize(before + kHandshakeChunk);
    const ssize_t n = ::recv(m_fd, m_in.data() + before, kHandshakeChunk, 0);
    const int err = errno;
    m_in.resize(before + (n > 0 ? n : 0));
    if (n > 0) {
        emit readyRead();
        return;
    }
    if (n < 0 && wouldBlock(err))
        return;
    m_eof = true;
    m_read->setEnabled(false);
    emit ended(n == 0 ? QString() : errnoText(err));
}

void Stream::write(const QByteArray &data) {
    if (m_fd < 0 || m_failed || data.isEmpty())
        return;
    m_out += data;
    flush();
}

void Stream::flush() {
    if (m_fd < 0)
        return;
    while (m_outOffset < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.constData() + m_outOffset, m_out.size() - m_outOffset,
                                 posixfd::sendFlags);
        if (n > 0) {
            m_outOffset += n;
            continue;
        }
        const int err = errno;
        if (n < 0 && wouldBlock(err)) {
            m_write->setEnabled(true);
            return;
        }
        m_failed = true;
        m_out.clear();
        m_outOffset = 0;
        m_write->setEnabled(false);
        emit ended(errnoText(err));
        return;
    }
    m_out.clear();
    m_outOffset = 0;
    m_write->setEnabled(false);
    if (m_shutdownAfterFlush)
        ::shutdown(m_fd, SHUT_WR);
    emit drained();
}

void Stream::shutdownWrite() {
    if (m_fd < 0)
        return;
    if (pendingWrite() > 0)
        m_shutdownAfterFlush = true;
    else
        ::shutdown(m_fd, SHUT_WR);
}

// ---- Connector ----------------------------------------------------------------------------------

Connector::Connector(QString host, quint16 port, int timeoutMs, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QString target = m_addresses.isEmpty()
                                   ? m_host + QLatin1Char(':') + QString::number(m_port)
                                   : endpointText(m_addresses.first(), m_port);
        fail(QStringLiteral("dial tcp %1: i/o timeout").arg(target));
    });
}

Connector::~Connector() {
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    if (m_fd >= 0)
        ::close(m_fd);
}

void lookup(const QString &host, const QString &strategy, QObject *context,
            std::function<void(QList<QHostAddress>, QString)> done) {
    const auto ordered = [strategy](const QList<QHostAddress> &found) {
        QList<QHostAddress> v4, v6;
        for (const QHostAddress &a : found)
            (a.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6) << a;
        if (strategy == QLatin1String("ipv4_only"))
            return v4;
        if (strategy == QLatin1String("ipv6_only"))
            return v6;
        return strategy == QLatin1String("prefer_ipv6") ? v6 + v4 : v4 + v6;
    };
    const auto failure = [host] { return QStringLiteral("lookup %1: no such host").arg(host); };
    const QList<QHostAddress> overridden = overrideFor(host);
    if (!overridden.isEmpty()) {
        QMetaObject::invokeMethod(
            context,
            [done, failure, addresses = ordered(overridden)] {
                done(addresses, addresses.isEmpty() ? failure() : QString());
            },
            Qt::QueuedConnection);
        return;
    }
    QHostInfo::lookupHost(host, context, [done, failure, ordered](const QHostInfo &info) {
        const QList<QHostAddress> addresses =
            info.error() == QHostInfo::NoError ? ordered(info.addresses()) : QList<QHostAddress>{};
        done(addresses, addresses.isEmpty() ? failure() : QString());
    });
}

void Connector::start() {
    m_timer.start();
    QString host = m_host;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (m_addresses.isEmpty()) { // else found by an earlier lookup
        QHostAddress literal;
        m_addresses = literal.setAddress(host) ? QList{literal} : overrideFor(host);
    }
    if (!m_addresses.isEmpty()) {
        QMetaObject::invokeMethod(this, &Connector::tryNext, Qt::QueuedConnection);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, host](const QHostInfo &info) {
        m_lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            fail(QStringLiteral("lookup %1: no such host").arg(host));
            return;
        }
        // IPv4 first: loopback test servers usually listen on 127.0.0.1 only.
        for (const auto &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                m_addresses << a;
        }
        for (const auto &a : info.addresses()) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                m_addresses << a;
        }
        tryNext();
    });
}

void Connector::tryNext() {
    if (m_done)
        return;
    while (!m_addresses.isEmpty()) {
        const QHostAddress address = m_addresses.first();
        sockaddr_storage storage;
        socklen_t length = 0;
        if (!sockaddrFor(address, m_port, storage, length)) {
            m_addresses.removeFirst();
            continue;
        }
        m_fd = posixfd::streamSocket(storage.ss_family, true);
        if (m_fd < 0) {
            m_lastError = QStringLiteral("dial tcp %1: socket: %2")
                              .arg(endpointText(address, m_port), errnoText(errno));
            m_addresses.removeFirst();
            continue;
        }
        const int rc = ::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), length);
        if (rc == 0 || errno == EINPROGRESS) {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &Connector::onWritable);
            return;
        }
        m_lastError = QStringLiteral("dial tcp %1: connect: %2")
                          .arg(endpointText(address, m_port), errnoText(errno));
        ::close(m_fd);
        m_fd = -1;
        m_addresses.removeFirst();
    }
    fail(m_lastError.isEmpty()
             ? QStringLiteral("dial tcp %1:%2: no address").arg(m_host).arg(m_port)
             : m_lastError);
}

void Connector::onWritable() {
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    int err = 0;
    socklen_t length = sizeof err;
    ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &length);
    const QHostAddress address = m_addresses.takeFirst();
    if (err != 0) {
        m_lastError = QStringLiteral("dial tcp %1: connect: %2")
                          .arg(endpointText(address, m_port), errnoText(err));
        ::close(m_fd);
        m_fd = -1;
        tryNext();
        return;
    }
    m_done = true;
    m_timer.stop();
    const int fd = m_fd;
    m_fd = -1;
    setSocketOptions(fd);
    emit connected(fd);
}

void Connector::fail(const QString &error) {
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    emit failed(error);
}

// ---- Relay --------------------------------------------------------------------------------------

Relay::Relay(int client, const QByteArray &clientPending, int remote,
             const QByteArray &remotePending, std::function<void(qint64, qint64)> count,
             QObject *parent)
    : QObject(parent), m_client(client), m_remote(remote), m_count(std::move(count)) {
    setSocketOptions(client);
    setSocketOptions(remote);
    m_up.from = client;
    m_up.to = remote;
    m_up.upload = true;
    m_down.from = remote;
    m_down.to = client;
    for (Direction *d : {&m_up, &m_down}) {
#if defined(__linux__)
        if (::pipe2(d->pipe, O_NONBLOCK | O_CLOEXEC) == 0)
            ::fcntl(d->pipe[1], F_SETPIPE_SZ, kPipeSize);
        else
            d->pipe[0] = d->pipe[1] = -1;
#endif
        if (d->pipe[0] < 0)
            d->buffer.resize(kRelayBuffer);
        d->readNotifier = new QSocketNotifier(d->from, QSocketNotifier::Read, this);
        d->writeNotifier = new QSocketNotifier(d->to, QSocketNotifier::Write, this);
        d->writeNotifier->setEnabled(false);
        connect(d->readNotifier, &QSocketNotifier::activated, this, [this, d] { pump(*d); });
        connect(d->writeNotifier, &QSocketNotifier::activated, this,
                [this, d] { flushPending(*d); });
    }
    // Bytes that arrived along with the handshake go out first.
    auto seed = [this](Direction &d, const QByteArray &pending) {
        if (pending.isEmpty())
            return;
        d.buffer.resize(qMax(d.buffer.size(), pending.size()));
        std::memcpy(d.buffer.data(), pending.constData(), pending.size());
        d.length = pending.size();
        d.offset = 0;
        if (m_count)
            d.upload ? m_count(pending.size(), 0) : m_count(0, pending.size());
        d.readNotifier->setEnabled(false);
        d.writeNotifier->setEnabled(true);
    };
    seed(m_up, clientPending);
    seed(m_down, remotePending);
}

Relay::~Relay() {
    closeNow();
}

void Relay::closeNow() {
    if (m_client < 0)
        return;
    for (Direction *d : {&m_up, &m_down}) {
        for (QSocketNotifier *n : {d->readNotifier, d->writeNotifier}) {
            n->setEnabled(false);
            n->deleteLater();
        }
        d->readNotifier = d->writeNotifier = nullptr;
    }
    for (Direction *d : {&m_up, &m_down}) {
        for (int &p : d->pipe) {
            if (p >= 0)
                ::close(p);
            p = -1;
        }
    }
    ::close(m_client);
    ::close(m_remote);
    m_client = m_remote = -1;
}

// Moves bytes socket -> pipe -> socket without copying them through this process. Returns false
// when splicing is not possible for these descriptors (the caller copies instead).
bool Relay::pumpSpliced(Direction &d) {
#if defined(__linux__)
    for (int round = 0; round < kRelayRounds && m_client >= 0; ++round) {
        const ssize_t n = ::splice(d.from, nullptr, d.pipe[1], nullptr, kPipeSize,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n == 0) {
            finishDirection(d);
            return true;
        }
        if (n < 0) {
            if (errno == EINVAL || errno == ENOSYS) {
                ::close(d.pipe[0]);
                ::close(d.pipe[1]);
                d.pipe[0] = d.pipe[1] = -1;
                d.buffer.resize(kRelayBuffer);
                return false;
            }
            if (!wouldBlock(errno))
                end();
            return true;
        }
        if (m_count)
            d.upload ? m_count(n, 0) : m_count(0, n);
        d.inPipe += n;
        if (!drainPipe(d))
            return true;
    }
    return true;
#else
    Q_UNUSED(d);
    return false;
#endif
}

// Empties the pipe into the sink; false when the sink is full (or failed) and reading must wait.
bool Relay::drainPipe(Direction &d) {
#if defined(__linux__)
    while (d.inPipe > 0) {
        const ssize_t w = ::splice(d.pipe[0], nullptr, d.to, nullptr, size_t(d.inPipe),
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (w > 0) {
            d.inPipe -= w;
            continue;
        }
        if (w < 0 && wouldBlock(errno)) {
            d.readNotifier->setEnabled(false);
            d.writeNotifier->setEnabled(true);
            return false;
        }
        end();
        return false;
    }
    return true;
#else
    Q_UNUSED(d);
    return true;
#endif
}

void Relay::pump(Direction &d) {
    if (d.pipe[0] >= 0 && pumpSpliced(d))
        return;
    for (int round = 0; round < kRelayRounds && m_client >= 0; ++round) {
        const ssize_t n = ::recv(d.from, d.buffer.data(), d.buffer.size(), 0);
        if (n == 0) {
            finishDirection(d);
            return;
        }
        if (n < 0) {
            if (!wouldBlock(errno))
                end();
            return;
        }
        if (m_count)
            d.upload ? m_count(n, 0) : m_count(0, n);
        const ssize_t w = ::send(d.to, d.buffer.constData(), n, posixfd::sendFlags);
        if (w == n)
            continue;
        if (w < 0 && !wouldBlock(errno)) {
            end();
            return;
        }
        // The sink is full: keep the rest and stop reading until it drains.
        d.length = n;
        d.offset = w > 0 ? w : 0;
        d.readNotifier->setEnabled(false);
        d.writeNotifier->setEnabled(true);
        return;
    }
}

void Relay::flushPending(Direction &d) {
    if (m_client < 0)
        return;
    if (d.inPipe > 0 && !drainPipe(d))
        return;
    while (d.offset < d.length) {
        const ssize_t w =
            ::send(d.to, d.buffer.constData() + d.offset, d.length - d.offset, posixfd::sendFlags);
        if (w > 0) {
            d.offset += w;
            continue;
        }
        if (w < 0 && wouldBlock(errno)) {
            d.writeNotifier->setEnabled(true);
            return;
        }
        end();
        return;
    }
    d.length = d.offset = 0;
    d.writeNotifier->setEnabled(false);
    if (d.eof) {
        finishDirection(d);
        return;
    }
    d.readNotifier->setEnabled(true);
}

void Relay::finishDirection(Direction &d) {
    d.eof = true;
    d.readNotifier->setEnabled(false);
    if (d.offset < d.length || d.inPipe > 0)
        return; // flushPending comes back here once the rest is out
    if (!d.done) {
        d.done = true;
        ::shutdown(d.to, SHUT_WR);
    }
    if (m_up.done && m_down.done)
        end();
}

void Relay::end() {
    closeNow();
    if (!m_finished) {
        m_finished = true;
        emit finished();
    }
}

} // namespace net
