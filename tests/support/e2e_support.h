#pragma once

// Shared by the tests that start the real executable against the development stand-ins.

#include "support/process_probe.h"
#include "support/standin_state.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

namespace e2e {

// The built-in catalog with every server on this machine, so nothing leaves loopback.
inline QString loopbackCatalog() {
    QFile f(QStringLiteral(QV_SOURCE_DIR "/src/app/settings/catalog.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonArray lines = QJsonDocument::fromJson(f.readAll()).array();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        QJsonObject line = it->toObject();
        line[QStringLiteral("host")] = QStringLiteral("127.0.0.1");
        *it = line;
    }
    return QString::fromLatin1(QJsonDocument(lines).toJson(QJsonDocument::Compact).toBase64());
}

// A connectivity check that answers 204 to the first `answers` requests and then holds every
// further request open without a word, so a client stays inside its tunnel check.
class HoldingCheck : public QObject {
public:
    explicit HoldingCheck(int answerFirst) : answers(answerFirst) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_heads[s] += s->readAll();
                    if (!m_heads[s].contains("\r\n\r\n"))
                        return;
                    m_heads.remove(s);
                    if (answers > 0) {
                        --answers;
                        s->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
                    } else {
                        ++held;
                    }
                });
            }
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(m_server.serverPort());
    }
    int answers;
    int held = 0; // requests being held

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_heads;
};

// The outside the executable talks to: a backend (and release feed) that drops every connection,
// and a connectivity check that answers 204.
class StandIns {
public:
    StandIns() {
        m_deadBackend.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_deadBackend, &QTcpServer::newConnection, &m_deadBackend, [this] {
            while (QTcpSocket *s = m_deadBackend.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        m_check.route(QStringLiteral("/generate_204"), [] {
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent);
        });
        m_checkPort = m_check.listen(QHostAddress::LocalHost, 0);
    }
    bool ready() const { return m_deadBackend.isListening() && m_checkPort > 0; }
    QString backendUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_deadBackend.serverPort());
    }
    QString checkUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(m_checkPort);
    }

private:
    QTcpServer m_deadBackend;
    QHttpServer m_check;
    quint16 m_checkPort = 0;
};

// The development settings file's content for a client that talks only to `standIns`, this
// machine's macOS tool stand-ins and loopback lines. The core and the guardian are not named.
inline QJsonObject devSettings(const StandIns &standIns) {
    const QString backend = standIns.backendUrl();
    const QString check = standIns.checkUrl();
    return QJsonObject{
        {"apiBaseUrl", backend},
        {"releaseFeedUrl", backend + QStringLiteral("/feed")},
        {"connectivityCheckHttpsUrl", check},
        {"connectivityCheckHttpUrl", check},
        {"networksetupPath", QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup")},
        {"osascriptPath", QStringLiteral(QV_FIXTURES_DIR "/bin/osascript")},
        {"heartbeatPeriodMs", 3600000},
        {"updateKickoffDelayMs", 3600000},
        {"catalogBase64", loopbackCatalog()},
    };
}

// Starts `program` headless with `settings` as its development settings file. `dir` holds the
// file, the client's home ("home") and the networksetup stand-in's state ("networksetup.json").
inline bool startClient(QProcess &app, const QString &program, const QJsonObject &settings,
                        const QDir &dir) {
    QFile file(dir.filePath(QStringLiteral("dev-settings.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(settings).toJson()) < 0)
        return false;
    file.close();
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVANE_DEV_SETTINGS"), file.fileName());
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("NETWORKSETUP_STATE"),
               dir.filePath(QStringLiteral("networksetup.json")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    return app.waitForStarted(10000);
}

// The "Wi-Fi" service in the networksetup stand-in's state file.
inline QJsonObject wifiService(const QString &networksetupState) {
    return standin::service(networksetupState, QStringLiteral("Wi-Fi"));
}

// The three proxies of the "Wi-Fi" service (web, secure web, SOCKS): on or off.
inline QList<bool> wifiProxiesOn(const QString &networksetupState) {
    return standin::proxiesOn(networksetupState, QStringLiteral("Wi-Fi"));
}

// Waits until the client has pointed the Wi-Fi service at its port; false when it ended first.
inline bool waitUntilConnected(QProcess &app, const QString &networksetupState) {
    const auto on = [&] {
        return wifiProxiesOn(networksetupState) == QList<bool>{true, true, true};
    };
    // Either ends the wait; only the first is success.
    (void)QTest::qWaitFor([&] { return app.state() != QProcess::Running || on(); }, 30000);
    return app.state() == QProcess::Running && on();
}

// Sends SIGTERM to the client and waits for it to end; a client still running after 10 s is
// killed, and false says so.
inline bool terminateAndWait(QProcess &app) {
    ::kill(pid_t(app.processId()), SIGTERM);
    const bool ended = QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, 10000);
    if (!ended) {
        app.kill();
        app.waitForFinished(2000);
    }
    return ended;
}

} // namespace e2e
