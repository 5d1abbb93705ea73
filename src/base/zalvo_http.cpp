#include "base/zalvo_http.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroSignal>

namespace {
// Errors that only restate the HTTP status: the body arrived whole and is still read.
bool answeredWhole(QNetworkReply::NetworkError e) {
    const int code = int(e);
    return e == QNetworkReply::NoError || e == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}
} // namespace

ZalvoHttpClient::ZalvoHttpClient(std::chrono::milliseconds connectTimeout,
                                 std::chrono::milliseconds totalTimeout, QObject *parent)
    : QObject(parent), m_connectTimeout(connectTimeout), m_totalTimeout(totalTimeout) {
    // Without this the manager honours http_proxy/https_proxy and the system configuration.
    m_nam.setProxy(QNetworkProxy::NoProxy);
    m_nam.setAutoDeleteReplies(false);
}

QByteArray ZalvoHttpClient::jsonContentType() {
    return QByteArrayLiteral("application/json; charset=utf-8");
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::get(QString url, Headers headers) {
    return send(QByteArrayLiteral("GET"), std::move(url), {}, std::move(headers));
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::post(QString url, QByteArray body,
                                                     Headers headers) {
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(body), std::move(headers));
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::send(QByteArray verb, QString url, QByteArray body,
                                                     Headers headers) {
    ZalvoHttpResponse out;
    const QUrl target(url);
    // The address comes from the login form: only plain web schemes may reach the network layer,
    // never file: or qrc: (which would read local files).
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        out.error = QNetworkReply::ProtocolUnknownError;
        co_return out;
    }

    QNetworkRequest request(target);
    // A redirect to another origin would carry the bearer token along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply =
        verb == "GET" ? m_nam.get(request) : m_nam.sendCustomRequest(request, verb, body);
    QPointer<QNetworkReply> guard(reply);

    // Connect-only time-out: armed when the socket starts connecting, disarmed once the request
    // is on the wire. A slow answer afterwards is waited for.
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connectTimer->setTimerType(Qt::PreciseTimer);
    connectTimer->setInterval(m_connectTimeout);
    bool timedOut = false;
    bool totalTimedOut = false;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, connectTimer,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    QObject::connect(connectTimer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    QTimer *totalTimer = nullptr;
    if (m_totalTimeout.count() > 0) {
        totalTimer = new QTimer(reply);
        totalTimer->setSingleShot(true);
        QObject::connect(totalTimer, &QTimer::timeout, reply, [reply, &totalTimedOut] {
            totalTimedOut = true;
            reply->abort();
        });
        totalTimer->start(m_totalTimeout);
    }
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, &tooLarge](qint64 received, qint64) {
                         if (received > maxBodyBytes && !tooLarge) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);

    if (!guard) {
        out.error = QNetworkReply::OperationCanceledError;
        co_return out;
    }
    connectTimer->stop();
    if (totalTimer)
        totalTimer->stop();
    // The lambdas above refer to locals of this frame; nothing may call them from now on.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);

    out.connectTimedOut = timedOut;
    out.timedOut = totalTimedOut;
    out.bodyTooLarge = tooLarge;
    out.error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!timedOut && !totalTimedOut && !tooLarge && status.isValid() &&
        answeredWhole(reply->error())) {
        out.received = true;
        out.status = status.toInt();
        out.body = reply->readAll();
    }
    reply->deleteLater();
    co_return out;
}
