#pragma once

// Small in-process servers for backend client tests: an HTTP server that records every request
// and answers from a script, a listening socket whose connects never complete, and a port that
// refuses connections. All bind to 127.0.0.1 on a port chosen by the kernel.

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

struct RecordedRequest {
    QByteArray method;
    QString path;
    QString query; // as sent, undecoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (names compared without case), or a null array when absent.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    bool hasHeader(const QByteArray &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    bool hang = false; // accept the request and never answer
    bool cut = false;  // announce more body than is sent, then close

    static ScriptedReply truncated(QByteArray body) { return {200, std::move(body), false, true}; }

    static ScriptedReply json(QByteArray body, int status = 200) {
        return {status, std::move(body), false};
    }
    static ScriptedReply never() { return {0, {}, true}; }
};

// Answers each path from a queue of replies (the last one repeats) and records what arrived.
class RecordingHttpServer : public QAbstractHttpServer {
public:
    RecordingHttpServer() { port = listen(QHostAddress::LocalHost, 0); }

    quint16 port = 0;
    QList<RecordedRequest> requests;
    QList<QPointer<QTcpSocket>> hungSockets;

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    void answer(const QString &path, ScriptedReply reply) { m_replies[path] = {std::move(reply)}; }
    void answerInTurn(const QString &path, QList<ScriptedReply> replies) {
        m_replies[path] = std::move(replies);
    }

    QList<RecordedRequest> requestsTo(const QString &path) const {
        QList<RecordedRequest> out;
        for (const auto &r : requests)
            if (r.path == path)
                out.append(r);
        return out;
    }

    // Answers every request left hanging, late, with status 200 and `body`.
    void answerHung(const QByteArray &body) {
        for (const auto &s : hungSockets) {
            if (!s)
                continue;
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        }
        hungSockets.clear();
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        RecordedRequest r;
        r.method = request.method() == QHttpServerRequest::Method::Get    ? QByteArray("GET")
                   : request.method() == QHttpServerRequest::Method::Post ? QByteArray("POST")
                                                                          : QByteArray("OTHER");
        r.path = request.url().path();
        r.query = request.url().query(QUrl::FullyEncoded);
        r.headers = request.headers();
        r.body = request.body();
        requests.append(r);

        auto it = m_replies.find(r.path);
        if (it == m_replies.end() || it->isEmpty()) {
            makeResponder(request, socket)
                .write(QByteArray("{}"), "application/json",
                       QHttpServerResponder::StatusCode::NotFound);
            return true;
        }
        const ScriptedReply reply = it->size() > 1 ? it->takeFirst() : it->first();
        if (reply.hang) {
            hungSockets.append(socket);
            return true;
        }
        if (reply.cut) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(reply.body.size() + 100) + "\r\n\r\n" + reply.body);
            socket->disconnectFromHost();
            return true;
        }
        makeResponder(request, socket)
            .write(reply.body, "application/json", QHttpServerResponder::StatusCode(reply.status));
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    QHash<QString, QList<ScriptedReply>> m_replies;
};

// A listening socket with backlog 0 that never accepts. One filler connection fills the queue,
// after which the kernel drops further SYNs: a connect to it hangs until the client gives up.
class BlackHoleListener {
public:
    BlackHoleListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 0) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        m_filler.connectToHost(QHostAddress::LocalHost, port);
        m_filler.waitForConnected(2000);
    }
    ~BlackHoleListener() {
        m_filler.abort();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ready() const { return port != 0 && m_filler.state() == QAbstractSocket::ConnectedState; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    quint16 port = 0;

private:
    int m_fd = -1;
    QTcpSocket m_filler;
};

// A port on which nothing listens (taken from the kernel, then released).
inline QString refusingBaseUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
