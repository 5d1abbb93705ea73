#pragma once

#include "crash/mac_system_proxy.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the client has running and what it changed in the system proxy settings, kept on disk from
// the moment it creates the core's working directory until it has stopped the core and put the
// settings back, so that both can be cleaned up when the client dies without running its stop
// sequence (by the guardian process within a second, or at the next start). It holds no secret.
struct ProxyJournal {
    struct Service {
        MacServiceProxySnapshot saved; // the settings before the first apply
        bool hasSnapshot = true;       // false: the service became active later; switch off only
        bool bypassKnown = false;      // the bypass list below was read before it was replaced
        QStringList bypass;            // empty: no bypass domains were set
    };

    int port = 0;               // the local port the services point at
    QList<int> formerPorts;     // earlier local ports of this connection some may still point at
    qint64 clientPid = 0;       // the client that made the change
    qint64 clientStartTime = 0; // and when it started (crashguard::processStartTime; 0: unknown)
    qint64 corePid = 0;         // the proxy core serving the port (0: none known)
    QString corePath;           // its executable, so a reused pid is never signalled
    qint64 openVpnPid = 0;      // the OpenVPN child of an OpenVPN line (0: none)
    QString openVpnPath;        // its executable, checked the same way
    QString runtimeDir;         // the core's working directory
    QList<Service> services;
    int replayFailures = 0;       // start-ups in a row whose replay could not finish
    bool failureReported = false; // the user has been told that it keeps failing

    // ~/.quorvane/proxy_journal.json, next to the preferences file.
    static QString defaultPath();

    // Writes atomically: a temporary file in the same directory, fsync, rename, fsync of the
    // directory; mode 0600. A crash at any point leaves the old or the new journal, never a torn
    // one.
    bool write(const QString &path) const;
    // None when the file is missing or is not a journal (a damaged file is treated as missing).
    static std::optional<ProxyJournal> read(const QString &path);
    static bool remove(const QString &path);

    QByteArray toJson() const;
    static std::optional<ProxyJournal> fromJson(const QByteArray &bytes);
};

// The six entries every apply sets as the bypass list.
QStringList quorvaneBypassDomains();
