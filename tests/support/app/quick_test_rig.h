#pragma once

#include "version.h"

// What the interface tests get besides the QML module: real controllers on the scripted
// supervisor, the state pokes a test needs to set a scene up (the way the controller's own
// commands and the backend would leave it), and one devbackend on loopback for the sign-in.
// Every test file's engine gets one as the singleton `Rig` of the test-only module `QuorvaneTest`
// (registerQuorvaneTestModule).

#include "support/controller_test_access.h"
#include "support/devbackend_process.h"
#include "support/scripted_supervisor.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

using Access = ZalvoControllerTestAccess;

// A stand-in for the core's control API on loopback: serves its list of connections, counts the
// reads, and takes what is closed out of the list.
class StandInControlApi : public QTcpServer {
public:
    QJsonArray connections;
    int reads = 0;
    QStringList closed; // ids, "*" for all

    explicit StandInControlApi(QObject *parent) : QTcpServer(parent) {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
            }
        });
    }

private:
    void answer(QTcpSocket *s) {
        QByteArray &pending = m_pending[s];
        pending += s->readAll();
        qsizetype end;
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) { // no bodies: GET and DELETE only
            const QList<QByteArray> request = pending.left(pending.indexOf("\r\n")).split(' ');
            pending.remove(0, end + 4);
            const QByteArray method = request.value(0);
            const QByteArray path = request.value(1);
            QByteArray status = "404 Not Found";
            QByteArray body;
            if (method == "GET" && path == "/connections") {
                ++reads;
                status = "200 OK";
                body = QJsonDocument(QJsonObject{{"connections", connections}})
                           .toJson(QJsonDocument::Compact);
            } else if (method == "DELETE" && path.startsWith("/connections")) {
                const QString id = QString::fromUtf8(path.mid(13));
                closed << (id.isEmpty() ? QStringLiteral("*") : id);
                for (qsizetype i = connections.size() - 1; i >= 0; --i)
                    if (id.isEmpty() || connections[i].toObject()["id"].toString() == id)
                        connections.removeAt(i);
                status = "204 No Content";
            }
            s->write("HTTP/1.1 " + status +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }
    QHash<QTcpSocket *, QByteArray> m_pending;
};

