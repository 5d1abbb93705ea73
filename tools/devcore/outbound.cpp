#include "outbound.h"

#include "net.h"

#include <QTimer>

#include <unistd.h>

OutboundDialer::OutboundDialer(const CoreConfig &config, const QString &tag, Destination target,
                               QObject *parent)
    : QObject(parent), m_config(config), m_target(std::move(target)) {
    QString next = tag;
    while (!next.isEmpty()) {
        const OutboundOptions *o = config.outbound(next);
        if (!o) {
            m_missing = next;
            break;
        }
        if (m_chainTags.contains(o->tag))
            break; // cycles are refused at start; never loop here
        m_chain << o;
        m_chainTags << o->tag;
        next = o->detour;
    }
    // A document without outbounds routes to an implicit direct outbound.
    if (m_chain.isEmpty() && tag == QLatin1String("direct") && config.outbounds.isEmpty()) {
        static const OutboundOptions implicitDirect = [] {
            OutboundOptions o;
            o.type = QStringLiteral("direct");
            o.tag = QStringLiteral("direct");
            return o;
        }();
        m_chain << &implicitDirect;
        m_chainTags << implicitDirect.tag;
        m_missing.clear();
    }
}

QString OutboundDialer::outboundType() const {
    return m_chain.isEmpty() ? QString() : m_chain.first()->type;
}

void OutboundDialer::start() {
    if (m_chain.isEmpty() || (!m_missing.isEmpty() && m_chainTags.isEmpty())) {
        QMetaObject::invokeMethod(
            this, [this] { fail(QStringLiteral("outbound not found: %1").arg(m_missing)); },
            Qt::QueuedConnection);
        return;
    }
    dialHop(0, m_target.hostText(), m_target.port, [this](int fd, QByteArray leftover) {
        if (m_done) {
            ::close(fd);
            return;
        }
        m_done = true;
        emit connected(fd, leftover);
    });
}

void OutboundDialer::fail(const QString &error) {
    if (m_done)
        return;
    m_done = true;
    emit failed(error);
}

void OutboundDialer::dialHop(int hop, const QString &host, quint16 port, Done done) {
    const bool direct = hop >= m_chain.size();
    if (direct) {
        // The end of the chain: a plain connection from this machine.
        const int timeout = m_chain.isEmpty() ? 5000 : m_chain.last()->connectTimeoutMs;
        auto *connector = new net::Connector(host, port, timeout, this);
        // A direct dial of the target uses the addresses a `resolve` rule matched, as the core
        // does: the name is not looked up a second time (and cannot turn into another address).
        if (hop == 1 && m_chain.size() == 1 && m_chain.first()->type == QLatin1String("direct"))
            connector->setAddresses(m_target.resolved);
        connect(connector, &net::Connector::connected, this, [connector, done](int fd) {
            connector->deleteLater();
            done(fd, {});
        });
        connect(connector, &net::Connector::failed, this, [this, connector](const QString &error) {
            connector->deleteLater();
            fail(error);
        });
        connector->start();
        return;
    }
    const OutboundOptions &o = *m_chain[hop];
    if (o.type == QLatin1String("block")) {
        QMetaObject::invokeMethod(
            this, [this] { fail(QStringLiteral("blocked")); }, Qt::QueuedConnection);
        return;
    }
    if ((o.type == QLatin1String("hysteria2") || o.type == QLatin1String("tuic")) &&
        o.tls.utlsEnabled) {
        QMetaObject::invokeMethod(
            this, [this] { fail(QStringLiteral("unsupported usage for uTLS")); },
            Qt::QueuedConnection);
        return;
    }
    if (o.type == QLatin1String("socks")) {
        dialHop(hop + 1, o.server, o.serverPort,
                [this, hop, host, port, done](int fd, QByteArray leftover) {
                    socksHandshake(hop, fd, leftover, host, port, done);
                });
        return;
    }
    // Test-only: a proxy protocol reaches its own server in the target's place, so that a test
    // can make one line slow, down or refusing by the stand-in server it names.
    static const bool dialServers = qEnvironmentVariable("DEVCORE_DIAL_LINE_SERVERS") == "1";
    if (dialServers && o.type != QLatin1String("direct")) {
        dialHop(hop + 1, o.server, o.serverPort, done);
        return;
    }
    // direct and the proxy protocols: the target itself, through the detour when there is one.
    dialHop(hop + 1, host, port, done);
}

