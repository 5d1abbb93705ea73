#pragma once

#include "crash/proxy_journal.h"

#include <QString>

namespace guardian {

struct Options {
    QString journalPath;
    QString networksetup = QStringLiteral("networksetup");
    int aliveTimeoutMs = 220;
};

// Puts back every setting the journal records that still points at the journal's port, stops the
// core and the OpenVPN child it names (only when that pid still runs the recorded executable),
// removes the core's working directory and the journal. Returns false when the journal could not be
// read, or when a read or a change did not succeed (the journal is then kept for the next start).
bool recover(const Options &options);

// True while `pid` names a live process (a zombie counts as gone).
bool processAlive(qint64 pid);

// Waits until the journal disappears (a clean stop: returns false) or the client `pid` is gone
// while its journal is still there (recovers: returns true).
bool watch(const Options &options, qint64 clientPid, int pollMs = 50);

// Stops `pid` when its executable is `expectedPath`: SIGTERM, then SIGKILL after 400 ms.
bool stopCore(qint64 pid, const QString &expectedPath);

} // namespace guardian
