#include "crash/networksetup_restore.h"

#include "crash/networksetup_rules.h"

#include <vector>

namespace networksetup {

QCoro::Task<QList<qv::ToolRun>> runCalls(QString tool, QList<QStringList> calls, int timeoutMs) {
    // The tool commits each change under the system preferences lock, so calls can be started
    // together; one that lost a race for the lock gets another go alone.
    QList<qv::ToolRun> runs = co_await qv::runToolsTogether(tool, calls, timeoutMs);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs[i].succeeded())
            continue;
        runs[i] = co_await qv::runTool(tool, calls[i], timeoutMs);
    }
    co_return runs;
}

QCoro::Task<bool> restoreServices(QString tool, ProxyJournal journal, LivenessProbe probe,
                                  int timeoutMs) {
    if (journal.services.isEmpty())
        co_return true;
    // The probes run while the settings are read: each may take its whole time-out, and a quit
    // must fit the host's fallback.
    const QList<Endpoint> candidates = endpointsToProbe(journal);
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(size_t(candidates.size()));
    for (const Endpoint &e : candidates)
        probes.push_back(probe(e.host, e.port));
    const QList<qv::ToolRun> read = co_await runCalls(tool, restoreReads(journal), timeoutMs);
    QList<Endpoint> alive;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const bool answers = co_await std::move(probes[size_t(i)]);
        if (answers)
            alive << candidates[i];
    }
    QList<QString> outputs;
    for (const qv::ToolRun &r : read) {
        if (!r.succeeded())
            co_return false; // an unread setting might still point at the journal's port
        outputs << QString::fromUtf8(r.standardOutput);
    }
    const QList<ServiceReading> now = parseRestoreReads(journal, outputs);

    const QList<QStringList> writes = restorePlan(journal, now, alive);
    const QList<qv::ToolRun> written = co_await runCalls(tool, writes, timeoutMs);
    bool all = true;
    for (const qv::ToolRun &r : written)
        all = all && r.succeeded(); // a refused change leaves the service on the dead port
    co_return all;
}

} // namespace networksetup
