#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "services/zalvo_list_models.h"

#include <QCoroQmlTask>

class ZalvoController;

// The part of the controller's QML surface whose names the C++ side also uses with C++ types:
// the coroutine commands (C++ awaits a QCoro::Task, QML gets a QCoro::QmlTask it can `.then()`),
// the line queries (C++ gets the shared line, QML a map) and the routing test. ZalvoController
// derives from this class and declares the C++ forms under the same names, which hides these
// from C++ callers; QML finds them here through the meta-object. Every entry forwards to the
// controller and converts the result. The state properties are ZalvoController's own.
class ZalvoControllerQml : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    // The application's version text (major.minor.patch), for the texts that show it.
    Q_PROPERTY(QString appVersion READ readAppVersion CONSTANT)
    // Deployment data the screens show or prefill.
    Q_PROPERTY(QString demoEmail READ demoEmail CONSTANT)
    Q_PROPERTY(QString demoPassword READ demoPassword CONSTANT)
    Q_PROPERTY(QString tvFriendlyLineFrom READ tvFriendlyLineFrom CONSTANT)
    Q_PROPERTY(QString tvFriendlyLineTo READ tvFriendlyLineTo CONSTANT)

    // The lists, as models that update rows in place (roles: docs/controller-surface.md).
    Q_PROPERTY(ZalvoListModel *lineModel READ lineModel CONSTANT)
    Q_PROPERTY(ZalvoListModel *groupModel READ groupModel CONSTANT)
    Q_PROPERTY(ZalvoListModel *customRuleModel READ customRuleModel CONSTANT)
    Q_PROPERTY(ZalvoListModel *deviceModel READ deviceModel CONSTANT)

public:
    // ---- Connection (results: bool, or nothing)
    Q_INVOKABLE QCoro::QmlTask connect();
    Q_INVOKABLE QCoro::QmlTask toggleTunnel();
    Q_INVOKABLE QCoro::QmlTask disconnect();
    Q_INVOKABLE QCoro::QmlTask connectToLine(const QString &id);
    Q_INVOKABLE QCoro::QmlTask onAppResumed();

    // ---- Commands that wait
    Q_INVOKABLE QCoro::QmlTask applyBridge(const QString &entryId, const QString &exitId);
    Q_INVOKABLE QCoro::QmlTask pickOvpnFile();
    Q_INVOKABLE QCoro::QmlTask pingAllLines();
    Q_INVOKABLE QCoro::QmlTask hideToStatusBar();
    Q_INVOKABLE QCoro::QmlTask minimizeWindow();

    // ---- Backend
    Q_INVOKABLE QCoro::QmlTask trySyncFromServer();
    Q_INVOKABLE QCoro::QmlTask trySyncFromServer(const QString &email, const QString &password);
    // {signedIn, error}: the account screen's resynchronisation with the session's token.
    Q_INVOKABLE QCoro::QmlTask resyncFromServer();
    Q_INVOKABLE QCoro::QmlTask login(const QString &email, const QString &password,
                                     const QString &serverAddress);
    Q_INVOKABLE QCoro::QmlTask startTvPairing();

    // ---- Self-update
    Q_INVOKABLE QCoro::QmlTask checkForUpdate(bool manual);
    Q_INVOKABLE QCoro::QmlTask performSelfUpdate();

    // ---- Queries: a line as a map with the keys of ZalvoQml::lineKeys()
    Q_INVOKABLE QVariantList enabledLines() const;
    Q_INVOKABLE QVariantMap findLine(const QString &id) const;
    Q_INVOKABLE QVariantMap activeExitLine() const;
    Q_INVOKABLE QVariantMap activeEntryLine() const;
    // The line, or null when no enabled line is an OpenVPN line.
    Q_INVOKABLE QVariant primaryOvpnLine() const;
    // {action, explanation}
    Q_INVOKABLE QVariantMap testRoutingTarget(const QString &target) const;

    // Made on first use, then kept.
    ZalvoListModel *lineModel();
    ZalvoListModel *groupModel();
    ZalvoListModel *customRuleModel();
    ZalvoListModel *deviceModel();

    static QString readAppVersion();
    QString demoEmail() const;
    QString demoPassword() const;
    QString tvFriendlyLineFrom() const;
    QString tvFriendlyLineTo() const;

private:
    friend class ZalvoController;
    explicit ZalvoControllerQml(QObject *parent) : QObject(parent) {}

    ZalvoController *controller();
    const ZalvoController *controller() const;

    ZalvoListModel *m_lineModel = nullptr;
    ZalvoListModel *m_groupModel = nullptr;
    ZalvoListModel *m_customRuleModel = nullptr;
    ZalvoListModel *m_deviceModel = nullptr;
};
