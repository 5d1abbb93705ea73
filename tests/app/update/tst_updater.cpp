// ZalvoUpdater against in-test HTTP servers on loopback: the two-source update check, version
// comparison, the trust and file-name rules, and download with SHA-256 verification.
#include "services/zalvo_sha256.h"
#include "services/zalvo_updater.h"
#include "support/update_test_server.h"
#include "support/update_test_util.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <limits>

namespace {

const QString kMacPackage = QStringLiteral("Quorvane-macOS-arm64.zip");

QByteArray sha256Hex(const QByteArray &data) {
    ZalvoSha256 h;
    h.add(data.constData(), std::size_t(data.size()));
    return QByteArray::fromStdString(h.closeHex());
}

QByteArray package(int size, char seed = 'p') {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 31 + (i >> 8));
    return data;
}

// The record of a package served at `url` with the right digest.
ZalvoUpdateInfo packageRecord(const QString &url, const QByteArray &body, qint64 sizeBytes) {
    ZalvoUpdateInfo info;
    info.fileName = kMacPackage;
    info.downloadUrl = url;
    info.sha256 = QString::fromLatin1(sha256Hex(body));
    info.sizeBytes = sizeBytes;
    return info;
}

UpdateRoute route(const nlohmann::json &body, int status = 200) {
    return UpdateRoute{status, QByteArray::fromStdString(body.dump()), true, 0, {}};
}

// A port nothing listens on: bound by the kernel, then released.
quint16 deadPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

