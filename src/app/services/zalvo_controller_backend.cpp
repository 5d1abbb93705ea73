#include "services/zalvo_controller.h"

#include "base/answer_limits.h"

#include "base/async_util.h"
#include "base/json_read.h"
#include "base/zalvo_http.h"
#include "models/zalvo_errors.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTime>
#include <QUrl>

#include <limits>

namespace {

QString signInFailed() {
    return QCoreApplication::translate("ZalvoController", "登录失败");
}

QString customServerNotHttps() {
    return QCoreApplication::translate("ZalvoController",
                                       "自定义服务器地址必须以 https:// 开头，密码未发送");
}

QByteArray dumpUtf8(const OrderedJson &body) {
    // Texts typed by the user may hold lone surrogates; they go out as U+FFFD instead of throwing.
    return QByteArray::fromStdString(
        body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

// The answer as a JSON object, or nothing for anything else (not JSON, invalid UTF-8, an array,
// nesting beyond the parser's bound).
std::optional<OrderedJson> parseObject(const QByteArray &body) {
    auto json = qv::json::parse<OrderedJson>(body.begin(), body.end());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

using qv::json::present;

// A sign-in's or bootstrap's answer: the object when it says "ok"; otherwise none, and `failure`
// is the backend's "error" text, or `fallback` when it gave none (an empty text would read as
// success to the caller) or the answer is missing or not a JSON object. The status is ignored:
// only the body decides.
std::optional<OrderedJson> okAnswer(const ZalvoHttpResponse &response, const QString &fallback,
                                    QString *failure) {
    *failure = fallback;
    if (!response.received)
        return std::nullopt;
    auto answer = parseObject(response.body);
    if (!answer)
        return std::nullopt;
    if (!qv::json::isTrue(*answer, "ok")) {
        // Shown as a toast: a backend's text is bounded like every other it sends.
        if (const QString error = qv::limits::capped(ZalvoJson::text(*answer, "error", QString()),
                                                     qv::limits::warningChars);
            !error.isEmpty())
            *failure = error;
        return std::nullopt;
    }
    return answer;
}

// An array of objects read with `read`; a value of another kind stops the bootstrap.
// Elements beyond `maxCount` are left unread.
template <typename T, typename Read>
QList<T> readObjects(const OrderedJson &value, const char *what, Read read,
                     int maxCount = std::numeric_limits<int>::max()) {
    if (!value.is_array())
        throw ZalvoTypeError(QStringLiteral("%1: expected an array").arg(QLatin1String(what)));
    QList<T> out;
    for (const auto &element : value) {
        if (out.size() >= maxCount)
            break;
        out.append(read(element));
    }
    return out;
}

ZalvoHttpClient::Headers jsonHeaders() {
    return {{QByteArrayLiteral("Content-Type"), ZalvoHttpClient::jsonContentType()}};
}

// The fallback code when the backend cannot hand one out: always six digits, never approvable.
QString localPairCode() {
    const int ms = QTime::currentTime().msec();
    return QString::number(100000 + (ms * 819) % 899999);
}

} // namespace

ZalvoHttpClientPtr
ZalvoController::_directHttpClient(int timeoutMs, std::chrono::milliseconds totalTimeout) const {
    ZalvoHttpOptions options;
    options.connectTimeout = std::chrono::milliseconds(timeoutMs);
    options.totalTimeout = totalTimeout;
    // A redirect to another origin would carry the bearer token along.
    options.redirects = ZalvoHttpRedirects::SameOrigin;
    options.maxBodyBytes = qv::limits::backendAnswerBytes;
    return ZalvoHttpClientPtr(new ZalvoHttpClient(options));
}

// This build runs on a desktop only; its television layout is a preview of that layout, so the
// backend sees the same device whichever layout is shown.
QString ZalvoController::_backendDeviceName() const {
    return QString::fromLatin1(desktopDeviceName);
}

QString ZalvoController::_backendOsName() const {
    return QStringLiteral("macos");
}

QByteArray ZalvoController::_bearerHeader() const {
    const QByteArray value = QByteArrayLiteral("Bearer ") + m_session.token.toUtf8();
    // A token comes from the backend; control characters would split the header line.
    for (const char c : value)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            throw ZalvoTypeError(QStringLiteral("token: not usable in a header"));
    return value;
}

QCoro::Task<SyncOutcome> ZalvoController::trySyncFromServer() {
    co_return co_await trySyncFromServer(m_settings.demoEmail, m_settings.demoPassword);
}

QCoro::Task<SyncOutcome> ZalvoController::trySyncFromServer(QString email, QString password) {
    QPointer<ZalvoController> self(this);
    m_log->addSecret(password);
    const QString backendHost = QUrl(m_session.apiBaseUrl).host();
    try {
        OrderedJson body = OrderedJson::object();
        body["email"] = utf8(email);
        body["password"] = utf8(password);
        body["deviceName"] = utf8(_backendDeviceName());
        body["osName"] = utf8(_backendOsName());

        auto client = _directHttpClient(1800, m_settings.backendRequestTimeout);
        const ZalvoHttpResponse response =
            co_await client->post(m_session.apiBaseUrl + QStringLiteral("/api/auth/login"),
                                  dumpUtf8(body), jsonHeaders());
        if (!self)
            co_return SyncOutcome{false, signInFailed()};
        QString failure;
        const auto answer = okAnswer(response, signInFailed(), &failure);
        if (!answer) {
            _logEvent(qv::ZalvoLog::Level::warning,
                      QStringLiteral("sign-in: refused by %1 (HTTP %2): %3")
                          .arg(backendHost)
                          .arg(response.status)
                          .arg(failure));
            co_return SyncOutcome{false, failure};
        }
        m_session.token = ZalvoJson::text(*answer, "token", QString());
        m_log->addSecret(m_session.token);
    } catch (...) {
        if (self)
            _logEvent(qv::ZalvoLog::Level::error,
                      QStringLiteral("sign-in: failed at %1: no usable answer").arg(backendHost));
        co_return SyncOutcome{false, signInFailed()};
    }
    _logEvent(qv::ZalvoLog::Level::info,
              QStringLiteral("sign-in: accepted by %1").arg(backendHost));

    try {
        co_await _fetchBootstrapWithToken();
    } catch (...) {
        // The sign-in stands even when the bootstrap cannot be had.
        if (self)
            _logEvent(
                qv::ZalvoLog::Level::warning,
                QStringLiteral("bootstrap: not had after the sign-in; the lines stay as they are"));
    }
    co_return SyncOutcome{true, {}};
}

QCoro::Task<QString> ZalvoController::login(QString email, QString password,
                                            QString serverAddress) {
    if (!email.contains(QLatin1Char('@')))
        co_return QCoreApplication::translate("ZalvoController", "请输入正确的邮箱");
    if (password.size() < 6)
        co_return QCoreApplication::translate("ZalvoController", "密码至少 6 位");
    const QString server = serverAddress.trimmed();
    // The password goes to the typed server: never in clear over the network.
    if (!server.isEmpty() && !m_settings.plainHttpServers &&
        !ZalvoHttpClient::isSecureChannel(QUrl(server)))
        co_return customServerNotHttps();
    if (!server.isEmpty())
        m_session.apiBaseUrl = server;

    QPointer<ZalvoController> self(this);
    const SyncOutcome outcome = co_await trySyncFromServer(email.trimmed(), password);
    if (!self)
        co_return outcome.signedIn ? QString() : outcome.error;
    if (!outcome.signedIn)
        co_return outcome.error.isEmpty() ? signInFailed() : outcome.error;
    m_session.isLoggedIn = true;
    notify();
    co_return QString();
}

QCoro::Task<ZalvoHttpResponse> ZalvoController::_requestBootstrap() {
    auto client = _directHttpClient(1800, m_settings.backendRequestTimeout);
    co_return co_await client->get(
        m_session.apiBaseUrl + QStringLiteral("/api/client/bootstrap?mode=") + m_policy.routeMode,
        {{QByteArrayLiteral("Authorization"), _bearerHeader()}});
}

QCoro::Task<> ZalvoController::_fetchBootstrapWithToken() {
    if (m_session.token.isEmpty())
        co_return;
    QPointer<ZalvoController> self(this);
    const ZalvoHttpResponse response = co_await _requestBootstrap();
    if (!self)
        co_return;
    if (!response.received)
        throw ZalvoError(QStringLiteral("bootstrap: no answer"));
    // Not JSON (invalid UTF-8, nesting too deep) is an error for the caller to swallow.
    const auto payload = qv::json::parse<OrderedJson>(response.body.begin(), response.body.end());
    if (!payload)
        throw ZalvoError(QStringLiteral("bootstrap: not JSON"));
    _applyBootstrapPayload(*payload);
}

// The account screen's resynchronisation: the session's token, never a password, and the outcome
// as the backend gave it (its "error" text, such as an expired sign-in).
QCoro::Task<SyncOutcome> ZalvoController::resyncFromServer() {
    const QString failed = QCoreApplication::translate("ZalvoController", "同步失败，请稍后重试");
    if (m_session.token.isEmpty())
        co_return SyncOutcome{false, failed};
    QPointer<ZalvoController> self(this);
    const ZalvoHttpResponse response = co_await _requestBootstrap();
    if (!self)
        co_return SyncOutcome{false, failed};
    QString failure;
    const auto answer = okAnswer(response, failed, &failure);
    if (!answer)
        co_return SyncOutcome{false, failure};
    const bool applied = _applyBootstrapPayload(*answer);
    co_return SyncOutcome{applied, applied ? QString() : failed};
}

bool ZalvoController::_applyBootstrapPayload(const OrderedJson &payload) {
    if (!payload.is_object() || !qv::json::isTrue(payload, "ok")) {
        _logEvent(qv::ZalvoLog::Level::warning,
                  QStringLiteral("bootstrap: answer refused (not ok)"));
        return false;
    }
    // Whatever it brought (lines, a new token) is known to the log before anything is logged.
    const auto knowSecrets = qScopeGuard([this] {
        _logKnownSecrets();
        _logEvent(qv::ZalvoLog::Level::info,
                  QStringLiteral("bootstrap: read (now %1 lines, mode %2)")
                      .arg(m_policy.lines.size())
                      .arg(m_policy.routeMode));
    });
    // A running core enforces the document it was started with: when the new lines, bridge or
    // rules change what it would be given, it is re-applied the way a rule change on the rules
    // screen is (a pairing approval or a heartbeat may bring new rules while connected).
    const QString enforced = _coreDocumentNow();
    const auto reapplyWhenChanged = qScopeGuard([this, &enforced] {
        if (_coreDocumentNow() != enforced)
            startDetached(_hotReloadIfConnected());
    });

    // Steps apply in order and stop at the first malformed value; whatever was applied before
    // it stays, and the screens are told about it.
    bool applied = false;
    try {
        const auto userIt = payload.find("user");
        if (userIt == payload.end() || !userIt->is_object())
            return false;
        m_session.user = UserAccount::fromJson(*userIt, m_settings.demoEmail);
        applied = true;

        if (const OrderedJson *value = present(payload, "lines")) {
            const auto read = readObjects<VpnLine>(
                *value, "lines", [](const OrderedJson &e) { return VpnLine::fromJson(e); },
                qv::limits::maxLines);
            VpnLineList kept;
            for (const VpnLine &line : read)
                if (!line.secret.isEmpty() || line.isOvpn())
                    kept.append(std::make_shared<VpnLine>(line));
            if (!kept.isEmpty())
                m_policy.lines = kept;
        }

        if (const auto it = payload.find("bridge"); it != payload.end() && it->is_object()) {
            BridgeSettings fresh = BridgeSettings::fromJson(*it);
            // Opening the proxy to the LAN is the user's choice alone, never the backend's.
            fresh.lanShare = m_policy.bridge.lanShare;
            fresh.lanPort = m_policy.bridge.lanPort;
            m_policy.bridge = fresh;
        }

        if (const auto it = payload.find("routingRules"); it != payload.end() && it->is_object()) {
            const OrderedJson &rules = *it;
            if (const OrderedJson *mode = present(rules, "mode"))
                m_policy.routeMode = ZalvoJson::textOf(*mode);
            if (const OrderedJson *action = present(rules, "finalAction"))
                m_policy.finalAction = ZalvoJson::textOf(*action);
            if (const OrderedJson *value = present(rules, "groups")) {
                auto read =
                    readObjects<RuleGroupConfig>(*value, "groups", [](const OrderedJson &e) {
                        return RuleGroupConfig::fromJson(e);
                    });
                if (!read.isEmpty())
                    m_policy.groups = std::move(read);
            }
            if (const OrderedJson *value = present(rules, "customRules")) {
                auto read =
                    readObjects<CustomRuleItem>(*value, "customRules", [](const OrderedJson &e) {
                        return CustomRuleItem::fromJson(e);
                    });
                if (!read.isEmpty())
                    m_policy.customRules = std::move(read);
            }
        }

        if (const OrderedJson *value = present(payload, "devices")) {
            const QString current = QString::fromLatin1(desktopDeviceName);
            auto read = readObjects<DeviceSession>(
                *value, "devices",
                [&current](const OrderedJson &e) { return DeviceSession::fromJson(e, current); },
                qv::limits::maxDevices);
            if (!read.isEmpty())
                m_session.devices = std::move(read);
        }
    } catch (...) {
        if (applied)
            notify();
        return applied;
    }
    notify();
    return true;
}

QCoro::Task<> ZalvoController::sendBackendHeartbeat() {
    QPointer<ZalvoController> self(this);
    ++m_session.heartbeatsRunning;
    // Decremented however the heartbeat ends (the controller may be gone by then).
    const auto running = qScopeGuard([self] {
        if (self)
            --self->m_session.heartbeatsRunning;
    });
    try {
        if (m_session.token.isEmpty()) {
            co_await trySyncFromServer();
            if (!self || m_session.token.isEmpty())
                co_return;
        }

        // The counters restart now; what is taken here is lost if the request fails.
        const qint64 down = m_connection.downloadBytes;
        const qint64 up = m_connection.uploadBytes;
        m_connection.downloadBytes = 0;
        m_connection.uploadBytes = 0;
        if (down != 0 || up != 0)
            Q_EMIT trafficChanged();

        const VpnLinePtr exitLine = activeExitLine();
        OrderedJson body = OrderedJson::object();
        body["deviceName"] = utf8(_backendDeviceName());
        body["osName"] = utf8(_backendOsName());
        // Only while a core of ours serves the port, not merely while the screen says so.
        body["connected"] =
            m_connection.tunnelState == TunnelState::connected && m_supervisor->coreServing();
        body["lineId"] = utf8(exitLine ? exitLine->id : QString());
        body["routeMode"] = utf8(m_policy.routeMode);
        body["keepAliveCount"] = m_connection.keepAliveCount;
        body["downloadBytes"] = down;
        body["uploadBytes"] = up;

        auto headers = jsonHeaders();
        headers.append({QByteArrayLiteral("Authorization"), _bearerHeader()});
        auto client = _directHttpClient(1800, m_settings.heartbeatTimeout);
        const ZalvoHttpResponse response =
            co_await client->post(m_session.apiBaseUrl + QStringLiteral("/api/client/heartbeat"),
                                  dumpUtf8(body), headers);
        if (!self || !response.received || response.status != 200)
            co_return;
        const auto answer = parseObject(response.body);
        if (!answer || !qv::json::isTrue(*answer, "ok"))
            co_return;
        const auto userIt = answer->find("user");
        if (userIt == answer->end() || !userIt->is_object())
            co_return;
        UserAccount fresh = UserAccount::fromJson(*userIt, m_settings.demoEmail);
        // The same account again (an idle tunnel's heartbeat) changes nothing shown; a change
        // notification would have every screen's bindings evaluated anew.
        if (fresh == m_session.user)
            co_return;
        m_session.user = std::move(fresh);
        notify();
    } catch (...) {
        // A heartbeat never reports.
    }
}

QCoro::Task<> ZalvoController::startTvPairing() {
    _cancelTimer(m_session.tvPairTimer);
    const quint64 generation = ++m_session.tvPairGeneration;
    QPointer<ZalvoController> self(this);
    try {
        OrderedJson body = OrderedJson::object();
        body["tvName"] = utf8(QStringLiteral("Quorvane 客厅电视"));
        auto client = _directHttpClient(1800, m_settings.backendRequestTimeout);
        const ZalvoHttpResponse response =
            co_await client->post(m_session.apiBaseUrl + QStringLiteral("/api/tv/pair/start"),
                                  dumpUtf8(body), jsonHeaders());
        // Gone, superseded by a newer start, or television mode left while the request ran.
        if (!self || generation != m_session.tvPairGeneration)
            co_return;
        if (response.received) {
            const auto answer = parseObject(response.body);
            if (answer && qv::json::isTrue(*answer, "ok")) {
                m_session.tvPairCode = ZalvoJson::text(*answer, "code", QString());
                m_session.tvPairDeadline = QDeadlineTimer(m_settings.tvPairPollLimit);
                notify();
                _startTimer(m_session.tvPairTimer, m_settings.tvPairPollPeriod, true,
                            [this] { startDetached(_pollTvPairOnce()); });
                co_return;
            }
        }
    } catch (...) {
        // Falls through to the local code.
    }
    if (!self || generation != m_session.tvPairGeneration)
        co_return;
    m_session.tvPairCode = localPairCode();
    notify();
}

QCoro::Task<> ZalvoController::_pollTvPairOnce() {
    if (m_session.tvPairCode.isEmpty())
        co_return;
    // A code nobody approves is not polled for ever.
    if (m_session.tvPairTimer && m_session.tvPairDeadline.hasExpired()) {
        _cancelTimer(m_session.tvPairTimer);
        m_lastMessage =
            QCoreApplication::translate("ZalvoController", "配对码已超时，请重新获取配对码");
        notify();
        co_return;
    }
    QPointer<ZalvoController> self(this);
    // A slow poll can still be out when the next tick's poll is approved: only the answer to a
    // pairing still waiting counts, so an approval is taken once.
    const QString code = m_session.tvPairCode;
    const quint64 generation = m_session.tvPairGeneration;
    try {
        auto client = _directHttpClient(1500, m_settings.pairPollTimeout);
        // The code comes from the backend: encoded, so it stays one query value.
        const ZalvoHttpResponse response =
            co_await client->get(m_session.apiBaseUrl + QStringLiteral("/api/tv/pair/poll?code=") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(code)));
        if (!self || !response.received || generation != m_session.tvPairGeneration ||
            m_session.tvPairCode != code)
            co_return;
        const auto answer = parseObject(response.body);
        if (!answer)
            co_return;
        const auto status = answer->find("status");
        if (status == answer->end() || !status->is_string() ||
            status->get<std::string>() != "approved")
            co_return;
        const OrderedJson *newToken = present(*answer, "token");
        if (!newToken)
            co_return;
        _cancelTimer(m_session.tvPairTimer);
        m_session.token = ZalvoJson::textOf(*newToken);
        m_session.tvPairCode.clear();
        // The code disappears from the screen even when the bootstrap below fails.
        notify();
        Q_EMIT tvPairApproved();
    } catch (...) {
        co_return;
    }
    try {
        co_await _fetchBootstrapWithToken();
    } catch (...) {
        // Signed in by now; the account data arrives with a later sync.
    }
}

void ZalvoController::logout() {
    startDetached(disconnect());
    m_session.isLoggedIn = false;
    notify();
}

void ZalvoController::removeDevice(const QString &id) {
    m_session.devices.removeIf([&id](const DeviceSession &d) { return d.id == id; });
    notify();
}
