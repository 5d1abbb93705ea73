#include "services/controller_state.h"

#include "core/routing_rules_engine.h"
#include "version.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

QList<CustomRuleItem> sampleCustomRules() {
    auto rule = [](const char *id, const char *type, const char *pattern, const char *action,
                   const QString &note) {
        CustomRuleItem r;
        r.id = QLatin1String(id);
        r.type = QLatin1String(type);
        r.pattern = QLatin1String(pattern);
        r.action = QLatin1String(action);
        r.note = note;
        return r;
    };
    return {
        rule("cr_1", "DOMAIN-SUFFIX", "openai.com", "proxy",
             QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "OpenAI 接口强制走纯净住宅出口"))),
        rule("cr_2", "DOMAIN-SUFFIX", "bilibili.com", "direct",
             QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "国内视频主站直连满速"))),
        rule("cr_3", "IP-CIDR", "192.168.31.0/24", "direct",
             QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "家庭 NAS 与客厅电视局域网互通"))),
        rule("cr_4", "DOMAIN-SUFFIX", "doubleclick.net", "reject",
             QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "拦截广告追踪域名"))),
    };
}

QList<DeviceSession> sampleDevices() {
    auto device = [](const char *id, const QString &name, const QString &os,
                     const QString &lastSeen, bool current) {
        DeviceSession d;
        d.id = QLatin1String(id);
        d.name = name;
        d.os = os;
        d.lastSeen = lastSeen;
        d.isCurrent = current;
        return d;
    };
    return {
        device("d_mac", QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "当前设备")),
               QStringLiteral("macOS / Desktop"),
               QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "当前在线")), true),
        device("d_win", QStringLiteral("Workstation-Win11"), QStringLiteral("Windows 11"),
               QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "12 分钟前")), false),
        device("d_ios", QStringLiteral("iPhone 16 Pro"), QStringLiteral("iOS 18"),
               QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "当前在线")), false),
    };
}

} // namespace

SessionState SessionState::initial(const Settings &settings) {
    SessionState s;
    s.apiBaseUrl = settings.apiBaseUrl;
    s.user.email = settings.demoEmail;
    s.devices = sampleDevices();
    return s;
}

QString UpdateState::startMessage() {
    return QCoreApplication::translate("ZalvoController", "当前版本 v%1 · 自动更新已开启")
        .arg(QStringLiteral(QUORVANE_VERSION));
}

UpdateState UpdateState::initial() {
    UpdateState s;
    s.updateMessage = startMessage();
    return s;
}

PolicyState PolicyState::initial(const Settings &settings) {
    PolicyState s;
    s.routeMode = QStringLiteral("rule");
    s.finalAction = QStringLiteral("proxy");
    s.activeLineId = QStringLiteral("builtin_6");
    s.groups = RoutingRulesEngine::defaultGroups();
    s.customRules = sampleCustomRules();
    s.bridge.enabled = true;
    s.bridge.entryId = QStringLiteral("builtin_3");
    s.bridge.exitId = QStringLiteral("builtin_6");
    s.lines = readCatalog(settings.catalogBase64);
    return s;
}

VpnLineList PolicyState::readCatalog(const QString &catalogBase64) {
    try {
        const auto decoded = QByteArray::fromBase64Encoding(
            catalogBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fallbackLines();
        // The parser rejects malformed UTF-8 inside the text, so no replacement character slips in.
        const auto json = OrderedJson::parse(decoded.decoded.begin(), decoded.decoded.end());
        if (!json.is_array())
            return fallbackLines();
        VpnLineList out;
        for (const auto &element : json)
            out.append(std::make_shared<VpnLine>(VpnLine::fromJson(element)));
        if (out.isEmpty())
            return fallbackLines();
        return out;
    } catch (...) {
        return fallbackLines();
    }
}

VpnLineList PolicyState::fallbackLines() {
    struct Row {
        const char *id, *protocol, *scheme;
        int port, pingMs;
        const char *name, *host;
        QString note, warning;
    };
    const Row rows[] = {
        {"builtin_6",
         "AnyTLS",
         "anytls",
         8443,
         136,
         "洛杉矶 原生住宅 01",
         "us-la-res01.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美国原生住宅")),
         {}},
        {"builtin_3",
         "Hysteria2",
         "hysteria2",
         28443,
         28,
         "香港 高速中转 03",
         "hk-relay03.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "低延迟高速中转")),
         {}},
        {"builtin_7",
         "AnyTLS",
         "anytls",
         443,
         69,
         "圣何塞 dc9 主线 07",
         "us-sjc-dc9-07.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美西高速主线")),
         {}},
        {"builtin_4",
         "TUIC",
         "tuic",
         29443,
         31,
         "东京 游戏专线 04",
         "jp-tyo-game04.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "游戏/语音低延迟")),
         {}},
        {"builtin_5",
         "VLESS",
         "vless",
         2053,
         34,
         "新加坡 直连 05",
         "sg-direct05.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "高稳定直连")),
         {}},
        {"builtin_2",
         "AnyTLS",
         "anytls",
         8443,
         36,
         "台北 日常 02",
         "tw-tpe02.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "日常网页视频")),
         {}},
        {"builtin_8", "AnyTLS", "anytls", 443, 135, "达拉斯 静态住宅 08",
         "us-dfw-static08.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美国静态住宅")),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "建议走桥接"))},
        {"builtin_1", "Trojan", "trojan", 443, 999, "法兰克福 备用 01",
         "de-fra-backup01.lines.quorvane.test",
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "备用通用线路")),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "远端维护中"))},
    };
    VpnLineList out;
    for (const Row &r : rows) {
        auto l = std::make_shared<VpnLine>();
        l->id = QLatin1String(r.id);
        l->protocol = QLatin1String(r.protocol);
        l->scheme = QLatin1String(r.scheme);
        l->port = r.port;
        l->pingMs = r.pingMs;
        l->name = QString::fromUtf8(r.name);
        l->host = QLatin1String(r.host);
        l->note = r.note;
        l->warning = r.warning;
        out.append(l);
    }
    return out;
}
