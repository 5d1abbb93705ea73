#pragma once

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>
#include <optional>

// Fires once when a PendingResult completes.
class PendingResultSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void completed();
};

// A result that several callers can wait for (a QCoro::Task can be awaited only once).
template <typename T> class PendingResult : public std::enable_shared_from_this<PendingResult<T>> {
public:
    bool isDone() const { return m_value.has_value(); }
    const std::optional<T> &value() const { return m_value; }

    void complete(T v) {
        if (m_value)
            return;
        m_value = std::move(v);
        Q_EMIT m_signal->completed();
    }

    QCoro::Task<T> wait() {
        auto self = this->shared_from_this(); // keeps the state alive while suspended
        if (!self->m_value)
            co_await qCoro(self->m_signal.get(), &PendingResultSignal::completed);
        co_return *self->m_value;
    }

private:
    std::optional<T> m_value;
    std::unique_ptr<PendingResultSignal> m_signal = std::make_unique<PendingResultSignal>();
};
