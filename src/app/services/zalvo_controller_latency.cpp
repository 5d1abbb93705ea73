#include "services/zalvo_controller.h"

#include <QCoreApplication>

// The real-latency test: every enabled line measured by a request through it, in a core of the
// test's own, whether or not the tunnel is up.

void ZalvoController::startRealLatencyTest() {
    runRealLatencyTest(); // fire and forget: the state says how it goes
}

void ZalvoController::cancelRealLatencyTest() {
    if (m_realLatencyProbe)
        m_realLatencyProbe->cancel();
}

QCoro::Task<> ZalvoController::runRealLatencyTest() {
    if (m_realLatency.running)
        co_return;
    QPointer<ZalvoController> self(this);
    if (!m_realLatencyProbe)
        m_realLatencyProbe = std::make_unique<RealLatencyProbe>();

    // OpenVPN lines run beside the core and are not measured here; a line without a credential
    // cannot be dialled and is marked as not tested.
    VpnLineList testable;
    for (const VpnLinePtr &line : enabledLines()) {
        if (line->isOvpn())
            continue;
        if (!_hasCredential(*line)) {
            m_realLatency.results.insert(
                line->id,
                RealLatencyResult{RealLatencyResult::Kind::notTested, 0,
                                  QCoreApplication::translate("ZalvoController", "无凭据")});
            continue;
        }
        m_realLatency.results.remove(line->id);
        m_realLatency.pending.insert(line->id);
        testable.append(line);
    }
    m_realLatency.running = true;
    m_realLatency.done = 0;
    m_realLatency.total = int(testable.size());
    m_realLatency.message.clear();
    notify();

    RealLatencyRun run;
    try {
        const std::optional<QString> corePath = co_await m_supervisor->locateCore();
        if (!self)
            co_return;
        if (!corePath) {
            run.error = QCoreApplication::translate(
                "ZalvoController", "未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包");
        } else if (!testable.isEmpty()) {
            const QString url = m_settings.connectivityCheckHttpUrl.isEmpty()
                                    ? m_settings.connectivityCheckHttpsUrl
                                    : m_settings.connectivityCheckHttpUrl;
            run = co_await m_realLatencyProbe->run(
                *corePath, url, int(m_settings.realLatencyTimeout.count()), testable,
                [this, self](const QString &id, const RealLatencyResult &result) {
                    if (!self || !m_realLatency.pending.remove(id))
                        return;
                    m_realLatency.results.insert(id, result);
                    ++m_realLatency.done;
                    notify();
                });
        }
    } catch (...) {
        run.error = QCoreApplication::translate("ZalvoController", "真实延迟测试失败");
    }
    if (!self)
        co_return;
    // What did not answer (a cancel, a core that did not come up) keeps no figure.
    for (auto it = run.results.cbegin(); it != run.results.cend(); ++it) {
        if (m_realLatency.pending.remove(it.key()))
            m_realLatency.results.insert(it.key(), it.value());
    }
    m_realLatency.pending.clear();
    m_realLatency.running = false;
    m_realLatency.message = run.cancelled ? QString() : run.error;
    notify();
}
