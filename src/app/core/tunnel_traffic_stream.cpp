#include "core/tunnel_traffic_stream.h"

#include "base/json_read.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <nlohmann/json.hpp>

namespace {

// A stream that never sends a line break must not grow without bound.
constexpr qsizetype kMaxTrafficLineBytes = 64 * 1024;

// The member as a whole number: 0 when absent or null, none when it is not a number.
std::optional<qint64> rateOf(const nlohmann::json &object, const char *key) {
    const nlohmann::json *v = qv::json::present(object, key);
    return v ? qv::json::integerOf(*v) : std::optional<qint64>(0);
}

} // namespace

TunnelTrafficStream::TunnelTrafficStream(QObject *parent) : QObject(parent) {}

TunnelTrafficStream::~TunnelTrafficStream() {
    _stopTrafficStreams();
}

std::optional<std::pair<qint64, qint64>>
TunnelTrafficStream::_parseTrafficLine(const QByteArray &line) {
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const nlohmann::json sample =
        nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (sample.is_discarded() || !sample.is_object())
        return std::nullopt;
    const std::optional<qint64> down = rateOf(sample, "down");
    const std::optional<qint64> up = rateOf(sample, "up");
    if (!down || !up)
        return std::nullopt;
    return std::pair{*down, *up};
}

void TunnelTrafficStream::_startClashTrafficStream(int apiPort, QString apiSecret,
                                                   TrafficCallback onTraffic) {
    _stopTrafficStreams();
    if (apiPort <= 0 || apiPort > 65535)
        return;

    // Direct to the core: the system proxy now points at the tunnel, the environment may name
    // another proxy, and neither may carry the control secret.
    m_trafficClient = new QNetworkAccessManager(this);
    m_trafficClient->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/traffic").arg(apiPort)));
    if (!apiSecret.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + apiSecret.toLatin1());
    QNetworkReply *reply = m_trafficClient->get(request);
    m_trafficSubscription = reply;
    m_trafficPending.clear();

    QObject::connect(reply, &QNetworkReply::readyRead, this,
                     [this, reply, onTraffic = std::move(onTraffic)] {
                         if (m_trafficSubscription != reply)
                             return;
                         m_trafficPending += reply->readAll();
                         qsizetype nl;
                         while ((nl = m_trafficPending.indexOf('\n')) >= 0) {
                             const QByteArray line = m_trafficPending.left(nl);
                             m_trafficPending.remove(0, nl + 1);
                             const auto sample = _parseTrafficLine(line);
                             if (sample && onTraffic) {
                                 onTraffic(sample->first, sample->second);
                                 if (m_trafficSubscription != reply)
                                     return; // the callback stopped the stream
                             }
                         }
                         if (m_trafficPending.size() > kMaxTrafficLineBytes)
                             m_trafficPending.clear();
                     });
    // The stream ends with the core, or never started: either way it is simply gone.
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_trafficSubscription == reply)
            _stopTrafficStreams();
    });
}

void TunnelTrafficStream::_stopTrafficStreams() {
    if (QNetworkReply *reply = m_trafficSubscription.data()) {
        m_trafficSubscription = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (QNetworkAccessManager *client = std::exchange(m_trafficClient, nullptr))
        client->deleteLater();
    m_trafficPending.clear();
}
