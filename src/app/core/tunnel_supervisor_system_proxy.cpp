#include "core/tunnel_supervisor.h"

QCoro::Task<> TunnelSupervisor::ensureDesktopSystemProxy() { co_return; }
