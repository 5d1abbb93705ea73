#include "state_file.h"

#include "base/json_read.h"

#include "models/zalvo_errors.h"
#include "services/controller_state.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <initializer_list>

namespace Ctl {

namespace {

[[noreturn]] void invalid(const QString &what) {
    throw StateFileError(QCoreApplication::translate("quorvanectl", "状态文件无效: %1").arg(what));
}

const OrderedJson *member(const OrderedJson &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

template <typename Record> QList<Record> objects(const OrderedJson &value, const QString &key) {
    if (!value.is_array())
        invalid(QCoreApplication::translate("quorvanectl", "%1 必须是对象数组").arg(key));
    QList<Record> out;
    for (const auto &element : value) {
        if (!element.is_object())
            invalid(QCoreApplication::translate("quorvanectl", "%1 必须是对象数组").arg(key));
        out.append(Record::fromJson(element));
    }
    return out;
}

QString text(const OrderedJson &value, const QString &key) {
    if (!value.is_string())
        invalid(QCoreApplication::translate("quorvanectl", "%1 必须是文本").arg(key));
    return QString::fromStdString(value.get<std::string>());
}

int port(const OrderedJson &value, const QString &key) {
    const std::optional<qint64> n = qv::json::exactIntegerOf(value);
    if (!n || *n < 0 || *n > 65535)
        invalid(QCoreApplication::translate("quorvanectl", "%1 必须是 0 到 65535 的整数").arg(key));
    return int(*n);
}

void rejectUnknownKeys(const OrderedJson &obj, std::initializer_list<const char *> known,
                       const QString &prefix) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string &key = it.key();
        if (std::none_of(known.begin(), known.end(), [&key](const char *k) { return key == k; }))
            invalid(QCoreApplication::translate("quorvanectl", "未知的键 %1%2")
                        .arg(prefix, QString::fromStdString(key)));
    }
}

} // namespace

State loadState(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateFileError(
            QCoreApplication::translate("quorvanectl", "无法读取状态文件: %1").arg(path));
    const QByteArray bytes = file.readAll();

    // The same depth bound as every answer the client reads: deeper values would overflow the
    // stack in the library's recursive copy and dump.
    if (!qv::json::nestsWithin(bytes.constBegin(), bytes.constEnd(), qv::json::maxDepth))
        invalid(QCoreApplication::translate("quorvanectl", "JSON 嵌套超过 %1 层")
                    .arg(qv::json::maxDepth));
    OrderedJson json;
    try {
        json = OrderedJson::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const OrderedJson::parse_error &e) {
        invalid(QCoreApplication::translate("quorvanectl", "不是有效的 JSON（第 %1 字节附近）")
                    .arg(e.byte));
    }
    if (!json.is_object())
        invalid(QCoreApplication::translate("quorvanectl", "顶层必须是 JSON 对象"));
    // A misspelt key would otherwise silently take the default (a typo "listenport" gave 7890).
    rejectUnknownKeys(
        json,
        {"lines", "bridge", "routingRules", "activeLineId", "listenPort", "apiPort", "apiSecret"},
        QString());
    if (const auto *rr = member(json, "routingRules"); rr && rr->is_object())
        rejectUnknownKeys(*rr, {"mode", "finalAction", "groups", "customRules"},
                          QStringLiteral("routingRules."));

    // The controller's initial state supplies every key the file leaves out.
    const PolicyState defaults = PolicyState::initial(Settings::defaults());
    State s;
    s.lines = defaults.lines;
    s.bridge = defaults.bridge;
    s.routeMode = defaults.routeMode;
    s.finalAction = defaults.finalAction;
    s.groups = defaults.groups;
    s.customRules = defaults.customRules;
    s.activeLineId = defaults.activeLineId;

    try {
        if (const auto *v = member(json, "lines")) {
            s.lines.clear();
            for (const VpnLine &l : objects<VpnLine>(*v, QStringLiteral("lines")))
                s.lines.append(std::make_shared<VpnLine>(l));
        }
        if (const auto *v = member(json, "bridge")) {
            if (!v->is_object())
                invalid(QCoreApplication::translate("quorvanectl", "bridge 必须是对象"));
            s.bridge = BridgeSettings::fromJson(*v);
        }
        if (const auto *rr = member(json, "routingRules")) {
            if (!rr->is_object())
                invalid(QCoreApplication::translate("quorvanectl", "routingRules 必须是对象"));
            if (const auto *v = member(*rr, "mode"))
                s.routeMode = ZalvoJson::textOf(*v);
            if (const auto *v = member(*rr, "finalAction"))
                s.finalAction = ZalvoJson::textOf(*v);
            if (const auto *v = member(*rr, "groups"))
                s.groups = objects<RuleGroupConfig>(*v, QStringLiteral("routingRules.groups"));
            if (const auto *v = member(*rr, "customRules"))
                s.customRules =
                    objects<CustomRuleItem>(*v, QStringLiteral("routingRules.customRules"));
        }
        if (const auto *v = member(json, "activeLineId"))
            s.activeLineId = text(*v, QStringLiteral("activeLineId"));
        if (const auto *v = member(json, "apiSecret"))
            s.apiSecret = text(*v, QStringLiteral("apiSecret"));
        if (const auto *v = member(json, "listenPort"))
            s.listenPort = port(*v, QStringLiteral("listenPort"));
        if (const auto *v = member(json, "apiPort"))
            s.apiPort = port(*v, QStringLiteral("apiPort"));
    } catch (const ZalvoError &e) {
        invalid(e.message());
    }
    return s;
}

} // namespace Ctl
