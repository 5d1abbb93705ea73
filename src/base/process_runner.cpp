/*
 * Runs command-line programs from coroutines: QProcess signals open a gate, the coroutine wakes,
 * and the ToolRun is filled from the process. Launch failures and overruns come back in that
 * result too. A batch starts its runs together and gathers them in call order.
 */
#include "base/process_runner.h"

#include "base/wakeup.h"

#include <QProcess>

#include <vector>

namespace qv {

QCoro::Task<ToolRun> runTool(QString program, QStringList args, int timeoutMs,
                             ToolOptions options) {
    ToolRun run;
    QProcess process;
    if (options.inputFromNullDevice)
        process.setStandardInputFile(QProcess::nullDevice());
    Wakeup done;
    QObject::connect(&process, &QProcess::finished, [&done] { done.open(); });
    QObject::connect(&process, &QProcess::errorOccurred, [&done](QProcess::ProcessError e) {
        // A program that never launched emits no finished signal, so this error must open the
        // gate; a crash does emit it.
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
        // done has already been waited on, so the exit after kill() needs a gate of its own.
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
    // Each run keeps its own time-out: three that overrun 2000 ms are killed after about two
    // seconds, not six.
    for (QCoro::Task<ToolRun> &task : running)
        out.append(co_await std::move(task));
    co_return out;
}

} // namespace qv
