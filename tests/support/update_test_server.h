#pragma once

// A small HTTP/1.1 server for the update tests, on a port chosen by the kernel. Each path answers
// from a route (status, body, headers, with or without Content-Length, optionally in timed
// pieces); every request is recorded with its request target, so the same server also serves as
// an HTTP proxy that shows which requests went through it.

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct UpdateRoute {
    int status = 200;
    QByteArray body;
    bool contentLength = true; // without it the body ends when the connection closes
    int pieceSize = 0;         // > 0: written in pieces of this size, a few ms apart
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct UpdateRequest {
    QByteArray target; // path and query, or the absolute address when sent to a proxy
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

class UpdateTestServer : public QObject {
public:
    explicit UpdateTestServer(const QHostAddress &address = QHostAddress::LocalHost) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
        m_server.listen(address, 0);
        port = m_server.serverPort();
    }

    quint16 port = 0;
    QList<UpdateRequest> requests;
    int connections = 0;

    QString url(const QString &path) const {
        const QString host = m_server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[::1]")
                                 : QStringLiteral("127.0.0.1");
        return QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path);
    }
    void route(const QByteArray &path, UpdateRoute r) { m_routes[path] = std::move(r); }
    int hits(const QByteArray &path) const {
        int n = 0;
        for (const auto &r : requests)
            n += r.path == path;
        return n;
    }

private:
    void serve(QTcpSocket *socket) {
        ++connections;
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            UpdateRequest req;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.target = first.value(1);
            const QUrl u = QUrl::fromEncoded(req.target);
            req.path = u.isRelative() ? req.target.split('?').value(0) : u.path().toUtf8();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
            requests.append(req);
            respond(socket, m_routes.value(req.path, UpdateRoute{404, "not found", true, 0, {}}));
        });
    }

    void respond(QTcpSocket *socket, const UpdateRoute &r) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        for (const auto &[k, v] : r.headers)
            head += k + ": " + v + "\r\n";
        if (r.contentLength)
            head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (r.pieceSize <= 0) {
            socket->write(r.body);
            socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        auto offset = std::make_shared<qsizetype>(0);
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, offset, r] {
            if (!guard)
                return;
            guard->write(r.body.mid(*offset, r.pieceSize));
            *offset += r.pieceSize;
            if (*offset >= r.body.size()) {
                timer->stop();
                guard->disconnectFromHost();
            }
        });
        timer->start(3);
    }

    QTcpServer m_server;
    QHash<QByteArray, UpdateRoute> m_routes;
};
