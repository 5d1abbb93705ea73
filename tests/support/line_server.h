#pragma once
// A line's server as the proxy core meets it when devcore runs with DEVCORE_DIAL_LINE_SERVERS=1
// (the outbound reaches the line's own server in the target's place): it answers each request
// after a delay, accepts and stays silent, or accepts and hangs up on the request. Runs on the
// thread that makes it; the core is another process.

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class LineServer : public QObject {
public:
    enum class Mode { Answers, Silent, HangsUp };
    explicit LineServer(Mode mode, int delayMs = 0) : m_mode(mode), m_delayMs(delayMs) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (m_mode == Mode::Silent)
                        return;
                    QTimer::singleShot(m_delayMs, s, [s, answer = m_mode == Mode::Answers] {
                        if (answer)
                            s->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                        s->disconnectFromHost();
                    });
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int delayMs() const { return m_delayMs; }

private:
    Mode m_mode;
    int m_delayMs;
    QTcpServer m_server;
};
