// The supervisor's system proxy and crash journal operations, carried out by its SystemProxyPart.
#include "core/tunnel_supervisor.h"

#include <QTemporaryDir>

std::unique_ptr<SystemProxyPart> TunnelSupervisor::_makeSystemProxyPart() {
    SystemProxyPart::Host host;
    host.activeProxyPort = [this] { return m_activeProxyPort; };
    host.isProxyEndpointAlive = [this](QString h, int port) {
        return _isProxyEndpointAlive(std::move(h), port);
    };
    host.recoverFromPreviousRun = [this] { return recoverFromPreviousRun(); };
    host.corePid = [this] { return m_corePid; };
    host.corePath = [this] { return m_corePath; };
    host.runtimeDir = [this] { return m_runtimeDir ? m_runtimeDir->path() : QString(); };
    return std::make_unique<SystemProxyPart>(m_settings, std::move(host));
}

QCoro::Task<> TunnelSupervisor::ensureDesktopSystemProxy() {
    co_await m_systemProxy->ensureDesktopSystemProxy();
}

QCoro::Task<> TunnelSupervisor::recoverFromPreviousRun() {
    co_await m_systemProxy->recoverFromPreviousRun();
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
    co_await m_systemProxy->applyDesktopSystemProxy(port);
}

QCoro::Task<> TunnelSupervisor::_restoreDesktopSystemProxy() {
    co_await m_systemProxy->restoreDesktopSystemProxy();
}

QCoro::Task<> TunnelSupervisor::_awaitRecovery() {
    co_await m_systemProxy->awaitRecovery();
}

void TunnelSupervisor::_journalSync() {
    m_systemProxy->syncJournal();
}
