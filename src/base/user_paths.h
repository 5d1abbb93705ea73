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
