#pragma once

#include "core/tunnel_core_process.h"
#include "models/zalvo_models.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QTemporaryDir;

// What one line's real-latency measurement gave.
struct RealLatencyResult {
    enum class Kind {
        delay,     // `delayMs` through the line
        timedOut,  // no answer within the time-out
        failed,    // `error`: the core's message, as plain text
        notTested, // the line was not measured (`error` says why)
    };
    Kind kind = Kind::notTested;
    int delayMs = 0;
    QString error;
};

// What one whole run gave: the result of every line handed in (by line id), or, when the
// throw-away core could not be brought up, why (`error`, no results). `cancelled` when cancel()
// ended it.
struct RealLatencyRun {
    QHash<QString, RealLatencyResult> results;
    QString error;
    bool cancelled = false;
};

// Measures lines by a real request through each of them: one throw-away core of its own (fresh
// private working directory, a control port the system hands out, its own control secret) whose
// document holds every line as an outbound and the control API on loopback; every line's delay
// is asked of the API at once; then the core stops and its directory goes, on success, failure
// and cancel alike. It never touches the user's tunnel, its core or the system proxy.
class RealLatencyProbe : public QObject {
    Q_OBJECT
public:
    // Called on the GUI thread as each line's answer arrives.
    using ResultCallback = std::function<void(const QString &lineId, const RealLatencyResult &)>;

    explicit RealLatencyProbe(QObject *parent = nullptr);
    ~RealLatencyProbe() override;

    // Measures `lines` (each must carry its credential; none is filtered here) against `url`
    // with `timeoutMs` per line. One run at a time: a second call while one runs returns an
    // error at once.
    QCoro::Task<RealLatencyRun> run(QString corePath, QString url, int timeoutMs, VpnLineList lines,
                                    ResultCallback onResult = {});
    // Ends the run under way (if any) soon: its core is stopped, its directory removed.
    void cancel();
    bool running() const { return m_running; }
    // Receives the duration of each step of a run ("start": directory, check, launch and the wait
    // for the control API; "measure": every line's answer; "stop": the core stopped and its
    // directory removed); for benchmarks.
    using TimingSink = std::function<void(const QString &step, qint64 nanoseconds)>;
    void setTimingSink(TimingSink sink) { m_timingSink = std::move(sink); }

    // The core's document for `lines` (outbound tags `line-0`, `line-1`, … in order), the
    // control API on 127.0.0.1:`apiPort` behind `secret`.
    static QString buildDocument(const VpnLineList &lines, int apiPort, const QString &secret);
    // One answer of the delay route, read as the user sees it.
    static RealLatencyResult readAnswer(int status, const QByteArray &body, bool transportTimedOut,
                                        const QString &transportError);

private:
    QCoro::Task<RealLatencyRun> _measure(QString corePath, QString url, int timeoutMs,
                                         VpnLineList lines, ResultCallback onResult);
    QCoro::Task<bool> _waitForApi(int apiPort, QString secret,
                                  std::shared_ptr<TunnelCoreProcess::CoreRun> core);
    QCoro::Task<> _teardown();

    bool m_running = false;
    quint64 m_cancels = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    TunnelCoreProcess m_core;
    std::function<void()> m_onCancel; // wakes the run's wait for the answers
    TimingSink m_timingSink;
    void _lap(const char *step, QElapsedTimer &clock);
};
