#pragma once

#include "base/zalvo_http.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The core's live traffic rates: reads the control API's never-ending /traffic response, one JSON
// sample a line, and hands each sample to a callback. One stream at a time.
class TunnelTrafficStream : public QObject {
    Q_OBJECT
public:
    using TrafficCallback = std::function<void(qint64 down, qint64 up)>;

    explicit TunnelTrafficStream(QObject *parent = nullptr);
    ~TunnelTrafficStream() override;

    // Opens the stream of the core's control API on 127.0.0.1:apiPort with its bearer secret
    // (none when empty), replacing any stream before it; returns at once. Port 0: no stream.
    void _startClashTrafficStream(int apiPort, QString apiSecret, TrafficCallback onTraffic);
    // Closes the stream; no callback follows.
    void _stopTrafficStreams();
    // True from a start until the stream is stopped or has ended.
    bool isOpen() const { return m_trafficClient != nullptr; }

    // (down, up) of one stream line; none for a line that carries no sample.
    static std::optional<std::pair<qint64, qint64>> _parseTrafficLine(const QByteArray &line);

private:
    QCoro::Task<> _readStream(ZalvoHttpClient *client, QString url,
                              ZalvoHttpClient::Headers headers, TrafficCallback onTraffic,
                              quint64 generation);

    ZalvoHttpClientPtr m_trafficClient; // of the open stream; null when none
    quint64 m_generation = 0;           // moves on with every start and stop
    QByteArray m_trafficPending;        // bytes of an unfinished line
};
