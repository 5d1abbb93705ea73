#include "core/tunnel_supervisor.h"

#include "base/user_paths.h"
#include "core/core_candidate.h"
#include "core/socks_owner.h"

#include "base/zalvo_http.h"

#include "crash/crash_guard.h"
#include "crash/networksetup_rules.h"

#include "models/zalvo_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <unistd.h>

#include <QCoroTimer>

#include <algorithm>
#include <exception>
#include <iterator>

using namespace std::chrono_literals;

namespace {

// The check normally answers within a second; the bound only keeps a hung core from hanging start.
constexpr int kCheckTimeoutMs = 20000;
constexpr int kWhichTimeoutMs = 5000;
constexpr int kPortWaitMs = 1800;
constexpr int kPortConnectMs = 120;
// A core is usually listening within a few milliseconds: early retries come soon, later ones at
// the steady pause.
constexpr std::chrono::milliseconds kPortPauses[] = {5ms, 10ms, 20ms, 40ms};
constexpr auto kPortPause = 75ms;
constexpr int kCheckConnectMs = 5500;
constexpr int kCheckOpenMs = 6000;
constexpr int kCheckResponseMs = 6000;
constexpr int kLatencyConnectMs = 2200;
constexpr int kApiProbeMs = 400;

qint64 ownStartTime() {
    static const qint64 start = crashguard::processStartTime(::getpid());
    return start;
}

QString stoppedMessage() {
    return QCoreApplication::translate("TunnelSupervisor", "核心启动失败：连接已被停止");
}

QString sampleProfileMessage() {
    return QCoreApplication::translate(
        "TunnelSupervisor",
        "当前为示例证书模板，请点击右上角「+ 导入线路 / 证书」导入您的真实 .ovpn 文件");
}

QString coreNotFoundMessage() {
    return QCoreApplication::translate("TunnelSupervisor",
                                       "未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包");
}

void writePrivateFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(content) != content.size() || !file.flush()) {
        throw ZalvoError(QCoreApplication::translate("TunnelSupervisor", "无法写入隧道运行文件：%1")
                             .arg(file.errorString()));
    }
}

// Measures the steps of one start for the optional timing sink.
class StepClock {
public:
    explicit StepClock(const TunnelSupervisor::TimingSink &sink) : m_sink(sink) {
        m_total.start();
        m_step.start();
    }
    void lap(const char *step) {
        if (m_sink)
            m_sink(QString::fromLatin1(step), m_step.nsecsElapsed());
        m_step.restart();
    }
    void total() {
        if (m_sink)
            m_sink(QStringLiteral("total"), m_total.nsecsElapsed());
    }

private:
    TunnelSupervisor::TimingSink m_sink;
    QElapsedTimer m_total;
    QElapsedTimer m_step;
};

QString networkErrorText(QNetworkReply::NetworkError error, const QString &errorString) {
    const QString firstLine = errorString.split(QLatin1Char('\n')).constFirst().trimmed();
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::ProxyTimeoutError:
        return QCoreApplication::translate("TunnelSupervisor", "远端响应超时");
    case QNetworkReply::SslHandshakeFailedError:
        return QCoreApplication::translate("TunnelSupervisor", "TLS 握手失败");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        // a peer that simply hung up: the system has no error text for that
        return QCoreApplication::translate("TunnelSupervisor", "连接被重置");
    default:
        break;
    }
    const bool socketLevel =
        (error > QNetworkReply::NoError && error < 100) || (error > 100 && error < 200);
    if (socketLevel && firstLine.isEmpty())
        return QCoreApplication::translate("TunnelSupervisor", "连接被重置");
    return firstLine;
}

} // namespace

