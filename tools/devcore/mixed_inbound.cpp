/*
 * Accepts TCP clients on one listening port and tells SOCKS5, SOCKS4 and HTTP apart by the first
 * byte received. Each accepted descriptor gets its own Session, a state machine driven by the
 * signals of its client stream, its upstream stream and its dialer. SOCKS and CONNECT requests are
 * routed, dialled and then handed to a raw relay between two descriptors. Plain HTTP requests are
 * rewritten one at a time and their bodies measured by BodyFramer, so that both connections can
 * serve further requests. All paths share the stream buffers: a handler removes what it has used
 * and leaves the rest for the next stage.
 */
#include "mixed_inbound.h"

#include "log.h"
#include "net.h"
#include "outbound.h"
#include "tracker.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <memory>
#include <unistd.h>

namespace {

// Applies to request and response heads alike, and is checked while the blank line that ends the
// head has not been found.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qint64 kHighWater = 1024 * 1024; // pause the source while the sink holds this much

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One struct serves requests and responses because the first line is cut at its first two spaces
// in both. "HTTP/1.1 404 Not Found" gives method "HTTP/1.1", target "404" and version "Not Found".
struct HttpHead {
    QByteArray method;  // or the status line's version for responses
    QByteArray target;  // or the status code
    QByteArray version; // or the reason phrase
    Headers headers;

