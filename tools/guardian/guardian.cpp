#include "guardian.h"

#include "base/process_runner.h"
#include "base/tcp_probe.h"
#include "crash/crash_guard.h"
#include "crash/networksetup_restore.h"

#include <QFileInfo>
#include <QThread>

#include <QCoroTask>

#include <utility>

namespace guardian {

namespace {

// An exception would leave QCoro::waitFor waiting for ever; none is expected.
QCoro::Task<bool> restoreOrFail(QString tool, ProxyJournal journal, int aliveTimeoutMs) {
    try {
        co_return co_await networksetup::restoreServices(
            std::move(tool), std::move(journal), [aliveTimeoutMs](QString host, int port) {
                return qv::tcpConnect(std::move(host), port, aliveTimeoutMs);
            });
    } catch (...) {
        co_return false; // the journal stays for the next start
    }
}

// False unless every read and change succeeded: the journal is then kept for another try.
bool restoreServices(const Options &o, const ProxyJournal &j) {
    // A small program with nothing else to do: a local event loop runs the restore.
    return QCoro::waitFor(restoreOrFail(o.networksetup, j, o.aliveTimeoutMs));
}

} // namespace

bool processAlive(qint64 pid) {
    return crashguard::processAlive(pid);
}

bool stopCore(qint64 pid, const QString &expectedPath) {
    return crashguard::stopProcessIfRunning(pid, expectedPath);
}

bool recover(const Options &options) {
    const auto journal = ProxyJournal::read(options.journalPath);
    if (!journal)
        return false;
    // The core (possibly listening on every address) and its credentials go first.
    stopCore(journal->corePid, journal->corePath);
    // The OpenVPN child would otherwise keep the tunnel (and its peer) up with nobody to stop it.
    if (journal->openVpnPid > 0)
        stopCore(journal->openVpnPid, journal->openVpnPath);
    crashguard::removeRuntimeDir(journal->runtimeDir);
    const bool restored = restoreServices(options, *journal);
    // Kept when the tool could not do its part, so that the next start tries again.
    if (!restored)
        return false;
    ProxyJournal::remove(options.journalPath);
    return true;
}

bool watch(const Options &options, qint64 clientPid, int pollMs) {
    // Started by the client, so it is alive now: this names it even if its pid is reused later.
    const qint64 clientStart = crashguard::processStartTime(clientPid);
    for (;;) {
        if (!QFileInfo::exists(options.journalPath))
            return false;
        if (!crashguard::processIsAlive(clientPid, clientStart)) {
            const auto journal = ProxyJournal::read(options.journalPath);
            // A journal written by another client since is not ours to replay.
            if (!journal || journal->clientPid != clientPid ||
                (journal->clientStartTime != 0 && clientStart != 0 &&
                 journal->clientStartTime != clientStart))
                return false;
            return recover(options);
        }
        QThread::msleep(pollMs);
    }
}

} // namespace guardian
