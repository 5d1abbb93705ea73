#pragma once
// Helpers for the devcore tests: configuration documents, the process, blocking loopback clients
// and target servers that run on their own thread (so blocking clients can talk to them).

#include "free_port.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <memory>

namespace devcore_test {

inline QString binary() {
    return QStringLiteral(QV_BIN_DIR "/devcore");
}

inline quint16 freePort() {
    return qv_test::unusedPort();
}

// The document the client builds for one line, with the control port.
inline QJsonObject clientDocument(quint16 mixedPort, quint16 apiPort) {
    const QJsonObject tls{{"enabled", true},
                          {"server_name", "line.example"},
                          {"insecure", false},
                          {"utls", QJsonObject{{"enabled", true}, {"fingerprint", "chrome"}}}};
    const QJsonObject proxy{{"type", "trojan"},
                            {"tag", "proxy-l1"},
                            {"server", "line.example"},
                            {"server_port", 443},
                            {"password", "pw"},
                            {"tcp_keep_alive", "30s"},
                            {"tcp_keep_alive_interval", "15s"},
                            {"tls", tls}};
    return QJsonObject{
        {"log", QJsonObject{{"level", "info"}}},
        {"inbounds", QJsonArray{QJsonObject{{"type", "mixed"},
                                            {"tag", "mixed-in"},
                                            {"listen", "127.0.0.1"},
                                            {"listen_port", mixedPort}}}},
        {"outbounds", QJsonArray{proxy, QJsonObject{{"type", "direct"}, {"tag", "direct"}}}},
        {"route", QJsonObject{{"rules", QJsonArray{QJsonObject{{"ip_is_private", true},
                                                               {"outbound", "direct"}}}},
                              {"final", "proxy-l1"},
                              {"auto_detect_interface", true}}},
        {"experimental",
         QJsonObject{{"clash_api", QJsonObject{{"external_controller",
                                                QStringLiteral("127.0.0.1:%1").arg(apiPort)}}}}},
    };
}

inline QString writeDocument(const QTemporaryDir &dir, const QByteArray &text,
                             const QString &name = QStringLiteral("singbox.json")) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

inline QString writeDocument(const QTemporaryDir &dir, const QJsonObject &doc) {
    return writeDocument(dir, QJsonDocument(doc).toJson());
}

inline QString lastLine(const QByteArray &text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

struct Finished {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray stderrText;
};

// Runs devcore to completion (check, or a run that is expected to stop by itself).
inline Finished runToEnd(const QStringList &args, const QStringList &env = {},
                         int timeoutMs = 10000) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.start(binary(), args);
    p.waitForStarted(5000);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    return {p.exitCode(), p.exitStatus(), p.readAllStandardError()};
}

inline bool canConnect(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

// A devcore `run` child; stopped with SIGTERM (then SIGKILL) when it goes out of scope.
class Core {
public:
    explicit Core(const QString &config, const QStringList &env = {},
                  const QStringList &extraArgs = {}) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString &kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(e);
        m_process.start(binary(), QStringList{QStringLiteral("--disable-color"),
                                              QStringLiteral("run"), QStringLiteral("-c"), config} +
                                      extraArgs);
        m_process.waitForStarted(5000);
    }
    ~Core() { stop(); }

    QProcess &process() { return m_process; }

    bool waitForPort(quint16 port, int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (m_process.state() != QProcess::Running)
                return false;
            if (canConnect(port))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void terminate() { ::kill(pid_t(m_process.processId()), SIGTERM); }

    bool waitForExit(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }

    QByteArray stderrText() {
        m_stderr += m_process.readAllStandardError();
        return m_stderr;
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

// Reads from a blocking socket until `done(buffer)` or the time-out; returns what arrived.
template <typename Pred> QByteArray readUntil(QTcpSocket &s, Pred done, int timeoutMs = 15000) {
    QByteArray buffer;
    QElapsedTimer t;
    t.start();
    while (!done(buffer) && t.elapsed() < timeoutMs) {
        if (s.bytesAvailable() == 0 &&
            !s.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed())))) {
            if (s.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        buffer += s.readAll();
    }
    return buffer;
}

// Reads until the peer closes (or the time-out); `closed` tells whether it did.
inline QByteArray readToClose(QTcpSocket &s, bool *closed = nullptr, int timeoutMs = 3000) {
    QByteArray buffer;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (s.bytesAvailable() > 0) {
            buffer += s.readAll();
            continue;
        }
        if (s.state() != QAbstractSocket::ConnectedState)
            break;
        s.waitForReadyRead(50);
    }
    buffer += s.readAll();
    if (closed)
        *closed = s.state() != QAbstractSocket::ConnectedState;
    return buffer;
}

// Waits until a complete HTTP response with Content-Length is in `buffer`.
inline bool hasFullResponse(const QByteArray &buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QByteArray head = buffer.left(end).toLower();
    const qsizetype cl = head.indexOf("content-length:");
    if (cl < 0)
        return true;
    const qsizetype eol = head.indexOf("\r\n", cl);
    const qint64 length = head.mid(cl + 15, eol < 0 ? -1 : eol - cl - 15).trimmed().toLongLong();
    return buffer.size() >= end + 4 + length;
}

inline QByteArray bodyOf(const QByteArray &response) {
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

// One blocking request to the control API; returns (status, body).
inline QPair<int, QByteArray> apiGet(quint16 port, const QByteArray &path,
                                     const QByteArray &extraHeaders = {},
                                     const QByteArray &method = "GET") {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000))
        return {0, {}};
    s.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    const QByteArray r = readUntil(s, hasFullResponse);
    const int status = r.mid(9, 3).toInt();
    return {status, bodyOf(r)};
}

// Target servers on 127.0.0.1 (and ::1 when available), served by a thread of their own:
// an HTTP/1.1 server answering "path=<target> host=<Host>" with keep-alive, and an echo server.
class Targets {
public:
    Targets() {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_http = new QTcpServer(&m_context);
                m_echo = new QTcpServer(&m_context);
                m_http->listen(QHostAddress::LocalHost, 0);
                m_echo->listen(QHostAddress::LocalHost, 0);
                m_http6 = new QTcpServer(&m_context);
                m_http6->listen(QHostAddress::LocalHostIPv6, 0);
                QObject::connect(m_http, &QTcpServer::newConnection, &m_context,
                                 [this] { acceptHttp(m_http); });
                QObject::connect(m_http6, &QTcpServer::newConnection, &m_context,
                                 [this] { acceptHttp(m_http6); });
                QObject::connect(m_echo, &QTcpServer::newConnection, &m_context, [this] {
                    while (QTcpSocket *s = m_echo->nextPendingConnection()) {
                        QObject::connect(s, &QTcpSocket::readyRead, s,
                                         [s] { s->write(s->readAll()); });
                        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    }
                });
                for (int i = 0; i < 3; ++i) {
                    auto *recorder = new QTcpServer(&m_context);
                    recorder->listen(QHostAddress::LocalHost, 0);
                    recorderPorts[i] = recorder->serverPort();
                    QObject::connect(recorder, &QTcpServer::newConnection, &m_context,
                                     [this, recorder, i] { acceptSocks(recorder, i); });
                }
                httpPort = m_http->serverPort();
                http6Port = m_http6->isListening() ? m_http6->serverPort() : 0;
                echoPort = m_echo->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~Targets() {
        QMetaObject::invokeMethod(
            &m_context,
            [this, home = QThread::currentThread()] {
                qDeleteAll(m_context.children());
                m_context.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 httpPort = 0;
    quint16 http6Port = 0;
    quint16 echoPort = 0;
    std::atomic<int> httpConnections{0};

    // Fake SOCKS5 servers: each notes the destination asked of it ("host:port") and refuses it,
    // so routing can be observed for any address without traffic leaving loopback.
    quint16 recorderPorts[3] = {0, 0, 0};
    QStringList recorded(int i) {
        QMutexLocker lock(&m_mutex);
        return m_recorded[i];
    }

    QStringList requestLines() {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    struct Context : QObject {};

    void acceptSocks(QTcpServer *server, int index) {
        while (QTcpSocket *s = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto greeted = std::make_shared<bool>(false);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, greeted, index] {
                *buffer += s->readAll();
                if (!*greeted) {
                    if (buffer->size() < 2 || buffer->size() < 2 + quint8(buffer->at(1)))
                        return;
                    buffer->remove(0, 2 + quint8(buffer->at(1)));
                    s->write(QByteArray("\x05\x00", 2));
                    *greeted = true;
                }
                if (buffer->size() < 5)
                    return;
                const quint8 atyp = quint8(buffer->at(3));
                const int addrLen = atyp == 1 ? 4 : atyp == 4 ? 16 : 1 + quint8(buffer->at(4));
                if (buffer->size() < 4 + addrLen + 2)
                    return;
                QString host;
                if (atyp == 1) {
                    host =
                        QHostAddress(qFromBigEndian<quint32>(buffer->constData() + 4)).toString();
                } else if (atyp == 4) {
                    Q_IPV6ADDR raw;
                    memcpy(raw.c, buffer->constData() + 4, 16);
                    host = QHostAddress(raw).toString();
                } else {
                    host = QString::fromLatin1(buffer->mid(5, addrLen - 1));
                }
                const quint16 port = qFromBigEndian<quint16>(buffer->constData() + 4 + addrLen);
                {
                    QMutexLocker lock(&m_mutex);
                    m_recorded[index] << QStringLiteral("%1:%2").arg(host).arg(port);
                }
                s->write(QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    // Length of a complete chunked body at the start of `b`, or -1 while incomplete.
    static qsizetype chunkedLength(const QByteArray &b, QByteArray *decoded) {
        qsizetype pos = 0;
        while (true) {
            const qsizetype nl = b.indexOf("\r\n", pos);
            if (nl < 0)
                return -1;
            const qint64 size =
                b.mid(pos, nl - pos).split(';').first().trimmed().toLongLong(nullptr, 16);
            pos = nl + 2;
            if (size == 0) {
                const qsizetype end = b.indexOf("\r\n", pos); // no trailers sent by the tests
                return end < 0 ? -1 : end + 2;
            }
            if (b.size() < pos + size + 2)
                return -1;
            *decoded += b.mid(pos, size);
            pos += size + 2;
        }
    }

    // Answers by path: /chunked (chunked body), /close (close-delimited), /empty (204), else a
    // Content-Length body; every body names the path, the Host header and the request body.
    void acceptHttp(QTcpServer *server) {
        while (QTcpSocket *s = server->nextPendingConnection()) {
            ++httpConnections;
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                qsizetype end;
                while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray head = buffer->left(end);
                    const QList<QByteArray> lines = head.split('\n');
                    QByteArray host;
                    qint64 length = 0;
                    bool chunked = false;
                    for (const QByteArray &l : lines) {
                        const QByteArray lower = l.toLower();
                        if (lower.startsWith("host:"))
                            host = l.mid(5).trimmed();
                        else if (lower.startsWith("content-length:"))
                            length = l.mid(15).trimmed().toLongLong();
                        else if (lower.startsWith("transfer-encoding:") &&
                                 lower.contains("chunked"))
                            chunked = true;
                    }
                    QByteArray requestBody;
                    const QByteArray rest = buffer->mid(end + 4);
                    qsizetype used = 0;
                    if (chunked) {
                        used = chunkedLength(rest, &requestBody);
                        if (used < 0)
                            return; // wait for the rest
                    } else {
                        if (rest.size() < length)
                            return;
                        requestBody = rest.left(length);
                        used = length;
                    }
                    buffer->remove(0, end + 4 + used);
                    const QByteArray first = lines.first().trimmed();
                    {
                        QMutexLocker lock(&m_mutex);
                        m_requests << QString::fromLatin1(first);
                    }
                    const QByteArray path = first.split(' ').value(1);
                    QByteArray body = "path=" + path + " host=" + host;
                    if (!requestBody.isEmpty())
                        body += " body=" + requestBody;
                    if (path == "/chunked") {
                        const qsizetype half = body.size() / 2;
                        s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                 QByteArray::number(half, 16) + "\r\n" + body.left(half) + "\r\n" +
                                 QByteArray::number(body.size() - half, 16) + "\r\n" +
                                 body.mid(half) + "\r\n0\r\n\r\n");
                    } else if (path == "/close") {
                        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
                        s->disconnectFromHost();
                        return;
                    } else if (path == "/empty") {
                        s->write("HTTP/1.1 204 No Content\r\n\r\n");
                    } else {
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                }
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    QThread m_thread;
    Context m_context;
    QTcpServer *m_http = nullptr;
    QTcpServer *m_http6 = nullptr;
    QTcpServer *m_echo = nullptr;
    QMutex m_mutex;
    QStringList m_requests;
    QStringList m_recorded[3];
};

} // namespace devcore_test
