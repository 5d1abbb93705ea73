#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

// The proxy core's child process, and OpenVPN's, for one tunnel: launching them, keeping the tail
// of the core's standard error, telling when the core ends on its own, and stopping both. Finding
// the executables, the working files and the port wait are the caller's.
class TunnelCoreProcess : public QObject {
    Q_OBJECT
public:
    // The last line of a program's whole standard error, as plain text ("" when it printed
    // nothing).
    static QString lastStderrLine(const QByteArray &standardError);
    // A fresh secret for a core's control API (48 hex digits from the system's generator).
    static QString newControlSecret();

    // One launch of the core, shared with the callbacks of its process.
    struct CoreRun {
        // The last non-empty lines of its standard error, as plain text (terminal codes removed).
        QStringList stderrTail;
        bool exited = false;  // its process has ended
        int exitCode = 0;     // once exited: its exit code, or the signal that ended it
        bool crashed = false; // ended by a signal
        // Every non-empty line of its standard output and standard error, as plain text, as it
        // arrives (the client log); lines longer than the bound are cut there.
        std::function<void(const QString &)> onLine;

        // True once the core has ended, or no longer runs.
        bool hasExited() const;
        // Standard error as it arrives; `flush` also keeps an unfinished last line.
        void take(const QByteArray &chunk, bool flush);
        // Standard output as it arrives, the same way; only onLine sees it.
        void takeOutput(const QByteArray &chunk, bool flush);

        QByteArray pending;       // bytes of an unfinished line of standard error
        QByteArray pendingOutput; // of standard output
        bool skipping = false;    // the rest of a line cut at the bound is being dropped
        bool skippingOutput = false;
        QPointer<QProcess> process;

    private:
        // Splits complete lines off `buffer`; an unfinished line is held up to the bound only,
        // and a longer one is cut there (`skip` then drops the rest of it).
        void split(QByteArray &buffer, bool &skip, const QByteArray &chunk, bool flush,
                   bool isStderr);
        void keep(const QByteArray &raw, bool isStderr);
    };

    using ExitCallback = std::function<void()>;
    // Called with the pid of a launched core (0 when it could not be forked) while it still waits
    // at its gate; the core proper starts only once this has returned.
    using GateCallback = std::function<void(qint64 pid)>;

    explicit TunnelCoreProcess(GateCallback beforeRelease = {}, QObject *parent = nullptr);
    ~TunnelCoreProcess() override;

    // Launches `corePath run -c configPath` and waits until it runs: none then, else why it could
    // not be started. `onCoreExit` is called once when this core ends on its own, never for a core
    // that stop(), killNow() or a later launch took over.
    QCoro::Task<std::optional<QString>> _launchCore(QString corePath, QString configPath,
                                                    std::shared_ptr<CoreRun> run,
                                                    ExitCallback onCoreExit);
    // Launches `program --config profilePath` with its output discarded and waits until it runs:
    // none then, else why it could not be started.
    QCoro::Task<std::optional<QString>> _launchOpenVpn(QString program, QString profilePath);

    // The core: SIGTERM, a bounded wait for its exit, then SIGKILL without waiting further (it is
    // reaped by its own exit handler). OpenVPN: SIGTERM only.
    QCoro::Task<> stop();
    // Last resort when the owner goes away: kills both at once and waits briefly, nothing calls
    // back.
    void killNow();

    bool hasCore() const { return !m_coreProcess.isNull(); }
    bool coreRunning() const;
    // The running OpenVPN child's process id; 0 when there is none.
    qint64 openVpnPid() const;
    qint64 coreProcessId() const; // 0 without a core

private:
    GateCallback m_beforeRelease;
    QPointer<QProcess> m_coreProcess;
    QPointer<QProcess> m_openVpnProcess;
};
