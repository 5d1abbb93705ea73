#pragma once

#include "settings/settings.h"

#include <QString>

// Development builds only: a JSON object whose keys are Settings field names replaces those fields,
// so that a test can start the real executable against local stand-ins (backend, proxy core,
// networksetup, osascript). The application's entry point applies it in dev builds when the
// environment variable `devSettingsVariable` names a file; release builds never read it, and
// Settings::defaults() never calls it.
//
// Text fields: catalogBase64, demoEmail, demoPassword, apiBaseUrl, connectivityCheckHttpsUrl,
// connectivityCheckHttpUrl, releaseFeedUrl, sampleProfileHost, networksetupPath, osascriptPath,
// whichPath, dittoPath, xattrPath, openPath, codesignPath, selfUpdateFailureMarker, userCorePath,
// devTrustedRootsFile. Lists of texts: singBoxCandidates, openVpnCandidates. Truth values:
// forceMacOsInstallPath, allowUnsignedSelfUpdate. Periods in milliseconds
// (positive integers): heartbeatPeriodMs, keepAlivePeriodMs, uptimeTickMs, crashRestartDelayMs,
// tvPairPollPeriodMs, tvPairPollLimitMs, updateKickoffDelayMs, updatePatrolPeriodMs,
// selfUpdateExitWaitMs, backendRequestTimeoutMs, heartbeatTimeoutMs, pairPollTimeoutMs. A value of
// another type is an error; unknown keys are errors too, so a misspelt key does not silently test
// the defaults.
//
// One key is not a setting but a launch option: "connectAtStart" (truth value) makes the entry
// point start a connection right after start-up, as if the user had pressed connect.
namespace devsettings {

inline constexpr const char *devSettingsVariable = "QUORVANE_DEV_SETTINGS";

struct LaunchOptions {
    bool connectAtStart = false;
};

// Applies the file at `path` to `settings` (and its launch options to `launch`, when given). On
// any error (unreadable, not a JSON object, a bad key or value) nothing is changed and the reason
// is returned; an empty text is success.
QString applyOverrideFile(Settings &settings, const QString &path, LaunchOptions *launch = nullptr);

// The variable's value: one file, or several joined by the platform's list separator (':'),
// applied in order, so that a later file overrides only the keys it names (`make run` puts its
// own stand-in settings first and the caller's file after them). All or nothing, as above.
QString applyOverrideFiles(Settings &settings, const QString &paths,
                           LaunchOptions *launch = nullptr);

} // namespace devsettings
