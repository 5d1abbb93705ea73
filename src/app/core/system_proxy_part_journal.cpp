// Crash safety: the core's working directory, the core and every system proxy change are
// journalled before they exist, a detached guardian cleans up after this process when it dies
// without doing so itself, and the next start replays a journal that nobody replayed.
#include "core/system_proxy_part.h"
#include "crash/crash_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <algorithm>

#include <unistd.h>

namespace {
constexpr int kRecoverTimeoutMs = 20000;
constexpr int kReplayAttemptsBeforeNotice = 3;
} // namespace

QString SystemProxyPart::proxyJournalPath() const {
    return m_settings.proxyJournalPath.isEmpty() ? ProxyJournal::defaultPath()
                                                 : m_settings.proxyJournalPath;
}

QString SystemProxyPart::_guardianProgram() const {
    if (!m_settings.guardianPath.isEmpty())
        return m_settings.guardianPath;
    // Shipped next to the client's executable (Contents/MacOS in the bundle).
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-guardian");
}

QCoro::Task<> SystemProxyPart::recoverFromPreviousRun() {
    if (m_recovery) {
        co_await m_recovery->wait();
        co_return;
    }
    auto recovery = std::make_shared<PendingResult<bool>>();
    m_recovery = recovery;
    QPointer<SystemProxyPart> self(this);

    const QString path = proxyJournalPath();
    bool replayed = false;
    if (QFileInfo::exists(path)) {
        const std::optional<ProxyJournal> journal = ProxyJournal::read(path);
        // A pid that now names a process started later (after a reboot) is not that client.
        const bool ownerAlive =
            journal && journal->clientPid != ::getpid() &&
            crashguard::processIsAlive(journal->clientPid, journal->clientStartTime);
        // A live client's journal belongs to that client (and its guardian).
        if (!ownerAlive) {
            const QString program = _guardianProgram();
            if (journal && QFileInfo::exists(program)) {
                const qv::ToolRun run = co_await qv::runTool(
                    program,
                    QStringList{QStringLiteral("recover"), QStringLiteral("--journal"), path,
                                QStringLiteral("--networksetup"), m_settings.networksetupPath},
                    kRecoverTimeoutMs);
                replayed = run.succeeded();
                if (!replayed && self)
                    _countFailedReplay(path);
            } else if (!journal) {
                ProxyJournal::remove(path); // damaged beyond use: nothing can be replayed
            }
        }
    }
    if (self)
        crashguard::cleanOrphanRuntimeDirs(QDir::tempPath());
    recovery->complete(replayed);
}

void SystemProxyPart::_countFailedReplay(const QString &path) {
    std::optional<ProxyJournal> left = ProxyJournal::read(path);
    if (!left)
        return;
    // Kept for the next start however often it fails; the user is told once.
    ++left->replayFailures;
    if (left->replayFailures >= kReplayAttemptsBeforeNotice && !left->failureReported) {
        left->failureReported = true;
        m_recoveryNotice =
            QCoreApplication::translate(
                "SystemProxyPart",
                "上次退出后未能恢复系统代理设置（已尝试 %1 次），请在系统设置的网络代理中关闭指向 "
                "127.0.0.1 的代理")
                .arg(left->replayFailures);
    }
    left->write(path);
}

void SystemProxyPart::_adoptStaleJournal() {
    if (m_journalActive)
        return; // the journal on disk is ours
    const std::optional<ProxyJournal> stale = ProxyJournal::read(proxyJournalPath());
    // Another live client's journal is that client's.
    if (!stale || stale->clientPid == ::getpid() ||
        crashguard::processIsAlive(stale->clientPid, stale->clientStartTime))
        return;
    QList<int> ports = stale->formerPorts;
    ports.prepend(stale->port);
    for (int port : std::as_const(ports))
        if (port > 0 && !m_journalPorts.contains(port))
            m_journalPorts << port;
    for (const ProxyJournal::Service &entry : stale->services) {
        const QString &name = entry.saved.service;
        if (std::none_of(
                m_journalEntries.cbegin(), m_journalEntries.cend(),
                [&name](const ProxyJournal::Service &e) { return e.saved.service == name; }))
            m_journalEntries << entry;
        // Changed by that run: covered by our restore even where this apply changes nothing.
        if (!m_changedServices.contains(name))
            m_changedServices << name;
    }
}

QCoro::Task<> SystemProxyPart::awaitRecovery() {
    if (!m_recovery)
        co_await recoverFromPreviousRun();
    else if (!m_recovery->isDone())
        co_await m_recovery->wait();
}

