#pragma once

#include "base/answer_limits.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// What one HTTP exchange produced. `status` is the answer's status whenever one arrived;
// `received` is true when the answer arrived whole (whatever its status), `body` is then the whole
// answer body (empty when a sink took it).
struct ZalvoHttpResponse {
    bool received = false;
    int status = 0;
    qint64 contentLength = -1; // -1 when the answer named none
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool connectTimedOut = false; // the connection phase ran out
    bool sendTimedOut = false;    // the request was not written in time
    bool headTimedOut = false;    // the answer's head did not arrive in time
    bool timedOut = false;        // the total time-out ended the exchange
    bool bodyTooLarge = false;
    bool stopped = false; // the sink asked to stop
    bool anyTimedOut() const { return connectTimedOut || sendTimedOut || headTimedOut || timedOut; }
};

// Where a client's requests go: direct unless told otherwise, never through a proxy of the
// system or the environment.
struct ZalvoHttpProxy {
    enum class Kind { Direct, Http, Socks5 };
    Kind kind = Kind::Direct;
    quint16 port = 0; // on 127.0.0.1

    static ZalvoHttpProxy direct() { return {}; }
    static ZalvoHttpProxy http(quint16 port) { return {Kind::Http, port}; }
    static ZalvoHttpProxy socks5(quint16 port) { return {Kind::Socks5, port}; }
};

enum class ZalvoHttpRedirects {
    None,       // a redirect is the answer
    SameOrigin, // followed within the same scheme, host and port
    NoLessSafe, // followed, except from HTTPS to plain HTTP
    SecureOnly, // followed only to HTTPS, or to plain HTTP on a loopback host
};

// Every limit is off at zero.
struct ZalvoHttpOptions {
    // From starting to connect until the request has been written: TCP, a proxy's CONNECT, TLS.
    std::chrono::milliseconds connectTimeout{};
    // From sending until the request has been written (name lookup and queueing included).
    std::chrono::milliseconds sendTimeout{};
    // From the request written until the answer's status line and headers.
    std::chrono::milliseconds headTimeout{};
    // The whole exchange until the answer has been read.
    std::chrono::milliseconds totalTimeout{};
    ZalvoHttpProxy proxy;
    ZalvoHttpRedirects redirects = ZalvoHttpRedirects::None;
    QList<QSslCertificate> extraRoots; // trusted besides the system's roots
    // Collected answers beyond this are cut off and fail (zero: `ZalvoHttpClient::maxBodyBytes`).
    qint64 maxBodyBytes = 0;
};

// Takes an answer's body as it arrives instead of collecting it (no body cap: the sink decides).
// `head` sees the final answer's status and Content-Length (-1 when none) before any of its body;
// returning false from either function ends the exchange (`stopped`).
struct ZalvoHttpSink {
    std::function<bool(int status, qint64 contentLength)> head;
    std::function<bool(const char *data, qint64 size)> chunk;
};

// A one-use HTTP client. Requests go where the proxy rule says (direct by default); the limits
// bound the connection phase and, when set, the other phases and the whole exchange, so that a
// server that takes the request and never answers cannot keep a socket open for ever. Collected
// answers larger than `maxBodyBytes` are cut off and reported as failures so that a misbehaving
// server cannot exhaust memory; a client may set a smaller cap in its options.
class ZalvoHttpClient : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 maxBodyBytes = qv::limits::updateFeedBytes;

    explicit ZalvoHttpClient(ZalvoHttpOptions options, QObject *parent = nullptr);
    // Direct, no redirects followed.
    explicit ZalvoHttpClient(std::chrono::milliseconds connectTimeout,
                             std::chrono::milliseconds totalTimeout = {},
                             QObject *parent = nullptr);

    QCoro::Task<ZalvoHttpResponse> get(QString url, Headers headers = {});
    QCoro::Task<ZalvoHttpResponse> get(QString url, Headers headers, ZalvoHttpSink sink);
    QCoro::Task<ZalvoHttpResponse> post(QString url, QByteArray body, Headers headers = {});
    QCoro::Task<ZalvoHttpResponse> deleteResource(QString url, Headers headers = {});

    const ZalvoHttpOptions &options() const { return m_options; }

    // "application/json; charset=utf-8"
    static QByteArray jsonContentType();
    // HTTPS to a named host, or plain HTTP to a loopback host: where SecureOnly redirects may go.
    static bool isSecureChannel(const QUrl &url);

private:
    QCoro::Task<ZalvoHttpResponse> send(QByteArray verb, QString url, QByteArray body,
                                        Headers headers, ZalvoHttpSink sink);

    ZalvoHttpOptions m_options;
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
