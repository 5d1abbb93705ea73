#pragma once

// The channel between the application library and the host, and its method and argument names.
// Both sides include this header, so a renamed method cannot leave one side calling into nothing.
namespace quorvane::desktopchannel {

inline constexpr const char *name = "io.quorvane/desktop_lifecycle";

// Host -> application: the status bar menu's commands (no arguments).
inline constexpr const char *menuToggleTunnel = "menuToggleTunnel";
inline constexpr const char *menuCheckUpdate = "menuCheckUpdate";
inline constexpr const char *menuCleanQuit = "menuCleanQuit";

// Application -> host.
inline constexpr const char *updateTrayState = "updateTrayState"; // a map with the keys below
inline constexpr const char *hideToTray = "hideToTray";
inline constexpr const char *minimizeWindow = "minimizeWindow";
// The host answers it, though the application does not send it today.
inline constexpr const char *showMainWindow = "showMainWindow";

// The keys of updateTrayState's map.
inline constexpr const char *keyConnected = "connected";
inline constexpr const char *keySummary = "summary";
inline constexpr const char *keyKeepAlive = "keepAlive";

} // namespace quorvane::desktopchannel
