#include "crash/crash_guard.h"

#include "base/json_read.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <unistd.h>

#if defined(__APPLE__)
#include <libproc.h>
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace crashguard {

bool processAlive(qint64 pid) {
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
#if defined(__linux__)
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        if (close > 0 && close + 2 < s.size() && s.at(close + 2) == 'Z')
            return false;
    }
#endif
    return true;
}

qint64 processStartTime(qint64 pid) {
    if (pid <= 0)
        return 0;
#if defined(__linux__)
    // Field 22 of /proc/PID/stat; the name in field 2 may hold spaces and parentheses, so count
    // from the last ')'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19]
    if (fields.size() < 20)
        return 0;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    return ok ? ticks : 0;
#elif defined(__APPLE__)
    int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, int(pid)};
    struct kinfo_proc info {};
    size_t size = sizeof info;
    if (::sysctl(mib, 4, &info, &size, nullptr, 0) != 0 || size == 0)
        return 0;
    const struct timeval &t = info.kp_proc.p_starttime;
    return qint64(t.tv_sec) * 1000000 + t.tv_usec;
#else
    return 0;
#endif
}

bool processIsAlive(qint64 pid, qint64 startTime) {
    if (!processAlive(pid))
        return false;
    if (startTime == 0)
        return true;
    const qint64 now = processStartTime(pid);
    return now == 0 || now == startTime;
}

QString executableOf(qint64 pid) {
#if defined(__APPLE__)
    char buf[PROC_PIDPATHINFO_MAXSIZE];
    if (proc_pidpath(int(pid), buf, sizeof buf) <= 0)
        return {};
    return QFileInfo(QString::fromLocal8Bit(buf)).canonicalFilePath();
#elif defined(__linux__)
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
#else
    Q_UNUSED(pid);
    return {}; // unknown: callers then leave the process alone
#endif
}

bool stopProcessIfRunning(qint64 pid, const QString &expectedPath) {
    if (pid <= 0 || pid == ::getpid() || !processAlive(pid))
        return false;
    const QString expected = QFileInfo(expectedPath).canonicalFilePath();
    if (expected.isEmpty() || executableOf(pid) != expected)
        return false; // the pid now belongs to some other program
    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) {
        if (!processAlive(pid))
            return true;
        QThread::msleep(20);
    }
    ::kill(pid_t(pid), SIGKILL);
    return true;
}

void removeRuntimeDir(const QString &dir) {
    const QFileInfo info(dir);
    if (dir.isEmpty() || !info.fileName().startsWith(QLatin1String("quorvane_rt_")) ||
        !info.isDir() || info.isSymLink())
        return;
    QDir(info.absoluteFilePath()).removeRecursively();
}

bool writeOwnerRecord(const QString &runtimeDir, const OwnerRecord &record) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["clientPid"] = record.clientPid;
    j["clientStartTime"] = record.clientStartTime;
    j["corePid"] = record.corePid;
    j["corePath"] = record.corePath.toStdString();
    QSaveFile f(runtimeDir + QLatin1Char('/') + QLatin1String(ownerFileName));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(j.dump()));
    return f.commit();
}

bool readOwnerRecord(const QString &runtimeDir, OwnerRecord *record) {
    QFile f(runtimeDir + QLatin1Char('/') + QLatin1String(ownerFileName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.read(64 * 1024);
    const auto parsed = qv::json::parse<nlohmann::json>(bytes.begin(), bytes.end());
    if (!parsed || !parsed->is_object())
        return false;
    const nlohmann::json &j = *parsed;
    try {
        record->clientPid = j.value("clientPid", qint64(0));
        record->clientStartTime = j.value("clientStartTime", qint64(0));
        record->corePid = j.value("corePid", qint64(0));
        record->corePath = QString::fromStdString(j.value("corePath", std::string()));
    } catch (const nlohmann::json::exception &) {
        return false;
    }
    return true;
}

int cleanOrphanRuntimeDirs(const QString &tempDir) {
    int removed = 0;
    const QFileInfoList dirs = QDir(tempDir).entryInfoList(
        {QStringLiteral("quorvane_rt_*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &d : dirs) {
        if (d.ownerId() != ::getuid())
            continue; // another user's
        OwnerRecord owner;
        if (!readOwnerRecord(d.absoluteFilePath(), &owner))
            continue; // no record (yet): maybe a start in progress; never guess
        if (owner.clientPid == ::getpid() || processIsAlive(owner.clientPid, owner.clientStartTime))
            continue; // a live client's core (a reused pid is not that client)
        stopProcessIfRunning(owner.corePid, owner.corePath);
        removeRuntimeDir(d.absoluteFilePath());
        ++removed;
    }
    return removed;
}

} // namespace crashguard
