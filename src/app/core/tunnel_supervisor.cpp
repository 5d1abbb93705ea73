#include "core/tunnel_supervisor.h"

#include "engine/method_channel.h"

TunnelSupervisor::TunnelSupervisor(Settings settings, quorvane::BinaryMessenger *messenger,
                                   QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_messenger(messenger)
{
}

TunnelSupervisor::~TunnelSupervisor() = default;

QCoro::Task<TunnelStartResult> TunnelSupervisor::start(BuildConfig, bool, QString, TrafficCallback,
                                                       ExitCallback, QString, int)
{
    // Filled in with the core process supervisor.
    co_return TunnelStartResult{false, 0, 0,
                                QStringLiteral("未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包")};
}

QCoro::Task<> TunnelSupervisor::stop() { co_return; }

QCoro::Task<TunnelCheckResult> TunnelSupervisor::verifyProxyTunnel(int)
{
    co_return TunnelCheckResult{QStringLiteral("连接超时"), 0, false};
}

QCoro::Task<int> TunnelSupervisor::measureTcpLatency(QString, int) { co_return 999; }
