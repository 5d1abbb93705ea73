#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace qv {

struct ToolRun {
    bool started = false;  // false: the program could not be launched at all
    bool timedOut = false; // killed because it ran longer than allowed
    int exitCode = -1;     // -1 unless it exited normally
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText; // why it could not be launched
    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

struct ToolOptions {
    // The tool reads end-of-file at once instead of a pipe that never delivers anything.
    bool inputFromNullDevice = false;
};

// Runs program with args (no shell) to completion, killing it after timeoutMs.
QCoro::Task<ToolRun> runTool(QString program, QStringList args, int timeoutMs,
                             ToolOptions options = {});

// Starts one run of program per argument list at once and waits for all; results in order.
QCoro::Task<QList<ToolRun>> runToolsTogether(QString program, QList<QStringList> calls,
                                             int timeoutMs);

} // namespace qv
