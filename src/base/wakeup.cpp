/*
 * Parks a coroutine until open() or a timer queues its resumption, and builds from such gates a
 * mutex that serves its waiters in turn.
 */
#include "base/wakeup.h"

namespace qv {

Wakeup::Wakeup() : m_context(std::make_unique<QObject>()) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, m_context.get(), [this] { resumeSoon(); });
}

Wakeup::~Wakeup() = default;

void Wakeup::open() {
    if (m_open)
        return;
    m_open = true;
    resumeSoon();
}

void Wakeup::resumeSoon() {
    m_timer.stop();
    if (!m_waiter)
        return;
    // Emptying the handle first keeps a time-out followed by open() from resuming the coroutine
    // twice.
    auto h = std::exchange(m_waiter, {});
    QMetaObject::invokeMethod(
        m_context.get(), [h] { h.resume(); }, Qt::QueuedConnection);
}

void Wakeup::Awaiter::await_suspend(std::coroutine_handle<> h) {
    gate->m_waiter = h;
    if (timeoutMs >= 0)
        gate->m_timer.start(timeoutMs);
}

QCoro::Task<> AsyncMutex::lock() {
    if (!m_locked) {
        m_locked = true;
        co_return;
    }
    Wakeup turn;
    m_waiters.append(&turn);
    co_await turn.wait(-1); // unlock() hands the mutex over, still locked
}

void AsyncMutex::unlock() {
    if (m_waiters.isEmpty()) {
        m_locked = false;
        return;
    }
    // m_locked stays true, so a newcomer queues instead of overtaking the woken waiter.
    m_waiters.takeFirst()->open();
}

} // namespace qv
