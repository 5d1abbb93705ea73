/*
 * Measures the delay of many lines at once by starting a temporary sing-box core with one outbound
 * per line and asking its loopback control API to test each outbound. run() refuses overlap, turns
 * exceptions into a result and tears down, while _measure() writes the configuration, has the core
 * check it, launches the core, waits for its API and sends the requests in parallel. The requests
 * share a reference-counted Answers with the run, so one that finishes late still has valid memory
 * to look at. Cancelling raises a counter, which the coroutines compare with the value they
 * started with after they resume. The probe may be destroyed while they are suspended, hence the
 * QPointer tests ahead of member access.
 */
#include "core/real_latency_probe.h"

#include "base/answer_limits.h"
#include "base/json_read.h"
#include "base/process_runner.h"
#include "base/wakeup.h"
#include "base/zalvo_http.h"
#include "core/protocol_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoroTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr int kCheckTimeoutMs = 20000;
// A throw-away core holding many lines still listens within a second; the bound is for a hung one.
constexpr int kApiWaitMs = 5000;
// Bounds one probe of the API, so a hanging request costs 400 ms of the 5000 ms and the loop soon
// looks at cancellation and the core's exit again.
constexpr int kApiProbeMs = 400;
// Beyond the core's own time-out: the core answers 504 itself, so ours only ends a core that hangs.
constexpr int kAnswerGraceMs = 3000;
// The delay route's answer is one small object.
constexpr qint64 kAnswerBytes = 16 * 1024;
// The core reads the time-out as a 16-bit integer.
constexpr int kMaxTimeoutMs = 32767;

// Port 0 lets the system pick a free port. The socket closes on return so that the core can bind
// the port, which leaves a short gap in which another program may take it. Returns 0 when
// listening fails.
int freeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// NewOnly refuses an existing path, so the caller removes an earlier file first. The permissions
// go in with the open, not after the content is written, and a short write or failed flush counts
// as failure.
bool writePrivateFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           file.write(content) == content.size() && file.flush();
}

// The tag comes from the position, so the document and the request paths must use the same list in
// the same order: index 2 is "line-2" in both. It needs no escaping in a URL.
QString lineTag(qsizetype index) {
    return QStringLiteral("line-") + QString::number(index);
}

// What the answers of one run share with the requests that may still be out when it ends.
struct Answers {
    // Requests still unanswered; the one that brings it to zero opens allDone.
    int left = 0;
    bool closed = false; // the run has ended: late answers are dropped
    qv::Wakeup allDone;
    QHash<QString, RealLatencyResult> results;
    RealLatencyProbe::ResultCallback onResult;
};

// Started without being awaited, so the arguments are taken by value and live in the coroutine.
// Every failure has to become a result: an escaping exception would reach nobody and `left` would
// never get to zero.
QCoro::Task<> askOne(std::shared_ptr<Answers> answers, QString lineId, QString requestUrl,
                     QByteArray bearer, int timeoutMs) {
    ZalvoHttpOptions options; // direct, no redirects
    options.connectTimeout = 2000ms;
    // With timeoutMs 5000 the core gives up at 5 s, this request at 8 s, and the run's own wait at
    // 11 s.
    options.totalTimeout = std::chrono::milliseconds(timeoutMs + kAnswerGraceMs);
    options.maxBodyBytes = kAnswerBytes;
    ZalvoHttpClientPtr client(new ZalvoHttpClient(options));
    ZalvoHttpClient::Headers headers{{QByteArrayLiteral("Authorization"), bearer}};
    RealLatencyResult result;
    try {
        const ZalvoHttpResponse response = co_await client->get(requestUrl, std::move(headers));
        result = RealLatencyProbe::readAnswer(response.status, response.body,
                                              response.anyTimedOut(), response.errorText);
    } catch (...) {
        result = RealLatencyProbe::readAnswer(0, {}, false, {});
    }
    if (answers->closed)
        co_return;
    // Stored and reported before the count falls, so the last result is already in place when the
    // run wakes.
    answers->results.insert(lineId, result);
    if (answers->onResult)
        answers->onResult(lineId, result);
    if (--answers->left == 0)
        answers->allDone.open();
}

} // namespace

