#include "services/zalvo_controller.h"

// Placeholder bodies until self-update lands.
QCoro::Task<std::optional<ZalvoUpdateInfo>> ZalvoController::checkForUpdate(bool)
{
    co_return std::nullopt;
}
void ZalvoController::_scheduleAutoUpdatePatrol() {}
void ZalvoController::setAutoUpdateEnabled(bool) {}
QCoro::Task<> ZalvoController::performSelfUpdate() { co_return; }
