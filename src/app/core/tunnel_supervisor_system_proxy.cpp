// The supervisor's system proxy and crash journal operations, carried out by its SystemProxyPart.
#include "core/tunnel_supervisor.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

void TunnelSupervisor::_setActiveProxyPort(int port) {
    m_activeProxyPort = port;
    m_systemProxy->setActiveProxyPort(port);
}

QCoro::Task<bool> TunnelSupervisor::_isProxyEndpointAlive(QString host, int port) {
    co_return co_await m_systemProxy->isProxyEndpointAlive(std::move(host), port);
}

QCoro::Task<> TunnelSupervisor::ensureDesktopSystemProxy() {
    if (m_activeProxyPort > 0)
        co_await _awaitRecovery();
    co_await m_systemProxy->ensureDesktopSystemProxy();
}

QCoro::Task<> TunnelSupervisor::recoverFromPreviousRun() {
    QPointer<TunnelSupervisor> self(this);
    const QString journal = proxyJournalPath();
    const bool leftOver = QFile::exists(journal);
    if (leftOver)
        _log(qv::ZalvoLog::Level::warning,
             QStringLiteral("restore: an earlier run left a journal; putting back its system "
                            "proxy and stopping what it left running"));
    co_await m_systemProxy->recoverFromPreviousRun();
    if (!self || !leftOver)
        co_return;
    // The journal goes once everything it named is back.
    if (QFile::exists(journal))
        _log(qv::ZalvoLog::Level::warning,
             QStringLiteral("restore: the journal is still there (not everything could be put "
                            "back, or it belongs to a client that still runs); it is kept"));
    else
        _log(qv::ZalvoLog::Level::info, QStringLiteral("restore: the earlier run's changes are "
                                                       "put back"));
}

QString TunnelSupervisor::proxyJournalPath() const {
    return m_systemProxy->proxyJournalPath();
}

bool TunnelSupervisor::systemProxyRestoreIncomplete() const {
    return m_systemProxy->restoreIncomplete();
}

bool TunnelSupervisor::systemProxyUnavailable() const {
    return m_systemProxy->unavailable();
}

QString TunnelSupervisor::takeRecoveryNotice() {
    return m_systemProxy->takeRecoveryNotice();
}

QCoro::Task<> TunnelSupervisor::_applyDesktopSystemProxy(int port) {
    co_await _awaitRecovery(); // through recoverFromPreviousRun, which a subclass may replace
    co_await m_systemProxy->applyDesktopSystemProxy(port);
}

QCoro::Task<> TunnelSupervisor::_restoreDesktopSystemProxy() {
    co_await m_systemProxy->restoreDesktopSystemProxy();
}

QCoro::Task<> TunnelSupervisor::_awaitRecovery() {
    if (!m_systemProxy->recoveryStarted())
        co_await recoverFromPreviousRun();
    else
        co_await m_systemProxy->awaitRecovery();
}

void TunnelSupervisor::_journalSync() {
    m_systemProxy->syncJournal({m_corePid, m_corePath,
                                m_runtimeDir ? m_runtimeDir->path() : QString(), m_openVpnPid,
                                m_openVpnPath});
}