RealLatencyProbe::RealLatencyProbe(QObject *parent) : QObject(parent) {}

RealLatencyProbe::~RealLatencyProbe() {
    // A destructor cannot await the orderly stop, so the core is killed; its directory goes after
    // it.
    m_core.killNow();
    m_dir.reset();
}

void RealLatencyProbe::cancel() {
    if (!m_running)
        return;
    // The counter rises before the wake-up, so that a run resumed by it already sees the
    // cancellation. m_onCancel is set only from the sending of requests until teardown; earlier
    // on, the next check of the counter notices.
    ++m_cancels;
    if (m_onCancel)
        m_onCancel();
}

// There are no inbounds and no routing, since only the control API is used. No detour is passed
// either, so each line is measured alone, without the bridge. Entries must not be null, and an
// unsupported scheme throws, which run() turns into a failure of the whole run.
QString RealLatencyProbe::buildDocument(const VpnLineList &lines, int apiPort,
                                        const QString &secret) {
    OrderedJson outbounds = OrderedJson::array();
    for (qsizetype i = 0; i < lines.size(); ++i)
        outbounds.push_back(ProtocolEngine::toSingBoxOutbound(*lines[i], lineTag(i)));
    OrderedJson clash = OrderedJson::object();
    clash["external_controller"] = "127.0.0.1:" + std::to_string(apiPort);
    clash["secret"] = secret.toStdString();
    OrderedJson doc = OrderedJson::object();
    // Warnings and errors only: the tail of standard error says why a core did not come up.
    doc["log"] = OrderedJson::object({{"level", "warn"}});
    doc["outbounds"] = std::move(outbounds);
    doc["experimental"] = OrderedJson::object({{"clash_api", std::move(clash)}});
    return QString::fromStdString(doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace)) +
           u'\n';
}

// Status 0 means that no HTTP answer came. A 504, or status 0 with a transport time-out, is
// timedOut; 200 with {"delay": 123} is a delay of 123 ms; the rest is failed, with the core's
// message or else the status, such as "HTTP 503".
RealLatencyResult RealLatencyProbe::readAnswer(int status, const QByteArray &body,
                                               bool transportTimedOut,
                                               const QString &transportError) {
    Q_UNUSED(transportError) // the system's text is not the core's and not translated
    RealLatencyResult result;
    if (status == 504 || (status == 0 && transportTimedOut)) {
        result.kind = RealLatencyResult::Kind::timedOut;
        return result;
    }
    result.kind = RealLatencyResult::Kind::failed;
    if (status == 0) {
        result.error = tr("测速核心无应答");
        return result;
    }
    const std::optional<OrderedJson> answer =
        qv::json::parse<OrderedJson>(body.constBegin(), body.constEnd());
    if (status == 200) {
        const OrderedJson *delay =
            answer && answer->is_object() ? qv::json::present(*answer, "delay") : nullptr;
        const std::optional<qint64> ms = delay ? qv::json::integerOf(*delay) : std::nullopt;
        // A 200 with a missing, non-integer or negative delay falls through to the error text
        // below.
        if (ms && *ms >= 0) {
            result.kind = RealLatencyResult::Kind::delay;
            // Capped before narrowing to int: 120000 becomes 99999.
            result.delayMs = int(std::min<qint64>(*ms, 99999));
            return result;
        }
    }
    QString message;
    if (answer && answer->is_object()) {
        if (const OrderedJson *m = qv::json::present(*answer, "message"))
            message = qv::json::textOf(*m).simplified();
    }
    result.error = message.isEmpty() ? QStringLiteral("HTTP ") + QString::number(status)
                                     : qv::limits::capped(message, qv::limits::warningChars);
    return result;
}

