#include "clash_api.h"

#include "config.h"
#include "net.h"
#include "outbound.h"
#include "tracker.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

namespace {

const char *reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers,
                       const QByteArray &name) {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray corsHeaders() {
    return "Access-Control-Allow-Origin: *\r\n"
           "Access-Control-Allow-Methods: GET, POST, PUT, PATCH, DELETE\r\n"
           "Access-Control-Allow-Headers: Content-Type, Authorization\r\n";
}

// The tag of `/proxies/{tag}/delay`, percent-decoded (tags may hold spaces and CJK), or a null
// string for any other path.
QString delayTag(const QByteArray &target) {
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    const QByteArray prefix = "/proxies/";
    const QByteArray suffix = "/delay";
    if (!path.startsWith(prefix) || !path.endsWith(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return {};
    const QByteArray raw = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (raw.contains('/'))
        return {};
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

bool knownOutbound(const CoreConfig &config, const QString &tag) {
    // A document without outbounds has the implicit direct one.
    return config.outbound(tag) || (tag == QLatin1String("direct") && config.outbounds.isEmpty());
}

} // namespace

ClashApi::ClashApi(QString secret, const CoreConfig *config, QObject *parent)
    : QTcpServer(parent), m_secret(std::move(secret)), m_config(config) {}

bool ClashApi::start(const QString &controller, QString &error) {
    const qsizetype colon = controller.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : controller.left(colon);
    bool ok = false;
    const uint port = colon < 0 ? 0 : controller.mid(colon + 1).toUInt(&ok);
    if (colon < 0 || !ok || port > 65535) {
        error = QStringLiteral("listen tcp: address %1: missing port in address").arg(controller);
        return false;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (host.isEmpty())
        address = QHostAddress(QHostAddress::Any);
    else if (host == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host)) {
        error =
            QStringLiteral("listen tcp %1: devcore listens only on IP addresses").arg(controller);
        return false;
    }
    if (listen(address, quint16(port)))
        return true;
    QString reason = errorString();
    if (serverError() == QAbstractSocket::AddressInUseError)
        reason = QStringLiteral("bind: address already in use");
    else if (serverError() == QAbstractSocket::SocketAddressNotAvailableError)
        reason = QStringLiteral("bind: cannot assign requested address");
    error =
        QStringLiteral("listen tcp %1: %2").arg(net::endpointText(address, quint16(port)), reason);
    return false;
}

QString ClashApi::boundText() const {
    return net::endpointText(serverAddress(), serverPort());
}

void ClashApi::closeAll() {
    close();
    const auto sockets = m_sockets;
    for (QTcpSocket *s : sockets)
        s->abort();
}

void ClashApi::incomingConnection(qintptr fd) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        delete socket;
        return;
    }
    m_sockets << socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_sockets.removeAll(socket);
        socket->deleteLater();
    });
}

void ClashApi::onReadable(QTcpSocket *socket) {
    if (socket->property("streaming").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (socket->property("busy").toBool()) {
        socket->setProperty("buffer", buffer);
        if (buffer.size() > 64 * 1024)
            socket->abort();
        return;
    }
    while (true) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > 64 * 1024)
                socket->abort();
            break;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() < 2) {
            reply(socket, 400, "{\"message\":\"bad request\"}", false);
            socket->disconnectFromHost();
            return;
        }
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 bodyLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            if (headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                bodyLength = headers.last().second.toLongLong();
        }
        // Request bodies are not used by the routes served here; skip them.
        if (buffer.size() < bodyLength) {
            buffer.prepend(lines.join('\n') + "\r\n\r\n");
            break;
        }
        buffer.remove(0, bodyLength);
        handle(socket, request[0], request[1], request.value(2), headers);
        if (socket->property("streaming").toBool())
            return;
        const QByteArray connection = headerValue(headers, "Connection").toLower();
        const bool close =
            connection == "close" || (request.value(2) == "HTTP/1.0" && connection != "keep-alive");
        if (socket->property("busy").toBool()) {
            socket->setProperty("closeAfter", close);
            break;
        }
        if (close) {
            socket->disconnectFromHost();
            return;
        }
    }
    socket->setProperty("buffer", buffer);
}