    // The first match wins. A missing header and one with an empty value both give an empty array,
    // so callers that test isEmpty() treat them alike.
    QByteArray header(const QByteArray &name) const {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
    // Goes through repeated headers of the same name as well as comma lists within one.
    // "Connection: keep-alive, Upgrade" matches the token "upgrade".
    bool hasToken(const QByteArray &name, const QByteArray &token) const {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            for (const QByteArray &part : h.second.split(',')) {
                if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        return false;
    }
};

// Parses a head that ends at `end` (the index of the blank line's CRLF CRLF).
bool parseHead(const QByteArray &data, qsizetype end, HttpHead &head) {
    // The cut at `end` leaves the last line without its CR, while the earlier lines still carry
    // one that is removed below.
    const QList<QByteArray> lines = data.left(end).split('\n');
    if (lines.isEmpty())
        return false;
    const QByteArray first = lines.first().trimmed();
    const qsizetype a = first.indexOf(' ');
    if (a <= 0)
        return false;
    // With no second space `b` is -1 and the version stays empty; callers then fall back to
    // HTTP/1.1 or leave it out.
    const qsizetype b = first.indexOf(' ', a + 1);
    head.method = first.left(a);
    head.target = b < 0 ? first.mid(a + 1) : first.mid(a + 1, b - a - 1);
    head.version = b < 0 ? QByteArray() : first.mid(b + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A line without a colon, or with an empty name before it, makes the whole head invalid
        // rather than being skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

// Splits "host:port", "[v6]:port" or "host" (with a default port).
bool splitHostPort(const QByteArray &authority, quint16 defaultPort, QString &host, quint16 &port) {
    QByteArray a = authority;
    // Set first, so that an authority without a port leaves with the default.
    port = defaultPort;
    // For "[::1]:8080" the bracket closes at index 4, the host is the three characters "::1" and
    // the rest is ":8080". Anything else after the bracket is an error.
    if (a.startsWith('[')) {
        const qsizetype close = a.indexOf(']');
        if (close < 0)
            return false;
        host = QString::fromLatin1(a.mid(1, close - 1));
        const QByteArray rest = a.mid(close + 1);
        if (rest.startsWith(':')) {
            bool ok = false;
            const uint p = rest.mid(1).toUInt(&ok);
            if (!ok || p > 65535)
                return false;
            port = quint16(p);
        } else if (!rest.isEmpty()) {
            return false;
        }
        return !host.isEmpty();
    }
    const qsizetype colon = a.lastIndexOf(':');
    // Exactly one colon marks a port. With several, as in "::1", the text is taken as a bare IPv6
    // address and keeps the default port.
    if (colon >= 0 && a.indexOf(':') == colon) {
        bool ok = false;
        const uint p = a.mid(colon + 1).toUInt(&ok);
        // "host:" fails here too, since an empty string does not convert to a number.
        if (!ok || p > 65535)
            return false;
        port = quint16(p);
        a = a.left(colon);
    }
    host = QString::fromLatin1(a);
    return !host.isEmpty();
}

// Finds where an HTTP message body ends while its bytes are forwarded unchanged.
struct BodyFramer {
    // None is finished from the start, Length counts bytes down, and Chunked follows the chunk
    // lines. UntilClose has no end of its own: the session sets `done` when the upstream ends.
    enum Mode { None, Length, Chunked, UntilClose };
    // A chunked body goes round Size, Data, DataEnd and back to Size; a size of zero leads to
    // Trailer instead.
    enum ChunkState { Size, Data, DataEnd, Trailer };
    Mode mode = None;
    // Bytes left in the whole body for Length, but in the current chunk for Chunked.
    qint64 remaining = 0;
    ChunkState chunk = Size;
    bool done = true;
    bool error = false;

    // Needed before each message, as the framer keeps its state between calls. A length of zero is
    // done at once, so an exchange can finish without a body byte ever arriving.
    void reset(Mode m, qint64 length = 0) {
        mode = m;
        remaining = length;
        chunk = Size;
        error = false;
        done = m == None || (m == Length && length == 0);
    }

    // How many leading bytes of `data` belong to the body.
    qsizetype take(const QByteArray &data) {
        // Zero here leaves the bytes after the body, such as the next request, in the caller's
        // buffer.
        if (done)
            return 0;
        if (mode == UntilClose)
            return data.size();
        if (mode == Length) {
            // The minimum is taken in 64 bits, because a body may be far longer than what is
            // buffered now.
            const qsizetype n = qsizetype(qMin<qint64>(remaining, data.size()));
            remaining -= n;
            done = remaining == 0;
            return n;
        }
        // The state outlives the call, so the input may be cut at any point. For
        // "5\r\nhello\r\n0\r\n\r\n" the steps take 3, 5, 2, 3 and 2 bytes, and the call returns 15
        // with `done` set.
        qsizetype pos = 0;
        while (!done) {
            if (chunk == Data) {
                const qsizetype n = qsizetype(qMin<qint64>(remaining, data.size() - pos));
                pos += n;
                remaining -= n;
                // The chunk goes on past the buffered data, so everything seen so far belongs to
                // the body and the state stays at Data.
                if (remaining > 0)
                    return pos;
                chunk = DataEnd;
                continue;
            }
            // Outside chunk data only whole lines are counted. An unfinished line stays in the
            // caller's buffer and is read again from its start when more bytes have come.
            const qsizetype nl = data.indexOf('\n', pos);
            if (nl < 0) {
                // Bounds how much an unfinished size or trailer line can make the caller hold.
                if (data.size() - pos > 8192)
                    error = true;
                return pos;
            }
            QByteArray line = data.mid(pos, nl - pos);
            if (line.endsWith('\r'))
                line.chop(1);
            pos = nl + 1;
            if (chunk == Size) {
                // A chunk extension is ignored when reading the size but still forwarded with the
                // line: "1a;x=y" means 26 bytes.
                const qsizetype semi = line.indexOf(';');
                bool ok = false;
                const qint64 size =
                    (semi >= 0 ? line.left(semi) : line).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    error = true;
                    done = true;
                    return pos;
                }
                // A zero size is the last chunk; what follows are trailer lines up to an empty
                // one.
                if (size == 0) {
                    chunk = Trailer;
                } else {
                    remaining = size;
                    chunk = Data;
                }
            } else if (chunk == DataEnd) {
                // The line just read is the line break that closes the chunk's data, not a size.
                chunk = Size;
            } else if (line.isEmpty()) { // Trailer
                done = true;
            }
        }
        return pos;
    }
};

// Headers that concern one connection only: a fixed set, plus whatever the message's own
// Connection header names. Transfer-Encoding is not in the set because chunked bodies are passed
// on with their framing intact.
bool isHopByHop(const QByteArray &name, const HttpHead &head) {
    static const QList<QByteArray> fixed = {
        "connection", "proxy-connection", "keep-alive", "proxy-authorization", "proxy-authenticate",
        "te",         "trailer",          "upgrade"};
    const QByteArray lower = name.toLower();
    if (fixed.contains(lower))
        return true;
    return head.hasToken("Connection", lower);
}

} // namespace

// One client connection, from protocol detection to the end of its tunnel or requests.
class Session : public QObject {
    Q_OBJECT
public:
    Session(int fd, const InboundOptions &inbound, Runtime runtime, QObject *parent)
        : QObject(parent), m_inbound(inbound), m_runtime(runtime),
          m_id(QRandomGenerator::global()->generate()) {
        // Started before the first log call, since log() prints the elapsed time.
        m_age.start();
        m_source = net::peerText(fd);
        m_client = new net::Stream(fd, this);
        connect(m_client, &net::Stream::readyRead, this, &Session::onClientData);
        connect(m_client, &net::Stream::ended, this, &Session::onClientEnded);
        connect(m_client, &net::Stream::drained, this, &Session::onClientDrained);
        log(devlog::Level::Info,
            name() + QStringLiteral(": inbound connection from %1").arg(m_source));
    }

    // Covers a session destroyed by its parent without closeNow(), which would otherwise leave its
    // tracker entry behind.
    ~Session() override { untrack(); }

    // Closes once what was written to the client has left (at once when nothing is pending).
    void closeAfterFlush() {
        // Set before the test, so that if bytes are still pending onClientDrained() completes the
        // close.
        m_closeAfterDrain = true;
        if (!m_client || m_client->pendingWrite() == 0)
            closeNow();
    }

    // Ends the session from any state and may be called repeatedly. The flag is set before
    // anything is closed, so a call that comes back here through a closing relay or stream returns
    // at once.
    void closeNow() {
        if (m_closed)
            return;
        m_closed = true;
        if (m_relay)
            m_relay->closeNow();
        if (m_client)
            m_client->close();
        if (m_upstream)
            m_upstream->close();
        untrack();
        // Deferred because callers are often still inside a member function or a signal of an
        // object this session owns. Lookup and dial callbacks that run before the deletion check
        // m_closed.
        deleteLater();
    }

private:
    // SOCKS5 goes Detect, SocksGreeting, SocksRequest, Dialing, Tunnel, and SOCKS4 goes Detect,
    // Socks4Request, Dialing, Tunnel. HTTP goes through HttpHead and then either to Dialing for
    // CONNECT or to HttpExchange, where it stays for all later requests unless a protocol switch
    // moves it to Tunnel.
    enum class Mode {
        Detect,
        SocksGreeting,
        SocksRequest,
        Socks4Request,
        HttpHead,
        Dialing,
        Tunnel,
        HttpExchange
    };

    QString name() const { return QStringLiteral("inbound/mixed[%1]").arg(m_inbound.tag); }

    void log(devlog::Level level, const QString &message) const {
        devlog::write(level,
                      QStringLiteral("[%1 %2ms] %3").arg(m_id).arg(m_age.elapsed()).arg(message));
    }

    // May be called with no entry present. Resetting the pointer also makes later countUp() and
    // countDown() calls do nothing.
    void untrack() {
        if (m_track) {
            Tracker::instance().remove(m_track->id);
            m_track.reset();
        }
    }

    // ---- detection and handshakes ----

    void onClientData() {
        // The handshake handlers return without consuming anything while their message is
        // incomplete, and are simply called again when more bytes arrive.
        switch (m_mode) {
        case Mode::Detect: {
            // The byte is looked at but not removed, as the handlers index their messages from the
            // version byte.
            const char first = m_client->buffer().at(0);
            if (first == '\x05') {
                m_mode = Mode::SocksGreeting;
            } else if (first == '\x04') {
                m_mode = Mode::Socks4Request;
            } else {
                m_mode = Mode::HttpHead;
            }
            // Runs the chosen handler on the bytes already buffered; the mode is no longer Detect,
            // so this recurses once.
            onClientData();
            return;
        }
        case Mode::SocksGreeting:
            socksGreeting();
            return;
        case Mode::SocksRequest:
            socksRequest();
            return;
        case Mode::Socks4Request:
            socks4Request();
            return;
        case Mode::HttpHead:
            httpHead();
            return;
        case Mode::HttpExchange:
            // Between requests the bytes start a new head; during one they belong to its body or
            // to a later request.
            if (m_idle)
                startRequest();
            else
                forwardRequestBody();
            return;
        case Mode::Dialing:
        case Mode::Tunnel:
            // Bytes sent before the tunnel stands wait in the buffer (and count towards it).
            if (m_client->buffer().size() > kHighWater)
                m_client->setReading(false);
            return;
        }
    }

    void onClientEnded(const QString &) {
        // Nothing is outstanding between requests, so the connection ends as soon as the last
        // response has been flushed.
        if (m_mode == Mode::HttpExchange && m_idle) {
            closeAfterFlush();
            return;
        }
        if (m_mode == Mode::Dialing)
            return; // a half-closed client still gets its tunnel; the relay sees the end
        if (m_mode == Mode::HttpExchange && !m_idle)
            return; // the response may still be on its way
        closeNow();
    }

    // Does up to three things in order: completes a pending close, resumes an upstream that was
    // paused because the client read too slowly, and runs a postponed startRelay().
    void onClientDrained() {
        if (m_closeAfterDrain) {
            closeNow();
            return;
        }
        if (m_upstream)
            m_upstream->setReading(true);
        if (m_afterDrain) {
            // Moved out and cleared before the call because startRelay() may postpone itself
            // again, and clearing afterwards would wipe that new step.
            auto next = std::move(m_afterDrain);
            m_afterDrain = nullptr;
            next();
        }
    }

    void socksGreeting() {
        QByteArray &b = m_client->buffer();
        // The greeting is version, count and that many methods: 05 02 00 02 is complete at 2 + 2 =
        // 4 bytes. The cast matters because a plain char may be signed and turn a large count
        // negative.
        if (b.size() < 2 || b.size() < 2 + quint8(b[1]))
            return;
        const QByteArray methods = b.mid(2, quint8(b[1]));
        b.remove(0, 2 + methods.size());
        // Method 0, no authentication, is the one accepted; a client that does not offer it gets
        // FF and is closed.
        if (!methods.contains('\x00')) {
            m_client->write(QByteArray("\x05\xff", 2));
            closeAfterFlush();
            return;
        }
        m_client->write(QByteArray("\x05\x00", 2));
        m_mode = Mode::SocksRequest;
        // A client may send its request along with the greeting, and those bytes are already
        // buffered, so waiting for another readyRead could stall.
        if (!b.isEmpty())
            socksRequest();
    }

    // Builds the ten-byte SOCKS5 reply: version, code, reserved byte, address type 1, then a zero
    // IPv4 address and port. Lengths are given explicitly because the literals contain zero bytes.
    void socksReply(quint8 code) {
        QByteArray reply("\x05", 1);
        reply += char(code);
        reply += QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
        m_client->write(reply);
    }

    void socksRequest() {
        QByteArray &b = m_client->buffer();
        // The fifth byte is the length of a domain name, so it must be there before the full size
        // can be worked out.
        if (b.size() < 5)
            return;
        const quint8 cmd = quint8(b[1]);
        const quint8 atyp = quint8(b[3]);
        // For a name this includes its length byte: "example.com" gives 12, and the whole request
        // is 4 + 12 + 2 = 18 bytes.
        int addrLen = 0;
        if (atyp == 1)
            addrLen = 4;
        else if (atyp == 4)
            addrLen = 16;
        else if (atyp == 3)
            addrLen = 1 + quint8(b[4]);
        else {
            // Without a known address type the end of the request cannot be found, so the
            // connection cannot go on.
            socksReply(8);
            closeAfterFlush();
            return;
        }
        if (b.size() < 4 + addrLen + 2)
            return;
        QString host;
        if (atyp == 1) {
            host = QHostAddress(quint32((quint8(b[4]) << 24) | (quint8(b[5]) << 16) |
                                        (quint8(b[6]) << 8) | quint8(b[7])))
                       .toString();
        } else if (atyp == 4) {
            Q_IPV6ADDR raw;
            std::memcpy(raw.c, b.constData() + 4, 16);
            host = QHostAddress(raw).toString();
        } else {
            host = QString::fromUtf8(b.mid(5, addrLen - 1));
        }
        // The port is in network byte order: 01 BB is 1 * 256 + 187 = 443.
        const quint16 port = quint16((quint8(b[4 + addrLen]) << 8) | quint8(b[5 + addrLen]));
        // Whatever remains after this is tunnel payload, which startRelay() later passes on.
        b.remove(0, 4 + addrLen + 2);
        if (cmd != 1) {
            log(devlog::Level::Error,
                name() + QStringLiteral(": devcore implements only SOCKS5 CONNECT (command %1)")
                             .arg(cmd));
            socksReply(7);
            closeAfterFlush();
            return;
        }
        // Tells openTunnel() which kind of reply the client expects once dialling has ended.
        m_socks = true;
        openTunnel(Destination::parse(host, port));
    }

    // SOCKS4 / 4a: VN CD PORT IP USERID\0 [HOST\0 when IP is 0.0.0.x]; CONNECT only.
    void socks4Request() {
        QByteArray &b = m_client->buffer();
        // Eight fixed bytes and at least the zero that ends the user id. The id itself is skipped
        // and not checked.
        if (b.size() < 9)
            return;
        const qsizetype userEnd = b.indexOf('\0', 8);
        if (userEnd < 0)
            return;
        const quint8 cmd = quint8(b[1]);
        const quint16 port = quint16((quint8(b[2]) << 8) | quint8(b[3]));
        const quint32 ip = (quint32(quint8(b[4])) << 24) | (quint32(quint8(b[5])) << 16) |
                           (quint32(quint8(b[6])) << 8) | quint8(b[7]);
        QString host = QHostAddress(ip).toString();
        qsizetype used = userEnd + 1;
        if (ip > 0 && ip < 256) { // 4a: the name follows
            const qsizetype hostEnd = b.indexOf('\0', used);
            // Nothing has been removed from the buffer yet, so the request is parsed afresh when
            // the rest arrives.
            if (hostEnd < 0)
                return;
            host = QString::fromUtf8(b.mid(used, hostEnd - used));
            used = hostEnd + 1;
        }
        b.remove(0, used);
        if (cmd != 1) {
            socks4Reply(false);
            closeAfterFlush();
            return;
        }
        m_socks4 = true;
        openTunnel(Destination::parse(host, port));
    }

    // Eight bytes: a zero, 5A for granted or 5B for refused, and six zero bytes in place of port
    // and address.
    void socks4Reply(bool granted) {
        QByteArray reply("\x00", 1);
        reply += granted ? '\x5a' : '\x5b';
        reply += QByteArray(6, '\0');
        m_client->write(reply);
    }

    // Sees just the first head of a connection. A CONNECT head is consumed here; any other is left
    // in the buffer for startRequest(), which parses it again along with all later ones.
    void httpHead() {
        QByteArray &b = m_client->buffer();
        const qsizetype end = b.indexOf("\r\n\r\n");
        if (end < 0) {
            if (b.size() > kMaxHead)
                replyAndClose("431 Request Header Fields Too Large");
            return;
        }
        HttpHead head;
        if (!parseHead(b, end, head)) {
            replyAndClose("400 Bad Request");
            return;
        }
        takeForwardedFor(head);
        if (head.method == "CONNECT") {
            // Bytes behind the head are early tunnel data and stay buffered until the relay
            // starts.
            b.remove(0, end + 4);
            QString host;
            quint16 port = 0;
            // A default of 0 makes a missing port detectable: "example.com:443" passes,
            // "example.com" gets a 400.
            if (!splitHostPort(head.target, 0, host, port) || port == 0) {
                replyAndClose("400 Bad Request");
                return;
            }
            // The core answers before routing or dialling; failures show as a closed tunnel.
            m_client->write(head.version.isEmpty() ? QByteArray("HTTP/1.1") : head.version);
            m_client->write(" 200 Connection established\r\n\r\n");
            openTunnel(Destination::parse(host, port));
            return;
        }
        m_mode = Mode::HttpExchange;
        // startRequest() runs only between requests, and this marks the first one as such.
        m_idle = true;
        startRequest();
    }

    // As in the core, the first address of an X-Forwarded-For header that parses becomes the
    // source, with port 0, for this request and those after it on the connection. The header is
    // the client's to write: a shared proxy must not trust it.
    void takeForwardedFor(const HttpHead &head) {
        const QByteArray value = head.header("X-Forwarded-For");
        if (value.isEmpty())
            return;
        for (const QByteArray &part : value.split(',')) {
            const QString text = QString::fromLatin1(part);
            QHostAddress address;
            // An address written in full: Go's parser takes no shorthand such as "127.1".
            const bool full = text.contains(QLatin1Char(':')) || text.count(QLatin1Char('.')) == 3;
            if (full && address.setAddress(text)) {
                // Port 0 keeps the text in the address-and-port form that routeAndDial() splits.
                m_source = net::endpointText(address, 0);
                return;
            }
        }
    }

    // The answer has an empty body and announces the close, which follows once it has been
    // flushed.
    void replyAndClose(const QByteArray &status) {
        m_client->write("HTTP/1.1 " + status +
                        "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        closeAfterFlush();
    }

    // ---- routing and dialling ----

    // Routes `d`; on success calls `ready` with the outbound descriptor and the server's early
    // bytes.
    void routeAndDial(const Destination &d, std::function<void(int, QByteArray)> ready,
                      std::function<void(const QString &, bool)> failed) {
        log(devlog::Level::Info,
            name() + QStringLiteral(": inbound connection to %1").arg(d.display()));
        // The last colon separates the port, as an IPv6 address contains colons of its own.
        const qsizetype colon = m_source.lastIndexOf(QLatin1Char(':'));
        const Destination source =
            Destination::parse(m_source.left(colon), quint16(m_source.mid(colon + 1).toUInt()));
        // Routing starts at rule 0. `failed` gets true when a rule rejected the destination and
        // false when a lookup or dial failed, and the callers answer the two differently.
        routeFrom(0, d, source, std::move(ready), std::move(failed));
    }

    // Routes from rule `from` on; a `resolve` rule looks the name up and routing goes on after
    // it with the addresses found.
    void routeFrom(int from, const Destination &d, const Destination &source,
                   std::function<void(int, QByteArray)> ready,
                   std::function<void(const QString &, bool)> failed) {
        const RouteDecision decision = m_runtime.router->route(d, source, m_inbound.tag, from);
        if (decision.resolve) {
            net::lookup(d.host, decision.strategy, this,
                        [this, d, source, next = decision.next, ready,
                         failed](const QList<QHostAddress> &addresses, const QString &error) {
                            // The session may have been closed while the lookup ran and be waiting
                            // for its deletion.
                            if (m_closed)
                                return;
                            if (addresses.isEmpty()) {
                                // As in the core, a failed lookup ends the connection.
                                log(devlog::Level::Error,
                                    QStringLiteral("connection: resolve: %1").arg(error));
                                failed(error, false);
                                return;
                            }
                            // The captured destination is const, so the addresses go into a copy.
                            // Going on from `next` continues past the rule that asked for the
                            // lookup.
                            Destination resolved = d;
                            resolved.resolved = addresses;
                            routeFrom(next, resolved, source, ready, failed);
                        });
            return;
        }
        if (decision.reject) {
            log(devlog::Level::Info,
                QStringLiteral("router: rejected %1 by rule %2").arg(d.display(), decision.rule));
            failed(QStringLiteral("rejected"), true);
            return;
        }
        auto *dialer = new OutboundDialer(*m_runtime.config, decision.outbound, d, this);
        const QStringList chain = dialer->chain();
        if (!chain.isEmpty()) {
            const OutboundOptions *o = m_runtime.config->outbound(chain.first());
            log(devlog::Level::Info,
                QStringLiteral("outbound/%1[%2]: outbound connection to %3")
                    .arg(o ? o->type : QStringLiteral("direct"), chain.first(), d.display()));
        }
        // Listed from the moment it is routed, as the core lists it: a connection still dialling
        // shows in /connections and can be closed there.
        TrackedConnection t;
        t.inboundType = QStringLiteral("mixed");
        t.inboundTag = m_inbound.tag;
        t.sourceIP = source.hostText();
        t.sourcePort = source.port;
        t.destinationIP = d.ip.isNull() ? QString() : d.ip.toString();
        t.host = d.host;
        t.destinationPort = d.port;
        t.chains = QStringList{decision.outbound};
        t.detourChain = chain;
        t.rule = decision.rule;
        // The tracker's close callback can outlive the session; the guarded pointer turns null
        // then and the call does nothing.
        QPointer<Session> self(this);
        t.close = [self] {
            if (self)
                self->closeNow();
        };
        // Keeps the session to one tracker entry at a time.
        untrack();
        m_track = Tracker::instance().add(t);
        connect(dialer, &OutboundDialer::connected, this,
                [this, dialer, ready](int fd, const QByteArray &leftover) {
                    // Deferred, since this code runs inside a signal of the dialer itself.
                    dialer->deleteLater();
                    if (m_closed) { // closed while dialling (API, shutdown): nothing left to carry
                        ::close(fd);
                        return;
                    }
                    ready(fd, leftover);
                });
        connect(dialer, &OutboundDialer::failed, this,
                [this, dialer, failed](const QString &error) {
                    dialer->deleteLater();
                    // Comes before the m_closed test and before `failed`, so a connection that
                    // never opened does not stay listed.
                    untrack();
                    if (m_closed)
                        return;
                    log(devlog::Level::Error,
                        QStringLiteral("connection: open outbound connection: %1").arg(error));
                    failed(error, false);
                });
        // Started after both signals are connected, so an immediate result is not lost.
        dialer->start();
    }

    void openTunnel(const Destination &d) {
        // Set before routing, so client bytes that arrive during the lookup or dial are kept for
        // the tunnel and not parsed as a handshake.
        m_mode = Mode::Dialing;
        routeAndDial(
            d,
            [this](int fd, const QByteArray &leftover) {
                // For an HTTP CONNECT neither flag is set and nothing is written here, as its 200
                // has already gone out.
                if (m_socks)
                    socksReply(0);
                else if (m_socks4)
                    socks4Reply(true);
                startRelay(fd, leftover);
            },
            [this](const QString &error, bool rejected) {
                // SOCKS4 gets the same refusal code whatever the reason.
                if (m_socks4) {
                    socks4Reply(false);
                    closeAfterFlush();
                    return;
                }
                if (m_socks) {
                    // Code 1 is the general failure, 2 a rule's rejection, 5 a refused connection
                    // and 4 an unreachable host. The choice rests on the wording of the dialer's
                    // error text, so a changed message falls back to 1.
                    quint8 code = 1;
                    if (rejected)
                        code = 2;
                    else if (error.contains(QLatin1String("connection refused")))
                        code = 5;
                    else if (error.contains(QLatin1String("timeout")) ||
                             error.contains(QLatin1String("no such host")))
                        code = 4;
                    socksReply(code);
                    closeAfterFlush();
                    return;
                }
                // A CONNECT client has already been told 200, so closing is the only signal left.
                closeNow();
            });
    }

    void startRelay(int remote, const QByteArray &remoteLeftover) {
        // Whatever the handshake still has to send goes first; the relay takes plain descriptors.
        if (m_client->pendingWrite() > 0) {
            // onClientDrained() calls this again with the same arguments once the stream has
            // written everything.
            m_afterDrain = [this, remote, remoteLeftover] { startRelay(remote, remoteLeftover); };
            return;
        }
        m_mode = Mode::Tunnel;
        // These bytes have already been read from the socket, so the relay can get them from here
        // and nowhere else. They are copied before the stream gives up its descriptor.
        const QByteArray clientLeftover = m_client->buffer();
        m_client->buffer().clear();
        const int client = m_client->release();
        m_client->deleteLater();
        // From here the relay works on the descriptor; closeNow() and the other users of m_client
        // test for null.
        m_client = nullptr;
        // A weak pointer, so the running relay does not keep an entry alive after untrack(); bytes
        // are then counted without one.
        std::weak_ptr<TrackedConnection> track = m_track;
        m_relay = new net::Relay(
            client, clientLeftover, remote, remoteLeftover,
            [track](qint64 up, qint64 down) {
                if (auto t = track.lock())
                    Tracker::instance().count(*t, up, down);
                else
                    Tracker::instance().countUntracked(up, down);
            },
            this);
        connect(m_relay, &net::Relay::finished, this, [this] {
            // Cleared first, so that closeNow() does not close a relay that has already finished.
            m_relay = nullptr;
            closeNow();
        });
    }

    // ---- plain HTTP proxying ----

    void startRequest() {
        QByteArray &b = m_client->buffer();
        const qsizetype end = b.indexOf("\r\n\r\n");
        if (end < 0) {
            if (b.size() > kMaxHead)
                replyAndClose("431 Request Header Fields Too Large");
            if (m_client->atEnd())
                closeNow();
            return;
        }
        HttpHead head;
        if (!parseHead(b, end, head)) {
            replyAndClose("400 Bad Request");
            return;
        }
        // Body bytes that came with the head stay in the buffer for forwardRequestBody().
        b.remove(0, end + 4);
        takeForwardedFor(head);
        // A tunnel can be opened by the first request of a connection, not by a later one.
        if (head.method == "CONNECT") {
            replyAndClose("400 Bad Request");
            return;
        }
        const QByteArray target = head.target;
        // A proxy request names its full URL; a bare path such as "/index.html" gets a 400.
        if (!target.toLower().startsWith("http://")) {
            replyAndClose("400 Bad Request");
            return;
        }
        const qsizetype authStart = 7;
        qsizetype pathStart = target.indexOf('/', authStart);
        const qsizetype query = target.indexOf('?', authStart);
        if (query >= 0 && (pathStart < 0 || query < pathStart))
            pathStart = query;
        const QByteArray authority =
            pathStart < 0 ? target.mid(authStart) : target.mid(authStart, pathStart - authStart);
        QByteArray path = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
        if (path.startsWith('?'))
            path.prepend('/');
        QString host;
        quint16 port = 80;
        // Drops user information before an '@'. Without one indexOf() gives -1, and starting at 0
        // keeps the whole text.
        const QByteArray hostPart = authority.mid(authority.indexOf('@') + 1);
        if (!splitHostPort(hostPart, 80, host, port)) {
            replyAndClose("400 Bad Request");
            return;
        }
        const bool http10 = head.version == "HTTP/1.0";
        // HTTP/1.0 closes unless the client asks for keep-alive, other versions stay open unless
        // it asks for close. Proxy-Connection counts as much as Connection.
        m_clientKeepAlive = http10 ? (head.hasToken("Connection", "keep-alive") ||
                                      head.hasToken("Proxy-Connection", "keep-alive"))
                                   : !(head.hasToken("Connection", "close") ||
                                       head.hasToken("Proxy-Connection", "close"));
        // Remembered for the response: a 101 is treated as a protocol switch only if this is set.
        m_upgrade = head.hasToken("Connection", "upgrade") && !head.header("Upgrade").isEmpty();
        m_headRequest = head.method == "HEAD";
        m_clientHttp10 = http10;

        QByteArray out = head.method + ' ' + path + ' ' +
                         (head.version.isEmpty() ? QByteArray("HTTP/1.1") : head.version) + "\r\n";
        bool hasHost = false;
        for (const auto &h : std::as_const(head.headers)) {
            // This also strips Connection and Upgrade, which is why a wanted upgrade is added back
            // after the loop.
            if (isHopByHop(h.first, head))
                continue;
            if (h.first.compare("Host", Qt::CaseInsensitive) == 0)
                hasHost = true;
            out += h.first + ": " + h.second + "\r\n";
        }
        if (!hasHost)
            out += "Host: " + hostPart + "\r\n";
        if (m_upgrade)
            out += "Connection: Upgrade\r\nUpgrade: " + head.header("Upgrade") + "\r\n";
        out += "\r\n";

        // Chunked takes precedence over a Content-Length. With neither header the request has no
        // body.
        if (head.hasToken("Transfer-Encoding", "chunked"))
            m_requestBody.reset(BodyFramer::Chunked);
        else if (!head.header("Content-Length").isEmpty())
            m_requestBody.reset(BodyFramer::Length, head.header("Content-Length").toLongLong());
        else
            m_requestBody.reset(BodyFramer::None);

        m_idle = false;
        m_responseHeadDone = false;
        // No more client data is read until an upstream can take it; sendRequestHead() turns
        // reading on again.
        m_client->setReading(false);
        const Destination d = Destination::parse(host, port);
        const QString key = d.display();
        // An open upstream to the same destination is reused without routing again, and its
        // tracker entry goes on counting.
        if (m_upstream && m_upstreamKey == key && !m_upstream->atEnd()) {
            sendRequestHead(out);
            return;
        }
        dropUpstream();
        m_upstreamKey = key;
        routeAndDial(
            d,
            [this, out](int fd, const QByteArray &leftover) {
                m_upstream = new net::Stream(fd, this);
                // Early bytes read by the dialer raise no readyRead here, so sendRequestHead()
                // checks the buffer itself.
                m_upstream->buffer() = leftover;
                connect(m_upstream, &net::Stream::readyRead, this, &Session::onUpstreamData);
                connect(m_upstream, &net::Stream::ended, this, &Session::onUpstreamEnded);
                // The counterpart of the pause in forwardRequestBody(): once the upstream has
                // taken its data, the client may send more.
                connect(m_upstream, &net::Stream::drained, this, [this] {
                    if (m_client)
                        m_client->setReading(true);
                });
                sendRequestHead(out);
            },
            [this](const QString &, bool rejected) {
                // A rejected destination is closed without an answer; other failures get a 502.
                if (rejected)
                    closeNow();
                else
                    replyAndClose("502 Bad Gateway");
            });
    }

    // In plain HTTP the tracker entry stands for the upstream connection, so both go together. The
    // client connection is left open.
    void dropUpstream() {
        if (m_upstream) {
            m_upstream->close();
            m_upstream->deleteLater();
            m_upstream = nullptr;
        }
        untrack();
    }

    void countUp(qint64 n) {
        if (m_track)
            Tracker::instance().count(*m_track, n, 0);
    }
    void countDown(qint64 n) {
        if (m_track)
            Tracker::instance().count(*m_track, 0, n);
    }

    // The head must go out before any body bytes. Reading is resumed before the buffered part of
    // the body is sent, as forwardRequestBody() may pause it again.
    void sendRequestHead(const QByteArray &head) {
        countUp(head.size());
        m_upstream->write(head);
        m_client->setReading(true);
        forwardRequestBody();
        if (!m_upstream->buffer().isEmpty())
            onUpstreamData();
    }

    void forwardRequestBody() {
        // With the body complete, buffered bytes belong to the next request and wait until the
        // exchange is over.
        if (!m_upstream || m_requestBody.done)
            return;
        QByteArray &b = m_client->buffer();
        const qsizetype n = m_requestBody.take(b);
        if (n > 0) {
            countUp(n);
            m_upstream->write(b.left(n));
            b.remove(0, n);
        }
        if (m_requestBody.error) {
            closeNow();
            return;
        }
        // Keeps a fast client from filling memory when the upstream is slow; reading resumes when
        // the upstream has drained.
        if (m_upstream && m_upstream->pendingWrite() > kHighWater)
            m_client->setReading(false);
        // The response may have ended before the request body did, so this side has to check as
        // well.
        maybeFinishExchange();
    }

    void onUpstreamData() {
        if (!m_upstream)
            return;
        QByteArray &b = m_upstream->buffer();
        // Interim 1xx answers are passed on and the loop looks for the next head, until the final
        // one has been handled.
        while (!m_responseHeadDone) {
            const qsizetype end = b.indexOf("\r\n\r\n");
            if (end < 0) {
                if (b.size() > kMaxHead)
                    closeNow();
                return;
            }
            HttpHead head;
            if (!parseHead(b, end, head)) {
                closeNow();
                return;
            }
            b.remove(0, end + 4);
            const int status = head.target.toInt();
            // A 101 that the client did not ask for counts as interim.
            const bool switching = status == 101 && m_upgrade;
            const bool interim = status >= 100 && status < 200 && !switching;
            if (!interim) {
                m_upstreamKeepAlive =
                    head.version != "HTTP/1.0" && !head.hasToken("Connection", "close");
                // No body after a protocol switch, in the answer to HEAD, or with 204 and 304.
                if (switching || m_headRequest || status == 204 || status == 304)
                    m_responseBody.reset(BodyFramer::None);
                else if (head.hasToken("Transfer-Encoding", "chunked"))
                    m_responseBody.reset(BodyFramer::Chunked);
                else if (!head.header("Content-Length").isEmpty())
                    m_responseBody.reset(BodyFramer::Length,
                                         head.header("Content-Length").toLongLong());
                else
                    m_responseBody.reset(BodyFramer::UntilClose);
                // The end of such a body can be shown to the client only by closing its connection
                // too.
                if (m_responseBody.mode == BodyFramer::UntilClose)
                    m_clientKeepAlive = false;
            }
            // In a response these fields hold version, status code and reason phrase, so this
            // rebuilds the status line.
            QByteArray out = head.method + ' ' + head.target +
                             (head.version.isEmpty() ? QByteArray() : ' ' + head.version) + "\r\n";
            for (const auto &h : std::as_const(head.headers)) {
                // On a protocol switch Connection and Upgrade must reach the client, as they
                // confirm the new protocol.
                if (!switching && isHopByHop(h.first, head))
                    continue;
                out += h.first + ": " + h.second + "\r\n";
            }
            if (!interim && !switching) {
                if (!m_clientKeepAlive)
                    out += "Connection: close\r\n";
                else if (m_clientHttp10)
                    out += "Connection: keep-alive\r\n";
            }
            out += "\r\n";
            countDown(out.size());
            m_client->write(out);
            if (switching) {
                // A protocol switch (WebSocket): from here on both sides are piped unchanged.
                const QByteArray leftover = b;
                b.clear();
                net::Stream *up = m_upstream;
                // Detached by hand because dropUpstream() would close the descriptor and remove
                // the tracker entry, and the relay still needs both.
                m_upstream = nullptr;
                const int fd = up->release();
                up->deleteLater();
                startRelay(fd, leftover);
                return;
            }
            if (!interim)
                m_responseHeadDone = true;
        }
        const qsizetype n = m_responseBody.take(b);
        if (n > 0) {
            countDown(n);
            m_client->write(b.left(n));
            b.remove(0, n);
        }
        if (m_responseBody.error) {
            closeNow();
            return;
        }
        // Stops reading from the upstream while the client is behind; onClientDrained() starts it
        // again.
        if (m_client && m_client->pendingWrite() > kHighWater)
            m_upstream->setReading(false);
        maybeFinishExchange();
    }

    void onUpstreamEnded(const QString &) {
        // For a body with no stated length the upstream's close is its regular end.
        if (m_responseHeadDone && m_responseBody.mode == BodyFramer::UntilClose &&
            !m_responseBody.done) {
            m_responseBody.done = true;
            dropUpstream();
            closeAfterFlush();
            return;
        }
        // An upstream may close between requests without harm to the client; the next request
        // dials a new one.
        if (m_idle) {
            dropUpstream();
            return;
        }
        // Mid-exchange: the response is cut short, and so is the client connection.
        if (!m_responseHeadDone) {
            // The final response has not been started, so a proper error can still be sent.
            replyAndClose("502 Bad Gateway");
            dropUpstream();
            return;
        }
        dropUpstream();
        closeAfterFlush();
    }

    void maybeFinishExchange() {
        // Called from both directions, and passes once the response head and both bodies are
        // complete. A response that ends early therefore waits for the rest of the request.
        if (m_idle || !m_responseHeadDone || !m_responseBody.done || !m_requestBody.done)
            return;
        // Set before dropping or closing anything, so that an end signal arriving now is taken as
        // one between requests.
        m_idle = true;
        if (!m_upstreamKeepAlive)
            dropUpstream();
        if (!m_clientKeepAlive) {
            closeAfterFlush();
            return;
        }
        m_client->setReading(true);
        // A head that is already buffered may raise no further readyRead, so it is started from
        // here. The call is queued because this runs inside handlers that are still working on the
        // stream buffers.
        if (m_client->buffer().contains("\r\n\r\n"))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again, since new client data may have started the request, or the
                    // session may have closed, before the queued call runs.
                    if (!m_closed && m_idle)
                        startRequest();
                },
                Qt::QueuedConnection);
        else if (m_client->atEnd())
            closeNow();
    }

    InboundOptions m_inbound;
    Runtime m_runtime;
    quint32 m_id;
    QElapsedTimer m_age;
    // Client address and port as text, used for routing and shown in the tracker; a forwarded
    // address can replace it.
    QString m_source;
    Mode m_mode = Mode::Detect;
    net::Stream *m_client = nullptr;
    // Null while no upstream is open, and again once a tunnel has taken over its descriptor.
    net::Stream *m_upstream = nullptr;
    net::Relay *m_relay = nullptr;
    std::shared_ptr<TrackedConnection> m_track;
    // The step waiting for the client stream to drain; empty when nothing waits.
    std::function<void()> m_afterDrain;
    bool m_closed = false;
    bool m_closeAfterDrain = false;
    bool m_socks = false;
    bool m_socks4 = false;
    // plain HTTP
    bool m_idle = true;
    bool m_clientKeepAlive = true;
    bool m_clientHttp10 = false;
    bool m_upstreamKeepAlive = true;
    bool m_upgrade = false;
    bool m_headRequest = false;
    bool m_responseHeadDone = false;
    // The displayed destination the current upstream was opened for, compared before reuse.
    QString m_upstreamKey;
    BodyFramer m_requestBody;
    BodyFramer m_responseBody;
};

MixedInbound::MixedInbound(InboundOptions options, Runtime runtime, QObject *parent)
    : QTcpServer(parent), m_options(std::move(options)), m_runtime(runtime) {}

QString MixedInbound::name() const {
    return QStringLiteral("inbound/mixed[%1]").arg(m_options.tag);
}

bool MixedInbound::start(QString &error) {
    if (listen(m_options.listen, m_options.listenPort))
        return true;
    QString reason;
    switch (serverError()) {
    case QAbstractSocket::AddressInUseError:
        reason = QStringLiteral("bind: address already in use");
        break;
    case QAbstractSocket::SocketAccessError:
        reason = QStringLiteral("bind: permission denied");
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        reason = QStringLiteral("bind: cannot assign requested address");
        break;
    default:
        reason = errorString();
    }
    const QString shown = m_options.listen == QHostAddress(QHostAddress::Any)
                              ? QStringLiteral("0.0.0.0:%1").arg(m_options.listenPort)
                              : net::endpointText(m_options.listen, m_options.listenPort);
    error = QStringLiteral("listen tcp %1: %2").arg(shown, reason);
    return false;
}

// Takes the raw descriptor in place of QTcpServer's own handling, so no QTcpSocket is made and
// nothing is queued as a pending connection. The session is a child of the server and is destroyed
// with it at the latest.
void MixedInbound::incomingConnection(qintptr fd) {
    auto *session = new Session(int(fd), m_options, m_runtime, this);
    // Entries turn null when their session is deleted; clearing them on each new connection keeps
    // the list from growing without end.
    m_sessions.removeAll(nullptr);
    m_sessions << session;
}

void MixedInbound::closeAll() {
    // Listening stops first, so no new session is added while the existing ones are closed. Each
    // session deletes itself later from the event loop, which leaves the list unchanged during the
    // loop.
    close();
    for (const auto &s : std::as_const(m_sessions)) {
        if (s)
            s->closeNow();
    }
}

#include "mixed_inbound.moc"
