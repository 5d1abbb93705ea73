#include "core/tunnel_core_process.h"

#include "base/terminal_text.h"
#include "base/wakeup.h"

#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace {

constexpr int kStderrTailLines = 12;
constexpr qsizetype kMaxStderrLineBytes = 64 * 1024;
constexpr int kLaunchTimeoutMs = 5000;
constexpr int kStopGraceMs = 400;

// Waits until process has started or failed to start; true when it runs.
QCoro::Task<bool> awaitLaunch(QProcess *process) {
    qv::Wakeup settled;
    QObject guard;
    QObject::connect(process, &QProcess::started, &guard, [&settled] { settled.open(); });
    QObject::connect(process, &QProcess::errorOccurred, &guard,
                     [&settled](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             settled.open();
                     });
    if (process->state() == QProcess::Starting)
        co_await settled.wait(kLaunchTimeoutMs);
    co_return process->state() == QProcess::Running;
}

} // namespace

bool TunnelCoreProcess::CoreRun::hasExited() const {
    return exited || !process || process->state() != QProcess::Running;
}

void TunnelCoreProcess::CoreRun::take(const QByteArray &chunk, bool flush) {
    split(pending, skipping, chunk, flush, true);
}

void TunnelCoreProcess::CoreRun::takeOutput(const QByteArray &chunk, bool flush) {
    split(pendingOutput, skippingOutput, chunk, flush, false);
}

void TunnelCoreProcess::CoreRun::split(QByteArray &buffer, bool &skip, const QByteArray &chunk,
                                       bool flush, bool isStderr) {
    qsizetype start = 0;
    if (skip) {
        // The rest of a line already cut at the bound goes, up to its end.
        start = chunk.indexOf('\n');
        if (start < 0)
            return;
        ++start;
        skip = false;
    }
    buffer += QByteArrayView(chunk).sliced(start);
    qsizetype from = 0;
    qsizetype nl;
    while ((nl = buffer.indexOf('\n', from)) >= 0) {
        keep(buffer.mid(from, std::min(nl - from, kMaxStderrLineBytes)), isStderr);
        from = nl + 1;
    }
    buffer.remove(0, from);
    if (flush && !buffer.isEmpty()) {
        keep(buffer.left(kMaxStderrLineBytes), isStderr);
        buffer.clear();
    } else if (buffer.size() > kMaxStderrLineBytes) {
        // A line without end (or a flood without line breaks) is cut at the bound and the rest
        // of it dropped, so that what is held never grows past the bound.
        keep(buffer.left(kMaxStderrLineBytes), isStderr);
        buffer.clear();
        skip = true;
    }
}

void TunnelCoreProcess::CoreRun::keep(const QByteArray &raw, bool isStderr) {
    const QString line = qv::stripTerminalCodes(QString::fromUtf8(raw)).trimmed();
    if (line.isEmpty())
        return;
    if (onLine)
        onLine(line);
    if (!isStderr)
        return;
    stderrTail.append(line);
    while (stderrTail.size() > kStderrTailLines)
        stderrTail.removeFirst();
}

TunnelCoreProcess::TunnelCoreProcess(GateCallback beforeRelease, QObject *parent)
    : QObject(parent), m_beforeRelease(std::move(beforeRelease)) {}

TunnelCoreProcess::~TunnelCoreProcess() {
    killNow();
}

