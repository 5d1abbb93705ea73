#include "services/zalvo_qml_values.h"

#include "services/zalvo_controller.h"

#include "base/json_read.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

QString UserAccountValue::plan() const {
    return ZalvoQml::modelText(m.plan);
}

namespace ZalvoQml {

const QList<QByteArray> &lineKeys() {
    static const QList<QByteArray> keys{
        "id",          "name",          "note",           "protocol", "scheme",
        "host",        "port",          "credentialMask", "pingMs",   "enabled",
        "warning",     "params",        "hasCredential",  "isOvpn",   "hostPort",
        "latencyText", "isActive",      "isEntry",        "insecure", "realDelayKind",
        "realDelayMs", "realDelayText",
    };
    return keys;
}

QVariantMap paramsMap(const OrderedJson &params) {
    if (!params.is_object() || params.empty())
        return {};
    try {
        const QByteArray text = QByteArray::fromStdString(params.dump());
        return QJsonDocument::fromJson(text).object().toVariantMap();
    } catch (...) {
        // dump() refuses invalid UTF-8; such a map is shown as empty.
        return {};
    }
}

QString modelText(const QString &stored) {
    if (stored.isEmpty())
        return stored;
    return QCoreApplication::translate("ZalvoModels", stored.toUtf8().constData());
}

namespace {

QVariant realDelayValue(const VpnLine &line, const QString &key, const LineContext &context) {
    const ZalvoController *c = context.controller;
    const bool pending = c && c->realLatencyPending(line.id);
    const auto found = c ? c->realLatencyResults().constFind(line.id)
                         : QHash<QString, RealLatencyResult>::const_iterator();
    const bool known = c && !pending && found != c->realLatencyResults().cend();
    using Kind = RealLatencyResult::Kind;
    if (key == QLatin1String("realDelayMs"))
        return known && found->kind == Kind::delay ? found->delayMs : 0;
    if (key == QLatin1String("realDelayKind")) {
        if (pending)
            return QStringLiteral("pending");
        if (!known)
            return QString();
        switch (found->kind) {
        case Kind::delay:
            return QStringLiteral("delay");
        case Kind::timedOut:
            return QStringLiteral("timeout");
        case Kind::failed:
            return QStringLiteral("failed");
        case Kind::notTested:
            return QStringLiteral("untested");
        }
        return QString();
    }
    // realDelayText
    if (!known)
        return QString();
    switch (found->kind) {
    case Kind::delay:
        return QString::number(found->delayMs) + QStringLiteral(" ms");
    case Kind::timedOut:
        return QCoreApplication::translate("ZalvoController", "超时");
    case Kind::failed:
        return found->error;
    case Kind::notTested:
        return found->error.isEmpty()
                   ? QCoreApplication::translate("ZalvoController", "未测试")
                   : QCoreApplication::translate("ZalvoController", "未测试（%1）")
                         .arg(found->error);
    }
    return QString();
}

} // namespace

QVariant lineValue(const VpnLine &line, const QString &key, const LineContext &context) {
    // Ordered as lineKeys().
    if (key == QLatin1String("id"))
        return line.id;
    if (key == QLatin1String("name"))
        return line.name;
    if (key == QLatin1String("note"))
        return modelText(line.note);
    if (key == QLatin1String("protocol"))
        return line.protocol;
    if (key == QLatin1String("scheme"))
        return line.scheme;
    if (key == QLatin1String("host"))
        return line.host;
    if (key == QLatin1String("port"))
        return line.port;
    if (key == QLatin1String("credentialMask"))
        return line.credentialMask;
    if (key == QLatin1String("pingMs"))
        return line.pingMs;
    if (key == QLatin1String("enabled"))
        return line.enabled;
    if (key == QLatin1String("warning"))
        return modelText(line.warning);
    if (key == QLatin1String("params"))
        return paramsMap(line.params);
    if (key == QLatin1String("hasCredential"))
        return ZalvoController::_hasCredential(line);
    if (key == QLatin1String("isOvpn"))
        return line.isOvpn();
    if (key == QLatin1String("hostPort"))
        return line.host + QLatin1Char(':') + QString::number(line.port);
    if (key == QLatin1String("latencyText"))
        return QString::number(line.pingMs) + QStringLiteral(" ms");
    if (key == QLatin1String("isActive"))
        return !context.activeExitId.isEmpty() && line.id == context.activeExitId;
    if (key == QLatin1String("isEntry"))
        return !context.entryId.isEmpty() && line.id == context.entryId;
    if (key == QLatin1String("insecure"))
        return qv::json::isTrue(line.params, "insecure");
    if (key.startsWith(QLatin1String("realDelay")))
        return realDelayValue(line, key, context);
    return {};
}

QVariantMap lineMap(const VpnLine &line, const LineContext &context) {
    QVariantMap out;
    for (const QByteArray &key : lineKeys()) {
        const QString k = QString::fromLatin1(key);
        out.insert(k, lineValue(line, k, context));
    }
    return out;
}

} // namespace ZalvoQml
