// The dev stack's HTTPS connectivity check: a TLS server with a certificate made for the run is
// trusted through the dev setting naming that certificate, and only then.

#include "settings/settings_dev_override.h"
#include "support/supervisor_support.h"

#include <QFile>
#include <QHttpServer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace supervisor_test;

class TestDevTrustedRoots : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void httpsCheckTrustsTheNamedCertificate_data() {
        QTest::addColumn<bool>("named");
        QTest::addRow("certificate named by the dev setting") << true;
        QTest::addRow("system roots only") << false;
    }
    void httpsCheckTrustsTheNamedCertificate() {
        QFETCH(bool, named);
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        // Made like the dev stack makes its per-run certificate.
        const QString cert = m_dir.filePath(QStringLiteral("dev-cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("dev-key.pem"));
        if (!QFile::exists(cert)) {
            QProcess gen;
            gen.start(openssl,
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                       "-keyout", key, "-out", cert});
            QVERIFY(gen.waitForFinished(30000));
            QCOMPARE(gen.exitCode(), 0);
        }
        QFile certFile(cert), keyFile(key);
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        QHttpServer server;
        int hits = 0;
        server.route(QStringLiteral("/generate_204"), [&hits](const QHttpServerRequest &) {
            ++hits;
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent);
        });
        server.sslSetup(QSslCertificate(&certFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Rsa));
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        LoopbackProxy proxy;

        // The setting arrives the way the dev stack hands it over: through the override file.
        Settings s;
        s.networksetupPath = m_dir.filePath(QStringLiteral("no-networksetup"));
        s.connectivityCheckHttpsUrl = QStringLiteral("https://127.0.0.1:%1/generate_204").arg(port);
        s.connectivityCheckHttpUrl.clear();
        if (named) {
            const QString overrides = m_dir.filePath(QStringLiteral("dev-settings.json"));
            QFile f(overrides);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"devTrustedRootsFile\": \"" + cert.toUtf8() + "\"}");
            f.close();
            QCOMPARE(devsettings::applyOverrideFile(s, overrides), QString());
            QCOMPARE(s.devTrustedRootsFile, cert);
        }
        ProbeSupervisor sup(s);
        const TunnelCheckResult result = run(sup.verifyProxyTunnel(proxy.port()));
        QCOMPARE(proxy.requestLines,
                 QStringList{QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(port)});
        if (named) {
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(hits, 1);
        } else {
            QVERIFY(!result.ok);
            QCOMPARE(result.error, QStringLiteral("TLS 握手失败"));
            QCOMPARE(hits, 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestDevTrustedRoots)
#include "tst_dev_trusted_roots.moc"
