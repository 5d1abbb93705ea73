#include "services/zalvo_controller.h"

// Placeholder bodies until the backend client lands.
QCoro::Task<SyncOutcome> ZalvoController::trySyncFromServer()
{
    co_return co_await trySyncFromServer(m_settings.demoEmail, m_settings.demoPassword);
}
QCoro::Task<SyncOutcome> ZalvoController::trySyncFromServer(QString, QString)
{
    co_return SyncOutcome{false, QStringLiteral("登录失败")};
}
QCoro::Task<QString> ZalvoController::login(QString, QString, QString) { co_return QString(); }
QCoro::Task<> ZalvoController::_fetchBootstrapWithToken() { co_return; }
void ZalvoController::_applyBootstrapPayload(const OrderedJson &) {}
QCoro::Task<> ZalvoController::sendBackendHeartbeat() { co_return; }
QCoro::Task<> ZalvoController::startTvPairing() { co_return; }
QCoro::Task<> ZalvoController::_pollTvPairOnce() { co_return; }
void ZalvoController::logout() {}
void ZalvoController::removeDevice(const QString &) {}
