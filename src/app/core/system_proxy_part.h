#pragma once

#include "base/pending_result.h"
#include "base/process_runner.h"
#include "base/wakeup.h"
#include "crash/mac_system_proxy.h"
#include "crash/proxy_journal.h"
#include "settings/settings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ProbeSupervisor;

// The system proxy side of TunnelSupervisor: points the active network services at the core's
// local port and hands them back (the apply/restore state machine and its snapshots), and keeps
// the crash journal of what runs and what is changed, with the guardian that replays it when the
// client dies. TunnelSupervisor owns one and forwards its operations to it. A QObject only so that
// a long recovery can tell that it was deleted meanwhile.
class SystemProxyPart : public QObject {
public:
    // What runs now, for the journal; handed over with every journal sync.
    struct RunState {
        qint64 corePid = 0;    // 0: no core launched
        QString corePath;      // the core executable of the current run
        QString runtimeDir;    // the core's working directory; "" when none
        qint64 openVpnPid = 0; // 0: no OpenVPN child
        QString openVpnPath;
    };

    // `settings` is read at each use (tests change it after construction).
    explicit SystemProxyPart(const Settings &settings);

    // The port the core serves now (0: none): the keep-alive re-asserts it, and a saved proxy at
    // it is our own, never put back.
    void setActiveProxyPort(int port) { m_activeProxyPort = port; }
    int activeProxyPort() const { return m_activeProxyPort; }
    // Whether a saved proxy answers (never the active port's own proxy).
    QCoro::Task<bool> isProxyEndpointAlive(QString host, int port);

    // --- system proxy
    // Re-asserts the setting while connected (one read-only check when nothing needs repair),
    // points the active services at `port`, hands them back.
    QCoro::Task<> ensureDesktopSystemProxy();
    QCoro::Task<> applyDesktopSystemProxy(int port);
    QCoro::Task<> restoreDesktopSystemProxy();
    // The last apply was refused by the system (macOS wants an administrator).
    bool refused() const { return m_systemProxyRefused; }
    // The last apply found no networksetup to run, or it listed no service: nothing was set.
    bool unavailable() const { return m_systemProxyUnavailable; }
    // The last restore could not hand every service back: some may still point at our port, and
    // the journal keeps them for the guardian or the next start.
    bool restoreIncomplete() const { return m_restoreIncomplete; }

    // --- crash safety
    QCoro::Task<> recoverFromPreviousRun();
    // Starts the recovery when it has not begun and waits for it.
    QCoro::Task<> awaitRecovery();
    bool recoveryStarted() const { return bool(m_recovery); }
    QString proxyJournalPath() const;
    QString takeRecoveryNotice() { return std::exchange(m_recoveryNotice, QString()); }
    // Writes what runs (`run`) and what is changed now (and makes sure a guardian watches this
    // process), or removes the journal when nothing is.
    void syncJournal(RunState run);

private:
    friend class ::ProbeSupervisor; // the supervisor tests' window on the state below

    const Settings &m_settings;
    int m_activeProxyPort = 0;
    RunState m_run; // as of the last journal sync

    // --- system proxy: state and helpers (system_proxy_part.cpp)
    bool m_systemProxyApplied = false;
    bool m_restoreIncomplete = false;
    MacServiceProxySnapshotList m_savedProxySnapshots;
    // Every service pointed at the local port since the first apply, snapshot or not.
    QStringList m_proxiedServices;
    QStringList m_lastListedServices; // read along with the next listing
    // Applies and restores take turns. A restore asks every apply queued before it to end after
    // its current call and waits for them, so that it sees every change and the snapshots, and
    // nothing is re-pointed after it.
    qv::AsyncMutex m_systemProxyTurn;
    quint64 m_restoreRequests = 0;
    bool m_systemProxyRefused = false;     // the last apply was refused by the system
    bool m_systemProxyUnavailable = false; // the last apply had no tool or no service to set

    // Whether the proxies in force (scutil --proxy: the primary service's) all point at
    // 127.0.0.1:port; none when they could not be read.
    QCoro::Task<std::optional<bool>> _proxiesInForcePointAt(int port);
    QCoro::Task<> _applyMacSystemProxy(int port);
    // False when the tool could not be run to the end (the journal is then kept for a replay).
    QCoro::Task<bool> _restoreMacSystemProxy();
    // The services with an IPv4 address, in listing order, and with `withSettings` the reads of
    // each one's three proxies and bypass list (in that order); none when the listing failed.
    struct ActiveServices {
        QStringList names;
        QList<QList<qv::ToolRun>> settings;
    };
    // `toolMissing`, when given, tells whether networksetup could not be started at all.
    QCoro::Task<std::optional<ActiveServices>> _activeNetworkServices(bool withSettings,
                                                                      bool *toolMissing = nullptr);
    QString _networkSetupTool() const;
    QCoro::Task<qv::ToolRun> _networkSetup(QStringList args);

    // --- crash safety: state and helpers (system_proxy_part_journal.cpp)
    bool m_journalActive = false;
    QHash<QString, QStringList> m_savedBypass;     // bypass lists read before the first apply
    QList<ProxyJournal::Service> m_journalEntries; // services the journal covers, with their past
    int m_journalPort = 0;                         // the port they point at
    QList<int> m_journalPorts;                     // every local port the journal has named
    QStringList m_changedServices;                 // services a set call really changed
    qint64 m_guardianPid = 0;
    std::shared_ptr<PendingResult<bool>> m_recovery; // set once the recovery has begun
    QString m_recoveryNotice;
    QByteArray m_journalWritten; // what the journal on disk holds, as we last wrote it

    void _countFailedReplay(const QString &path);
    // A journal a dead earlier run left on disk (its replay failed): before ours replaces it, its
    // services, with what the user had before that run, and its ports are taken over, so that
    // the next restore hands back the user's settings, not that run's stale proxy.
    void _adoptStaleJournal();
    // Records the services about to point at `port` (before any change is made).
    void _journalBeforeApply(int port, const QStringList &services);
    void _journalAfterApply(int port);
    // After a restore that succeeded: the services are the user's again.
    void _journalServicesRestored();
    // What runs and what is changed now, as the journal records it.
    ProxyJournal _journalRecord() const;
    void _spawnGuardian();
    QString _guardianProgram() const;
};
