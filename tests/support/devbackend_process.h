#pragma once

// Starts tools/devbackend as a real process on a kernel-chosen port for a test, with a scenario
// given as JSON text. Stops it when the object goes away.
//
//   DevBackendProcess backend;
//   QVERIFY2(backend.start(R"({"control": true})"), qPrintable(backend.error()));
//   QUrl url = backend.url("/generate_204");

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class DevBackendProcess {
public:
    DevBackendProcess() = default;
    DevBackendProcess(const DevBackendProcess &) = delete;
    DevBackendProcess &operator=(const DevBackendProcess &) = delete;
    ~DevBackendProcess() { stop(); }

    static QString program() { return QStringLiteral(QV_BIN_DIR "/devbackend"); }

    // tools/devbackend/scenarios/default.json, what `make run` serves; empty if unreadable.
    static QByteArray defaultScenario() {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/tools/devbackend/scenarios/default.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes the scenario to a private directory (files it names relative to itself can be put
    // there with dir()), starts the backend and waits for its "listening" line.
    bool start(const QByteArray &scenarioJson, const QStringList &extraArgs = {}) {
        const QString path = m_dir.filePath(QStringLiteral("scenario.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(scenarioJson) != scenarioJson.size()) {
            m_error = QStringLiteral("cannot write the scenario");
            return false;
        }
        f.close();
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--scenario"), path};
        args += extraArgs;
        m_proc.setProgram(program());
        m_proc.setArguments(args);
        m_proc.start();
        if (!m_proc.waitForStarted(5000)) {
            m_error = m_proc.errorString();
            return false;
        }
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith("listening 127.0.0.1:"))
                    m_port = quint16(line.mid(int(sizeof("listening 127.0.0.1:")) - 1).toUInt());
                else if (line.startsWith("listening-tls 127.0.0.1:"))
                    m_tlsPort =
                        quint16(line.mid(int(sizeof("listening-tls 127.0.0.1:")) - 1).toUInt());
                if (m_port && (m_tlsPort || !extraArgs.contains(QStringLiteral("--tls-port"))))
                    return true;
            }
            if (m_proc.state() == QProcess::NotRunning) {
                m_error = QString::fromUtf8(m_proc.readAllStandardError());
                return false;
            }
            m_proc.waitForReadyRead(100);
        }
        m_error = QStringLiteral("devbackend did not report its port");
        return false;
    }

    void stop() {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(2000)) {
                m_proc.kill();
                m_proc.waitForFinished(2000);
            }
        }
    }

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QUrl url(const QString &pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }
    QString dir() const { return m_dir.path(); }
    QString error() const { return m_error; }
    QProcess &process() { return m_proc; }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QString m_error;
};
