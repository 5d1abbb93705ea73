/*
 * Carries out HTTP exchanges as coroutines on Qt's network manager and reports failures as well as
 * answers in a ZalvoHttpResponse. The public request methods funnel into send(), which checks the
 * address, starts the request and then waits on one Wakeup that the reply's end opens. The timers,
 * the redirect check, the body cap and the sink do not end that wait themselves: they abort the
 * reply, and its finished signal does. The flags they leave behind let send() tell a whole answer
 * from one cut short. Small helpers translate the client's options into Qt's terms.
 */
#include "base/zalvo_http.h"

#include "base/wakeup.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <vector>

namespace {
// Errors that only restate the HTTP status: the body arrived whole and is still read.
bool answeredWhole(QNetworkReply::NetworkError e) {
    // Qt groups its error codes in ranges, so two comparisons cover the 4xx and 5xx answers: a 404
    // arrives as ContentNotFoundError, inside the first range, while a refused connection lies
    // outside both. Qt reports status 400 as ProtocolInvalidOperationError, hence the separate
    // test.
    const int code = int(e);
    return e == QNetworkReply::NoError || e == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

QNetworkProxy qtProxy(const ZalvoHttpProxy &proxy) {
    switch (proxy.kind) {
    case ZalvoHttpProxy::Kind::Http:
        return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port);
    case ZalvoHttpProxy::Kind::Socks5:
        return QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), proxy.port);
    case ZalvoHttpProxy::Kind::Direct:
        break;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QNetworkRequest::RedirectPolicy qtPolicy(ZalvoHttpRedirects redirects) {
    switch (redirects) {
    case ZalvoHttpRedirects::SameOrigin:
        return QNetworkRequest::SameOriginRedirectPolicy;
    case ZalvoHttpRedirects::NoLessSafe:
        return QNetworkRequest::NoLessSafeRedirectPolicy;
    case ZalvoHttpRedirects::SecureOnly:
        // Qt holds each redirect under this policy until redirectAllowed() is emitted; send()
        // decides that with isSecureChannel().
        return QNetworkRequest::UserVerifiedRedirectPolicy;
    case ZalvoHttpRedirects::None:
        break;
    }
    return QNetworkRequest::ManualRedirectPolicy;
}

// A zero limit leaves the timer stopped. Arming a running timer starts its period afresh.
void arm(QTimer &timer, std::chrono::milliseconds limit) {
    if (limit.count() > 0)
        timer.start(limit);
}
} // namespace

ZalvoHttpClient::ZalvoHttpClient(ZalvoHttpOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) {
    // An explicit rule, NoProxy included: otherwise the manager honours http_proxy/https_proxy
    // and the system configuration.
    m_nam.setProxy(qtProxy(m_options.proxy));
    // send() still reads the reply after it has finished, and deletes it itself.
    m_nam.setAutoDeleteReplies(false);
}

// The braces fill the options in declaration order, totalTimeout fourth. Reordering the duration
// fields in the struct would still compile but set a different limit.
ZalvoHttpClient::ZalvoHttpClient(std::chrono::milliseconds connectTimeout,
                                 std::chrono::milliseconds totalTimeout, QObject *parent)
    : ZalvoHttpClient(ZalvoHttpOptions{connectTimeout, {}, {}, totalTimeout, {}, {}, {}}, parent) {}

QByteArray ZalvoHttpClient::jsonContentType() {
    return QByteArrayLiteral("application/json; charset=utf-8");
}

