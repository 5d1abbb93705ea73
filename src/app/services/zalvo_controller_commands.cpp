#include "services/zalvo_controller.h"

// Placeholder bodies until the controller commands land.
void ZalvoController::setRouteMode(const QString &) {}
void ZalvoController::setFinalFallbackAction(const QString &) {}
void ZalvoController::setRuleGroupAction(const QString &, const QString &) {}
QString ZalvoController::addCustomRule(const QString &, const QString &, const QString &,
                                       const QString &)
{
    return {};
}
void ZalvoController::removeCustomRule(const QString &) {}
RouteEvaluation ZalvoController::testRoutingTarget(const QString &) const { return {}; }
void ZalvoController::setBridgeEnabled(bool) {}
QCoro::Task<QString> ZalvoController::applyBridge(QString, QString) { co_return QString(); }
void ZalvoController::setLanShare(bool) {}
void ZalvoController::setLanGateway(bool) {}
void ZalvoController::setLanPort(qint64) {}
void ZalvoController::setKeepAliveEnabled(bool) {}
void ZalvoController::setTvMode(bool) {}
QString ZalvoController::importLine(const QString &, const QString &) { return {}; }
QCoro::Task<std::optional<OvpnFilePick>> ZalvoController::pickOvpnFile() { co_return std::nullopt; }
void ZalvoController::updateLineMeta(const QString &, const QString &, const QString &) {}
QCoro::Task<> ZalvoController::pingAllLines() { co_return; }
QCoro::Task<> ZalvoController::hideToStatusBar() { co_return; }
QCoro::Task<> ZalvoController::minimizeWindow() { co_return; }
QString ZalvoController::formatRate(qint64) { return {}; }
