#include "services/zalvo_controller.h"

// Placeholder bodies until connection orchestration lands.
QCoro::Task<bool> ZalvoController::connect() { co_return co_await _connectInternal(); }
QCoro::Task<bool> ZalvoController::_connectInternal() { co_return false; }
QCoro::Task<bool> ZalvoController::toggleTunnel() { co_return false; }
QCoro::Task<> ZalvoController::disconnect() { co_return; }
QCoro::Task<bool> ZalvoController::connectToLine(QString) { co_return false; }
QCoro::Task<> ZalvoController::_hotReloadIfConnected() { co_return; }
void ZalvoController::_startKeepAliveWatchdog() {}
QCoro::Task<> ZalvoController::_runKeepAlivePatrolOnce() { co_return; }
QCoro::Task<> ZalvoController::onAppResumed() { co_return; }
void ZalvoController::_syncTray() {}
