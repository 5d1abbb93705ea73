#pragma once

// Shared by the supervisor tests: a supervisor that opens its helpers to the test, a way to run
// a task to its end from a test function, a small HTTP proxy and a connectivity-check server,
// all on 127.0.0.1 with ports chosen by the system.

#include "core/tunnel_supervisor.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <memory>

class ProbeSupervisor : public TunnelSupervisor {
public:
    using TunnelSupervisor::TunnelSupervisor;

    using TunnelSupervisor::_allocatePort;
    using TunnelSupervisor::_applyDesktopSystemProxy;
    using TunnelSupervisor::_isProxyEndpointAlive;
    using TunnelSupervisor::_locateBinary;
    using TunnelSupervisor::_locateSingBox;
    using TunnelSupervisor::_restoreDesktopSystemProxy;
    using TunnelSupervisor::_waitForLocalPort;
    using TunnelSupervisor::coreServing;

    Settings &mutableSettings() { return m_settings; }
    int activePort() const { return m_activeProxyPort; }
    void setActivePort(int port) { _setActiveProxyPort(port); }
    bool proxyApplied() const { return m_systemProxy->m_systemProxyApplied; }
    const MacServiceProxySnapshotList &snapshots() const {
        return m_systemProxy->m_savedProxySnapshots;
    }
    QString apiSecret() const { return m_apiSecret; }
    bool hasCore() const { return m_core.hasCore(); }
    qint64 corePid() const { return m_core.coreProcessId(); }
    QString runtimeDirPath() const;
    // The state of a connection the journal describes: its services were pointed at the
    // journal's port (and before that at its former ports) and had the saved settings before.
    void adoptJournal(const ProxyJournal &journal);
    QList<ProxyJournal::Service> journalServices() const { return m_systemProxy->m_journalEntries; }
};

namespace supervisor_test {

template <typename T> QCoro::Task<T> catching(QCoro::Task<T> task, std::exception_ptr *error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return T{};
    }
}

inline QCoro::Task<> catchingVoid(QCoro::Task<> task, std::exception_ptr *error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

QString describe(std::exception_ptr error);

// Runs the task to its end in a nested event loop. A task that raises marks the test failed
// (waiting on a raising task directly would never return).
template <typename T> T run(QCoro::Task<T> task) {
    std::exception_ptr error;
    T value = QCoro::waitFor(catching(std::move(task), &error));
    if (error)
        QTest::qFail(qPrintable(QStringLiteral("task raised: ") + describe(error)), __FILE__,
                     __LINE__);
    return value;
}

inline void runVoid(QCoro::Task<> task) {
    std::exception_ptr error;
    QCoro::waitFor(catchingVoid(std::move(task), &error));
    if (error)
        QTest::qFail(qPrintable(QStringLiteral("task raised: ") + describe(error)), __FILE__,
                     __LINE__);
}

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char *m_name;
};

// A free port on 127.0.0.1 at this moment.
int freePort();

// Writes an executable shell script (a stand-in core) named `name` into `dir`; its path.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body);

// The smallest document the core runs: a mixed inbound, direct out, the control API with `secret`.
QString coreDocument(int mixedPort, int apiPort, const QString &secret);

// An HTTP proxy that understands CONNECT and absolute-URI requests and dials loopback only.
class LoopbackProxy : public QObject {
public:
    enum class Mode { Forward, HangUp, Silent };

    // On `port` of 127.0.0.1 (0: one the system chooses); listening() tells whether it got it.
    explicit LoopbackProxy(int port = 0);
    bool listening() const { return m_server.isListening(); }
    int port() const { return m_server.serverPort(); }
    QStringList requestLines; // first line of every request, in arrival order
    Mode mode = Mode::Forward;

private:
    void onConnection();
    void onHead(QTcpSocket *client, const QByteArray &head, const QByteArray &rest);

    QTcpServer m_server;
};

// Serves /generate_204 with a status chosen by the test.
class CheckServer {
public:
    CheckServer();
    int port() const { return m_port; }
    QString url() const;
    int status = 204;
    int hits = 0;

private:
    QHttpServer m_server;
    int m_port = 0;
};

} // namespace supervisor_test