struct Report {
    double fraction;
    qint64 received;
    qint64 expected;
};

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT
private slots:
    // ---- version comparison and the small rules

    void compareSemver_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("expected");
        QTest::addRow("v1.5.0") << "v1.5.0" << 1;
        QTest::addRow("2") << "2" << 1;
        QTest::addRow("1.10.0 is numeric") << "1.10.0" << 1;
        QTest::addRow("blanks and V") << "  V1.4.1 " << 1;
        QTest::addRow("1.4") << "1.4" << 0;
        QTest::addRow("fourth part ignored") << QUORVANE_VERSION ".9" << 0;
        QTest::addRow("build metadata") << QUORVANE_VERSION "+build7" << 0;
        QTest::addRow("1.4.1-beta third piece not a number") << "1.4.1-beta" << 0;
        QTest::addRow("1.3.9") << "1.3.9" << -1;
        QTest::addRow("empty") << "" << -1;
        QTest::addRow("abc") << "abc" << -1;
        QTest::addRow("only one v removed") << "vv1.5.0" << -1;
    }
    void compareSemver() {
        QFETCH(QString, version);
        QFETCH(int, expected);
        QCOMPARE(ZalvoUpdater::compareSemver(version), expected);
    }

    void sizeLabel_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::addRow("unknown") << qint64(0) << "";
        QTest::addRow("negative") << qint64(-5) << "";
        QTest::addRow("one MB") << qint64(1048576) << "1.0 MB";
        QTest::addRow("rounded") << qint64(1572864 + 60000) << "1.6 MB";
    }
    void sizeLabel() {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        ZalvoUpdateInfo info;
        info.sizeBytes = bytes;
        QCOMPARE(info.sizeLabel(), label);
    }

    void trustedAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("trusted");
        QTest::addRow("https") << "https://downloads.example.org/p.zip" << true;
        QTest::addRow("http loopback v4") << "http://127.0.0.1:8787/p.zip" << true;
        QTest::addRow("http loopback net") << "http://127.3.4.5/p.zip" << true;
        QTest::addRow("http localhost") << "http://localhost:9/p.zip" << true;
        QTest::addRow("http loopback v6") << "http://[::1]:9/p.zip" << true;
        QTest::addRow("http remote") << "http://downloads.example.org/p.zip" << false;
        QTest::addRow("loopback-looking name") << "http://127.0.0.1.example.org/p.zip" << false;
        QTest::addRow("ftp loopback") << "ftp://127.0.0.1/p.zip" << false;
        QTest::addRow("file") << "file:///etc/passwd" << false;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("https without host") << "https:///p.zip" << false;
    }
    void trustedAddress() {
        QFETCH(QString, address);
        QFETCH(bool, trusted);
        QCOMPARE(ZalvoUpdater::isTrustedAddress(address), trusted);
    }

    void stagedPackagePath_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected"); // relative to the staging directory, "" = refused
        QTest::addRow("plain") << kMacPackage << kMacPackage;
        QTest::addRow("blanks kept") << "Quorvane macOS.zip"
                                     << "Quorvane macOS.zip";
        QTest::addRow("parent segments dropped") << "../../etc/evil.zip"
                                                 << "evil.zip";
        QTest::addRow("absolute dropped") << "/usr/bin/evil"
                                          << "evil";
        QTest::addRow("backslashes") << "..\\..\\evil.zip"
                                     << "evil.zip";
        QTest::addRow("empty") << ""
                               << "";
        QTest::addRow("dot") << "."
                             << "";
        QTest::addRow("dot dot") << ".."
                                 << "";
        QTest::addRow("trailing separator") << "dir/"
                                            << "";
        QTest::addRow("dot dot after cut") << "a/.."
                                           << "";
        QTest::addRow("unpack directory") << "extracted"
                                          << "";
        QTest::addRow("swap script") << "x/swap_macos.sh"
                                     << "";
    }
    void stagedPackagePath() {
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        const QString got = ZalvoUpdater::stagedPackagePath(QStringLiteral("/stage dir"), fileName);
        QCOMPARE(got, expected.isEmpty() ? QString() : QStringLiteral("/stage dir/") + expected);
    }

    void proxyRule() {
        ZalvoProxyRule none(std::nullopt), zero(0), port(7890);
        QCOMPARE(none.ruleText(), QStringLiteral("DIRECT"));
        QCOMPARE(zero.ruleText(), QStringLiteral("DIRECT"));
        QCOMPARE(port.ruleText(), QStringLiteral("PROXY 127.0.0.1:7890; DIRECT"));
        QVERIFY(port.proxies(QUrl("https://downloads.example.org/p.zip")));
        QVERIFY(!port.proxies(QUrl("http://127.0.0.1:1/p.zip")));
        QVERIFY(!port.proxies(QUrl("http://localhost:1/p.zip")));
        QVERIFY(!port.proxies(QUrl("https://mirror.example.org/localhost/p.zip")));
        const ZalvoHttpProxy proxy = port.proxyFor(QUrl("https://downloads.example.org/"));
        QCOMPARE(proxy.kind, ZalvoHttpProxy::Kind::Http);
        QCOMPARE(proxy.port, quint16(7890));
        QCOMPARE(port.proxyFor(QUrl("http://127.0.0.1:1/p.zip")).kind,
                 ZalvoHttpProxy::Kind::Direct);
        QCOMPARE(none.proxyFor(QUrl("https://a.example/")).kind, ZalvoHttpProxy::Kind::Direct);
        port.proxyUnreachable();
        QVERIFY(!port.proxies(QUrl("https://downloads.example.org/p.zip")));
    }

    // ---- the update check

    void checkSources_data() {
        QTest::addColumn<UpdateRoute>("backend");
        QTest::addColumn<UpdateRoute>("feed");
        QTest::addColumn<bool>("tvMode");
        QTest::addColumn<QString>("latestVersion");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("fallbackUrl");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<qint64>("sizeBytes");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("feedHits");

        using nlohmann::json;
        const UpdateRoute missing{404, "nope", true, 0, {}};
        const json newerFeed = {
            {"tag_name", "V1.5.0"},
            {"body", "line 1\nline 2"},
            {"assets",
             json::array(
                 {5, json{{"name", "Other.zip"}, {"browser_download_url", "https://x.example/o"}},
                  json{{"name", "Quorvane-macOS-arm64.zip"},
                       {"browser_download_url", "https://dl.example.org/mac.zip"},
                       {"size", 1048576},
                       {"digest", "sha256:ABCDEF0123"}}})}};

        QTest::addRow("backend ok false: feed decides")
            << route({{"ok", false}, {"latestVersion", "9.0.0"}}) << route(newerFeed) << false
            << "1.5.0" << true << kMacPackage << "https://dl.example.org/mac.zip"
            << "https://dl.example.org/mac.zip"
            << "abcdef0123" << qint64(1048576) << "line 1\nline 2" << 1;
        QTest::addRow("backend " QUORVANE_VERSION ": up to date, feed not asked")
            << route({{"ok", true}, {"latestVersion", QUORVANE_VERSION}, {"forceUpdate", true}})
            << route(newerFeed) << false << QUORVANE_VERSION << false << kMacPackage << ""
            << ""
            << "" << qint64(0) << "" << 0;
        QTest::addRow("backend full answer without fileName")
            << route({{"ok", true},
                      {"latestVersion", "1.6.0"},
                      {"buildNumber", 77},
                      {"notes", "fixes"},
                      {"downloadUrl", "https://dl.example.org/a.zip"},
                      {"fallbackUrl", "https://mirror.example.org/a.zip"},
                      {"sha256", "ABCDEF"},
                      {"sizeBytes", 2048.9}})
            << missing << false << "1.6.0" << true << kMacPackage << "https://dl.example.org/a.zip"
            << "https://mirror.example.org/a.zip"
            << "abcdef" << qint64(2048) << "fixes" << 0;
        QTest::addRow("backend numbers as text forms")
            << route(
                   {{"ok", true}, {"latestVersion", 2}, {"fileName", "Q.zip"}, {"notes", nullptr}})
            << missing << false << "2" << true << "Q.zip"
            << ""
            << ""
            << "" << qint64(0) << "" << 0;
        QTest::addRow("backend buildNumber as text: dropped")
            << route({{"ok", true}, {"latestVersion", "1.6.0"}, {"buildNumber", "77"}}) << missing
            << false << QUORVANE_VERSION << false << kMacPackage << ""
            << ""
            << "" << qint64(0) << "当前已是最新版本" << 1;
        QTest::addRow("backend sizeBytes as text: dropped")
            << route({{"ok", true}, {"latestVersion", "1.6.0"}, {"sizeBytes", "10"}}) << missing
            << false << QUORVANE_VERSION << false << kMacPackage << ""
            << ""
            << "" << qint64(0) << "当前已是最新版本" << 1;
        QTest::addRow("backend sizeBytes beyond 64 bits saturates")
            << route({{"ok", true}, {"latestVersion", "1.6.0"}, {"sizeBytes", 1e300}}) << missing
            << false << "1.6.0" << true << kMacPackage << ""
            << ""
            << "" << std::numeric_limits<qint64>::max() << "" << 0;
        QTest::addRow("backend 500: feed decides")
            << route({{"ok", true}, {"latestVersion", "1.6.0"}}, 500) << route(newerFeed) << false
            << "1.5.0" << true << kMacPackage << "https://dl.example.org/mac.zip"
            << "https://dl.example.org/mac.zip"
            << "abcdef0123" << qint64(1048576) << "line 1\nline 2" << 1;
        QTest::addRow("backend not an object: feed decides")
            << UpdateRoute{200, "[1,2]", true, 0, {}} << missing << false << QUORVANE_VERSION
            << false << kMacPackage << ""
            << ""
            << "" << qint64(0) << "当前已是最新版本" << 1;
        QTest::addRow("backend malformed UTF-8: feed decides")
            << UpdateRoute{200, "{\"ok\":true,\"latestVersion\":\"1.9\xff\"}", true, 0, {}}
            << missing << false << QUORVANE_VERSION << false << kMacPackage << ""
            << ""
            << "" << qint64(0) << "当前已是最新版本" << 1;
        QTest::addRow("feed 404: up to date record")
            << missing << missing << false << QUORVANE_VERSION << false << kMacPackage << ""
            << ""
            << "" << qint64(0) << "当前已是最新版本" << 1;
        QTest::addRow("feed newer without matching asset")
            << missing
            << route(
                   {{"tag_name", "v2.0.0"}, {"assets", json::array({json{{"name", "Other.zip"}}})}})
            << false << "2.0.0" << true << kMacPackage << ""
            << ""
            << "" << qint64(0) << "" << 1;
        QTest::addRow("feed without assets")
            << missing << route({{"tag_name", "v2.0.0"}, {"assets", nullptr}}) << false << "2.0.0"
            << true << kMacPackage << ""
            << ""
            << "" << qint64(0) << "" << 1;
        QTest::addRow("feed digest without prefix")
            << missing
            << route({{"tag_name", "1.5.0"},
                      {"assets",
                       json::array({json{{"name", "Quorvane-macOS-arm64.zip"},
                                         {"browser_download_url", "https://dl.example.org/m.zip"},
                                         {"digest", "ABCDEF0123"}}})}})
            << false << "1.5.0" << true << kMacPackage << "https://dl.example.org/m.zip"
            << "https://dl.example.org/m.zip"
            << "" << qint64(0) << "" << 1;
        QTest::addRow("feed size beyond 64 bits saturates")
            << missing
            << route({{"tag_name", "1.5.0"},
                      {"assets",
                       json::array({json{{"name", "Quorvane-macOS-arm64.zip"},
                                         {"browser_download_url", "https://dl.example.org/m.zip"},
                                         {"size", std::numeric_limits<std::uint64_t>::max()}}})}})
            << false << "1.5.0" << true << kMacPackage << "https://dl.example.org/m.zip"
            << "https://dl.example.org/m.zip"
            << "" << std::numeric_limits<qint64>::max() << "" << 1;
        QTest::addRow("television names")
            << missing
            << route({{"tag_name", "1.5.0"},
                      {"assets",
                       json::array(
                           {json{{"name", "Quorvane-macOS-arm64.zip"},
                                 {"browser_download_url", "https://dl.example.org/m.zip"}},
                            json{{"name", "Quorvane-AndroidTV.apk"},
                                 {"browser_download_url", "https://dl.example.org/tv.apk"}}})}})
            << true << "1.5.0" << true << "Quorvane-AndroidTV.apk"
            << "https://dl.example.org/tv.apk"
            << "https://dl.example.org/tv.apk"
            << "" << qint64(0) << "" << 1;
        QTest::addRow("plain-HTTP remote package address dropped")
            << route({{"ok", true},
                      {"latestVersion", "1.6.0"},
                      {"downloadUrl", "http://dl.example.org/a.zip"},
                      {"fallbackUrl", "https://dl.example.org/a.zip"},
                      {"sha256", "ab"}})
            << missing << false << "1.6.0" << true << kMacPackage << ""
            << "https://dl.example.org/a.zip"
            << "ab" << qint64(0) << "" << 0;
    }
    void checkSources() {
        QFETCH(UpdateRoute, backend);
        QFETCH(UpdateRoute, feed);
        QFETCH(bool, tvMode);
        UpdateTestServer server;
        server.route("/api/update/check", backend);
        server.route("/feed/latest", feed);

        auto outcome = runTask(ZalvoUpdater::checkForUpdate(std::nullopt, server.url(""), tvMode,
                                                            server.url("/feed/latest")));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
        const ZalvoUpdateInfo &info = *outcome.value;
        QTEST(info.latestVersion, "latestVersion");
        QTEST(info.hasUpdate, "hasUpdate");
        QTEST(info.fileName, "fileName");
        QTEST(info.downloadUrl, "downloadUrl");
        QTEST(info.fallbackUrl, "fallbackUrl");
        QTEST(info.sha256, "sha256");
        QTEST(info.sizeBytes, "sizeBytes");
        QTEST(info.notes, "notes");
        QTEST(server.hits("/feed/latest"), "feedHits");

        // What went over the wire.
        QCOMPARE(server.hits("/api/update/check"), 1);
        const UpdateRequest &ask = server.requests.first();
        QCOMPARE(ask.target, QByteArray("/api/update/check?platform=") +
                                 (tvMode ? "android_tv" : "macos") +
                                 "&currentVersion=" QUORVANE_VERSION);
        for (const auto &r : server.requests) {
            if (r.path == "/feed/latest") {
                QCOMPARE(r.headers.value("accept"), QByteArray("application/vnd.github+json"));
                QCOMPARE(r.headers.value("user-agent"),
                         QByteArray("Quorvane-AutoUpdater/" QUORVANE_VERSION));
            }
        }
    }

    void feedFailuresPassOn_data() {
        QTest::addColumn<UpdateRoute>("feed");
        QTest::addRow("not JSON") << UpdateRoute{200, "<html>", true, 0, {}};
        QTest::addRow("an array") << UpdateRoute{200, "[]", true, 0, {}};
        QTest::addRow("assets not a list") << route({{"tag_name", "1.5.0"}, {"assets", "x"}});
        QTest::addRow("size not a number")
            << route({{"tag_name", "1.5.0"},
                      {"assets", nlohmann::json::array({nlohmann::json{
                                     {"name", "Quorvane-macOS-arm64.zip"}, {"size", "12"}}})}});
        QTest::addRow("body cut short")
            << UpdateRoute{200, "{\"tag_name\":\"1.5.0\"}", true, 0, {{"Content-Length", "500"}}};
    }
    void feedFailuresPassOn() {
        QFETCH(UpdateRoute, feed);
        UpdateTestServer server;
        server.route("/feed/latest", feed);
        if (feed.headers.size() == 1) // a Content-Length that promises more than is sent
            server.route("/feed/latest", UpdateRoute{200, feed.body, false, 0, feed.headers});
        auto outcome = runTask(ZalvoUpdater::checkForUpdate(std::nullopt, server.url(""), false,
                                                            server.url("/feed/latest")));
        QVERIFY(outcome.failed);
    }

    void feedUnreachableFails() {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(deadPort());
        auto outcome =
            runTask(ZalvoUpdater::checkForUpdate(std::nullopt, base, false, base + "/feed"));
        QVERIFY(outcome.failed);
    }

    // The backend is always asked directly; the feed goes through the local proxy, and the
    // information that came over plain HTTP from a remote name carries no package.
    void feedThroughProxyBackendDirect() {
        UpdateTestServer backend(QHostAddress::LocalHostIPv6); // [::1]: not exempt by its text
        backend.route("/api/update/check", route({{"ok", false}}));
        UpdateTestServer proxy;
        proxy.route("/repos/latest",
                    route({{"tag_name", "v1.7.0"},
                           {"assets", nlohmann::json::array({nlohmann::json{
                                          {"name", "Quorvane-macOS-arm64.zip"},
                                          {"browser_download_url", "http://dl.feed.invalid/m.zip"},
                                          {"digest", "sha256:ab"}}})}}));
        auto outcome = runTask(
            ZalvoUpdater::checkForUpdate(qint64(proxy.port), backend.url(""), false,
                                         QStringLiteral("http://feed.invalid/repos/latest")));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
        QCOMPARE(backend.hits("/api/update/check"), 1);
        QCOMPARE(proxy.requests.size(), 1);
        QCOMPARE(proxy.requests[0].target, QByteArray("http://feed.invalid/repos/latest"));
        QCOMPARE(outcome.value->latestVersion, QStringLiteral("1.7.0"));
        QVERIFY(outcome.value->hasUpdate);
        QCOMPARE(outcome.value->downloadUrl, QString());
        QCOMPARE(outcome.value->fallbackUrl, QString());
        QCOMPARE(outcome.value->sha256, QString());
    }

    // "PROXY ...; DIRECT": a local proxy that cannot be reached is skipped.
    void unreachableProxyGoesDirect() {
        UpdateTestServer feed(QHostAddress::LocalHostIPv6);
        feed.route("/feed", route({{"tag_name", "1.5.0"}}));
        auto outcome = runTask(ZalvoUpdater::checkForUpdate(qint64(deadPort()), feed.url(""), false,
                                                            feed.url("/feed")));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
        QCOMPARE(outcome.value->latestVersion, QStringLiteral("1.5.0"));
        QCOMPARE(feed.hits("/feed"), 1);
    }

    // A proxy that is up but cannot deliver is an answer, not a reason to bypass it: the target
    // (reachable directly on [::1]) must never see a connection.
    void reachableProxyIsNotBypassed() {
        UpdateTestServer proxy, target(QHostAddress::LocalHostIPv6);
        ZalvoUpdateInfo info;
        info.fileName = kMacPackage;
        info.downloadUrl = QStringLiteral("https://[::1]:%1/p.zip").arg(target.port);
        info.sha256 = QStringLiteral("00");
        QTemporaryDir stage;
        auto outcome =
            runTask(ZalvoUpdater::downloadAndVerify(qint64(proxy.port), info, {}, stage.path()));
        QVERIFY(outcome.failed);
        QVERIFY(proxy.connections >= 1);
        QCOMPARE(target.connections, 0);
    }

    // ---- download and verification

    void downloadOutcomes_data() {
        QTest::addColumn<QList<UpdateRoute>>("routes"); // served at /p0, /p1
        QTest::addColumn<QStringList>("addresses");     // downloadUrl, fallbackUrl ("pN" = route N)
        QTest::addColumn<QString>("digest");            // "good", "GOOD", "" or a literal
        QTest::addColumn<QString>("error");             // "" = success with route `served`
        QTest::addColumn<int>("served");
        QTest::addColumn<int>("requests");

        const QByteArray body = package(5000);
        const UpdateRoute good{200, body, true, 0, {}};
        const UpdateRoute missing{404, "gone", true, 0, {}};
        QTest::addRow("no addresses") << QList<UpdateRoute>{good} << QStringList{"", ""} << "good"
                                      << "未找到该平台的更新安装包地址" << -1 << 0;
        QTest::addRow("equal addresses tried once")
            << QList<UpdateRoute>{missing} << QStringList{"p0", "p0"} << "good"
            << "更新包下载失败：下载响应异常 (HTTP 404)" << -1 << 1;
        QTest::addRow("404 then good fallback")
            << QList<UpdateRoute>{missing, good} << QStringList{"p0", "p1"} << "good"
            << "" << 1 << 2;
        QTest::addRow("only the fallback")
            << QList<UpdateRoute>{good} << QStringList{"", "p0"} << "good"
            << "" << 0 << 1;
        QTest::addRow("both 404") << QList<UpdateRoute>{missing, missing} << QStringList{"p0", "p1"}
                                  << "good"
                                  << "更新包下载失败：下载响应异常 (HTTP 404)" << -1 << 2;
        QTest::addRow("500-byte body")
            << QList<UpdateRoute>{{200, package(500), true, 0, {}}} << QStringList{"p0", ""}
            << "good"
            << "更新包下载失败：下载包体不完整（仅 500 字节）" << -1 << 1;
        QTest::addRow("upper-case digest")
            << QList<UpdateRoute>{good} << QStringList{"p0", ""} << "GOOD"
            << "" << 0 << 1;
        QTest::addRow("no digest")
            << QList<UpdateRoute>{good} << QStringList{"p0", ""} << ""
            << "更新包下载失败：SHA-256 完整性校验失败，已拦截损坏安装包" << -1 << 1;
        QTest::addRow("wrong digest, then good fallback")
            << QList<UpdateRoute>{{200, package(5000, 'q'), true, 0, {}}, good}
            << QStringList{"p0", "p1"} << "good"
            << "" << 1 << 2;
        QTest::addRow("redirect to loopback followed")
            << QList<UpdateRoute>{{302, "", true, 0, {{"Location", "/p1"}}}, good}
            << QStringList{"p0", ""} << "good"
            << "" << 1 << 2;
        QTest::addRow("remote plain-HTTP address never fetched")
            << QList<UpdateRoute>{good} << QStringList{"http://dl.example.invalid/p.zip", ""}
            << "good"
            << "未找到该平台的更新安装包地址" << -1 << 0;
    }
    void downloadOutcomes() {
        QFETCH(QList<UpdateRoute>, routes);
        QFETCH(QStringList, addresses);
        QFETCH(QString, digest);
        QFETCH(QString, error);
        QFETCH(int, served);

        UpdateTestServer server;
        for (int i = 0; i < routes.size(); ++i)
            server.route("/p" + QByteArray::number(i), routes[i]);
        auto address = [&](const QString &a) {
            return a.startsWith("p") && a.size() == 2 ? server.url("/" + a) : a;
        };
        const QByteArray good = sha256Hex(package(5000));
        ZalvoUpdateInfo info;
        info.fileName = kMacPackage;
        info.downloadUrl = address(addresses[0]);
        info.fallbackUrl = address(addresses[1]);
        info.sha256 = digest == "good"   ? QString::fromLatin1(good)
                      : digest == "GOOD" ? QString::fromLatin1(good).toUpper()
                                         : digest;
        QTemporaryDir stage;
        auto outcome =
            runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage.path()));
        const QString target = stage.path() + "/" + kMacPackage;
        if (error.isEmpty()) {
            QVERIFY2(!outcome.failed, qPrintable(outcome.error));
            QCOMPARE(*outcome.value, target);
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), routes[served].body);
        } else {
            QVERIFY(outcome.failed);
            QCOMPARE(outcome.error, error);
            if (error.contains("SHA-256"))
                QVERIFY(!QFileInfo::exists(target));
        }
        QTEST(int(server.requests.size()), "requests");
    }

    // The package cap holds for the announced size, the Content-Length and what actually streams
    // in; a refused package leaves no file behind.
    void downloadSizeCap_data() {
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<qint64>("announced"); // sizeBytes of the update record
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("requests");
        QTest::addRow("exactly the cap") << 4096 << true << qint64(0) << false << 1;
        QTest::addRow("Content-Length over the cap") << 4097 << true << qint64(0) << true << 1;
        QTest::addRow("no length, streams past the cap") << 9000 << false << qint64(0) << true << 1;
        QTest::addRow("record announces more") << 2000 << true << qint64(5000) << true << 0;
    }
    void downloadSizeCap() {
        QFETCH(int, bodySize);
        QFETCH(bool, contentLength);
        QFETCH(qint64, announced);
        QFETCH(bool, refused);
        UpdateTestServer server;
        const QByteArray body = package(bodySize);
        server.route("/p0", UpdateRoute{200, body, contentLength, 1024, {}});
        const ZalvoUpdateInfo info = packageRecord(server.url("/p0"), body, announced);
        QTemporaryDir stage;
        auto outcome =
            runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage.path(), 4096));
        const QString target = stage.path() + "/" + kMacPackage;
        if (refused) {
            QCOMPARE(outcome.error,
                     QStringLiteral("更新包下载失败：更新包超过大小上限（4096 字节），已停止下载"));
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QVERIFY2(!outcome.failed, qPrintable(outcome.error));
            QCOMPARE(QFileInfo(target).size(), qint64(bodySize));
        }
        QTEST(int(server.requests.size()), "requests");
    }

    void redirectToUntrustedAddressRefused() {
        UpdateTestServer server;
        server.route(
            "/p0",
            UpdateRoute{302, "", true, 0, {{"Location", "http://dl.example.invalid/p.zip"}}});
        ZalvoUpdateInfo info;
        info.fileName = kMacPackage;
        info.downloadUrl = server.url("/p0");
        info.sha256 = "00";
        QTemporaryDir stage;
        auto outcome =
            runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage.path()));
        QVERIFY(outcome.failed);
        QVERIFY2(outcome.error.startsWith("更新包下载失败："), qPrintable(outcome.error));
        QCOMPARE(server.requests.size(), 1);
    }

    void refusedConnectionThenFallback() {
        UpdateTestServer server;
        const QByteArray body = package(4096);
        server.route("/ok", UpdateRoute{200, body, true, 0, {}});
        ZalvoUpdateInfo info;
        info.fileName = kMacPackage;
        info.downloadUrl = QStringLiteral("http://127.0.0.1:%1/p.zip").arg(deadPort());
        info.fallbackUrl = server.url("/ok");
        info.sha256 = QString::fromLatin1(sha256Hex(body));
        QTemporaryDir stage;
        auto outcome =
            runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage.path()));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));

        info.fallbackUrl.clear();
        outcome = runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage.path()));
        QVERIFY(outcome.failed);
        QVERIFY2(outcome.error.startsWith("更新包下载失败：") && outcome.error.size() > 8,
                 qPrintable(outcome.error));
    }

    // While the tunnel is up, loopback addresses still go direct and others go to the proxy.
    void proxyRoutingOfDownloads() {
        UpdateTestServer server, proxy;
        const QByteArray body = package(3000);
        server.route("/p.zip", UpdateRoute{200, body, true, 0, {}});
        ZalvoUpdateInfo info;
        info.fileName = kMacPackage;
        info.downloadUrl = QStringLiteral("http://localhost:%1/p.zip").arg(server.port);
        info.sha256 = QString::fromLatin1(sha256Hex(body));
        QTemporaryDir stage;
        auto outcome =
            runTask(ZalvoUpdater::downloadAndVerify(qint64(proxy.port), info, {}, stage.path()));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
        QCOMPARE(proxy.connections, 0);
        QCOMPARE(server.hits("/p.zip"), 1);
        QCOMPARE(server.requests[0].headers.value("user-agent"),
                 QByteArray("Quorvane-AutoUpdater/" QUORVANE_VERSION));

        info.downloadUrl = QStringLiteral("https://dl.example.invalid/p.zip");
        outcome =
            runTask(ZalvoUpdater::downloadAndVerify(qint64(proxy.port), info, {}, stage.path()));
        QVERIFY(outcome.failed);
        QCOMPARE(proxy.requests.size(), 1);
        QCOMPARE(proxy.requests[0].target, QByteArray("dl.example.invalid:443")); // CONNECT
    }

    void progressReports_data() {
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<qint64>("sizeBytes");
        QTest::addRow("no length, no size") << false << qint64(0);
        QTest::addRow("Content-Length") << true << qint64(0);
        QTest::addRow("size from the information") << false << qint64(40000);
        QTest::addRow("Content-Length wins over size") << true << qint64(999999);
    }
    void progressReports() {
        QFETCH(bool, contentLength);
        QFETCH(qint64, sizeBytes);
        const QByteArray body = package(20000);
        UpdateTestServer server;
        server.route("/p.zip", UpdateRoute{200, body, contentLength, 2500, {}});
        const ZalvoUpdateInfo info = packageRecord(server.url("/p.zip"), body, sizeBytes);
        QList<Report> reports;
        QTemporaryDir stage;
        auto outcome = runTask(ZalvoUpdater::downloadAndVerify(
            std::nullopt, info,
            [&](double f, qint64 r, qint64 e) {
                reports.append({f, r, e});
            },
            stage.path()));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
        QVERIFY2(reports.size() >= 3, "the body arrives in several chunks");
        const qint64 expected = contentLength ? body.size() : sizeBytes;
        double highest = 0;
        qint64 lastReceived = 0;
        for (qsizetype i = 0; i + 1 < reports.size(); ++i) {
            const Report &r = reports[i];
            QVERIFY(r.received > lastReceived);
            lastReceived = r.received;
            QCOMPARE(r.expected, expected);
            if (expected == 0)
                QCOMPARE(r.fraction, 0.5);
            else
                QCOMPARE(r.fraction, std::min(0.99, double(r.received) / double(expected)));
            highest = std::max(highest, r.fraction);
        }
        if (contentLength)
            QCOMPARE(highest, 0.99);
        QCOMPARE(reports.last().fraction, 1.0);
        QCOMPARE(reports.last().received, qint64(body.size()));
        QCOMPARE(reports.last().expected, expected > 0 ? expected : qint64(body.size()));
    }

    void unusableFileNameRefused() {
        UpdateTestServer server;
        server.route("/p.zip", UpdateRoute{200, package(3000), true, 0, {}});
        ZalvoUpdateInfo info;
        info.fileName = QStringLiteral("../");
        info.downloadUrl = server.url("/p.zip");
        info.sha256 = QString::fromLatin1(sha256Hex(package(3000)));
        QTemporaryDir root;
        const QString stage = root.path() + "/stage";
        auto outcome = runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage));
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.error, QStringLiteral("更新包下载失败：安装包文件名无效"));
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());

        // A name with directories lands inside the staging directory, which is created private.
        info.fileName = QStringLiteral("../../outside.zip");
        outcome = runTask(ZalvoUpdater::downloadAndVerify(std::nullopt, info, {}, stage));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
        QCOMPARE(*outcome.value, stage + "/outside.zip");
        QCOMPARE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"stage"});
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(stage).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
