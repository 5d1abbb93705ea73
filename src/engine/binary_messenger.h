#pragma once

#include "engine/quorvane_engine_export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace quorvane {

// One side of the engine's message pipe. Messages sent on one side are delivered, always
// asynchronously on the receiver's event loop, to the handler registered on the peer side under
// the same channel name. A message to a channel without a handler is answered with an empty reply.
class QUORVANE_ENGINE_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray &reply)>;
    using Handler = std::function<void(const QByteArray &message, Reply reply)>;

    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // Connects two messengers as the two ends of one pipe.
    static void connectPair(BinaryMessenger *a, BinaryMessenger *b);

    void send(const QString &channel, const QByteArray &message, Reply onReply = {});
    void setMessageHandler(const QString &channel, Handler handler);
    bool hasMessageHandler(const QString &channel) const;

private:
    void deliver(const QString &channel, const QByteArray &message, Reply onReply);

    QPointer<BinaryMessenger> m_peer;
    QHash<QString, Handler> m_handlers;
};

} // namespace quorvane
