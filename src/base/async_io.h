#pragma once

// Small asynchronous building blocks of the tunnel supervisor: a one-shot wake-up that a
// coroutine can await with a bound, a TCP connect with a connect-only time-out, a child process
// run to completion, and text clean-up for what the proxy core prints.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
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

// Connects to host:port and closes the connection at once. False on refusal, on any socket error
// and when the connection does not stand within timeoutMs (name lookup included).
QCoro::Task<bool> tcpConnect(QString host, int port, int timeoutMs);

struct ToolRun {
    bool started = false;  // false: the program could not be launched at all
    bool timedOut = false; // killed because it ran longer than allowed
    int exitCode = -1;     // -1 unless it exited normally
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText; // why it could not be launched
    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs program with args (no shell) to completion, killing it after timeoutMs.
QCoro::Task<ToolRun> runTool(QString program, QStringList args, int timeoutMs);

// Starts one run of program per argument list at once and waits for all; results in order.
QCoro::Task<QList<ToolRun>> runToolsTogether(QString program, QList<QStringList> calls,
                                             int timeoutMs);

// Removes terminal escape sequences (colours, cursor movement, titles) and the remaining control
// characters except tab, so that a line of the core's output can be shown as plain text.
QString stripTerminalCodes(const QString &text);

} // namespace qv
