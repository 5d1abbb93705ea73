#pragma once

#include "settings/settings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvane {
class BinaryMessenger;
class MethodChannel;
} // namespace quorvane

// Result of TunnelSupervisor::start.
struct TunnelStartResult {
    bool ok = false;
    int port = 0;
    int latencyMs = 0;
    QString message;
};

// Result of TunnelSupervisor::verifyProxyTunnel.
struct TunnelCheckResult {
    QString error;
    int latencyMs = 0;
    bool ok = false;
};

// A profile chosen with pickOvpnFile.
struct OvpnFilePick {
    QString content;
    QString name;
};

// Owns everything that runs outside the application while the tunnel is up: the proxy core and
// OpenVPN child processes, their working directory, the system proxy settings and the traffic
// stream; also the application's side of the desktop lifecycle channel.
//
// The public operations are virtual so that the controller can be tested against a scripted
// double; the application itself only ever uses this class.
class TunnelSupervisor : public QObject {
    Q_OBJECT
public:
    using BuildConfig = std::function<QString(int mixedPort, int apiPort, bool flag)>;
    using TrafficCallback = std::function<void(qint64 down, qint64 up)>;
    using ExitCallback = std::function<void()>;
    using AsyncAction = std::function<QCoro::Task<>()>;

    static constexpr const char *lifecycleChannelName = "io.quorvane/desktop_lifecycle";

    explicit TunnelSupervisor(Settings settings, quorvane::BinaryMessenger *messenger = nullptr,
                              QObject *parent = nullptr);
    ~TunnelSupervisor() override;

    // --- core process supervision (tunnel_supervisor.cpp)
    virtual QCoro::Task<TunnelStartResult> start(BuildConfig buildConfig, bool isOvpn,
                                                 QString server, TrafficCallback onTraffic,
                                                 ExitCallback onCoreExit, QString ovpnContent,
                                                 int preferredPort);
    virtual QCoro::Task<> stop();
    virtual QCoro::Task<TunnelCheckResult> verifyProxyTunnel(int port);
    virtual QCoro::Task<int> measureTcpLatency(QString host, int port);

    // --- system proxy (tunnel_supervisor_system_proxy.cpp)
    virtual QCoro::Task<> ensureDesktopSystemProxy();

    // --- desktop integration (tunnel_supervisor_desktop.cpp)
    virtual void bindDesktopLifecycleHandlers(AsyncAction onCheckUpdate, AsyncAction onCleanQuit,
                                              AsyncAction onToggleTunnel);
    virtual QCoro::Task<> syncDesktopTrayState(bool connected, bool keepAlive, QString summary);
    virtual QCoro::Task<> hideDesktopToStatusBar();
    virtual QCoro::Task<> minimizeDesktopWindow();
    virtual QCoro::Task<bool> detectAndroidTv();
    virtual QCoro::Task<std::optional<OvpnFilePick>> pickOvpnFile();

    const Settings &settings() const { return m_settings; }

protected:
    Settings m_settings;
    QPointer<quorvane::BinaryMessenger> m_messenger;

    // --- core process supervision: private state and helpers

    // --- system proxy: private state and helpers

    // --- traffic stream (tunnel_supervisor_traffic.cpp): private state and helpers

    // --- desktop integration: private state and helpers
    quorvane::MethodChannel *m_lifecycleChannel = nullptr;
};
