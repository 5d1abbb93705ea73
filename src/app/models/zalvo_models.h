#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <memory>

using OrderedJson = nlohmann::ordered_json;

// The enums QML reads as Zalvo.TunnelState etc. (registered by the App library's QML module).
namespace Zalvo {
Q_NAMESPACE

enum class TunnelState { disconnected, connecting, connected };
Q_ENUM_NS(TunnelState)

enum class UpdateStage {
    idle,
    checking,
    available,
    upToDate,
    downloading,
    verifying,
    installing,
    error
};
Q_ENUM_NS(UpdateStage)
} // namespace Zalvo

using TunnelState = Zalvo::TunnelState;
using UpdateStage = Zalvo::UpdateStage;

// "TunnelState.connected", "UpdateStage.upToDate": the enumeration's name, a dot, the member.
QString toText(TunnelState s);
QString toText(UpdateStage s);

// Coercions shared by every reader (a missing key and a null value are the same).
namespace ZalvoJson {
// Text form of any JSON value: texts as they are, 5 as "5", true as "true".
QString textOf(const OrderedJson &v);
// Text field: absent/null gives the default, anything else its text form.
QString text(const OrderedJson &obj, const char *key, const QString &def);
// Integer field: a JSON integer as is; anything else parsed from its text form, else the default.
qint64 integer(const OrderedJson &obj, const char *key, qint64 def);
// Truth field: true unless the value is exactly JSON false.
bool truth(const OrderedJson &obj, const char *key);
// Text list: array elements as trimmed texts without empty ones; any other value gives none.
QStringList textList(const OrderedJson &obj, const char *key);
// Throws ZalvoTypeError when `v` is not an object.
void requireObject(const OrderedJson &v, const char *what);
} // namespace ZalvoJson

// One proxy or VPN line (server endpoint with its credentials).
class VpnLine {
public:
    QString id;
    QString name; // mutable
    QString note; // mutable
    QString protocol = QStringLiteral("AnyTLS");
    QString scheme = QStringLiteral("anytls");
    QString host;
    qint64 port = 443;
    QString secret;
    QString ovpnContent;
    QString credentialMask = QStringLiteral("\u2022\u2022\u2022\u2022");
    qint64 pingMs = 45; // mutable
    bool enabled = true;
    QString warning;
    OrderedJson params = OrderedJson::object();

    static VpnLine fromJson(const OrderedJson &json);

    bool isOvpn() const;
};

using VpnLinePtr = std::shared_ptr<VpnLine>;
using VpnLineList = QList<VpnLinePtr>;

// The signed-in account summary. Immutable; replaced whole.
class UserAccount {
public:
    QString email;
    QString plan = QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "Pro 套餐"));
    double usedGb = 142.8;
    double quotaGb = 500;
    qint64 deviceLimit = 5;
    QString expiresAt = QStringLiteral("2027-12-31");

    // `demoEmail` is the default of `email` (the demo account e-mail setting).
    static UserAccount fromJson(const OrderedJson &json, const QString &demoEmail = {});

    double remainGb() const;
    double usageRatio() const;

    bool operator==(const UserAccount &) const = default;
};

// The two-hop bridge and LAN-sharing settings; every field is changed in place by the controller.
class BridgeSettings {
public:
    bool enabled = true;
    QString entryId;
    QString exitId;
    bool lanShare = false; // the LAN reaches the proxy only when asked for
    qint64 lanPort = 7890;
    bool lanGateway = true;

    // The line traffic leaves from, given the user's selection: with the bridge on its exit;
    // otherwise the selection, or the bridge's exit while nothing is selected.
    QString exitLineId(const QString &activeLineId) const {
        return enabled || activeLineId.isEmpty() ? exitId : activeLineId;
    }
    // Where the core's mixed inbound listens: on every interface only while the LAN shares it.
    QString listenAddress() const {
        return lanShare ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1");
    }

    static BridgeSettings fromJson(const OrderedJson &json);
};

// One device signed in to the account. Immutable.
class DeviceSession {
public:
    QString id;
    QString name;
    QString os;
    QString lastSeen = QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "当前在线"));
    bool isCurrent = false;

    static DeviceSession fromJson(const OrderedJson &json, const QString &currentDeviceName);
};

// One user-defined routing rule. Immutable.
class CustomRuleItem {
public:
    QString id;
    QString type = QStringLiteral("DOMAIN-SUFFIX");
    QString pattern;
    QString action = QStringLiteral("proxy");
    QString note;

    static CustomRuleItem fromJson(const OrderedJson &json);
};

// One built-in scene rule group. Only `action` changes after construction.
class RuleGroupConfig {
public:
    QString id;
    QString name;
    QString description;
    QString action = QStringLiteral("proxy"); // mutable
    bool enabled = true;
    QStringList domainSuffix;
    QStringList domainKeyword;
    QStringList ipCidr;

    static RuleGroupConfig fromJson(const OrderedJson &json);

    int totalRuleCount() const;
};
