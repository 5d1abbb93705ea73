#include "guardian.h"

#include "crash/crash_guard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

namespace guardian {

namespace {

struct Run {
    bool ran = false; // started and finished
    int exitCode = -1;
    QString out;
    bool succeeded() const { return ran && exitCode == 0; }
};

ProxyEndpointState parseProxy(const QString &text) {
    ProxyEndpointState s;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Enabled:")))
            s.enabled =
                line.mid(8).trimmed().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
        else if (line.startsWith(QLatin1String("Server:")))
            s.server = line.mid(7).trimmed();
        else if (line.startsWith(QLatin1String("Port:")))
            s.port = line.mid(5).trimmed().toInt();
    }
    return s;
}

bool isLoopback(const QString &host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

bool alive(const ProxyEndpointState &e, int journalPort, int timeoutMs) {
    if (e.server.isEmpty() || e.port <= 0)
        return false;
    if (isLoopback(e.server) && e.port == journalPort)
        return false; // the dead client's own proxy
    QTcpSocket s;
    s.connectToHost(e.server, quint16(e.port));
    const bool ok = s.waitForConnected(timeoutMs);
    s.abort();
    return ok;
}

struct Kind {
    const char *get;
    const char *set;
    const char *state;
    ProxyEndpointState MacServiceProxySnapshot::*field;
};

const Kind kKinds[] = {
    {"-getwebproxy", "-setwebproxy", "-setwebproxystate", &MacServiceProxySnapshot::web},
    {"-getsecurewebproxy", "-setsecurewebproxy", "-setsecurewebproxystate",
     &MacServiceProxySnapshot::secureWeb},
    {"-getsocksfirewallproxy", "-setsocksfirewallproxy", "-setsocksfirewallproxystate",
     &MacServiceProxySnapshot::socks},
};

// Runs every invocation at once and waits for all: the tool takes tens of milliseconds a call,
// and the user's network should come back within a second of the crash.
QList<Run> runMany(const Options &o, const QList<QStringList> &calls) {
    std::vector<std::unique_ptr<QProcess>> procs;
    for (const QStringList &args : calls) {
        auto p = std::make_unique<QProcess>();
        p->start(o.networksetup, args);
        procs.push_back(std::move(p));
    }
    QList<Run> out;
    for (auto &p : procs) {
        Run r;
        if (p->waitForStarted(3000) && p->waitForFinished(10000)) {
            r.ran = true;
            r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = QString::fromUtf8(p->readAllStandardOutput());
        } else {
            p->kill();
            p->waitForFinished(1000);
        }
        out << r;
    }
    return out;
}

// Like runMany, then each call that failed once more on its own: calls started together may
// contend for the system preferences lock.
QList<Run> runManyChecked(const Options &o, const QList<QStringList> &calls) {
    QList<Run> out = runMany(o, calls);
    for (qsizetype i = 0; i < out.size(); ++i)
        if (!out[i].succeeded())
            out[i] = runMany(o, {calls[i]}).constFirst();
    return out;
}

QStringList parseBypass(const QString &text) {
    QStringList out;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
        const QString d = line.trimmed();
        if (!d.isEmpty() && !d.startsWith(QLatin1String("There aren't any")))
            out << d;
    }
    return out;
}

// False unless every read and change succeeded: the journal is then kept for another try.
bool restoreServices(const Options &o, const ProxyJournal &j) {
    // Read every current setting at once.
    QList<QStringList> reads;
    for (const ProxyJournal::Service &s : j.services) {
        for (const Kind &k : kKinds)
            reads << QStringList{QLatin1String(k.get), s.saved.service};
        reads << QStringList{QStringLiteral("-getproxybypassdomains"), s.saved.service};
    }
    const QList<Run> current = runManyChecked(o, reads);
    for (const Run &r : current)
        if (!r.succeeded())
            return false; // an unread setting might still point at the dead port

    QList<QStringList> writes;
    int i = 0;
    for (const ProxyJournal::Service &s : j.services) {
        const QString &service = s.saved.service;
        for (const Kind &k : kKinds) {
            const ProxyEndpointState now = parseProxy(current[i++].out);
            // A restart moves the services to a new port one call at a time: the earlier ports
            // of the connection are ours as well.
            const bool stillOurs = now.enabled && isLoopback(now.server) &&
                                   (now.port == j.port || j.formerPorts.contains(now.port));
            if (!stillOurs)
                continue; // switched off or changed by the user since: not ours to touch
            const ProxyEndpointState &saved = s.saved.*(k.field);
            if (s.hasSnapshot && saved.enabled && alive(saved, j.port, o.aliveTimeoutMs))
                writes << QStringList{QLatin1String(k.set), service, saved.server,
                                      QString::number(saved.port)};
            else
                writes << QStringList{QLatin1String(k.state), service, QStringLiteral("off")};
        }
        const QStringList bypassNow = parseBypass(current[i++].out);
        // Only a list that is still ours is put back; one the user set meanwhile stays.
        if (s.bypassKnown && bypassNow == quorvaneBypassDomains()) {
            QStringList args{QStringLiteral("-setproxybypassdomains"), service};
            if (s.bypass.isEmpty())
                args << QStringLiteral("Empty"); // networksetup's word for clearing the list
            else
                args << s.bypass;
            writes << args;
        }
    }
    // The tool commits each change to the system preferences under their lock, so the changes
    // can be started together.
    bool all = true;
    for (const Run &r : runManyChecked(o, writes))
        all = all && r.succeeded(); // a refused change leaves the service on the dead port
    return all;
}

} // namespace

bool processAlive(qint64 pid) {
    return crashguard::processAlive(pid);
}

bool stopCore(qint64 pid, const QString &expectedPath) {
    return crashguard::stopProcessIfRunning(pid, expectedPath);
}

bool recover(const Options &options) {
    const auto journal = ProxyJournal::read(options.journalPath);
    if (!journal)
        return false;
    // The core (possibly listening on every address) and its credentials go first.
    stopCore(journal->corePid, journal->corePath);
    crashguard::removeRuntimeDir(journal->runtimeDir);
    const bool restored = restoreServices(options, *journal);
    // Kept when the tool could not do its part, so that the next start tries again.
    if (!restored)
        return false;
    ProxyJournal::remove(options.journalPath);
    return true;
}

bool watch(const Options &options, qint64 clientPid, int pollMs) {
    // Started by the client, so it is alive now: this names it even if its pid is reused later.
    const qint64 clientStart = crashguard::processStartTime(clientPid);
    for (;;) {
        if (!QFileInfo::exists(options.journalPath))
            return false;
        if (!crashguard::processIsAlive(clientPid, clientStart)) {
            const auto journal = ProxyJournal::read(options.journalPath);
            // A journal written by another client since is not ours to replay.
            if (!journal || journal->clientPid != clientPid ||
                (journal->clientStartTime != 0 && clientStart != 0 &&
                 journal->clientStartTime != clientStart))
                return false;
            return recover(options);
        }
        QThread::msleep(pollMs);
    }
}

} // namespace guardian
