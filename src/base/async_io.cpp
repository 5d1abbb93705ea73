#include "base/async_io.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <vector>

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
    m_waiters.takeFirst()->open();
}

QCoro::Task<bool> tcpConnect(QString host, int port, int timeoutMs) {
    if (host.isEmpty() || port <= 0 || port > 65535)
        co_return false;
    QTcpSocket socket;
    Wakeup done;
    QObject::connect(&socket, &QTcpSocket::connected, [&done] { done.open(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&done] { done.open(); });
    socket.connectToHost(host, quint16(port));
    co_await done.wait(timeoutMs);
    const bool ok = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return ok;
}

QCoro::Task<ToolRun> runTool(QString program, QStringList args, int timeoutMs) {
    ToolRun run;
    QProcess process;
    Wakeup done;
    QObject::connect(&process, &QProcess::finished, [&done] { done.open(); });
    QObject::connect(&process, &QProcess::errorOccurred, [&done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            done.open();
    });
    process.start(program, args);
    const bool finished = co_await done.wait(timeoutMs);
    if (process.error() == QProcess::FailedToStart && process.state() == QProcess::NotRunning) {
        run.errorText = process.errorString();
        co_return run;
    }
    run.started = true;
    if (!finished) {
        run.timedOut = true;
        Wakeup reaped;
        QObject::connect(&process, &QProcess::finished, [&reaped] { reaped.open(); });
        process.kill();
        co_await reaped.wait(1000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    co_return run;
}

QCoro::Task<QList<ToolRun>> runToolsTogether(QString program, QList<QStringList> calls,
                                             int timeoutMs) {
    // The tasks start at once; awaiting them in turn only collects the results.
    std::vector<QCoro::Task<ToolRun>> running;
    running.reserve(size_t(calls.size()));
    for (const QStringList &args : std::as_const(calls))
        running.push_back(runTool(program, args, timeoutMs));
    QList<ToolRun> out;
    out.reserve(calls.size());
    for (QCoro::Task<ToolRun> &task : running)
        out.append(co_await std::move(task));
    co_return out;
}

QString stripTerminalCodes(const QString &text) {
    // CSI (colours, cursor), OSC (titles, ended by BEL or ST), then any other two-byte escape.
    static const QRegularExpression escapes(QStringLiteral(
        "\\x1B\\[[0-?]*[ -/]*[@-~]|\\x1B\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\)?|\\x1B[@-_]?"));
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x08\\x0B-\\x1F\\x7F]"));
    QString out = text;
    out.remove(escapes);
    out.remove(controls);
    return out;
}

} // namespace qv
