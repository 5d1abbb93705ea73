// devbackend: development stand-in for the service backend. See docs/devbackend.md.
#include "backend_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <cstdio>

using namespace devbackend;

namespace {

int failStart(const QString &why) {
    std::fprintf(stderr, "devbackend: %s\n", qPrintable(why));
    return 2;
}

std::optional<quint16> portOption(const QCommandLineParser &p, const QString &name) {
    bool ok = false;
    const uint v = p.value(name).toUInt(&ok);
    if (!ok || v > 65535)
        return std::nullopt;
    return quint16(v);
}

int run(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development stand-in for the service backend (127.0.0.1 only)."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."), QStringLiteral("FILE")},
        {QStringLiteral("port"), QStringLiteral("HTTP port, 0 = any free port (default 8787)."),
         QStringLiteral("N"), QStringLiteral("8787")},
        {QStringLiteral("tls-port"), QStringLiteral("Also serve HTTPS on this port (0 = any)."),
         QStringLiteral("N")},
        {QStringLiteral("tls-cert"), QStringLiteral("PEM certificate for HTTPS."),
         QStringLiteral("FILE")},
        {QStringLiteral("tls-key"), QStringLiteral("PEM private key for HTTPS."),
         QStringLiteral("FILE")},
    });
    parser.process(app);

    Scenario scenario;
    if (parser.isSet(QStringLiteral("scenario"))) {
        try {
            scenario = Scenario::load(parser.value(QStringLiteral("scenario")));
        } catch (const std::exception &e) {
            return failStart(QString::fromUtf8(e.what()));
        }
    }
    const auto port = portOption(parser, QStringLiteral("port"));
    if (!port)
        return failStart(QStringLiteral("--port needs a number from 0 to 65535"));

    Backend backend(std::move(scenario));
    BackendServer plain(&backend, false);
    const quint16 bound = plain.open(QHostAddress::LocalHost, *port);
    if (bound == 0)
        return failStart(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(*port));
    backend.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(bound));
    std::printf("listening 127.0.0.1:%u\n", unsigned(bound));

    std::unique_ptr<BackendServer> secure;
    if (parser.isSet(QStringLiteral("tls-port"))) {
        const auto tlsPort = portOption(parser, QStringLiteral("tls-port"));
        if (!tlsPort)
            return failStart(QStringLiteral("--tls-port needs a number from 0 to 65535"));
        QFile certFile(parser.value(QStringLiteral("tls-cert")));
        QFile keyFile(parser.value(QStringLiteral("tls-key")));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return failStart(QStringLiteral("--tls-port needs readable --tls-cert and --tls-key"));
        const QSslCertificate cert(&certFile, QSsl::Pem);
        QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            keyFile.seek(0);
            key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        }
        if (cert.isNull() || key.isNull())
            return failStart(QStringLiteral("cannot read the TLS certificate or key"));
        secure = std::make_unique<BackendServer>(&backend, true);
        QSslConfiguration tls;
        tls.setLocalCertificate(cert);
        tls.setPrivateKey(key);
        tls.setProtocol(QSsl::SecureProtocols);
        const quint16 tlsBound = secure->open(QHostAddress::LocalHost, *tlsPort, &tls);
        if (tlsBound == 0)
            return failStart(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(*tlsPort));
        std::printf("listening-tls 127.0.0.1:%u\n", unsigned(tlsBound));
    }
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    // Request handlers answer their own errors. One that still gets this far (memory exhausted, a
    // failure while setting up) ends the stand-in with its reason, not with std::terminate.
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "devbackend: stopped by an unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "devbackend: stopped by an unexpected error\n");
    }
    return 1;
}
