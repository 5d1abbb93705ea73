#pragma once

#include "engine/binary_messenger.h"
#include "engine/standard_method_codec.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

namespace quorvane {

// A named channel of method calls over a BinaryMessenger, using the standard method codec.
class QUORVANE_ENGINE_EXPORT MethodChannel : public QObject {
    Q_OBJECT
public:
    using ResultReply = std::function<void(const MethodResult &)>;
    using Handler = std::function<void(const MethodCall &call, ResultReply reply)>;

    MethodChannel(BinaryMessenger *messenger, QString name, QObject *parent = nullptr);
    ~MethodChannel() override;

    const QString &name() const { return m_name; }

    // Calls a method on the other side; the callback gets exactly one result.
    void invokeMethod(const QString &method, const QVariant &arguments, ResultReply onResult);
    // The same as an awaitable: completes when the reply arrives.
    QCoro::Task<MethodResult> invoke(QString method, QVariant arguments = {});

    // Installs (or, with an empty handler, removes) the handler for calls from the other side.
    // Installing again replaces the previous handler.
    void setMethodCallHandler(Handler handler);

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
};

} // namespace quorvane