QCoro::Task<std::optional<QString>> TunnelCoreProcess::_launchCore(QString corePath,
                                                                   QString configPath,
                                                                   std::shared_ptr<CoreRun> run,
                                                                   ExitCallback onCoreExit) {
    auto *process = new QProcess(this);
    run->process = process;
    // Both streams are read as they come (the pipes never fill, the core never blocks on them);
    // each keeps at most one unfinished line.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, run] { run->takeOutput(process->readAllStandardOutput(), false); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, run] { run->take(process->readAllStandardError(), false); });
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, run, onCoreExit = std::move(onCoreExit)](
                         int exitCode, QProcess::ExitStatus status) {
                         run->takeOutput(process->readAllStandardOutput(), true);
                         run->take(process->readAllStandardError(), true);
                         run->exited = true;
                         run->exitCode = exitCode;
                         run->crashed = status == QProcess::CrashExit;
                         const bool report = m_coreProcess == process;
                         process->deleteLater();
                         if (report && onCoreExit)
                             onCoreExit();
                     });
    m_coreProcess = process;
    // The child waits, as a shell reading one line from us, until the gate callback has returned
    // (the crash journal names its pid there); only then does it become the core (same pid). So
    // there is never a core (listening, maybe on all addresses) that a guardian would not know to
    // stop. When this process dies first, the shell reads end-of-file and exits without ever
    // running the core.
    process->start(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"),
                               QStringLiteral("read -r go || exit 127; exec \"$0\" \"$@\""),
                               corePath, QStringLiteral("run"), QStringLiteral("-c"), configPath});
    if (m_beforeRelease)
        m_beforeRelease(process->processId());
    process->write("\n");
    process->closeWriteChannel();

    const bool running = co_await awaitLaunch(process);
    if (!running) {
        const QString why = process->errorString();
        if (m_coreProcess == process)
            m_coreProcess = nullptr;
        process->deleteLater();
        co_return why;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TunnelCoreProcess::_launchOpenVpn(QString program,
                                                                      QString profilePath) {
    auto *process = new QProcess(this);
    // Its output is not used; a pipe nobody reads would only pile up in memory.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    m_openVpnProcess = process;
    // After --config, so that no line of the profile can raise it: OpenVPN runs no program.
    process->start(program, QStringList{QStringLiteral("--config"), profilePath,
                                        QStringLiteral("--script-security"), QStringLiteral("0")});
    const bool running = co_await awaitLaunch(process);
    if (!running) {
        const QString why = process->errorString();
        m_openVpnProcess = nullptr;
        process->deleteLater();
        co_return why;
    }
    co_return std::nullopt;
}

QCoro::Task<> TunnelCoreProcess::stop() {
    QPointer<QProcess> core = std::exchange(m_coreProcess, nullptr);
    if (core && core->state() != QProcess::NotRunning) {
        qv::Wakeup exited;
        const auto connection =
            QObject::connect(core, &QProcess::finished, core, [&exited] { exited.open(); });
        core->terminate();
        co_await exited.wait(kStopGraceMs);
        if (core) {
            QObject::disconnect(connection);
            if (core->state() != QProcess::NotRunning)
                core->kill(); // reaped by its own finished handler, no further wait
        }
    }

    if (QPointer<QProcess> ovpn = std::exchange(m_openVpnProcess, nullptr)) {
        if (ovpn->state() != QProcess::NotRunning)
            ovpn->terminate();
    }
}

void TunnelCoreProcess::killNow() {
    if (QProcess *core = m_coreProcess.data()) {
        m_coreProcess = nullptr;
        core->disconnect();
        core->kill();
        core->waitForFinished(1000);
        delete core;
    }
    if (QProcess *ovpn = m_openVpnProcess.data()) {
        m_openVpnProcess = nullptr;
        ovpn->disconnect();
        ovpn->terminate();
        ovpn->waitForFinished(400);
        delete ovpn;
    }
}

qint64 TunnelCoreProcess::openVpnPid() const {
    return m_openVpnProcess && m_openVpnProcess->state() == QProcess::Running
               ? m_openVpnProcess->processId()
               : 0;
}

bool TunnelCoreProcess::coreRunning() const {
    return m_coreProcess && m_coreProcess->state() == QProcess::Running;
}

qint64 TunnelCoreProcess::coreProcessId() const {
    return m_coreProcess ? m_coreProcess->processId() : 0;
}

QString TunnelCoreProcess::lastStderrLine(const QByteArray &standardError) {
    const QString text = qv::stripTerminalCodes(QString::fromUtf8(standardError)).trimmed();
    return text.split(QLatin1Char('\n')).constLast().trimmed();
}

QString TunnelCoreProcess::newControlSecret() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / int(sizeof(quint32)));
    return QString::fromLatin1(bytes.toHex());
}
