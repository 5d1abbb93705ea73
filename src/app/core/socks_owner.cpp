#include "core/socks_owner.h"

#include "base/process_runner.h"

#include <QFile>
#include <QList>

#include <algorithm>

#include <unistd.h>

namespace {

// Local addresses in /proc/net/tcp* that a connection to 127.0.0.1 reaches: 127.0.0.1, 0.0.0.0,
// and in tcp6 :: and ::ffff:127.0.0.1 (hex, in the kernel's byte order).
bool reachesLoopback(const QByteArray &address) {
    return address == "0100007F" || address == "00000000" ||
           address == "00000000000000000000000000000000" ||
           address == "0000000000000000FFFF00000100007F";
}

} // namespace

namespace socks_owner {

QList<qint64> listenerUids(const QByteArray &table, quint16 port) {
    QList<qint64> out;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (f.size() < 8 || f[3] != "0A")
            continue;
        const qsizetype colon = f[1].indexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        const uint p = f[1].mid(colon + 1).toUInt(&ok, 16);
        if (!ok || p != port || !reachesLoopback(f[1].left(colon)))
            continue;
        const qint64 uid = f[7].toLongLong(&ok, 10);
        out << (ok ? uid : -1);
    }
    return out;
}

QList<qint64> lsofUids(const QByteArray &output) {
    QList<qint64> out;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith('u'))
            continue;
        bool ok = false;
        const qint64 uid = line.mid(1).trimmed().toLongLong(&ok, 10);
        out << (ok ? uid : -1);
    }
    return out;
}

QCoro::Task<PortListener> listener(quint16 port, QString lsofPath) {
    QList<qint64> uids;
#if defined(__linux__)
    Q_UNUSED(lsofPath);
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (f.open(QIODevice::ReadOnly))
            uids += listenerUids(f.readAll(), port);
    }
#else
    const QStringList args{QStringLiteral("-nP"), QStringLiteral("-a"),
                           QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN"),
                           QStringLiteral("-Fu")};
    const qv::ToolRun run = co_await qv::runTool(lsofPath, args, 10000, qv::ToolOptions{true});
    // lsof exits 1 when nothing matches; anything else it could not answer.
    if (!run.started || run.timedOut)
        co_return PortListener{true, false};
    uids = lsofUids(run.standardOutput);
    if (uids.isEmpty() && run.exitCode != 1 && run.exitCode != 0)
        co_return PortListener{true, false};
#endif
    PortListener out;
    out.listening = !uids.isEmpty();
    const qint64 me = qint64(::geteuid());
    out.sameUser = out.listening &&
                   std::all_of(uids.cbegin(), uids.cend(), [me](qint64 u) { return u == me; });
    co_return out;
}

} // namespace socks_owner
