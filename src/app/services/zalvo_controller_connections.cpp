// The live connections page: the running core's open connections, read from its control API
// while the page watches them, each with our own routing test's verdict beside the core's.

#include "base/async_util.h"
#include "services/zalvo_controller.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// A read of the list must not keep a socket open when the core hangs.
constexpr auto kConnectTimeout = 1000ms;
constexpr auto kTotalTimeout = 3000ms;

} // namespace

ZalvoListModel *ZalvoController::connectionModel() {
    if (!m_live.model)
        m_live.model = ZalvoConnections::connectionModel(this);
    return m_live.model;
}

std::optional<std::pair<QString, ZalvoHttpClient::Headers>>
ZalvoController::_controlApiRequest(const QString &path) const {
    const TunnelSupervisor::ControlApi api = m_supervisor->controlApi();
    if (api.port <= 0 || api.port > 65535)
        return std::nullopt;
    ZalvoHttpClient::Headers headers;
    if (!api.secret.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + api.secret.toLatin1()});
    return std::pair{QStringLiteral("http://127.0.0.1:%1%2").arg(api.port).arg(path),
                     std::move(headers)};
}

void ZalvoController::_setConnectionsError(const QString &message, bool ofRead) {
    m_live.error = message;
    m_live.readFailed = ofRead;
    Q_EMIT connectionsChanged();
}

void ZalvoController::setConnectionsWatched(bool watched) {
    if (watched == m_live.watched)
        return;
    m_live.watched = watched;
    ++m_live.generation; // a read in flight reaches nobody
    m_live.client.reset();
    if (!watched) {
        _cancelTimer(m_live.pollTimer);
        m_live.rows.clear();
        m_live.polledAt = {};
        m_live.error.clear();
        m_live.readFailed = false;
        Q_EMIT connectionsChanged();
        return;
    }
    _startTimer(m_live.pollTimer, connectionsPollPeriod, true, [this] {
        // A slow core gets one read at a time, not a queue of them.
        if (!m_live.client)
            startDetached(refreshConnections());
    });
    Q_EMIT connectionsChanged();
    startDetached(refreshConnections());
}

QCoro::Task<bool> ZalvoController::refreshConnections() {
    const auto request = _controlApiRequest(QStringLiteral("/connections"));
    if (!request) {
        // No core (not connected, or it is restarting): nothing is open through it.
        if (!m_live.rows.isEmpty() || !m_live.error.isEmpty()) {
            m_live.rows.clear();
            m_live.error.clear();
            Q_EMIT connectionsChanged();
        }
        co_return false;
    }

    QPointer<ZalvoController> self(this);
    const quint64 generation = ++m_live.generation;
    ZalvoHttpOptions options;
    options.connectTimeout = kConnectTimeout;
    options.totalTimeout = kTotalTimeout;
    options.maxBodyBytes = qv::limits::connectionsAnswerBytes;
    m_live.client.reset(new ZalvoHttpClient(options));
    const ZalvoHttpResponse response = co_await m_live.client->get(request->first, request->second);
    if (!self || m_live.generation != generation)
        co_return false; // watching stopped, or a close made this answer old
    m_live.client.reset();

    if (!response.received || response.status != 200) {
        _setConnectionsError(
            response.bodyTooLarge
                ? QCoreApplication::translate("ZalvoController", "连接数量过多，无法全部显示")
                : QCoreApplication::translate("ZalvoController", "无法读取核心的连接列表"),
            true);
        co_return false;
    }
    std::optional<QList<CoreConnection>> rows = ZalvoConnections::parseSnapshot(response.body);
    if (!rows) {
        _setConnectionsError(
            QCoreApplication::translate("ZalvoController", "核心返回的连接列表无法识别"), true);
        co_return false;
    }
    // Many connections go to the same few targets: one routing test each per read.
    QHash<QString, RouteEvaluation> verdicts;
    for (CoreConnection &c : *rows) {
        const QString target = c.target();
        auto it = verdicts.constFind(target);
        if (it == verdicts.constEnd())
            it = verdicts.insert(target, testRoutingTarget(target));
        c.ourAction = it->action;
        c.ourExplanation = it->explanation;
    }
    m_live.rows = std::move(*rows);
    m_live.polledAt = QDateTime::currentDateTimeUtc();
    if (m_live.readFailed) // a failed close stays said until the next close
        m_live.error.clear();
    Q_EMIT connectionsChanged();
    co_return true;
}

QCoro::Task<bool> ZalvoController::closeConnections(QString id) {
    const QString path = id.isEmpty() ? QStringLiteral("/connections")
                                      : QStringLiteral("/connections/") +
                                            QString::fromLatin1(QUrl::toPercentEncoding(id));
    const auto request = _controlApiRequest(path);
    if (!request)
        co_return false;

    // Shown gone at once; the read after the close says what is really left.
    const qsizetype before = m_live.rows.size();
    m_live.rows.removeIf([&id](const CoreConnection &c) { return id.isEmpty() || c.id == id; });
    if (m_live.rows.size() != before)
        Q_EMIT connectionsChanged();

    QPointer<ZalvoController> self(this);
    ZalvoHttpClientPtr client(new ZalvoHttpClient(kConnectTimeout, kTotalTimeout));
    const ZalvoHttpResponse response =
        co_await client->deleteResource(request->first, request->second);
    if (!self)
        co_return false;
    const bool ok = response.received && response.status >= 200 && response.status < 300;
    if (!ok)
        _setConnectionsError(
            id.isEmpty() ? QCoreApplication::translate("ZalvoController", "未能断开全部连接")
                         : QCoreApplication::translate("ZalvoController", "未能断开该连接"),
            false);
    else if (!m_live.readFailed && !m_live.error.isEmpty())
        _setConnectionsError(QString(), false);
    if (m_live.watched) {
        ++m_live.generation; // a read that started before the close is out of date
        m_live.client.reset();
        startDetached(refreshConnections());
    }
    co_return ok;
}

void ZalvoController::closeConnection(const QString &id) {
    if (!id.isEmpty())
        startDetached(closeConnections(id));
}

void ZalvoController::closeAllConnections() {
    startDetached(closeConnections(QString()));
}
