// devbackend as the client sees it: a real process on a free port, spoken to over HTTP.
#include "support/devbackend_process.h"
#include "version.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    int readyReads = 0;
    bool timedOut = false;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

const char kAccounts[] = R"(
  "accounts": [
    {"email": "ada@quorvane.test", "password": "correct horse", "user": {"plan": "Pro", "usedGb": 1.0, "quotaGb": 10}},
    {"email": "bob@quorvane.test", "password": "hunter22"}
  ])";

QByteArray scenario(const QByteArray &more = {}) {
    QByteArray s = "{" + QByteArray(kAccounts);
    if (!more.isEmpty())
        s += "," + more;
    return s + "}";
}

} // namespace

class TestDevBackend : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_nam;

    Answer fetch(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                 const QList<QPair<QByteArray, QByteArray>> &headers = {}, int timeoutMs = 10000) {
        QNetworkRequest req(url);
        for (const auto &[k, v] : headers)
            req.setRawHeader(k, v);
        if (!body.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        QNetworkReply *reply = m_nam.sendCustomRequest(req, method, body);
        Answer a;
        QObject::connect(reply, &QNetworkReply::readyRead, [&a] { ++a.readyReads; });
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            a.timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.body = reply->readAll();
        for (const auto &[k, v] : reply->rawHeaderPairs())
            a.headers.insert(k.toLower(), v);
        reply->deleteLater();
        return a;
    }

    Answer login(const DevBackendProcess &b, const QString &email, const QString &password) {
        const QJsonObject body{{"email", email},
                               {"password", password},
                               {"deviceName", "Quorvane-macos"},
                               {"osName", "macos"}};
        return fetch("POST", b.url("/api/auth/login"), QJsonDocument(body).toJson());
    }

    QByteArray tokenFor(const DevBackendProcess &b, const QString &email, const QString &pw) {
        return login(b, email, pw).json().value("token").toString().toUtf8();
    }

    static QList<QPair<QByteArray, QByteArray>> bearer(const QByteArray &token) {
        return {{"Authorization", "Bearer " + token}};
    }

private slots:
    void initTestCase() {
        // Requests must never wander off through a proxy named in the environment.
        m_nam.setProxy(QNetworkProxy::NoProxy);
        QVERIFY2(QFile::exists(DevBackendProcess::program()), "devbackend is not built");
    }

    void reportsEphemeralPortAndListensOnLoopbackOnly() {
        DevBackendProcess b;
        QVERIFY2(b.start("{}"), qPrintable(b.error()));
        QVERIFY(b.port() > 0);
        const Answer a = fetch("GET", b.url("/generate_204"));
        QCOMPARE(a.status, 204);
        QVERIFY(a.body.isEmpty());

        QHostAddress outside;
        for (const QHostAddress &addr : QNetworkInterface::allAddresses()) {
            if (addr.protocol() == QAbstractSocket::IPv4Protocol && !addr.isLoopback())
                outside = addr;
        }
        if (outside.isNull())
            QSKIP("this machine has no non-loopback IPv4 address");
        QTcpSocket s;
        s.connectToHost(outside, b.port());
        QVERIFY(!s.waitForConnected(1000));
    }

    void login_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("emptyAllowed");
        QTest::addColumn<bool>("ok");
        QTest::addRow("right password") << "ada@quorvane.test"
                                        << "correct horse" << false << true;
        QTest::addRow("e-mail in other case") << "ADA@quorvane.test"
                                              << "correct horse" << false << true;
        QTest::addRow("wrong password") << "ada@quorvane.test"
                                        << "correct horsE" << false << false;
        QTest::addRow("prefix of the password") << "ada@quorvane.test"
                                                << "correct" << false << false;
        QTest::addRow("password of another account") << "ada@quorvane.test"
                                                     << "hunter22" << false << false;
        QTest::addRow("unknown e-mail") << "eve@quorvane.test"
                                        << "correct horse" << false << false;
        QTest::addRow("empty, not allowed") << ""
                                            << "" << false << false;
        QTest::addRow("empty, allowed") << ""
                                        << "" << true << true;
        QTest::addRow("empty password, allowed only for both empty") << "ada@quorvane.test"
                                                                     << "" << true << false;
    }

    void login() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, emptyAllowed);
        QFETCH(bool, ok);
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(emptyAllowed ? R"("emptyCredentialsAccount": "bob@quorvane.test")"
                                               : "")),
                 qPrintable(b.error()));
        const Answer a = login(b, email, password);
        const QJsonObject j = a.json();
        QCOMPARE(j.value("ok").toBool(), ok);
        if (ok) {
            QCOMPARE(a.status, 200);
            QVERIFY(QRegularExpression("^qvt_[0-9a-f]{48}$")
                        .match(j.value("token").toString())
                        .hasMatch());
            QCOMPARE(j.value("user").toObject().value("email").toString(),
                     emptyAllowed ? "bob@quorvane.test" : "ada@quorvane.test");
        } else {
            QCOMPARE(a.status, 401);
            QVERIFY(!j.contains("token"));
            QCOMPARE(j.value("error").toString(), QStringLiteral("邮箱或密码错误"));
        }
    }

    void loginRejectsBodiesThatAreNotObjects() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario()), qPrintable(b.error()));
        for (const QByteArray &body : {QByteArray("not json"), QByteArray("[1,2]")}) {
            const Answer a = fetch("POST", b.url("/api/auth/login"), body);
            QCOMPARE(a.status, 400);
            QCOMPARE(a.json().value("ok").toBool(true), false);
        }
        QCOMPARE(fetch("GET", b.url("/api/auth/login")).status, 405);
    }

    void tokensAreFreshForEverySignIn() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario()), qPrintable(b.error()));
        const QByteArray t1 = tokenFor(b, "ada@quorvane.test", "correct horse");
        const QByteArray t2 = tokenFor(b, "ada@quorvane.test", "correct horse");
        QVERIFY(!t1.isEmpty());
        QVERIFY(t1 != t2);
        // Both stay valid.
        QCOMPARE(fetch("GET", b.url("/api/client/bootstrap?mode=rule"), {}, bearer(t1)).status,
                 200);
        QCOMPARE(fetch("GET", b.url("/api/client/bootstrap?mode=rule"), {}, bearer(t2)).status,
                 200);
    }

    void bootstrapNeedsAValidBearer_data() {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addRow("none") << QByteArray();
        QTest::addRow("unknown token") << QByteArray("Bearer qvt_000000");
        QTest::addRow("empty token") << QByteArray("Bearer ");
        QTest::addRow("token without the scheme") << QByteArray("TOKEN");
    }

    void bootstrapNeedsAValidBearer() {
        QFETCH(QByteArray, authorization);
        DevBackendProcess b;
        QVERIFY2(b.start(scenario()), qPrintable(b.error()));
        const QByteArray token = tokenFor(b, "ada@quorvane.test", "correct horse");
        QByteArray header = authorization;
        header.replace("TOKEN", token);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!header.isNull())
            headers.append({"Authorization", header});
        const Answer a = fetch("GET", b.url("/api/client/bootstrap?mode=rule"), {}, headers);
        QCOMPARE(a.status, 401);
        QCOMPARE(a.json().value("ok").toBool(true), false);
        QVERIFY(!a.json().contains("lines"));
    }

    void bootstrapCarriesTheScenario() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"(
            "lines": [{"id": "l1", "scheme": "trojan", "host": "127.0.0.1", "port": 4431, "secret": "s"}],
            "bridge": {"enabled": false},
            "routingRules": {"finalAction": "direct", "groups": []},
            "devices": [{"id": "d1", "name": "iPad", "os": "iPadOS"}])")),
                 qPrintable(b.error()));
        const QByteArray token = tokenFor(b, "ada@quorvane.test", "correct horse");
        const QJsonObject j =
            fetch("GET", b.url("/api/client/bootstrap?mode=global"), {}, bearer(token)).json();
        QCOMPARE(j.value("ok").toBool(), true);
        QCOMPARE(j.value("user").toObject().value("plan").toString(), "Pro");
        QCOMPARE(j.value("lines").toArray().at(0).toObject().value("port").toInt(), 4431);
        QCOMPARE(j.value("bridge").toObject().value("enabled").toBool(true), false);
        QCOMPARE(j.value("routingRules").toObject().value("finalAction").toString(), "direct");
        // The scenario's devices, then the device that signed in.
        const QJsonArray devices = j.value("devices").toArray();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).toObject().value("name").toString(), "iPad");
        QCOMPARE(devices.at(1).toObject().value("name").toString(), "Quorvane-macos");
        QCOMPARE(devices.at(1).toObject().value("os").toString(), "macos");
    }

    void heartbeatChecksBearerAndIsRecorded() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("control": true)")), qPrintable(b.error()));
        const QByteArray beat = R"({"deviceName":"Quorvane-macos","osName":"macos","connected":true,
            "lineId":"l1","routeMode":"rule","keepAliveCount":3,
            "downloadBytes":1073741824,"uploadBytes":0})";
        QCOMPARE(fetch("POST", b.url("/api/client/heartbeat"), beat).status, 401);
        QCOMPARE(fetch("POST", b.url("/api/client/heartbeat"), beat, bearer("qvt_bad")).status,
                 401);
        QCOMPARE(fetch("GET", b.url("/__control/heartbeats"))
                     .json()
                     .value("heartbeats")
                     .toArray()
                     .size(),
                 0);

        const QByteArray token = tokenFor(b, "ada@quorvane.test", "correct horse");
        const Answer a = fetch("POST", b.url("/api/client/heartbeat"), beat, bearer(token));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json().value("ok").toBool(), true);
        // One GiB reported moves the account's usage from 1.0 to 2.0 GB.
        QCOMPARE(a.json().value("user").toObject().value("usedGb").toDouble(), 2.0);
        QCOMPARE(fetch("POST", b.url("/api/client/heartbeat"), "[]", bearer(token)).status, 400);

        const QJsonArray beats =
            fetch("GET", b.url("/__control/heartbeats")).json().value("heartbeats").toArray();
        QCOMPARE(beats.size(), 1);
        const QJsonObject rec = beats.at(0).toObject();
        QCOMPARE(rec.value("account").toString(), "ada@quorvane.test");
        QCOMPARE(rec.value("lineId").toString(), "l1");
        QCOMPARE(rec.value("keepAliveCount").toInt(), 3);
        QCOMPARE(rec.value("connected").toBool(), true);
    }

    void televisionPairing() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("control": true)")), qPrintable(b.error()));
        const Answer start =
            fetch("POST", b.url("/api/tv/pair/start"), R"({"tvName":"Quorvane 客厅电视"})");
        const QString code = start.json().value("code").toString();
        QVERIFY2(QRegularExpression("^[1-9][0-9]{5}$").match(code).hasMatch(), qPrintable(code));
        const QUrl poll = b.url("/api/tv/pair/poll?code=" + code);
        QCOMPARE(fetch("GET", poll).json().value("status").toString(), "pending");
        QVERIFY(!fetch("GET", poll).json().contains("token"));

        const QJsonArray pending =
            fetch("GET", b.url("/__control/pair/pending")).json().value("codes").toArray();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.at(0).toObject().value("tvName").toString(),
                 QStringLiteral("Quorvane 客厅电视"));
        QCOMPARE(fetch("POST", b.url("/__control/pair/approve"), R"({"code":"000000"})").status,
                 404);
        QCOMPARE(
            fetch(
                "POST", b.url("/__control/pair/approve"),
                QJsonDocument(QJsonObject{{"code", code}, {"email", "bob@quorvane.test"}}).toJson())
                .status,
            200);

        const QJsonObject approved = fetch("GET", poll).json();
        QCOMPARE(approved.value("status").toString(), "approved");
        const QByteArray token = approved.value("token").toString().toUtf8();
        const QJsonObject boot =
            fetch("GET", b.url("/api/client/bootstrap?mode=rule"), {}, bearer(token)).json();
        QCOMPARE(boot.value("user").toObject().value("email").toString(), "bob@quorvane.test");
        // The code is spent once its token has been handed out.
        const Answer again = fetch("GET", poll);
        QCOMPARE(again.status, 404);
        QVERIFY(!again.json().contains("token"));
        QCOMPARE(
            fetch("GET", b.url("/api/tv/pair/poll?code=123")).json().value("status").toString(),
            "expired");
    }

    // Without a code the control call approves the newest pairing still waiting: what a
    // developer does for the code a television shows.
    void approvingWithoutCodeTakesTheWaitingPairing() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("control": true)")), qPrintable(b.error()));
        QCOMPARE(fetch("POST", b.url("/__control/pair/approve")).status, 404); // none waiting
        const auto startCode = [&] {
            return fetch("POST", b.url("/api/tv/pair/start"), "{}").json().value("code").toString();
        };
        const QString older = startCode();
        const QString newer = startCode();
        const Answer approved = fetch("POST", b.url("/__control/pair/approve"));
        QCOMPARE(approved.status, 200);
        QCOMPARE(approved.json().value("code").toString(), newer);
        const QJsonObject polled = fetch("GET", b.url("/api/tv/pair/poll?code=" + newer)).json();
        QCOMPARE(polled.value("status").toString(), "approved");
        QVERIFY(!polled.value("token").toString().isEmpty());
        QCOMPARE(fetch("GET", b.url("/api/tv/pair/poll?code=" + older))
                     .json()
                     .value("status")
                     .toString(),
                 "pending");
        // The next call takes the one left; then none is waiting.
        QCOMPARE(
            fetch("POST", b.url("/__control/pair/approve"), "{}").json().value("code").toString(),
            older);
        QCOMPARE(fetch("POST", b.url("/__control/pair/approve")).status, 404);
    }

    void updateCheckOffersThePackageWithItsDigest_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("fileName");
        QTest::addRow("macos") << "macos"
                               << "Quorvane-macOS-arm64.zip";
        QTest::addRow("television") << "android_tv"
                                    << "Quorvane-AndroidTV.apk";
    }

    void updateCheckOffersThePackageWithItsDigest() {
        QFETCH(QString, platform);
        QFETCH(QString, fileName);
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("update": {"latestVersion": "1.5.0", "buildNumber": 150,
                 "notes": "修复若干问题", "fallbackUrl": "{base}/mirror/{fileName}",
                 "package": {"generatedBytes": 200000}})")),
                 qPrintable(b.error()));
        const QJsonObject j = fetch("GET", b.url("/api/update/check?platform=" + platform +
                                                 "&currentVersion=" QUORVANE_VERSION))
                                  .json();
        QCOMPARE(j.value("ok").toBool(), true);
        QCOMPARE(j.value("latestVersion").toString(), "1.5.0");
        QCOMPARE(j.value("buildNumber").toInt(), 150);
        QCOMPARE(j.value("notes").toString(), QStringLiteral("修复若干问题"));
        QCOMPARE(j.value("fileName").toString(), fileName);
        QCOMPARE(j.value("downloadUrl").toString(), b.baseUrl() + "/download/" + fileName);
        QCOMPARE(j.value("fallbackUrl").toString(), b.baseUrl() + "/mirror/" + fileName);
        QCOMPARE(j.value("sizeBytes").toInteger(), 200000);

        const Answer pkg = fetch("GET", QUrl(j.value("downloadUrl").toString()));
        QCOMPARE(pkg.status, 200);
        QCOMPARE(pkg.body.size(), 200000);
        QCOMPARE(pkg.headers.value("content-length"), QByteArray("200000"));
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(pkg.body, QCryptographicHash::Sha256).toHex()),
                 j.value("sha256").toString());
        // The fallback address is only a name in the answer; nothing is served there.
        QCOMPARE(fetch("GET", QUrl(j.value("fallbackUrl").toString())).status, 404);
    }

    void updateCheckWithoutOfferAndWithShapedAnswers() {
        {
            DevBackendProcess b;
            QVERIFY2(b.start("{}"), qPrintable(b.error()));
            const QJsonObject j =
                fetch("GET",
                      b.url("/api/update/check?platform=macos&currentVersion=" QUORVANE_VERSION))
                    .json();
            QCOMPARE(j.value("ok").toBool(), true);
            QCOMPARE(j.value("latestVersion").toString(), QUORVANE_VERSION);
            QCOMPARE(fetch("GET", b.url("/download/Quorvane-macOS-arm64.zip")).status, 404);
        }
        DevBackendProcess b;
        QVERIFY2(b.start(R"({"update": {"omit": ["fileName", "sizeBytes"], "sha256": "ABCDEF",
                 "override": {"buildNumber": "7"}, "package": {"text": "tiny"}}})"),
                 qPrintable(b.error()));
        const QJsonObject j =
            fetch("GET", b.url("/api/update/check?platform=macos&currentVersion=" QUORVANE_VERSION))
                .json();
        QVERIFY(!j.contains("fileName"));
        QVERIFY(!j.contains("sizeBytes"));
        QCOMPARE(j.value("sha256").toString(), "ABCDEF");
        QCOMPARE(j.value("buildNumber").toString(), "7");
    }

    void downloadWithoutLengthAndInSlowChunks() {
        DevBackendProcess b;
        QVERIFY2(b.start(R"({"update": {"package": {"generatedBytes": 40000}},
                 "download": {"contentLength": false}})"),
                 qPrintable(b.error()));
        const Answer whole = fetch("GET", b.url("/download/x.zip?nolength=0"));
        QCOMPARE(whole.status, 200);
        QVERIFY(!whole.headers.contains("content-length"));
        QCOMPARE(whole.body.size(), 40000);

        const Answer slow = fetch("GET", b.url("/download/x.zip?chunkBytes=10000&chunkDelayMs=60"));
        QCOMPARE(slow.body, whole.body);
        QVERIFY2(slow.readyReads >= 3, qPrintable(QString::number(slow.readyReads)));

        // A redirect leads to the same bytes on this server, query included.
        const Answer redirected = fetch("GET", b.url("/redirect/download/x.zip?chunkBytes=5000"));
        QCOMPARE(redirected.status, 200);
        QCOMPARE(redirected.body, whole.body);
    }

    void releaseFeedLooksLikeTheLatestReleaseEndpoint() {
        DevBackendProcess b;
        QVERIFY2(b.start(R"({"update": {"latestVersion": "1.6.2", "notes": "第一行\n第二行",
                 "package": {"generatedBytes": 3000}},
                 "feed": {"extraAssets": [{"name": "checksums.txt", "size": 10}]}})"),
                 qPrintable(b.error()));
        for (const QString &path :
             {QStringLiteral("/feed/releases/latest"),
              QStringLiteral("/repos/quorvane/quorvane-desktop/releases/latest")}) {
            const Answer a = fetch("GET", b.url(path), {},
                                   {{"Accept", "application/vnd.github+json"},
                                    {"User-Agent", "Quorvane-AutoUpdater/" QUORVANE_VERSION}});
            QCOMPARE(a.status, 200);
            const QJsonObject j = a.json();
            QCOMPARE(j.value("tag_name").toString(), "v1.6.2");
            QCOMPARE(j.value("body").toString(), QStringLiteral("第一行\n第二行"));
            const QJsonArray assets = j.value("assets").toArray();
            QCOMPARE(assets.size(), 3);
            const QJsonObject mac = assets.at(0).toObject();
            QCOMPARE(mac.value("name").toString(), "Quorvane-macOS-arm64.zip");
            QCOMPARE(mac.value("size").toInt(), 3000);
            QCOMPARE(assets.at(1).toObject().value("name").toString(), "Quorvane-AndroidTV.apk");
            QCOMPARE(assets.at(2).toObject().value("name").toString(), "checksums.txt");
            const Answer pkg = fetch("GET", QUrl(mac.value("browser_download_url").toString()));
            QCOMPARE(mac.value("digest").toString(),
                     "sha256:" +
                         QCryptographicHash::hash(pkg.body, QCryptographicHash::Sha256).toHex());
        }
        DevBackendProcess none;
        QVERIFY2(none.start("{}"), qPrintable(none.error()));
        QCOMPARE(fetch("GET", none.url("/feed/releases/latest")).status, 404);
    }

    void faults_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // "" = do not compare
        QTest::addColumn<bool>("jsonObject");
        QTest::addRow("status") << QByteArray(R"({"status": 500})") << 500 << QByteArray() << true;
        QTest::addRow("malformed")
            << QByteArray(R"({"malformed": true})") << 200 << QByteArray() << false;
        QTest::addRow("raw body") << QByteArray(R"({"body": "<html>"})") << 200
                                  << QByteArray("<html>") << false;
        QTest::addRow("JSON body with status")
            << QByteArray(R"({"status": 503, "body": {"ok": true, "token": "x"}})") << 503
            << QByteArray(R"({"ok":true,"token":"x"})") << true;
    }

    void faults() {
        QFETCH(QByteArray, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, jsonObject);
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("faults": {"login": )" + fault + "}")), qPrintable(b.error()));
        const Answer a = login(b, "ada@quorvane.test", "correct horse");
        QCOMPARE(a.status, status);
        if (!body.isEmpty())
            QCOMPARE(a.body, body);
        QCOMPARE(QJsonDocument::fromJson(a.body).isObject(), jsonObject);
        // Other endpoints are not affected.
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 204);
    }

    void delayedHangingAndOneShotFaults() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("update": {"package": {"generatedBytes": 50000}},
            "faults": {"generate204": {"delayMs": 1500, "times": 1},
                       "bootstrap": {"hang": true},
                       "download": {"truncateAfter": 1000}})")),
                 qPrintable(b.error()));
        QElapsedTimer t;
        t.start();
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 204);
        QVERIFY2(t.elapsed() >= 1400, qPrintable(QString::number(t.elapsed())));
        t.restart();
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 204); // the fault was used up
        QVERIFY(t.elapsed() < 1400);

        const Answer hung = fetch("GET", b.url("/api/client/bootstrap?mode=rule"), {}, {}, 600);
        QVERIFY(hung.timedOut);
        QCOMPARE(hung.status, 0);

        const Answer cut = fetch("GET", b.url("/download/Quorvane-macOS-arm64.zip"));
        QVERIFY2(cut.error != QNetworkReply::NoError, qPrintable(QString::number(cut.body.size())));
        QVERIFY(cut.body.size() <= 1000);
    }

    // The "accept" fault holds connections open without reading them, whatever the path; once
    // used up, the backend answers again.
    void acceptFaultHoldsConnections() {
        DevBackendProcess b;
        QVERIFY2(b.start(R"({"faults": {"accept": {"hang": true, "times": 2}}})"),
                 qPrintable(b.error()));
        for (const char *path : {"/generate_204", "/api/client/bootstrap?mode=rule"}) {
            const Answer held = fetch("GET", b.url(QString::fromLatin1(path)), {}, {}, 600);
            QVERIFY(held.timedOut);
            QCOMPARE(held.status, 0);
        }
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 204);
    }

    void controlEndpointsNeedTheScenarioFlag() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario()), qPrintable(b.error()));
        for (const char *path :
             {"/__control/heartbeats", "/__control/requests", "/__control/pair/pending"})
            QCOMPARE(fetch("GET", b.url(QString::fromLatin1(path))).status, 404);
        QCOMPARE(
            fetch("POST", b.url("/__control/faults"), R"({"generate204": {"status": 500}})").status,
            404);
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 204);
        const QString code =
            fetch("POST", b.url("/api/tv/pair/start"), "{}").json().value("code").toString();
        QCOMPARE(fetch("POST", b.url("/__control/pair/approve"),
                       QJsonDocument(QJsonObject{{"code", code}}).toJson())
                     .status,
                 404);
        QCOMPARE(
            fetch("GET", b.url("/api/tv/pair/poll?code=" + code)).json().value("status").toString(),
            "pending");
    }

    void controlSwitchesFaultsAndLogsRequestsWithoutSecrets() {
        DevBackendProcess b;
        QVERIFY2(b.start(scenario(R"("control": true)")), qPrintable(b.error()));
        QCOMPARE(
            fetch("POST", b.url("/__control/faults"), R"({"generate204": {"status": 500}})").status,
            200);
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 500);
        QCOMPARE(fetch("POST", b.url("/__control/faults"), R"({"nosuch": {}})").status, 400);
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 500);
        QCOMPARE(fetch("POST", b.url("/__control/faults"), "{}").status, 200);
        QCOMPARE(fetch("GET", b.url("/generate_204")).status, 204);

        QCOMPARE(fetch("POST", b.url("/__control/requests/clear"), "{}").status, 200);
        const QByteArray token = tokenFor(b, "ada@quorvane.test", "correct horse");
        fetch("GET", b.url("/api/client/bootstrap?mode=global"), {}, bearer(token));
        login(b, "", "");
        const QJsonArray log =
            fetch("GET", b.url("/__control/requests")).json().value("requests").toArray();
        QCOMPARE(log.size(), 3);
        const QJsonObject signIn = log.at(0).toObject();
        QCOMPARE(signIn.value("path").toString(), "/api/auth/login");
        const QJsonObject sent = signIn.value("json").toObject();
        QCOMPARE(sent.keys().size(), 4);
        QCOMPARE(sent.value("password").toString(), "<redacted>");
        QCOMPARE(sent.value("deviceName").toString(), "Quorvane-macos");
        const QJsonObject boot = log.at(1).toObject();
        QCOMPARE(boot.value("path").toString(), "/api/client/bootstrap?mode=global");
        QCOMPARE(boot.value("auth").toString(), "valid");
        QCOMPARE(boot.value("headers").toObject().value("Authorization").toString(), "<redacted>");
        QVERIFY(!QJsonDocument(log).toJson().contains(token));
        // An empty password is shown as sent: it is no secret, and tests look for it.
        QCOMPARE(log.at(2).toObject().value("json").toObject().value("password").toString(), "");
    }

    void generate204OverTls() {
        const QString openssl = QStandardPaths::findExecutable("openssl");
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
        QProcess gen;
        gen.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                            cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"});
        QVERIFY(gen.waitForFinished(30000));
        QCOMPARE(gen.exitCode(), 0);

        DevBackendProcess b;
        QVERIFY2(b.start("{}", {"--tls-port", "0", "--tls-cert", cert, "--tls-key", key}),
                 qPrintable(b.error()));
        QVERIFY(b.tlsPort() > 0 && b.tlsPort() != b.port());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(cert));
        QNetworkRequest req(
            QUrl(QStringLiteral("https://127.0.0.1:%1/generate_204").arg(b.tlsPort())));
        req.setSslConfiguration(ssl);
        QNetworkReply *reply = m_nam.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        QVERIFY(reply->readAll().isEmpty());
        reply->deleteLater();
    }

    void badScenariosStopTheStartWithAReason_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        QTest::addRow("unknown key")
            << QByteArray(R"({"acounts": []})") << "unknown key \"acounts\"";
        QTest::addRow("unknown fault endpoint")
            << QByteArray(R"({"faults": {"logn": {}}})") << "unknown key \"logn\"";
        QTest::addRow("accept fault with an answer")
            << QByteArray(R"({"faults": {"accept": {"status": 500}}})") << "unknown key \"status\"";
        QTest::addRow("not JSON") << QByteArray("{") << "not valid JSON";
        QTest::addRow("missing package file")
            << QByteArray(R"({"update": {"package": {"file": "nope.zip"}}})") << "cannot read";
        QTest::addRow("empty-credentials account unknown")
            << QByteArray(R"({"emptyCredentialsAccount": "x@y.test"})") << "no account";
    }

    void badScenariosStopTheStartWithAReason() {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        DevBackendProcess b;
        QVERIFY(!b.start(json));
        QCOMPARE(b.process().exitCode(), 2);
        QVERIFY2(b.error().contains(reason), qPrintable(b.error()));
    }

    void defaultScenarioSignsInTheDemoAccount() {
        DevBackendProcess b;
        QFile f(QStringLiteral(QV_SOURCE_DIR "/tools/devbackend/scenarios/default.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(b.start(f.readAll()), qPrintable(b.error()));
        // The build's demo settings are empty by default, so the start-up sign-in sends "" / "".
        const QByteArray token = tokenFor(b, "", "");
        QVERIFY(!token.isEmpty());
        QVERIFY(!tokenFor(b, "demo@quorvane.test", "quorvane-dev").isEmpty());
        const QJsonObject boot =
            fetch("GET", b.url("/api/client/bootstrap?mode=rule"), {}, bearer(token)).json();
        QCOMPARE(boot.value("user").toObject().value("email").toString(), "demo@quorvane.test");
        for (const auto &line : boot.value("lines").toArray())
            QVERIFY(!line.toObject().value("secret").toString().isEmpty());
        QVERIFY(boot.value("lines").toArray().size() >= 3);
    }
};

QTEST_GUILESS_MAIN(TestDevBackend)
#include "tst_devbackend.moc"
