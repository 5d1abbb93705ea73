#pragma once

// What the tests need to know about other processes: alive (a zombie has exited), parent,
// command line, loaded libraries. Linux answers from /proc; elsewhere ps(1) answers.

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <optional>

namespace procprobe {

struct Process {
    qint64 pid = 0;
    qint64 parent = 0;
    bool zombie = false;
    QByteArrayList arguments; // elsewhere than Linux split at blanks
};

#if defined(__linux__)
inline std::optional<Process> read(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close <= 0)
        return std::nullopt;
    const QByteArrayList fields = text.mid(close + 2).split(' '); // state, ppid, ...
    Process p;
    p.pid = pid;
    p.zombie = fields.value(0) == "Z";
    p.parent = fields.value(1).toLongLong();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        p.arguments = cmdline.readAll().split('\0');
        if (!p.arguments.isEmpty() && p.arguments.constLast().isEmpty())
            p.arguments.removeLast();
    }
    return p;
}

inline QList<Process> all() {
    QList<Process> out;
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = e.toLongLong(&numeric);
        if (numeric)
            if (auto p = read(pid))
                out << *p;
    }
    return out;
}

// Paths of the shared objects mapped into the process.
inline std::optional<QStringList> loadedLibraries(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList out;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash > 0 && !out.contains(QString::fromLocal8Bit(line.mid(slash))))
            out << QString::fromLocal8Bit(line.mid(slash));
    }
    return out;
}
#else
inline QList<Process> psList(const QStringList &selection) {
    // One -o per column: text after "=" is the header, up to the end of the argument.
    QProcess ps;
    ps.start(QStringLiteral("ps"),
             selection + QStringList{QStringLiteral("-o"), QStringLiteral("pid="),
                                     QStringLiteral("-o"), QStringLiteral("ppid="),
                                     QStringLiteral("-o"), QStringLiteral("stat="),
                                     QStringLiteral("-o"), QStringLiteral("args=")});
    QList<Process> out;
    if (!ps.waitForFinished(10000))
        return out;
    for (const QByteArray &line : ps.readAllStandardOutput().split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        Process p;
        p.pid = fields.at(0).toLongLong();
        p.parent = fields.at(1).toLongLong();
        p.zombie = fields.at(2).startsWith('Z');
        p.arguments = fields.mid(3);
        out << p;
    }
    return out;
}

inline std::optional<Process> read(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    const QList<Process> found = psList({QStringLiteral("-p"), QString::number(pid)});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

inline QList<Process> all() {
    return psList({QStringLiteral("-A")});
}

inline std::optional<QStringList> loadedLibraries(qint64) {
    return std::nullopt;
}
#endif

inline bool alive(qint64 pid) {
    const auto p = read(pid);
    return p && !p->zombie;
}

inline QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> out;
    for (const Process &p : all())
        if (p.parent == pid)
            out << p.pid;
    return out;
}

} // namespace procprobe
