#pragma once

#include "base/wakeup.h"

#include <QList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

// A result that several callers can wait for (a QCoro::Task can be awaited only once).
template <typename T> class PendingResult : public std::enable_shared_from_this<PendingResult<T>> {
public:
    bool isDone() const { return m_value.has_value(); }
    const std::optional<T> &value() const { return m_value; }

    // Waiters resume from the event loop, never inside complete().
    void complete(T v) {
        if (m_value)
            return;
        m_value = std::move(v);
        for (qv::Wakeup *waiter : std::exchange(m_waiters, {}))
            waiter->open();
    }

    QCoro::Task<T> wait() {
        auto self = this->shared_from_this(); // keeps the state alive while suspended
        if (!self->m_value) {
            qv::Wakeup done;
            self->m_waiters.append(&done);
            co_await done.wait(-1);
        }
        T copy = *self->m_value; // co_return of an lvalue would move it away from later waiters
        co_return copy;
    }

private:
    std::optional<T> m_value;
    QList<qv::Wakeup *> m_waiters;
};