void ClashApi::reply(QTcpSocket *socket, int status, const QByteArray &body, bool cors,
                     const QByteArray &contentType) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (cors)
        out += corsHeaders();
    if (status != 204) {
        out += "Content-Type: " + contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += "\r\n";
    if (status != 204)
        out += body;
    socket->write(out);
}

void ClashApi::handle(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
                      const QByteArray &version,
                      const QList<QPair<QByteArray, QByteArray>> &headers) {
    const bool cors = !headerValue(headers, "Origin").isEmpty();
    const QUrl url(QString::fromLatin1(target));
    const QString path = url.path();
    // Preflights pass before authentication, as in the real API.
    if (method == "OPTIONS") {
        socket->write("HTTP/1.1 204 No Content\r\n" + corsHeaders() +
                      "Access-Control-Max-Age: 300\r\n\r\n");
        return;
    }
    if (!m_secret.isEmpty()) {
        const bool bearer = headerValue(headers, "Authorization") == "Bearer " + m_secret.toUtf8();
        const bool websocket =
            headerValue(headers, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        const bool token =
            websocket && QUrlQuery(url).queryItemValue(QStringLiteral("token")) == m_secret;
        if (!bearer && !token) {
            reply(socket, 401, "{\"message\":\"Unauthorized\"}", cors);
            return;
        }
    }
    if (method == "GET" && path == QLatin1String("/")) {
        reply(socket, 200, "{\"hello\":\"clash\"}", cors);
    } else if (method == "GET" && path == QLatin1String("/version")) {
        reply(socket, 200, "{\"version\":\"sing-box 1.13.2\",\"premium\":true,\"meta\":true}",
              cors);
    } else if (method == "GET" && path == QLatin1String("/traffic")) {
        startTraffic(socket, version != "HTTP/1.0", cors);
    } else if (method == "GET" && path == QLatin1String("/connections")) {
        reply(socket, 200, Tracker::instance().snapshotJson(), cors);
    } else if (method == "DELETE" && path == QLatin1String("/connections")) {
        Tracker::instance().closeAll();
        reply(socket, 204, {}, cors);
    } else if (method == "DELETE" && path.startsWith(QLatin1String("/connections/"))) {
        Tracker::instance().closeConnection(path.mid(13));
        reply(socket, 204, {}, cors);
    } else if (const QString tag = delayTag(target); method == "GET" && !tag.isNull()) {
        startDelay(socket, tag, QUrlQuery(url), cors);
    } else {
        reply(socket, 404, "404 page not found\n", cors, "text/plain; charset=utf-8");
    }
}

void ClashApi::startTraffic(QTcpSocket *socket, bool chunked, bool cors) {
    socket->setProperty("streaming", true);
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    if (cors)
        head += corsHeaders();
    head += "Content-Type: application/json\r\n";
    head += chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    auto *timer = new QTimer(socket);
    auto last = std::make_shared<QPair<qint64, qint64>>(Tracker::instance().totalUp(),
                                                        Tracker::instance().totalDown());
    connect(timer, &QTimer::timeout, socket, [socket, last, chunked] {
        const qint64 up = Tracker::instance().totalUp();
        const qint64 down = Tracker::instance().totalDown();
        const QByteArray line = "{\"up\":" + QByteArray::number(up - last->first) +
                                ",\"down\":" + QByteArray::number(down - last->second) + "}\n";
        *last = {up, down};
        if (chunked)
            socket->write(QByteArray::number(line.size(), 16) + "\r\n" + line + "\r\n");
        else
            socket->write(line);
    });
    timer->start(1000);
}

void ClashApi::finishAsync(QTcpSocket *socket, int status, const QByteArray &body, bool cors) {
    reply(socket, status, body, cors);
    socket->setProperty("busy", false);
    if (socket->property("closeAfter").toBool()) {
        socket->disconnectFromHost();
        return;
    }
    // Requests that arrived meanwhile are served now, in order.
    QMetaObject::invokeMethod(
        socket, [this, socket] { onReadable(socket); }, Qt::QueuedConnection);
}

void ClashApi::startDelay(QTcpSocket *socket, const QString &tag, const QUrlQuery &query,
                          bool cors) {
    if (!m_config || !knownOutbound(*m_config, tag)) {
        reply(socket, 404, "{\"message\":\"Resource not found\"}", cors);
        return;
    }
    const QByteArray badRequest = "{\"message\":\"Body invalid\"}";
    // The core parses the time-out as a 16-bit integer of milliseconds.
    bool ok = false;
    const int timeoutMs = query.queryItemValue(QStringLiteral("timeout")).toInt(&ok);
    if (!ok || timeoutMs < -32768 || timeoutMs > 32767) {
        reply(socket, 400, badRequest, cors);
        return;
    }
    // Only plain http:// URLs can be measured here (no TLS); anything else is refused as a bad
    // query instead of silently measuring something else.
    const QUrl target(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
                      QUrl::StrictMode);
    if (!target.isValid() || target.scheme() != QLatin1String("http") || target.host().isEmpty() ||
        target.port(80) <= 0) {
        reply(socket, 400, badRequest, cors);
        return;
    }
    const QByteArray timedOut = "{\"message\":\"Timeout\"}";
    if (timeoutMs <= 0) {
        reply(socket, 504, timedOut, cors);
        return;
    }

    socket->setProperty("busy", true);
    socket->setProperty("closeAfter", false);
    // Everything of this probe hangs off `probe`, a child of the API socket: a client that goes
    // away ends the probe and its outbound connection with it.
    auto *probe = new QObject(socket);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto finish = [this, socket, probe, cors](int status, const QByteArray &body) {
        if (probe->property("done").toBool())
            return;
        probe->setProperty("done", true);
        probe->deleteLater();
        finishAsync(socket, status, body, cors);
    };
    auto *timer = new QTimer(probe);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, probe, [finish, timedOut] { finish(504, timedOut); });
    timer->start(timeoutMs);

    const QByteArray failed = "{\"message\":\"An error occurred in the delay test\"}";
    const auto answered = [finish, clock] {
        finish(200, "{\"delay\":" + QByteArray::number(clock->elapsed()) + "}");
    };
    QByteArray pathAndQuery = target.path(QUrl::FullyEncoded).toLatin1();
    if (pathAndQuery.isEmpty())
        pathAndQuery = "/";
    if (target.hasQuery())
        pathAndQuery += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    QByteArray hostHeader = target.host(QUrl::FullyEncoded).toLatin1();
    if (hostHeader.contains(':'))
        hostHeader = '[' + hostHeader + ']';
    if (target.port() > 0)
        hostHeader += ':' + QByteArray::number(target.port());
    const QByteArray request = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: " + hostHeader +
                               "\r\nUser-Agent: sing-box\r\nConnection: close\r\n\r\n";

    auto *dialer = new OutboundDialer(
        *m_config, tag, Destination::parse(target.host(), quint16(target.port(80))), probe);
    connect(dialer, &OutboundDialer::failed, probe,
            [finish, failed](const QString &) { finish(503, failed); });
    connect(dialer, &OutboundDialer::connected, probe,
            [probe, finish, failed, answered, request](int fd, const QByteArray &leftover) {
                if (!leftover.isEmpty()) {
                    ::close(fd);
                    answered();
                    return;
                }
                auto *stream = new net::Stream(fd, probe);
                connect(stream, &net::Stream::readyRead, probe, [answered] { answered(); });
                connect(stream, &net::Stream::ended, probe,
                        [finish, failed](const QString &) { finish(503, failed); });
                stream->write(request);
            });
    dialer->start();
}
