#pragma once

// Read-only values the controller hands to QML: the account, the bridge settings, the result of
// the last update check, and the one map form of a line that the lines model and the line
// queries share. Properties carry the records' JSON keys plus their derived values.

#include "models/zalvo_models.h"
#include "services/zalvo_update_info.h"

#include <QMetaType>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class UserAccountValue {
    Q_GADGET
    QML_VALUE_TYPE(userAccountValue)
    QML_UNCREATABLE("Read from ZalvoController.user")
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString plan READ plan CONSTANT)
    Q_PROPERTY(double usedGb READ usedGb CONSTANT)
    Q_PROPERTY(double quotaGb READ quotaGb CONSTANT)
    Q_PROPERTY(qint64 deviceLimit READ deviceLimit CONSTANT)
    Q_PROPERTY(QString expiresAt READ expiresAt CONSTANT)
    Q_PROPERTY(double remainGb READ remainGb CONSTANT)
    Q_PROPERTY(double usageRatio READ usageRatio CONSTANT)

public:
    UserAccountValue() = default;
    // Implicit: the controller's property reads the record itself.
    UserAccountValue(UserAccount account) : m(std::move(account)) {}

    QString email() const { return m.email; }
    QString plan() const;
    double usedGb() const { return m.usedGb; }
    double quotaGb() const { return m.quotaGb; }
    qint64 deviceLimit() const { return m.deviceLimit; }
    QString expiresAt() const { return m.expiresAt; }
    double remainGb() const { return m.remainGb(); }
    double usageRatio() const { return m.usageRatio(); }

private:
    UserAccount m;
};

class BridgeSettingsValue {
    Q_GADGET
    QML_VALUE_TYPE(bridgeSettingsValue)
    QML_UNCREATABLE("Read from ZalvoController.bridge")
    Q_PROPERTY(bool enabled READ enabled CONSTANT)
    Q_PROPERTY(QString entryId READ entryId CONSTANT)
    Q_PROPERTY(QString exitId READ exitId CONSTANT)
    Q_PROPERTY(bool lanShare READ lanShare CONSTANT)
    Q_PROPERTY(qint64 lanPort READ lanPort CONSTANT)
    Q_PROPERTY(bool lanGateway READ lanGateway CONSTANT)
    // Where the core's mixed inbound listens ("127.0.0.1", or "0.0.0.0" while the LAN shares it).
    Q_PROPERTY(QString listenAddress READ listenAddress CONSTANT)

public:
    BridgeSettingsValue() = default;
    // Implicit: the controller's property reads the record itself.
    BridgeSettingsValue(BridgeSettings bridge) : m(std::move(bridge)) {}

    bool enabled() const { return m.enabled; }
    QString entryId() const { return m.entryId; }
    QString exitId() const { return m.exitId; }
    bool lanShare() const { return m.lanShare; }
    qint64 lanPort() const { return m.lanPort; }
    bool lanGateway() const { return m.lanGateway; }
    QString listenAddress() const { return m.listenAddress(); }

private:
    BridgeSettings m;
};

// The result of an update check, or none (`valid` false: nothing checked yet, or the check
// failed).
class UpdateInfoValue {
    Q_GADGET
    QML_VALUE_TYPE(updateInfoValue)
    QML_UNCREATABLE("Read from ZalvoController.updateInfo")
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString latestVersion READ latestVersion CONSTANT)
    Q_PROPERTY(bool hasUpdate READ hasUpdate CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString downloadUrl READ downloadUrl CONSTANT)
    Q_PROPERTY(QString fallbackUrl READ fallbackUrl CONSTANT)
    Q_PROPERTY(QString sha256 READ sha256 CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes CONSTANT)
    Q_PROPERTY(QString sizeLabel READ sizeLabel CONSTANT)

public:
    UpdateInfoValue() = default;
    // Implicit: the controller's property reads the record itself.
    UpdateInfoValue(std::optional<ZalvoUpdateInfo> info) : m(std::move(info)) {}

    bool valid() const { return m.has_value(); }
    QString latestVersion() const { return m ? m->latestVersion : QString(); }
    bool hasUpdate() const { return m && m->hasUpdate; }
    QString notes() const { return m ? m->notes : QString(); }
    QString fileName() const { return m ? m->fileName : QString(); }
    QString downloadUrl() const { return m ? m->downloadUrl : QString(); }
    QString fallbackUrl() const { return m ? m->fallbackUrl : QString(); }
    QString sha256() const { return m ? m->sha256 : QString(); }
    qint64 sizeBytes() const { return m ? m->sizeBytes : 0; }
    QString sizeLabel() const { return m ? m->sizeLabel() : QString(); }

private:
    std::optional<ZalvoUpdateInfo> m;
};

class ZalvoController;

namespace ZalvoQml {

// The keys of a line as QML reads it (model roles and query results alike): every record key
// except the two that hold credentials in clear (`secret`, `ovpnContent`), which QML never
// needs and so never receives; `hasCredential` says whether the connection sequence would accept
// the line's credential. Then the
// derived values: `isOvpn`, `hostPort` ("host:port"), `latencyText` ("136 ms"),
// `isActive` (the line traffic leaves from) and `isEntry` (the bridge's entry line); the real
// latency: `realDelayKind` ("" never measured, "pending", "delay", "timeout", "failed",
// "untested"), `realDelayMs` (with "delay") and `realDelayText` ("136 ms", "超时", the core's
// error as plain text, "未测试").
const QList<QByteArray> &lineKeys();

// Context the derived keys need: the ids of the active exit line and of the bridge entry.
struct LineContext {
    QString activeExitId;
    QString entryId;
    // Where the real-latency keys are read (none: no result).
    const ZalvoController *controller = nullptr;
};

QVariantMap lineMap(const VpnLine &line, const LineContext &context);
QVariant lineValue(const VpnLine &line, const QString &key, const LineContext &context);

// `params` as QML reads it: the JSON object as a map.
QVariantMap paramsMap(const OrderedJson &params);

// A text kept in a record (a built-in line's note, a rule group's name) in the interface's
// language: the built-in texts are marked for translation where they are made and looked up
// here, when shown, so a language change needs only a refresh. Other texts pass unchanged.
QString modelText(const QString &stored);

} // namespace ZalvoQml