QCoro::Task<RealLatencyRun> RealLatencyProbe::run(QString corePath, QString url, int timeoutMs,
                                                  VpnLineList lines, ResultCallback onResult) {
    if (m_running)
        co_return RealLatencyRun{{}, tr("真实延迟测试已在进行"), false};
    m_running = true;
    QPointer<RealLatencyProbe> self(this);
    RealLatencyRun result;
    try {
        result = co_await _measure(std::move(corePath), std::move(url), timeoutMs, std::move(lines),
                                   std::move(onResult));
    } catch (...) {
        result = RealLatencyRun{{}, tr("真实延迟测试失败"), false};
    }
    // If the probe is gone, its destructor has already killed the core and removed the directory,
    // so no member may be touched.
    if (!self)
        co_return result;
    QElapsedTimer clock;
    clock.start();
    co_await _teardown();
    if (self)
        _lap("stop", clock);
    co_return result;
}

// Restarts the clock even without a sink, so each step is timed from the end of the one before.
void RealLatencyProbe::_lap(const char *step, QElapsedTimer &clock) {
    if (m_timingSink)
        m_timingSink(QString::fromLatin1(step), clock.nsecsElapsed());
    clock.restart();
}

QCoro::Task<> RealLatencyProbe::_teardown() {
    // The hook goes first, so a cancel during the stop no longer wakes a finished run. m_running
    // falls last, which keeps a new run out until the old core and directory are gone.
    m_onCancel = nullptr;
    co_await m_core.stop();
    m_dir.reset();
    m_running = false;
}

QCoro::Task<RealLatencyRun> RealLatencyProbe::_measure(QString corePath, QString url, int timeoutMs,
                                                       VpnLineList lines, ResultCallback onResult) {
    QPointer<RealLatencyProbe> self(this);
    const quint64 cancels = m_cancels;
    // `self` is tested first because m_cancels is read through `this`, which may be dangling by
    // then.
    const auto cancelled = [this, self, cancels] { return !self || m_cancels != cancels; };
    const auto stop = [] { return RealLatencyRun{{}, {}, true}; };
    // With no lines no answer would ever open allDone, and the run would sit out its whole wait.
    if (lines.isEmpty())
        co_return RealLatencyRun{};
    QElapsedTimer clock;
    clock.start();
    timeoutMs = std::clamp(timeoutMs, 1, kMaxTimeoutMs);

    // The document holds line credentials and the control secret: private directory and file.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/quorvane_latency_XXXXXX"));
    if (!m_dir->isValid())
        co_return RealLatencyRun{{}, tr("无法创建测速目录：%1").arg(m_dir->errorString()), false};
    QFile::setPermissions(m_dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString secret = TunnelCoreProcess::newControlSecret();
    const QString configPath = m_dir->filePath(QStringLiteral("singbox.json"));

    int apiPort = 0;
    std::shared_ptr<TunnelCoreProcess::CoreRun> core;
    // Another program may take the handed-out port before the core binds it: once more then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        apiPort = freeLoopbackPort();
        // On the second attempt the first document is still there, and writePrivateFile() would
        // refuse to replace it.
        QFile::remove(configPath);
        if (apiPort == 0 ||
            !writePrivateFile(configPath, buildDocument(lines, apiPort, secret).toUtf8()))
            co_return RealLatencyRun{{}, tr("无法写入测速配置"), false};
        // Checked once only: the second document differs from the first in nothing but the port.
        if (attempt == 0) {
            const qv::ToolRun check = co_await qv::runTool(
                corePath, QStringList{QStringLiteral("check"), QStringLiteral("-c"), configPath},
                kCheckTimeoutMs);
            if (cancelled())
                co_return stop();
            if (!check.started)
                co_return RealLatencyRun{
                    {}, tr("无法启动 sing-box 隧道核心：%1").arg(check.errorText), false};
            if (!check.succeeded())
                co_return RealLatencyRun{
                    {},
                    tr("测速配置校验未通过：%1")
                        .arg(TunnelCoreProcess::lastStderrLine(check.standardError)),
                    false};
        }
        // A new CoreRun for each launch, so the exit state and error tail read below belong to
        // this attempt.
        core = std::make_shared<TunnelCoreProcess::CoreRun>();
        const std::optional<QString> launchFailed =
            co_await m_core._launchCore(corePath, configPath, core, {});
        if (cancelled())
            co_return stop();
        if (launchFailed)
            co_return RealLatencyRun{
                {}, tr("无法启动 sing-box 隧道核心：%1").arg(*launchFailed), false};
        const bool up = co_await _waitForApi(apiPort, secret, core);
        if (cancelled())
            co_return stop();
        if (up)
            break;
        co_await m_core.stop();
        const QString why = core->stderrTail.isEmpty() ? QString() : core->stderrTail.constLast();
        // Only a lost port earns the second attempt; another reason, or losing the port twice,
        // ends the run. The loop is therefore left by `break` alone, with the API up.
        if (attempt == 0 && why.contains(QLatin1String("address already in use")))
            continue;
        co_return RealLatencyRun{{}, tr("测速核心启动失败：%1").arg(why), false};
    }

    _lap("start", clock);

    auto answers = std::make_shared<Answers>();
    // Set in full before the first request starts; counting up along the way could let a quick
    // answer reach zero early.
    answers->left = int(lines.size());
    answers->onResult = std::move(onResult);
    m_onCancel = [answers] { answers->allDone.open(); };
    const QByteArray bearer = "Bearer " + secret.toUtf8();
    // One arg() call: the encoded URL holds "%2F", which a second arg() would take for its own.
    const QString query =
        QStringLiteral("?url=%1&timeout=%2")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(url)), QString::number(timeoutMs));
    // All at once: the whole run takes about as long as its slowest line.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString requestUrl =
            QStringLiteral("http://127.0.0.1:%1/proxies/%2/delay").arg(apiPort).arg(lineTag(i)) +
            query;
        askOne(answers, lines[i]->id, requestUrl, bearer, timeoutMs);
    }
    // Every request ends by its own bound; this one only keeps a lost answer from hanging the run.
    co_await answers->allDone.wait(timeoutMs + 2 * kAnswerGraceMs);
    // Closed before the results are moved out and on the cancelled path too, so a late answer
    // neither writes to them nor calls onResult.
    answers->closed = true;
    if (cancelled())
        co_return stop();
    _lap("measure", clock);
    RealLatencyRun run;
    run.results = std::move(answers->results);
    // A request that never came back is reported as one that timed out.
    for (const VpnLinePtr &line : lines) {
        // These filled-in entries appear in the returned results only; onResult is not called for
        // them.
        if (!run.results.contains(line->id))
            run.results.insert(line->id,
                               RealLatencyResult{RealLatencyResult::Kind::timedOut, 0, {}});
    }
    co_return run;
}

