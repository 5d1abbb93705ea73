#pragma once

#include "settings/settings.h"

#include <QString>

// Development builds only: a JSON object whose keys are Settings field names replaces those fields,
// so that a test can start the real executable against local stand-ins (backend, proxy core,
// networksetup, osascript). The application's entry point applies it in dev builds when the
// environment variable `devSettingsVariable` names a file; release builds never read it, and
// Settings::defaults() never calls it.
//
// Text fields: demoEmail, demoPassword, apiBaseUrl, connectivityCheckHttpsUrl,
// connectivityCheckHttpUrl, releaseFeedUrl, sampleProfileHost, networksetupPath, osascriptPath,
// whichPath, dittoPath, xattrPath, openPath. Lists of texts: singBoxCandidates, openVpnCandidates.
// Truth value: forceMacOsInstallPath. Periods in milliseconds (positive integers): heartbeatPeriodMs,
// keepAlivePeriodMs, uptimeTickMs, crashRestartDelayMs, tvPairPollPeriodMs, updateKickoffDelayMs,
// updatePatrolPeriodMs. A value of another type is an error; unknown keys are errors too, so a
// misspelt key does not silently test the defaults.
namespace devsettings {

inline constexpr const char *devSettingsVariable = "QUORVANE_DEV_SETTINGS";

// Applies the file at `path` to `settings`. On any error (unreadable, not a JSON object, a bad
// key or value) `settings` is left unchanged and the reason is returned; an empty text is success.
QString applyOverrideFile(Settings &settings, const QString &path);

} // namespace devsettings
