#include "core/tunnel_supervisor.h"

void TunnelSupervisor::bindDesktopLifecycleHandlers(AsyncAction, AsyncAction, AsyncAction) {}

QCoro::Task<> TunnelSupervisor::syncDesktopTrayState(bool, bool, QString) { co_return; }

QCoro::Task<> TunnelSupervisor::hideDesktopToStatusBar() { co_return; }

QCoro::Task<> TunnelSupervisor::minimizeDesktopWindow() { co_return; }

QCoro::Task<bool> TunnelSupervisor::detectAndroidTv() { co_return false; }

QCoro::Task<std::optional<OvpnFilePick>> TunnelSupervisor::pickOvpnFile()
{
    co_return std::nullopt;
}
