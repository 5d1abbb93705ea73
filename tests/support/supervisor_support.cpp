#include "support/supervisor_support.h"
#include "support/free_port.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

QString ProbeSupervisor::runtimeDirPath() const {
    return m_runtimeDir ? m_runtimeDir->path() : QString();
}

void ProbeSupervisor::adoptJournal(const ProxyJournal &journal) {
    SystemProxyPart &part = *m_systemProxy;
    part.m_journalEntries = journal.services;
    part.m_journalPort = journal.port;
    part.m_journalPorts = journal.formerPorts;
    part.m_journalPorts << journal.port;
    _setActiveProxyPort(journal.port);
    part.m_systemProxyApplied = true;
    part.m_changedServices.clear();
    part.m_proxiedServices.clear();
    for (const ProxyJournal::Service &s : journal.services) {
        part.m_changedServices << s.saved.service;
        part.m_proxiedServices << s.saved.service;
    }
}

namespace supervisor_test {

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

int freePort() {
    return qv_test::unusedPort();
}

QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body);
    f.close();
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

LoopbackProxy::LoopbackProxy(int port) {
    m_server.listen(QHostAddress::LocalHost, quint16(port));
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::onConnection);
}

void LoopbackProxy::onConnection() {
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn =
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, conn] {
                *buffer += client->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                QObject::disconnect(*conn);
                onHead(client, buffer->left(end + 4), buffer->mid(end + 4));
            });
    }
}

void LoopbackProxy::onHead(QTcpSocket *client, const QByteArray &head, const QByteArray &rest) {
    QList<QByteArray> lines = head.split('\n');
    const QByteArray first = lines.takeFirst().trimmed();
    requestLines << QString::fromLatin1(first);
    if (mode == Mode::HangUp) {
        client->disconnectFromHost();
        return;
    }
    if (mode == Mode::Silent)
        return;

    const QList<QByteArray> parts = first.split(' ');
    if (parts.size() < 3) {
        client->abort();
        return;
    }
    const bool tunnel = parts[0] == "CONNECT";
    QString host;
    int port = 0;
    QByteArray forwardHead;
    if (tunnel) {
        const QUrl authority(QStringLiteral("//") + QString::fromLatin1(parts[1]));
        host = authority.host();
        port = authority.port(443);
    } else {
        const QUrl url(QString::fromLatin1(parts[1]));
        host = url.host();
        port = url.port(80);
        QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (url.hasQuery())
            path += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        forwardHead = parts[0] + " " + path + " HTTP/1.1\r\n";
        for (const QByteArray &line : lines) {
            if (!line.trimmed().isEmpty() && !line.toLower().startsWith("proxy-"))
                forwardHead += line.trimmed() + "\r\n";
        }
        forwardHead += "\r\n";
    }
    // Never dial anything but this machine.
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) {
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
        return;
    }

    auto *upstream = new QTcpSocket(client);
    QObject::connect(upstream, &QTcpSocket::connected, client,
                     [client, upstream, tunnel, forwardHead, rest] {
                         if (tunnel)
                             client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                         else
                             upstream->write(forwardHead);
                         if (!rest.isEmpty())
                             upstream->write(rest);
                     });
    QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream, tunnel] {
        if (upstream->state() != QAbstractSocket::ConnectedState && tunnel)
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::readyRead, upstream,
                     [client, upstream] { upstream->write(client->readAll()); });
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client,
                     [client] { client->disconnectFromHost(); });
    upstream->connectToHost(host, quint16(port));
}

CheckServer::CheckServer() {
    m_server.route(QStringLiteral("/generate_204"), [this](const QHttpServerRequest &) {
        ++hits;
        return QHttpServerResponse(QHttpServerResponder::StatusCode(status));
    });
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
}

QString CheckServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(m_port);
}

QString coreDocument(int mixedPort, int apiPort, const QString &secret) {
    return QStringLiteral(R"({
  "log": {"level": "info"},
  "inbounds": [{"type": "mixed", "tag": "mixed-in", "listen": "127.0.0.1", "listen_port": %1}],
  "outbounds": [{"type": "direct", "tag": "direct"}],
  "route": {"final": "direct"},
  "experimental": {"clash_api": {"external_controller": "127.0.0.1:%2", "secret": "%3"}}
})")
        .arg(mixedPort)
        .arg(apiPort)
        .arg(secret);
}

} // namespace supervisor_test
