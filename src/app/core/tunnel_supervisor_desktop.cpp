// The desktop operations of the supervisor: the lifecycle channel is its part, the profile chooser
// lives with the profile reader.
#include "core/tunnel_supervisor.h"

#include "core/ovpn_profile_file.h"

void TunnelSupervisor::bindDesktopLifecycleHandlers(AsyncAction onCheckUpdate,
                                                    AsyncAction onCleanQuit,
                                                    AsyncAction onToggleTunnel) {
    m_desktop.bindMenuHandlers(std::move(onCheckUpdate), std::move(onCleanQuit),
                               std::move(onToggleTunnel));
}

QCoro::Task<> TunnelSupervisor::syncDesktopTrayState(bool connected, bool keepAlive,
                                                     QString summary) {
    co_await m_desktop.updateTrayState(connected, keepAlive, std::move(summary));
}

QCoro::Task<> TunnelSupervisor::hideDesktopToStatusBar() {
    co_await m_desktop.hideToTray();
}

QCoro::Task<> TunnelSupervisor::minimizeDesktopWindow() {
    co_await m_desktop.minimizeWindow();
}

QCoro::Task<bool> TunnelSupervisor::detectAndroidTv() {
    // A desktop build is never a television; that layout is reached through the controller's flag.
    co_return false;
}

QCoro::Task<std::optional<OvpnFilePick>> TunnelSupervisor::pickOvpnFile() {
    // Without the tool (every platform but macOS) there is no chooser to show from here; the import
    // dialog then opens the toolkit's file dialog and reads the file with the same reader.
    const QString tool = ovpn_profile_file::chooserTool(m_settings.osascriptPath);
    if (tool.isEmpty())
        co_return std::nullopt;
    const std::optional<OvpnProfileFile> picked = co_await ovpn_profile_file::choose(tool);
    if (!picked)
        co_return std::nullopt;
    co_return OvpnFilePick{*picked->content, picked->name};
}
