#pragma once

// The one-shot wake-up that every coroutine here awaits (with a bound), and a mutex for
// coroutines built on it.

#include <QList>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <coroutine>
#include <memory>

namespace qv {

// Wakes the one coroutine that awaits it, at most once. The coroutine is resumed from the event
// loop, never from inside the emitter that opened the gate (the emitter may be the socket or
// process that the coroutine deletes once it runs again). Await it at most once.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    void open();
    bool isOpen() const { return m_open; }

    struct Awaiter {
        Wakeup *gate;
        int timeoutMs;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> h);
        // true when the gate was opened, false when the time ran out first
        bool await_resume() const noexcept { return gate->m_open; }
    };
    // A negative time-out waits without bound.
    Awaiter wait(int timeoutMs) { return Awaiter{this, timeoutMs}; }

private:
    void resumeSoon();

    bool m_open = false;
    std::coroutine_handle<> m_waiter;
    std::unique_ptr<QObject> m_context; // resumptions queued on it die with the gate
    QTimer m_timer;
};

// Lets one coroutine at a time through, in the order they asked.
class AsyncMutex {
public:
    // Resumes once the caller holds the mutex; unlock() must follow on every path.
    QCoro::Task<> lock();
    void unlock();
    bool isLocked() const { return m_locked; }

    // Unlocks when it goes out of scope.
    struct Hold {
        AsyncMutex *mutex;
        ~Hold() { mutex->unlock(); }
    };

private:
    bool m_locked = false;
    QList<Wakeup *> m_waiters;
};

} // namespace qv
