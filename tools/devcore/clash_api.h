#pragma once
// The Clash-compatible control API: /traffic (one {"up","down"} line a second), /connections,
// /version, /proxies/{name}/delay, with the bearer secret enforced when one is set.

#include <QHostAddress>
#include <QTcpServer>
#include <QUrlQuery>

class QTcpSocket;
struct CoreConfig;

class ClashApi : public QTcpServer {
    Q_OBJECT
public:
    ClashApi(QString secret, const CoreConfig *config, QObject *parent = nullptr);
    // `controller` is "host:port"; on failure `error` holds the core's wording.
    bool start(const QString &controller, QString &error);
    QString boundText() const;
    void closeAll();

protected:
    void incomingConnection(qintptr fd) override;

private:
    void onReadable(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
                const QByteArray &version, const QList<QPair<QByteArray, QByteArray>> &headers);
    void reply(QTcpSocket *socket, int status, const QByteArray &body, bool cors,
               const QByteArray &contentType = "application/json; charset=utf-8");
    void startTraffic(QTcpSocket *socket, bool chunked, bool cors);
    // Answers later, once an HTTP GET through the outbound has its first response byte, failed
    // or ran out of time; the socket's next requests wait until then.
    void startDelay(QTcpSocket *socket, const QString &tag, const QUrlQuery &query, bool cors);
    void finishAsync(QTcpSocket *socket, int status, const QByteArray &body, bool cors);

    QString m_secret;
    const CoreConfig *m_config;
    QList<QTcpSocket *> m_sockets;
};
