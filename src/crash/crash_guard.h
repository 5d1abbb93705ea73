#pragma once

#include <QString>

// Process and directory helpers shared by the client and the guardian process: they decide what
// may be signalled or deleted after a crash, so each checks identity before acting.
namespace crashguard {

// True while `pid` names a live process (a zombie counts as gone).
bool processAlive(qint64 pid);

// When `pid` was started, in a unit of the system's own (clock ticks since boot on Linux,
// microseconds since the epoch on macOS); 0 when unknown. Together with the pid it names one
// process: a pid reused by a later program has another start time.
qint64 processStartTime(qint64 pid);

// True while `pid` is alive and is still the process that started at `startTime` (0: not known,
// the pid alone decides, as for records written before start times were kept).
bool processIsAlive(qint64 pid, qint64 startTime);

// The canonical path of the executable `pid` runs, "" when unknown.
QString executableOf(qint64 pid);

// Stops `pid` only when it runs `expectedPath`: SIGTERM, then SIGKILL after 400 ms. Blocking.
bool stopProcessIfRunning(qint64 pid, const QString &expectedPath);

// Deletes `dir` only when it is one of our working directories ("quorvane_rt_" prefix).
void removeRuntimeDir(const QString &dir);

// The record a working directory keeps of who uses it.
struct OwnerRecord {
    qint64 clientPid = 0;
    qint64 corePid = 0;
    QString corePath;
    qint64 clientStartTime = 0; // crashguard::processStartTime of the client; 0: unknown
};
inline constexpr const char *ownerFileName = "owner.json";
bool writeOwnerRecord(const QString &runtimeDir, const OwnerRecord &record);
bool readOwnerRecord(const QString &runtimeDir, OwnerRecord *record);

// Stops cores and removes working directories in `tempDir` left by clients that are gone.
// Directories of live clients (this one included) are left alone. Returns how many were removed.
int cleanOrphanRuntimeDirs(const QString &tempDir);

} // namespace crashguard
