#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>

// What one HTTP exchange produced. `received` is true when the server answered with a status
// line, whatever the status; `body` is then the whole answer body.
struct ZalvoHttpResponse {
    bool received = false;
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool connectTimedOut = false;
    bool timedOut = false; // the total time-out ended the exchange
    bool bodyTooLarge = false;
};

// A one-use HTTP client that always goes direct (no system, environment or explicit proxy). It
// bounds the connection phase (from starting to connect until the request has been written) and,
// when `totalTimeout` is set, the whole exchange until the answer has been read: a server that
// takes the request and never answers must not keep a socket open for ever. Answers larger than
// `maxBodyBytes` are cut off and reported as failures so that a misbehaving server cannot exhaust
// memory.
class ZalvoHttpClient : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 maxBodyBytes = qint64(64) * 1024 * 1024;

    explicit ZalvoHttpClient(std::chrono::milliseconds connectTimeout,
                             std::chrono::milliseconds totalTimeout = {},
                             QObject *parent = nullptr);

    QCoro::Task<ZalvoHttpResponse> get(QString url, Headers headers = {});
    QCoro::Task<ZalvoHttpResponse> post(QString url, QByteArray body, Headers headers = {});

    // "application/json; charset=utf-8"
    static QByteArray jsonContentType();

private:
    QCoro::Task<ZalvoHttpResponse> send(QByteArray verb, QString url, QByteArray body,
                                        Headers headers);

    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_totalTimeout;
    QNetworkAccessManager m_nam;
};

// Deletes the client from the event loop: the reply's finished signal may still be on the stack
// when the awaiting code lets go of the client.
struct ZalvoHttpClientDeleter {
    void operator()(ZalvoHttpClient *client) const {
        if (client)
            client->deleteLater();
    }
};
using ZalvoHttpClientPtr = std::unique_ptr<ZalvoHttpClient, ZalvoHttpClientDeleter>;