void OutboundDialer::socksHandshake(int hop, int fd, QByteArray leftover, const QString &host,
                                    quint16 port, Done done) {
    const OutboundOptions &o = *m_chain[hop];
    auto *stream = new net::Stream(fd, this);
    stream->buffer() = leftover;
    auto *timer = new QTimer(stream);
    timer->setSingleShot(true);
    enum class Step { Method, Auth, Reply };
    auto step = std::make_shared<Step>(Step::Method);
    const QString server = QStringLiteral("%1:%2").arg(o.server).arg(o.serverPort);
    auto abort = [this, stream, server](const QString &why) {
        stream->close();
        stream->deleteLater();
        fail(QStringLiteral("socks5 %1: %2").arg(server, why));
    };
    connect(timer, &QTimer::timeout, stream, [abort] { abort(QStringLiteral("i/o timeout")); });
    timer->start(o.connectTimeoutMs);

    const bool auth = !o.username.isEmpty();
    auto sendRequest = [stream, host, port] {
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
            const QByteArray name = host.toUtf8().left(255);
            req += '\x03';
            req += char(name.size());
            req += name;
        }
        req += char(port >> 8);
        req += char(port & 0xff);
        stream->write(req);
    };
    auto onData = [stream, step, auth, abort, sendRequest, timer, done, o] {
        QByteArray &b = stream->buffer();
        if (*step == Step::Method) {
            if (b.size() < 2)
                return;
            const char method = b[1];
            b.remove(0, 2);
            if (method == '\x02' && auth) {
                QByteArray req("\x01", 1);
                const QByteArray user = o.username.toUtf8().left(255);
                const QByteArray pass = o.password.toUtf8().left(255);
                req += char(user.size()) + user + char(pass.size()) + pass;
                stream->write(req);
                *step = Step::Auth;
                return;
            }
            if (method != '\x00') {
                abort(QStringLiteral("no acceptable authentication method"));
                return;
            }
            sendRequest();
            *step = Step::Reply;
        }
        if (*step == Step::Auth) {
            if (b.size() < 2)
                return;
            const char status = b[1];
            b.remove(0, 2);
            if (status != '\x00') {
                abort(QStringLiteral("authentication failed"));
                return;
            }
            sendRequest();
            *step = Step::Reply;
        }
        if (*step == Step::Reply) {
            if (b.size() < 5)
                return;
            const quint8 rep = quint8(b[1]);
            if (rep != 0) {
                static const char *const texts[] = {"succeeded",
                                                    "general SOCKS server failure",
                                                    "connection not allowed by ruleset",
                                                    "network unreachable",
                                                    "host unreachable",
                                                    "connection refused",
                                                    "TTL expired",
                                                    "command not supported",
                                                    "address type not supported"};
                abort(rep < 9 ? QString::fromLatin1(texts[rep])
                              : QStringLiteral("error %1").arg(rep));
                return;
            }
            const quint8 atyp = quint8(b[3]);
            const int addrLen = atyp == 1 ? 4 : atyp == 4 ? 16 : 1 + quint8(b[4]);
            const int total = 4 + addrLen + 2;
            if (b.size() < total)
                return;
            b.remove(0, total);
            timer->stop();
            const QByteArray rest = b;
            const int handed = stream->release();
            stream->deleteLater();
            done(handed, rest);
        }
    };
    connect(stream, &net::Stream::readyRead, this, onData);
    connect(stream, &net::Stream::ended, this, [abort](const QString &error) {
        abort(error.isEmpty() ? QStringLiteral("EOF") : error);
    });
    QByteArray greeting = auth ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3);
    stream->write(greeting);
    if (!stream->buffer().isEmpty())
        QMetaObject::invokeMethod(this, onData, Qt::QueuedConnection);
}