class UiTestRig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString backendUrl READ backendUrl CONSTANT)
public:
    UiTestRig(QString backendUrl, QObject *parent) : QObject(parent), m_backendUrl(backendUrl) {}

    QString backendUrl() const { return m_backendUrl; }

    // A new controller on the scripted supervisor, signed in, against devbackend. `overrides`
    // sets settings: demoEmail, demoPassword, apiBaseUrl, plainHttpServers, osascriptPath (a file:
    // URL). Owned by the rig.
    Q_INVOKABLE ZalvoController *makeController(const QVariantMap &overrides = {}) {
        Settings s = Settings::defaults();
        s.apiBaseUrl = overrides.value(QStringLiteral("apiBaseUrl"), m_backendUrl).toString();
        s.demoEmail = overrides.value(QStringLiteral("demoEmail")).toString();
        s.demoPassword = overrides.value(QStringLiteral("demoPassword")).toString();
        s.plainHttpServers =
            overrides.value(QStringLiteral("plainHttpServers"), s.plainHttpServers).toBool();
        if (overrides.contains(QStringLiteral("osascriptPath")))
            s.osascriptPath =
                QUrl(overrides.value(QStringLiteral("osascriptPath")).toString()).toLocalFile();
        auto sup = std::make_unique<ScriptedSupervisor>(s);
        m_supervisors.append(sup.get());
        auto *c = new ZalvoController(s, nullptr, std::move(sup), this);
        QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
        return c;
    }

    Q_INVOKABLE void setLoggedIn(ZalvoController *c, bool on) {
        Access::session(c).isLoggedIn = on;
        c->notify();
    }
    Q_INVOKABLE void setTvMode(ZalvoController *c, bool on) { c->setTvMode(on); }
    Q_INVOKABLE void logout(ZalvoController *c) { c->logout(); }
    Q_INVOKABLE void setConnected(ZalvoController *c, bool on) {
        Access::connection(c).tunnelState = on ? TunnelState::connected : TunnelState::disconnected;
        c->notify();
    }
    // What an update check leaves behind: a newer version, or none.
    Q_INVOKABLE void setUpdate(ZalvoController *c, bool hasUpdate) {
        ZalvoUpdateInfo info;
        info.hasUpdate = hasUpdate;
        info.latestVersion = hasUpdate ? QStringLiteral("1.5.0") : QStringLiteral(QUORVANE_VERSION);
        Access::update(c).updateInfo = info;
        c->notify();
    }
    // What a sync leaves behind: the account's figures and `deviceCount` devices.
    Q_INVOKABLE void setAccount(ZalvoController *c, const QString &email, double usedGb,
                                double quotaGb, int deviceLimit, int deviceCount) {
        Access::session(c).user.email = email;
        Access::session(c).user.usedGb = usedGb;
        Access::session(c).user.quotaGb = quotaGb;
        Access::session(c).user.deviceLimit = deviceLimit;
        Access::session(c).devices.clear();
        for (int i = 0; i < deviceCount; ++i) {
            DeviceSession d;
            d.id = QStringLiteral("dev_%1").arg(i);
            d.name = QStringLiteral("设备 %1").arg(i);
            Access::session(c).devices.append(d);
        }
        c->notify();
    }
    // What a bootstrap from the backend leaves behind: `payloadJson` is its answer's body.
    Q_INVOKABLE void applyBootstrap(ZalvoController *c, const QString &payloadJson) {
        c->_applyBootstrapPayload(OrderedJson::parse(payloadJson.toStdString()));
    }
    // Where an update check or an install stands: the stage, its progress and the release.
    Q_INVOKABLE void setUpdateState(ZalvoController *c, int stage, double progress, bool hasUpdate,
                                    const QString &notes) {
        ZalvoUpdateInfo info;
        info.hasUpdate = hasUpdate;
        info.latestVersion = hasUpdate ? QStringLiteral("1.5.0") : QStringLiteral(QUORVANE_VERSION);
        info.notes = notes;
        Access::update(c).updateInfo = info;
        Access::update(c).updateStage = static_cast<UpdateStage>(stage);
        Access::update(c).updateProgress = progress;
        c->notify();
    }
    // How the scripted core answers the next starts: up on `port`, or the failure `message`.
    Q_INVOKABLE void scriptStarts(ZalvoController *c, bool ok, int port,
                                  const QString &message = {}) {
        auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor());
        sup->defaultStart = ScriptedStart{ok                  ? okStart(port)
                                          : message.isEmpty() ? failedStart()
                                                              : failedStart(message)};
    }
    Q_INVOKABLE int startCount(ZalvoController *c) const {
        auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor());
        return sup ? sup->startCount : 0;
    }
    // ---- the connect and lines screens' scenes
    // 0 disconnected, 1 connecting, 2 connected: what a connection sequence leaves mid-way.
    Q_INVOKABLE void setTunnelState(ZalvoController *c, int state) {
        Access::connection(c).tunnelState = TunnelState(state);
        c->notify();
    }
    // What the uptime tick and the traffic samples leave behind.
    Q_INVOKABLE void setTraffic(ZalvoController *c, qint64 seconds, qint64 down, qint64 up) {
        Access::connection(c).connectedSeconds = seconds;
        Access::connection(c).downRate = down;
        Access::connection(c).upRate = up;
        Q_EMIT c->trafficChanged();
    }
    // An update check's result and the installer's progress: hasUpdate, latestVersion, notes,
    // sizeBytes, stage (Zalvo.UpdateStage), progress, message.
    Q_INVOKABLE void setUpdateState(ZalvoController *c, const QVariantMap &u) {
        ZalvoUpdateInfo info;
        info.hasUpdate = u.value(QStringLiteral("hasUpdate")).toBool();
        info.latestVersion =
            u.value(QStringLiteral("latestVersion"), QStringLiteral("1.5.0")).toString();
        info.notes = u.value(QStringLiteral("notes")).toString();
        info.sizeBytes = u.value(QStringLiteral("sizeBytes")).toLongLong();
        Access::update(c).updateInfo = info;
        Access::update(c).updateStage = UpdateStage(u.value(QStringLiteral("stage")).toInt());
        Access::update(c).updateProgress = u.value(QStringLiteral("progress")).toDouble();
        if (u.contains(QStringLiteral("message")))
            Access::update(c).updateMessage = u.value(QStringLiteral("message")).toString();
        c->notify();
    }
    // What the backend, a ping or a rename may leave on a line: name, note, warning, pingMs,
    // enabled.
    Q_INVOKABLE void setLine(ZalvoController *c, const QString &id, const QVariantMap &fields) {
        for (const VpnLinePtr &line : Access::policy(c).lines) {
            if (line->id != id)
                continue;
            if (fields.contains(QStringLiteral("name")))
                line->name = fields.value(QStringLiteral("name")).toString();
            if (fields.contains(QStringLiteral("note")))
                line->note = fields.value(QStringLiteral("note")).toString();
            if (fields.contains(QStringLiteral("warning")))
                line->warning = fields.value(QStringLiteral("warning")).toString();
            if (fields.contains(QStringLiteral("pingMs")))
                line->pingMs = fields.value(QStringLiteral("pingMs")).toLongLong();
            if (fields.contains(QStringLiteral("enabled")))
                line->enabled = fields.value(QStringLiteral("enabled")).toBool();
            if (fields.contains(QStringLiteral("insecure")))
                line->params["insecure"] = fields.value(QStringLiteral("insecure")).toBool();
        }
        c->notify();
    }
    Q_INVOKABLE void setKeepAliveCounts(ZalvoController *c, qint64 patrols, qint64 selfHeals) {
        Access::connection(c).keepAliveCount = patrols;
        Access::connection(c).selfHealCount = selfHeals;
        c->notify();
    }
    Q_INVOKABLE void setLocalPort(ZalvoController *c, qint64 port) {
        Access::connection(c).localPort = port;
        c->notify();
    }

    // What a pairing start leaves behind.
    Q_INVOKABLE void setPairCode(ZalvoController *c, const QString &code) {
        Access::session(c).tvPairCode = code;
        c->notify();
    }
    // Every start of the scripted supervisor takes this long (a command that is under way).
    Q_INVOKABLE void setStartDelay(ZalvoController *c, int ms) {
        if (auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor()))
            sup->startDelayMs = ms;
    }
    // The next tunnel start fails with `message`, as a line whose handshake fails would.
    Q_INVOKABLE void failNextStart(ZalvoController *c, const QString &message) {
        if (auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor()))
            sup->starts.append(ScriptedStart{failedStart(message)});
    }
    // A traffic sample of the running core, through the callback the supervisor was given.
    Q_INVOKABLE bool playTraffic(ZalvoController *c, qint64 down, qint64 up) {
        auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor());
        if (!sup || !sup->lastTraffic)
            return false;
        sup->lastTraffic(down, up);
        return true;
    }
    // Lines in the controller's client log, as its own events and the core's output write them:
    // `count` lines "<text> <n>" at `level` (0 debug … 3 error) from "client" or "core".
    Q_INVOKABLE void writeClientLog(ZalvoController *c, int level, const QString &source,
                                    const QString &text, int count = 1) {
        for (int i = 0; i < count; ++i)
            c->clientLog().write(qv::ZalvoLog::Level(level), source,
                                 count == 1 ? text : QStringLiteral("%1 %2").arg(text).arg(i));
    }
    Q_INVOKABLE QStringList supervisorLog(ZalvoController *c) const {
        auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor());
        return sup ? sup->log : QStringList();
    }

    // The connections page of `c` reads `connections` (the core's items) from a stand-in API.
    Q_INVOKABLE void serveConnections(ZalvoController *c, const QVariantList &connections) {
        auto *sup = dynamic_cast<ScriptedSupervisor *>(&c->supervisor());
        StandInControlApi *&api = m_apis[c];
        if (!api)
            api = new StandInControlApi(this);
        api->connections = QJsonArray::fromVariantList(connections);
        sup->api = {int(api->serverPort()), QStringLiteral("stand-in")};
    }
    Q_INVOKABLE int connectionReads(ZalvoController *c) const {
        return m_apis.value(c) ? m_apis.value(c)->reads : 0;
    }
    Q_INVOKABLE QStringList closedConnections(ZalvoController *c) const {
        return m_apis.value(c) ? m_apis.value(c)->closed : QStringList();
    }

    // Replaces devbackend's faults (its control endpoint), e.g. {"login": {"delayMs": 1500}}.
    Q_INVOKABLE bool setBackendFaults(const QVariantMap &faults) {
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(m_backendUrl + QStringLiteral("/__control/faults")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply =
            nam.post(request, QJsonDocument::fromVariant(faults).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError;
    }

private:
    QString m_backendUrl;
    QList<ScriptedSupervisor *> m_supervisors;
    QHash<ZalvoController *, StandInControlApi *> m_apis;
};

// Registers the module `QuorvaneTest` 1.0 with the singleton `Rig`: a UiTestRig against the
// devbackend at `backendUrl`, one for each engine and owned by it. Before the first engine.
void registerQuorvaneTestModule(const QString &backendUrl);