void SystemProxyPart::_journalBeforeApply(int port, const QStringList &services) {
    // Until the journal goes, a service may still point at an earlier port of this connection
    // (a restart re-points the services one call at a time; one may have gone inactive).
    if (!m_journalPorts.contains(port))
        m_journalPorts << port;
    m_journalPort = port;
    QStringList covered = m_changedServices;
    for (const QString &s : services)
        if (!covered.contains(s))
            covered << s;
    for (const QString &name : std::as_const(covered)) {
        // An entry already there keeps what the service had before the first change.
        if (std::any_of(
                m_journalEntries.cbegin(), m_journalEntries.cend(),
                [&name](const ProxyJournal::Service &e) { return e.saved.service == name; }))
            continue;
        ProxyJournal::Service entry;
        entry.saved.service = name;
        entry.hasSnapshot = false;
        for (const MacServiceProxySnapshot &snap : std::as_const(m_savedProxySnapshots)) {
            if (snap.service == name) {
                entry.saved = snap;
                entry.hasSnapshot = true;
                break;
            }
        }
        if (const auto it = m_savedBypass.constFind(name); it != m_savedBypass.constEnd()) {
            entry.bypassKnown = true;
            entry.bypass = *it;
        }
        m_journalEntries << entry;
    }
    syncJournal(m_run);
}

void SystemProxyPart::_journalAfterApply(int port) {
    Q_UNUSED(port);
    // Only what really changed stays recorded (a refused change left the service as it was).
    const qsizetype before = m_journalEntries.size();
    m_journalEntries.removeIf([this](const ProxyJournal::Service &e) {
        return !m_changedServices.contains(e.saved.service);
    });
    if (m_journalEntries.isEmpty()) {
        m_journalPort = 0;
        m_journalPorts.clear();
    }
    if (m_journalEntries.size() != before)
        syncJournal(m_run);
}

void SystemProxyPart::_journalServicesRestored() {
    m_journalEntries.clear();
    m_journalPort = 0;
    m_journalPorts.clear();
    m_changedServices.clear();
    syncJournal(m_run);
}

ProxyJournal SystemProxyPart::_journalRecord() const {
    ProxyJournal j;
    j.port = m_journalPort;
    for (int earlier : std::as_const(m_journalPorts))
        if (earlier != m_journalPort)
            j.formerPorts << earlier;
    j.clientPid = ::getpid();
    static const qint64 ownStart = crashguard::processStartTime(::getpid());
    j.clientStartTime = ownStart;
    j.corePid = m_run.corePid;
    j.corePath = m_run.corePath;
    j.openVpnPid = m_run.openVpnPid;
    j.openVpnPath = m_run.openVpnPath;
    j.runtimeDir = m_run.runtimeDir;
    j.services = m_journalEntries;
    return j;
}

void SystemProxyPart::syncJournal(RunState run) {
    m_run = std::move(run);
    const QString path = proxyJournalPath();
    if (m_journalEntries.isEmpty() && m_run.runtimeDir.isEmpty() && m_run.corePid == 0) {
        // Only a journal we wrote: one an earlier run left unreplayed stays for the next start.
        if (m_journalActive) {
            const std::optional<ProxyJournal> j = ProxyJournal::read(path);
            // Never remove another live client's journal.
            if (!j || j->clientPid == ::getpid() ||
                !crashguard::processIsAlive(j->clientPid, j->clientStartTime))
                ProxyJournal::remove(path); // the guardian sees it go and ends
        }
        m_journalActive = false;
        m_journalWritten.clear();
        m_guardianPid = 0;
        return;
    }
    // Ours replaces a dead run's journal only with what that one still had to put back.
    if (!m_journalActive)
        _adoptStaleJournal();
    const ProxyJournal j = _journalRecord();
    // Unchanged: not written again (a journal someone else has replayed and removed since a
    // failed restore of ours stays removed).
    const QByteArray bytes = j.toJson();
    if (bytes == m_journalWritten)
        return;
    if (j.write(path)) {
        m_journalActive = true;
        m_journalWritten = bytes;
        _spawnGuardian();
    }
}

void SystemProxyPart::_spawnGuardian() {
    if (m_guardianPid > 0 && crashguard::processAlive(m_guardianPid))
        return;
    const QString program = _guardianProgram();
    if (!QFileInfo::exists(program))
        return; // the journal alone still lets the next start put things back
    QProcess p;
    p.setProgram(program);
    p.setArguments({QStringLiteral("watch"), QStringLiteral("--journal"), proxyJournalPath(),
                    QStringLiteral("--pid"), QString::number(::getpid()),
                    QStringLiteral("--networksetup"), m_settings.networksetupPath});
    // Detached and holding none of our pipes, so it outlives a crash without keeping anything open.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (p.startDetached(&pid))
        m_guardianPid = pid;
}
