#pragma once

// The one way a journal's services are handed back, for the client's stop and the guardian's
// replay alike: read what they show now, probe the saved proxies that would be put back, run the
// plan of networksetup_rules.h.

#include "base/process_runner.h"
#include "crash/proxy_journal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace networksetup {

inline constexpr int toolTimeoutMs = 10000;

// Whether a saved proxy at host:port still answers.
using LivenessProbe = std::function<QCoro::Task<bool>(QString host, int port)>;

// Starts every call at once, then runs each that failed once more on its own; results in order.
QCoro::Task<QList<qv::ToolRun>> runCalls(QString tool, QList<QStringList> calls,
                                         int timeoutMs = toolTimeoutMs);

// True when every read and every change succeeded. When a read fails nothing is changed: an
// unread setting might still point at the journal's port, so the journal must stay for a retry.
QCoro::Task<bool> restoreServices(QString tool, ProxyJournal journal, LivenessProbe probe,
                                  int timeoutMs = toolTimeoutMs);

} // namespace networksetup
