#pragma once

#include <QDir>
#include <QString>

// The folder of the client's own files: ".quorvane" under the home directory taken from HOME,
// else USERPROFILE, else the system's temporary directory.
inline QString quorvaneUserDir() {
    QString home;
    if (qEnvironmentVariableIsSet("HOME"))
        home = qEnvironmentVariable("HOME");
    else if (qEnvironmentVariableIsSet("USERPROFILE"))
        home = qEnvironmentVariable("USERPROFILE");
    else
        home = QDir::tempPath();
    return home + QStringLiteral("/.quorvane");
}

// The preferences file: the user's choices (updates, keep-alive, interface language).
inline QString quorvanePrefsFile() {
    return quorvaneUserDir() + QStringLiteral("/client_prefs.json");
}

// A proxy core the user supplies lives outside the application bundle, so that installing it or
// updating the application never writes into a signed bundle: on macOS
// ~/Library/Application Support/Quorvane/sing-box, elsewhere sing-box in the client's own folder.
// `configured` (a setting) replaces the place when it is not empty.
inline QString quorvaneUserCorePath(const QString &configured = {}) {
    if (!configured.isEmpty())
        return configured;
#if defined(Q_OS_MACOS)
    const QString home =
        qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QDir::homePath();
    return home + QStringLiteral("/Library/Application Support/Quorvane/sing-box");
#else
    return quorvaneUserDir() + QStringLiteral("/sing-box");
#endif
}

// The client's log file, in the platform's folder for logs: on macOS
// ~/Library/Logs/Quorvane/quorvane.log, elsewhere quorvane/quorvane.log in the XDG state folder
// ($XDG_STATE_HOME, else ~/.local/state). `configured` (a setting) replaces it when not empty.
inline QString quorvaneLogFilePath(const QString &configured = {}) {
    if (!configured.isEmpty())
        return configured;
    const QString home =
        qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QDir::homePath();
#if defined(Q_OS_MACOS)
    return home + QStringLiteral("/Library/Logs/Quorvane/quorvane.log");
#else
    // XDG_STATE_HOME counts only when absolute (the base directory rules).
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base =
        QDir::isAbsolutePath(state) ? state : home + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quorvane/quorvane.log");
#endif
}
