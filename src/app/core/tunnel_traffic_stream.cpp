#include "core/tunnel_traffic_stream.h"

#include "base/async_util.h"
#include "base/json_read.h"

#include <QPointer>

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
    const auto parsed = qv::json::parse<nlohmann::json>(text.constBegin(), text.constEnd());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const nlohmann::json &sample = *parsed;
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

    // Direct to the core (the client never takes a proxy from the system or the environment):
    // the system proxy now points at the tunnel, and no proxy may carry the control secret.
    m_trafficClient.reset(new ZalvoHttpClient(ZalvoHttpOptions{}));
    ZalvoHttpClient::Headers headers;
    if (!apiSecret.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + apiSecret.toLatin1()});
    startDetached(_readStream(m_trafficClient.get(),
                              QStringLiteral("http://127.0.0.1:%1/traffic").arg(apiPort),
                              std::move(headers), std::move(onTraffic), ++m_generation));
}

QCoro::Task<> TunnelTrafficStream::_readStream(ZalvoHttpClient *client, QString url,
                                               ZalvoHttpClient::Headers headers,
                                               TrafficCallback onTraffic, quint64 generation) {
    QPointer<TunnelTrafficStream> self(this);
    const auto current = [self, generation] { return self && self->m_generation == generation; };
    ZalvoHttpSink sink;
    sink.chunk = [this, current, onTraffic = std::move(onTraffic)](const char *data, qint64 size) {
        if (!current())
            return false;
        m_trafficPending.append(data, size);
        qsizetype nl;
        while ((nl = m_trafficPending.indexOf('\n')) >= 0) {
            const QByteArray line = m_trafficPending.left(nl);
            m_trafficPending.remove(0, nl + 1);
            const auto sample = _parseTrafficLine(line);
            if (sample && onTraffic) {
                onTraffic(sample->first, sample->second);
                if (!current())
                    return false; // the callback stopped the stream
            }
        }
        if (m_trafficPending.size() > kMaxTrafficLineBytes)
            m_trafficPending.clear();
        return true;
    };
    co_await client->get(std::move(url), std::move(headers), std::move(sink));
    // The stream ends with the core, or never started: either way it is simply gone.
    if (current())
        _stopTrafficStreams();
}

void TunnelTrafficStream::_stopTrafficStreams() {
    ++m_generation;
    // Deleted from the event loop (the reply may be inside its own signal); its exchange ends
    // with it and reaches nobody.
    m_trafficClient.reset();
    m_trafficPending.clear();
}