TunnelSupervisor::TunnelSupervisor(Settings settings, quorvane::BinaryMessenger *messenger,
                                   QObject *parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_core([this](qint64 pid) { _coreAtGate(pid); }), m_desktop(messenger) {}

TunnelSupervisor::~TunnelSupervisor() {
    _killChildrenNow();
}

void TunnelSupervisor::_log(qv::ZalvoLog::Level level, const QString &text) const {
    if (m_log)
        m_log->write(level, QStringLiteral("client"), text);
}

// Last resort when the supervisor goes away without a stop: nothing may call back into it.
void TunnelSupervisor::_killChildrenNow() {
    m_stopping = true;
    m_apiPort = 0;
    m_traffic._stopTrafficStreams();
    m_core.killNow();
    m_runtimeDir.reset();
    m_corePid = 0;
    _journalSync(); // what is still changed in the system proxy stays for the guardian
}

// A start runs its steps in order over one StartRun; the first that does not go on ends it
// through _abortStart, the one way out that leaves nothing of the start behind.
QCoro::Task<TunnelStartResult> TunnelSupervisor::start(BuildConfig buildConfig, bool isOvpn,
                                                       QString server, TrafficCallback onTraffic,
                                                       ExitCallback onCoreExit, QString ovpnContent,
                                                       int preferredPort) {
    StepClock clock(m_timingSink);
    StartRun run;
    run.buildConfig = std::move(buildConfig);
    run.isOvpn = isOvpn;
    run.server = std::move(server);
    run.onCoreExit = std::move(onCoreExit);
    run.ovpnContent = std::move(ovpnContent);
    run.preferredPort = preferredPort;
    // A stop that arrives at any point before this start has finished wins over it.
    const quint64 stops = m_stopRequests;
    run.stopped = [this, stops] { return m_stopRequests != stops; };
    run.lap = [&clock](const char *step) { clock.lap(step); };
    QElapsedTimer whole;
    whole.start();
    _log(qv::ZalvoLog::Level::info,
         QStringLiteral("start: begins (%1 line, preferred port %2)")
             .arg(isOvpn ? QStringLiteral("OpenVPN") : QStringLiteral("core"))
             .arg(preferredPort));

    for (bool retried = false;; retried = true) {
        std::optional<StartAbort> abort = co_await _runStartSteps(run);
        if (!abort)
            break;
        // Another program took the chosen port (preferred or handed out) between the probe and
        // the core's bind: start again, once, on a port the system hands out, rather than
        // failing the user's connect.
        if (abort->kind == StartAbort::Kind::portTaken && !retried) {
            _log(qv::ZalvoLog::Level::warning,
                 QStringLiteral("start: port %1 was taken by another program, trying once more "
                                "on a port the system hands out")
                     .arg(run.mixedPort));
            run.preferredPort = 0;
            continue;
        }
        co_return co_await _abortStart(std::move(*abort));
    }

    m_apiPort = run.apiPort;
    m_traffic._startClashTrafficStream(run.apiPort, m_apiSecret, std::move(onTraffic));
    clock.total();
    _log(qv::ZalvoLog::Level::info,
         QStringLiteral("start: done in %1 ms (mixed port %2, control port %3, core pid %4, "
                        "tunnel check %5 ms, system proxy %6)")
             .arg(whole.elapsed())
             .arg(run.mixedPort)
             .arg(run.apiPort)
             .arg(m_corePid)
             .arg(run.verified.latencyMs)
             .arg(m_systemProxy->refused()       ? QStringLiteral("refused by the system")
                  : m_systemProxy->unavailable() ? QStringLiteral("not set (no networksetup)")
                                                 : QStringLiteral("set")));
    const QString latency = QString::number(run.verified.latencyMs);
    const QString port = QString::number(run.mixedPort);
    // A refused change is not reported as the system proxy being set.
    if (m_systemProxy->refused())
        co_return TunnelStartResult{
            true, run.mixedPort, run.verified.latencyMs,
            QCoreApplication::translate(
                "TunnelSupervisor", "已连通 · 真实延迟 %1ms · 系统代理未能设置（系统拒绝修改网络"
                                    "设置），请在应用中手动使用代理 127.0.0.1:%2")
                .arg(latency, port)};
    // Nor is a machine without networksetup (or without a service to point at the port).
    if (m_systemProxy->unavailable())
        co_return TunnelStartResult{
            true, run.mixedPort, run.verified.latencyMs,
            QCoreApplication::translate("TunnelSupervisor",
                                        "已连通 · 真实延迟 %1ms · 未找到 networksetup，系统代理未"
                                        "设置；可手动使用 127.0.0.1:%2")
                .arg(latency, port)};
    co_return TunnelStartResult{
        true, run.mixedPort, run.verified.latencyMs,
        QCoreApplication::translate("TunnelSupervisor",
                                    "已连通 · 真实延迟 %1ms · 系统代理 127.0.0.1:%2")
            .arg(latency, port)};
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_runStartSteps(StartRun &run) {
    using Step = QCoro::Task<std::optional<StartAbort>> (TunnelSupervisor::*)(StartRun &);
    static constexpr struct {
        Step step;
        const char *lap; // the step's name for the timing sink
    } steps[] = {
        {&TunnelSupervisor::_stopPreviousStep, "stopPrevious"},
        {&TunnelSupervisor::_locateStep, "locate"},
        {&TunnelSupervisor::_prepareStep, "prepare"},
        {&TunnelSupervisor::_checkStep, "check"},
        {&TunnelSupervisor::_launchStep, "launch"},
        {&TunnelSupervisor::_portWaitStep, "portWait"},
        {&TunnelSupervisor::_tunnelCheckStep, "tunnelCheck"},
        {&TunnelSupervisor::_systemProxyStep, "systemProxy"},
    };
    for (const auto &s : steps) {
        QElapsedTimer watch;
        watch.start();
        std::optional<StartAbort> abort = co_await (this->*s.step)(run);
        run.lap(s.lap);
        if (abort) {
            _log(qv::ZalvoLog::Level::warning,
                 QStringLiteral("start: step %1 failed after %2 ms: %3")
                     .arg(QLatin1String(s.lap))
                     .arg(watch.elapsed())
                     .arg(abort->message.isEmpty() ? QStringLiteral("the configuration was refused")
                                                   : abort->message));
            co_return abort;
        }
        _log(qv::ZalvoLog::Level::info, QStringLiteral("start: step %1 done in %2 ms")
                                            .arg(QLatin1String(s.lap))
                                            .arg(watch.elapsed()));
    }
    co_return std::nullopt;
}

TunnelSupervisor::StartAbort TunnelSupervisor::StartAbort::fail(QString message) {
    return StartAbort{Kind::fail, std::move(message), {}};
}

TunnelSupervisor::StartAbort TunnelSupervisor::StartAbort::raise(QString message) {
    return StartAbort{Kind::raise, std::move(message), {}};
}

QString TunnelSupervisor::StartRun::coreFailed() const {
    return QCoreApplication::translate("TunnelSupervisor", "核心启动失败：%1")
        .arg(!core || core->stderrTail.isEmpty()
                 ? QCoreApplication::translate("TunnelSupervisor", "核心进程未能绑定本地端口")
                 : core->stderrTail.constLast());
}

QCoro::Task<TunnelStartResult> TunnelSupervisor::_abortStart(StartAbort abort) {
    // Nothing of this start may outlive it, and the system proxy must not point at a dead port.
    co_await _stopProcessesOnly();
    co_await _restoreDesktopSystemProxy();
    // The previous core went away in the first step: its port is served by nobody now, and the
    // keep-alive's re-apply must not point the services back at it.
    _setActiveProxyPort(0);
    _log(qv::ZalvoLog::Level::error,
         QStringLiteral("start: failed, everything it brought up is stopped (%1)")
             .arg(abort.message.isEmpty() ? QStringLiteral("the configuration was refused")
                                          : abort.message));
    if (abort.error)
        std::rethrow_exception(abort.error);
    if (abort.kind == StartAbort::Kind::raise)
        throw ZalvoError(abort.message);
    co_return TunnelStartResult{false, 0, 0, abort.message};
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_stopPreviousStep(StartRun &run) {
    co_await _awaitRecovery();
    co_await _stopProcessesOnly();
    if (run.stopped())
        co_return StartAbort::fail(stoppedMessage());
    m_stopping = false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_locateStep(StartRun &run) {
    const bool sampleHost =
        !m_settings.sampleProfileHost.isEmpty() && run.server == m_settings.sampleProfileHost;
    if (run.isOvpn && (sampleHost || run.ovpnContent.trimmed().isEmpty()))
        co_return StartAbort::fail(sampleProfileMessage());
    const std::optional<QString> corePath = co_await _locateSingBox();
    if (!corePath)
        co_return StartAbort::fail(coreNotFoundMessage());
    if (run.stopped())
        co_return StartAbort::fail(stoppedMessage());
    m_corePath = QFileInfo(*corePath).absoluteFilePath();
    run.corePath = *corePath;
    co_return std::nullopt;
}

// Ports, configuration, the private working directory and its files, and OpenVPN when the line
// needs it.
QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_prepareStep(StartRun &run) {
    // Probed where the core will listen: a port taken on another local address is busy for a
    // core that listens on all of them.
    run.mixedPort = _allocatePort(run.preferredPort, m_mixedListenAddress);
    run.apiPort = _allocatePort(0);
    // Both were released before the other was taken, so the system may hand out the same one.
    for (int i = 0; i < 8 && run.apiPort == run.mixedPort; ++i)
        run.apiPort = _allocatePort(0);

    m_apiSecret = TunnelCoreProcess::newControlSecret();
    if (m_log)
        m_log->addSecret(m_apiSecret);
    QString config;
    try {
        config = run.buildConfig(run.mixedPort, run.apiPort, false, m_apiSecret);
    } catch (...) {
        // The previous core is gone already; the system proxy must not keep pointing at it.
        co_return StartAbort{StartAbort::Kind::raise, {}, std::current_exception()};
    }

    // The files hold line credentials and the control secret: private directory, private files.
    auto dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvane_rt_XXXXXX"));
    if (!dir->isValid())
        co_return StartAbort::raise(
            QCoreApplication::translate("TunnelSupervisor", "无法创建隧道运行目录：%1")
                .arg(dir->errorString()));
    QFile::setPermissions(dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_runtimeDir = std::move(dir);
    // Owned from the start, so a run that dies before the core runs leaves no orphan directory
    // (with the line's credentials) that a later run would not dare to remove.
    crashguard::writeOwnerRecord(m_runtimeDir->path(),
                                 {qint64(::getpid()), 0, m_corePath, ownStartTime()});
    // From here on a guardian cleans up after us if we die.
    _journalSync();
    run.configPath = m_runtimeDir->filePath(QStringLiteral("singbox.json"));
    QString profilePath;
    try {
        writePrivateFile(run.configPath, config.toUtf8());
        if (!run.ovpnContent.isEmpty()) {
            profilePath = m_runtimeDir->filePath(QStringLiteral("profile.ovpn"));
            writePrivateFile(profilePath, run.ovpnContent.toUtf8());
        }
    } catch (const ZalvoError &e) {
        co_return StartAbort::raise(e.message());
    }
    if (!profilePath.isEmpty()) {
        const QStringList candidates = m_settings.openVpnCandidates.value_or(QStringList{
            QStringLiteral("/opt/homebrew/sbin/openvpn"), QStringLiteral("/usr/local/sbin/openvpn"),
            QStringLiteral("C:\\Program Files\\OpenVPN\\bin\\openvpn.exe"),
            QStringLiteral("openvpn")});
        const std::optional<QString> openVpn = co_await _locateBinary(candidates);
        if (openVpn) {
            const std::optional<QString> failed =
                co_await m_core._launchOpenVpn(*openVpn, profilePath);
            if (failed)
                co_return StartAbort::raise(
                    QCoreApplication::translate("TunnelSupervisor", "无法启动 OpenVPN：%1")
                        .arg(*failed));
            m_openVpnPath = QFileInfo(*openVpn).canonicalFilePath();
            m_openVpnPid = m_core.openVpnPid();
            _journalSync();
        }
        // The line's SOCKS endpoint is not ours: a listener of another user there would receive
        // the tunnel check and all traffic. Nothing is applied then.
        const PortListener socks =
            co_await socks_owner::listener(socks_owner::openVpnSocksPort, m_settings.lsofPath);
        if (socks.listening && !socks.sameUser)
            co_return StartAbort::raise(
                QCoreApplication::translate(
                    "TunnelSupervisor", "本机 127.0.0.1:%1 上的 SOCKS 服务属于其他用户，已停止连接")
                    .arg(socks_owner::openVpnSocksPort));
    }
    if (run.stopped())
        co_return StartAbort::fail(stoppedMessage());
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_checkStep(StartRun &run) {
    const qv::ToolRun check = co_await qv::runTool(
        run.corePath, QStringList{QStringLiteral("check"), QStringLiteral("-c"), run.configPath},
        kCheckTimeoutMs);
    if (!check.started)
        co_return StartAbort::raise(
            QCoreApplication::translate("TunnelSupervisor", "无法启动 sing-box 隧道核心：%1")
                .arg(check.errorText));
    if (!check.succeeded())
        co_return StartAbort::fail(
            QCoreApplication::translate("TunnelSupervisor", "路由配置校验未通过：%1")
                .arg(TunnelCoreProcess::lastStderrLine(check.standardError)));
    if (run.stopped())
        co_return StartAbort::fail(stoppedMessage());
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_launchStep(StartRun &run) {
    run.core = std::make_shared<TunnelCoreProcess::CoreRun>();
    run.core->onLine = [log = m_log](const QString &line) {
        if (log)
            log->coreLine(line);
    };
    // An exit while processes are being stopped is ours, not the core's own.
    std::weak_ptr<TunnelCoreProcess::CoreRun> core = run.core;
    const std::optional<QString> launchFailed = co_await m_core._launchCore(
        run.corePath, run.configPath, run.core, [this, core, onCoreExit = run.onCoreExit] {
            if (m_stopping)
                return;
            if (const auto ended = core.lock())
                _log(qv::ZalvoLog::Level::error,
                     ended->crashed ? QStringLiteral("core: ended on its own, killed by signal %1")
                                          .arg(ended->exitCode)
                                    : QStringLiteral("core: ended on its own with exit code %1")
                                          .arg(ended->exitCode));
            if (onCoreExit)
                onCoreExit();
        });
    if (launchFailed)
        co_return StartAbort::raise(
            QCoreApplication::translate("TunnelSupervisor", "无法启动 sing-box 隧道核心：%1")
                .arg(*launchFailed));
    if (run.stopped())
        co_return StartAbort::fail(stoppedMessage());
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_portWaitStep(StartRun &run) {
    const std::shared_ptr<TunnelCoreProcess::CoreRun> core = run.core;
    const bool listening = co_await _waitForOwnCore(run.mixedPort, run.apiPort, m_apiSecret,
                                                    [core] { return core->hasExited(); });
    if (run.stopped())
        co_return StartAbort::fail(stoppedMessage());
    if (listening && !core->exited)
        co_return std::nullopt;
    const bool portTaken =
        !core->stderrTail.isEmpty() &&
        core->stderrTail.constLast().contains(QLatin1String("address already in use"));
    co_return StartAbort{
        portTaken ? StartAbort::Kind::portTaken : StartAbort::Kind::fail, run.coreFailed(), {}};
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_tunnelCheckStep(StartRun &run) {
    run.verified = co_await verifyProxyTunnel(run.mixedPort);
    if (!run.verified.ok)
        co_return StartAbort::fail(
            QCoreApplication::translate("TunnelSupervisor", "节点握手未通过（%1），请切换其他线路")
                .arg(run.verified.error));
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelSupervisor::StartAbort>>
TunnelSupervisor::_systemProxyStep(StartRun &run) {
    // A stop (or the core's own end) while we were checking or pointing the services at the
    // port: reporting success would leave the system proxy on a port nobody serves.
    const auto gone = [this, &run]() -> std::optional<StartAbort> {
        if (run.stopped())
            return StartAbort::fail(stoppedMessage());
        if (m_stopping || run.core->exited)
            return StartAbort::fail(run.coreFailed());
        return std::nullopt;
    };
    if (std::optional<StartAbort> abort = gone())
        co_return abort;
    _setActiveProxyPort(run.mixedPort);
    co_await _applyDesktopSystemProxy(run.mixedPort);
    co_return gone();
}

void TunnelSupervisor::_coreAtGate(qint64 pid) {
    m_corePid = pid;
    if (m_corePid > 0) {
        // The working directory names its user and core, so a later run can tell an orphan.
        if (m_runtimeDir)
            crashguard::writeOwnerRecord(
                m_runtimeDir->path(), {qint64(::getpid()), m_corePid, m_corePath, ownStartTime()});
        _journalSync();
    }
}

bool TunnelSupervisor::coreServing() const {
    return m_activeProxyPort > 0 && m_core.coreRunning();
}

TunnelSupervisor::ControlApi TunnelSupervisor::controlApi() const {
    if (!coreServing() || m_apiPort <= 0)
        return {};
    return {m_apiPort, m_apiSecret};
}

QCoro::Task<> TunnelSupervisor::stop() {
    ++m_stopRequests; // a start under way gives up at its next step
    // While the core still listens and the port is still ours, so that a saved proxy pointing at
    // this very port is switched off rather than restored.
    const bool hadCore = m_core.hasCore() || m_activeProxyPort > 0;
    co_await _restoreDesktopSystemProxy();
    co_await _stopProcessesOnly();
    _setActiveProxyPort(0);
    if (hadCore)
        _log(m_systemProxy->restoreIncomplete() ? qv::ZalvoLog::Level::error
                                                : qv::ZalvoLog::Level::info,
             m_systemProxy->restoreIncomplete()
                 ? QStringLiteral("stop: core stopped; the system proxy was not fully restored "
                                  "(the journal keeps it for the next start)")
                 : QStringLiteral("stop: core stopped, system proxy restored"));
}

QCoro::Task<> TunnelSupervisor::_stopProcessesOnly() {
    m_stopping = true;
    m_apiPort = 0;
    m_traffic._stopTrafficStreams();
    co_await m_core.stop();

    m_runtimeDir.reset(); // removes the directory and its files; errors are ignored
    m_corePid = 0;
    m_openVpnPid = 0;
    m_openVpnPath.clear();
    _journalSync(); // nothing of ours runs now: only the system proxy changes stay recorded
}

QCoro::Task<std::optional<QString>> TunnelSupervisor::_locateSingBox() {
    QStringList candidates;
    if (m_settings.singBoxCandidates) {
        candidates = *m_settings.singBoxCandidates;
    } else {
        const QString exeDir = QCoreApplication::applicationDirPath();
        candidates << exeDir + QStringLiteral("/sing-box")
                   << QDir::cleanPath(exeDir + QStringLiteral("/../Resources/sing-box"))
                   << quorvaneUserCorePath(m_settings.userCorePath)
                   << QStringLiteral("/opt/homebrew/bin/sing-box")
                   << QStringLiteral("/usr/local/bin/sing-box") << QStringLiteral("sing-box");
    }
    co_return co_await _locateBinary(candidates);
}

QCoro::Task<std::optional<QString>> TunnelSupervisor::_locateBinary(QStringList candidates) {
    for (const QString &candidate : candidates) {
        if (!candidate.contains(QLatin1Char('/')) && !candidate.contains(QLatin1Char('\\')))
            continue;
        if (QFileInfo(candidate).isFile() && core_candidate::trustworthy(candidate))
            co_return candidate;
    }
    if (candidates.isEmpty())
        co_return std::nullopt;

    const QString which =
        m_settings.whichPath.isEmpty() ? QStringLiteral("which") : m_settings.whichPath;
    const qv::ToolRun found =
        co_await qv::runTool(which, QStringList{candidates.constLast()}, kWhichTimeoutMs);
    if (!found.succeeded())
        co_return std::nullopt;
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    const QString first = QString::fromLocal8Bit(found.standardOutput)
                              .trimmed()
                              .split(lineBreak)
                              .constFirst()
                              .trimmed();
    if (!first.isEmpty() && QFileInfo(first).isFile() && core_candidate::trustworthy(first))
        co_return first;
    co_return std::nullopt;
}

int TunnelSupervisor::_allocatePort(int preferred, const QString &bindAddress) {
    const QHostAddress address =
        bindAddress.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(bindAddress);
    if (preferred > 0 && preferred <= 65535 && !address.isNull()) {
        QTcpServer server;
        if (server.listen(address, quint16(preferred))) {
            const int port = server.serverPort();
            server.close();
            return port;
        }
    }
    // An ephemeral port is free on every address.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

QCoro::Task<bool> TunnelSupervisor::_waitForLocalPort(int port, std::function<bool()> hasExited) {
    co_return co_await _waitForOwnCore(port, 0, QString(), std::move(hasExited));
}

QCoro::Task<bool> TunnelSupervisor::_waitForOwnCore(int mixedPort, int apiPort, QString secret,
                                                    std::function<bool()> hasExited) {
    QElapsedTimer watch;
    watch.start();
    size_t attempt = 0;
    while (watch.elapsed() < kPortWaitMs) {
        if (hasExited && hasExited())
            break;
        const bool open =
            co_await qv::tcpConnect(QStringLiteral("127.0.0.1"), mixedPort, kPortConnectMs);
        if (open) {
            bool ours = true;
            if (apiPort > 0)
                ours = co_await _controlApiAnswers(apiPort, secret);
            if (ours && !(hasExited && hasExited()))
                co_return true;
        }
        const std::chrono::milliseconds pause =
            attempt < std::size(kPortPauses) ? kPortPauses[attempt] : kPortPause;
        ++attempt;
        co_await QCoro::sleepFor(pause);
    }
    co_return false;
}

QCoro::Task<bool> TunnelSupervisor::_controlApiAnswers(int apiPort, QString secret) {
    if (apiPort <= 0 || apiPort > 65535)
        co_return false;
    ZalvoHttpOptions options; // direct, no redirects
    options.totalTimeout = std::chrono::milliseconds(kApiProbeMs + 200);
    ZalvoHttpClientPtr client(new ZalvoHttpClient(options));
    ZalvoHttpClient::Headers headers;
    if (!secret.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + secret.toUtf8()});
    const ZalvoHttpResponse response = co_await client->get(
        QStringLiteral("http://127.0.0.1:%1/version").arg(apiPort), std::move(headers));
    co_return response.received &&response.error == QNetworkReply::NoError &&response.status == 200;
}

QCoro::Task<TunnelCheckResult> TunnelSupervisor::verifyProxyTunnel(int port) {
    QString lastError = QCoreApplication::translate("TunnelSupervisor", "连接超时");
    const QStringList endpoints{m_settings.connectivityCheckHttpsUrl,
                                m_settings.connectivityCheckHttpUrl};
    for (const QString &url : endpoints) {
        if (url.isEmpty())
            continue;
        const TunnelCheckResult result = co_await _checkEndpoint(url, port);
        if (result.ok)
            co_return result;
        lastError = result.error;
    }
    co_return TunnelCheckResult{lastError, 0, false};
}

QCoro::Task<TunnelCheckResult> TunnelSupervisor::_checkEndpoint(QString url, int port) {
    // Its own client, pointed at the local mixed inbound only: never a proxy from the environment.
    // A redirect counts as an answer and is not followed.
    ZalvoHttpOptions options;
    options.proxy = ZalvoHttpProxy::http(quint16(std::clamp(port, 0, 65535)));
    options.connectTimeout = std::chrono::milliseconds(kCheckConnectMs); // TCP, CONNECT and TLS
    options.sendTimeout = std::chrono::milliseconds(kCheckOpenMs);
    options.headTimeout = std::chrono::milliseconds(kCheckResponseMs);
    options.totalTimeout = std::chrono::milliseconds(kCheckOpenMs + kCheckResponseMs);
#if defined(QUORVANE_DEV_DEPLOYMENT)
    // Development builds only: the stand-in backend's per-run certificate as one more root, so
    // that the dev stack exercises the HTTPS check as a user's first check would. Release builds
    // trust the system's roots alone.
    if (!m_settings.devTrustedRootsFile.isEmpty())
        options.extraRoots = QSslCertificate::fromPath(m_settings.devTrustedRootsFile);
#endif
    ZalvoHttpClientPtr client(new ZalvoHttpClient(options));

    QElapsedTimer watch;
    watch.start();
    const ZalvoHttpResponse response = co_await client->get(url);
    const qint64 elapsed = watch.elapsed();

    if (response.anyTimedOut())
        co_return TunnelCheckResult{QCoreApplication::translate("TunnelSupervisor", "远端响应超时"),
                                    0, false};
    // Errors from 200 up are derived from the HTTP status; below are transport errors.
    const QNetworkReply::NetworkError error = response.error;
    if (response.status > 0 && (error == QNetworkReply::NoError || error >= 200)) {
        if (response.status >= 200 && response.status <= 399)
            co_return TunnelCheckResult{QString(), int(std::clamp<qint64>(elapsed, 12, 9999)),
                                        true};
        co_return TunnelCheckResult{QStringLiteral("HTTP ") + QString::number(response.status), 0,
                                    false};
    }
    co_return TunnelCheckResult{networkErrorText(error, response.errorText), 0, false};
}

QCoro::Task<int> TunnelSupervisor::measureTcpLatency(QString host, int port) {
    QElapsedTimer watch;
    watch.start();
    const bool connected = co_await qv::tcpConnect(host, port, kLatencyConnectMs);
    const qint64 elapsed = watch.elapsed();
    co_return connected ? int(std::clamp<qint64>(elapsed, 8, 999)) : 999;
}