// False covers cancellation, an exited core and running out of time alike, so the caller tests for
// cancellation first.
QCoro::Task<bool> RealLatencyProbe::_waitForApi(int apiPort, QString secret,
                                                std::shared_ptr<TunnelCoreProcess::CoreRun> core) {
    QPointer<RealLatencyProbe> self(this);
    const quint64 cancels = m_cancels;
    QElapsedTimer watch;
    watch.start();
    const QByteArray bearer = "Bearer " + secret.toUtf8();
    std::chrono::milliseconds pause = 5ms;
    while (watch.elapsed() < kApiWaitMs) {
        if (!self || m_cancels != cancels || core->hasExited())
            co_return false;
        ZalvoHttpOptions options;
        options.totalTimeout = std::chrono::milliseconds(kApiProbeMs);
        options.maxBodyBytes = kAnswerBytes;
        ZalvoHttpClientPtr client(new ZalvoHttpClient(options));
        ZalvoHttpClient::Headers headers{{QByteArrayLiteral("Authorization"), bearer}};
        const ZalvoHttpResponse response = co_await client->get(
            QStringLiteral("http://127.0.0.1:%1/version").arg(apiPort), std::move(headers));
        // Our secret answered: it is our core on that port, not another program.
        if (response.received && response.status == 200)
            co_return !core->hasExited();
        co_await QCoro::sleepFor(pause);
        // The pauses grow 5, 10, 20, 40 and then stay at 75 ms: a quick core is noticed early, a
        // slow one is not flooded.
        pause = std::min<std::chrono::milliseconds>(pause * 2, 75ms);
    }
    co_return false;
}