bool ZalvoHttpClient::isSecureChannel(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::get(QString url, Headers headers) {
    return send(QByteArrayLiteral("GET"), std::move(url), {}, std::move(headers), {});
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::get(QString url, Headers headers,
                                                    ZalvoHttpSink sink) {
    return send(QByteArrayLiteral("GET"), std::move(url), {}, std::move(headers), std::move(sink));
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::post(QString url, QByteArray body,
                                                     Headers headers) {
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(body), std::move(headers), {});
}

QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::deleteResource(QString url, Headers headers) {
    return send(QByteArrayLiteral("DELETE"), std::move(url), {}, std::move(headers), {});
}

// The parameters are taken by value so that they live in the coroutine's frame across the wait.
QCoro::Task<ZalvoHttpResponse> ZalvoHttpClient::send(QByteArray verb, QString url, QByteArray body,
                                                     Headers headers, ZalvoHttpSink sink) {
    ZalvoHttpResponse out;
    const QUrl target(url);
    // Addresses come from forms and from the network: only plain web schemes may reach the
    // network layer, never file: or qrc: (which would read local files).
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        out.error = QNetworkReply::ProtocolUnknownError;
        out.errorText = QStringLiteral("Not a web address: %1").arg(url);
        co_return out;
    }

    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, qtPolicy(m_options.redirects));
    // A header name given twice keeps only its last value, because setRawHeader() replaces.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!m_options.extraRoots.isEmpty()) {
        // Starting from the default configuration keeps the system's roots; the extra ones are
        // added to them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_options.extraRoots);
        request.setSslConfiguration(tls);
    }

    QNetworkReply *reply =
        verb == "GET" ? m_nam.get(request) : m_nam.sendCustomRequest(request, verb, body);
    // The reply belongs to the manager, so deleting the client during the wait deletes the reply
    // too, and this pointer then turns null.
    QPointer<QNetworkReply> guard(reply);
    const bool streaming = bool(sink.head) || bool(sink.chunk);
    const bool followsRedirects = m_options.redirects != ZalvoHttpRedirects::None;

    enum class Expired { None, Connect, Send, Head, Total };
    Expired expired = Expired::None;
    bool tooLarge = false;
    bool headSeen = false;
    bool stopped = false;
    std::vector<char> buffer;

    qv::Wakeup done;
    QTimer connectTimer, sendTimer, headTimer, totalTimer;
    for (QTimer *t : {&connectTimer, &sendTimer, &headTimer, &totalTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    QObject ctx; // destroyed first: no signal reaches the locals above once the exchange is over

    const auto abortReply = [&guard] {
        if (guard)
            guard->abort();
    };
    const auto expire = [&](Expired why) {
        // The first limit to fire is the one reported; another timer may still fire before the
        // coroutine resumes.
        if (expired == Expired::None)
            expired = why;
        abortReply();
    };
    // The sink speaks from inside the reply's own signals: the abort waits for the event loop,
    // and nothing more reaches the sink meanwhile.
    const auto stop = [&] {
        // Set at once, so that takeBody() passes nothing on while the abort is still queued.
        stopped = true;
        QMetaObject::invokeMethod(&ctx, abortReply, Qt::QueuedConnection);
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &ctx, [&] { expire(Expired::Connect); });
    QObject::connect(&sendTimer, &QTimer::timeout, &ctx, [&] { expire(Expired::Send); });
    QObject::connect(&headTimer, &QTimer::timeout, &ctx, [&] { expire(Expired::Head); });
    QObject::connect(&totalTimer, &QTimer::timeout, &ctx, [&] { expire(Expired::Total); });

    // The connect-only limit is armed when the socket starts connecting and disarmed once the
    // request is on the wire; a slow answer afterwards is the head limit's business.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &ctx,
                     [&] { arm(connectTimer, m_options.connectTimeout); });
    QObject::connect(reply, &QNetworkReply::requestSent, &ctx, [&] {
        connectTimer.stop();
        sendTimer.stop();
        // A server may answer before the request is fully written; the head limit must not start
        // after that.
        if (!headSeen)
            arm(headTimer, m_options.headTimeout);
    });

    // True once the final answer's head is in (a redirect that will be followed is not it).
    const auto takeHead = [&] {
        if (headSeen)
            return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        const int code = status.toInt();
        // With redirects followed, a 302 that has a Location is only a step on the way, but a 304,
        // or a 302 without one, is the final answer. With policy None every status is final.
        if (followsRedirects && code >= 300 && code < 400 && code != 304 &&
            reply->hasRawHeader("Location"))
            return false;
        // Set before the sink is called, so it sees the head once although several signals and the
        // last pass after the wait lead here. Later calls return true even if the sink refused the
        // head; takeBody() checks stopped for that case.
        headSeen = true;
        headTimer.stop();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (sink.head && !sink.head(code, length.isValid() ? length.toLongLong() : -1)) {
            stop();
            return false;
        }
        return true;
    };
    // Every piece goes to the sink before the next one is read.
    const auto takeBody = [&] {
        if (!streaming || stopped || !guard)
            return;
        if (!takeHead()) {
            if (!stopped && reply->isOpen())
                reply->readAll(); // a redirect's own body
            return;
        }
        // Allocated on the first body data and then reused, which bounds each piece: 1,200,000
        // waiting bytes reach the sink as 524,288, 524,288 and 151,424.
        if (buffer.empty())
            buffer.resize(512 * 1024);
        while (!stopped && reply->isOpen() && reply->bytesAvailable() > 0) {
            const qint64 n = reply->read(buffer.data(), qint64(buffer.size()));
            if (n <= 0)
                break;
            if (sink.chunk && !sink.chunk(buffer.data(), n))
                stop();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &ctx, [&] { takeHead(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &ctx, takeBody);
    // Under the other policies the signal only informs; allowing there would follow twice.
    if (m_options.redirects == ZalvoHttpRedirects::SecureOnly)
        QObject::connect(reply, &QNetworkReply::redirected, &ctx, [&](const QUrl &to) {
            // The target may be relative, so it is resolved first: "/v2" on an HTTPS address stays
            // HTTPS and is allowed. A refused target aborts the exchange, which then does not
            // count as received.
            if (isSecureChannel(reply->url().resolved(to)))
                Q_EMIT reply->redirectAllowed();
            else
                abortReply();
        });
    const qint64 bodyCap = m_options.maxBodyBytes > 0 ? m_options.maxBodyBytes : maxBodyBytes;
    if (!streaming)
        QObject::connect(reply, &QNetworkReply::downloadProgress, &ctx,
                         [&](qint64 received, qint64) {
                             // A body of exactly bodyCap bytes passes; one byte more aborts. The
                             // flag keeps later progress signals from aborting again.
                             if (received > bodyCap && !tooLarge) {
                                 tooLarge = true;
                                 abortReply();
                             }
                         });
    QObject::connect(reply, &QNetworkReply::finished, &ctx, [&done] { done.open(); });
    // Without this, deleting the client during the wait could leave the coroutine suspended, as no
    // finished signal is certain to come.
    QObject::connect(reply, &QObject::destroyed, &ctx, [&done] { done.open(); });
    // These two run from the start; the connect and head limits wait for their signals.
    arm(sendTimer, m_options.sendTimeout);
    arm(totalTimer, m_options.totalTimeout);

    // A reply that finished before the connections above were made will not signal again, so
    // waiting for it could last for ever.
    if (!reply->isFinished())
        co_await done.wait(-1); // bounded by the limits, or by the client's end

    // The client is gone along with the reply, so from here neither the reply nor a member may be
    // touched.
    if (!guard) {
        out.error = QNetworkReply::OperationCanceledError;
        co_return out;
    }
    for (QTimer *t : {&connectTimer, &sendTimer, &headTimer, &totalTimer})
        t->stop();
    // Picks up a head or body bytes that no signal has delivered yet. The sink can still refuse
    // here; stopped is then set, and the queued abort is dropped when ctx is destroyed.
    takeHead();
    takeBody();
    QObject::disconnect(reply, nullptr, &ctx, nullptr);

    out.connectTimedOut = expired == Expired::Connect;
    out.sendTimedOut = expired == Expired::Send;
    out.headTimedOut = expired == Expired::Head;
    out.timedOut = expired == Expired::Total;
    out.bodyTooLarge = tooLarge;
    out.stopped = stopped;
    out.error = reply->error();
    out.errorText = reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Filled in even for an exchange cut short: a 200 whose body passed the cap reports status 200
    // with received false.
    if (status.isValid()) {
        out.status = status.toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        out.contentLength = length.isValid() ? length.toLongLong() : -1;
    }
    // Every way of being cut short must be ruled out before the body counts as whole. A plain 404
    // passes and keeps its body; a connection lost midway fails on its error code, although its
    // status is known.
    if (expired == Expired::None && !tooLarge && !stopped && status.isValid() &&
        answeredWhole(reply->error())) {
        out.received = true;
        if (!streaming)
            out.body = reply->readAll();
    }
    reply->deleteLater();
    co_return out;
}
