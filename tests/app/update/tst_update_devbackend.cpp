// The update check and the verified download against devbackend run as a real process: what the
// service's backend and the release feed look alike answer, and packages as its download
// endpoint serves them (with and without length, redirected, missing).
#include "services/zalvo_updater.h"
#include "support/devbackend_process.h"
#include "support/update_test_util.h"
#include "version.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestUpdateDevbackend : public QObject {
    Q_OBJECT
private slots:
    void checkThenDownload_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<bool>("tvMode");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("downloadError"); // "" = verified package; "-" = nothing to fetch
        QTest::addColumn<bool>("halfwayReports");   // every report before the last is 0.5

        QTest::addRow("backend offers the update")
            << QByteArray(
                   R"({"update": {"latestVersion": "1.5.0", "package": {"generatedBytes": 200000}}})")
            << false << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "" << false;
        QTest::addRow("backend refuses, the feed's asset is used")
            << QByteArray(
                   R"({"update": {"latestVersion": "1.6.0"}, "faults": {"updateCheck": {"body": {"ok": false}}}})")
            << false << "1.6.0"
            << "Quorvane-macOS-arm64.zip"
            << "" << false;
        QTest::addRow("buildNumber as text: the feed decides")
            << QByteArray(
                   R"({"update": {"latestVersion": "1.5.0", "override": {"buildNumber": "7"}}})")
            << false << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "" << false;
        QTest::addRow("television package")
            << QByteArray(R"({"update": {"latestVersion": "1.5.0"}})") << true << "1.5.0"
            << "Quorvane-AndroidTV.apk"
            << "" << false;
        QTest::addRow("primary missing, fallback served")
            << QByteArray(
                   R"({"update": {"latestVersion": "1.5.0", "downloadUrl": "{base}/missing/{fileName}",
                              "fallbackUrl": "{base}/download/{fileName}"}})")
            << false << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "" << false;
        QTest::addRow("redirecting package host")
            << QByteArray(
                   R"({"update": {"latestVersion": "1.5.0", "downloadUrl": "{base}/redirect/download/{fileName}"}})")
            << false << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "" << false;
        QTest::addRow("no length, in pieces")
            << QByteArray(R"({"update": {"latestVersion": "1.5.0", "sizeBytes": 0},
                              "download": {"contentLength": false, "chunkBytes": 8192, "chunkDelayMs": 2}})")
            << false << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "" << true;
        QTest::addRow("announced digest wrong")
            << QByteArray(R"({"update": {"latestVersion": "1.5.0", "sha256": "00ff"}})") << false
            << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "更新包下载失败：SHA-256 完整性校验失败，已拦截损坏安装包" << false;
        QTest::addRow("body cut short")
            << QByteArray(
                   R"({"update": {"latestVersion": "1.5.0"}, "faults": {"download": {"truncateAfter": 300}}})")
            << false << "1.5.0"
            << "Quorvane-macOS-arm64.zip"
            << "更新包下载失败：" << false;
        QTest::addRow("nothing on offer")
            << QByteArray("{}") << false << QUORVANE_VERSION << "Quorvane-macOS-arm64.zip"
            << "-" << false;
    }
    void checkThenDownload() {
        QFETCH(QByteArray, scenario);
        QFETCH(bool, tvMode);
        QFETCH(QString, version);
        QFETCH(QString, fileName);
        QFETCH(QString, downloadError);
        QFETCH(bool, halfwayReports);

        DevBackendProcess backend;
        QVERIFY2(backend.start(scenario), qPrintable(backend.error()));
        auto check = runTask(ZalvoUpdater::checkForUpdate(
            std::nullopt, backend.baseUrl(), tvMode, backend.baseUrl() + "/feed/releases/latest"));
        QVERIFY2(!check.failed, qPrintable(check.error));
        const ZalvoUpdateInfo info = *check.value;
        QCOMPARE(info.latestVersion, version);
        QCOMPARE(info.fileName, fileName);
        QCOMPARE(info.hasUpdate, version != QUORVANE_VERSION);
        if (downloadError == "-") {
            QCOMPARE(info.notes, QStringLiteral("当前已是最新版本"));
            QVERIFY(info.downloadUrl.isEmpty());
            return;
        }

        QTemporaryDir stage;
        QList<double> fractions;
        auto download = runTask(ZalvoUpdater::downloadAndVerify(
            std::nullopt, info, [&](double f, qint64, qint64) { fractions.append(f); },
            stage.path()));
        const QString target = stage.path() + "/" + fileName;
        if (!downloadError.isEmpty()) {
            QVERIFY(download.failed);
            QVERIFY2(download.error.startsWith(downloadError), qPrintable(download.error));
            if (downloadError.contains("SHA-256"))
                QVERIFY(!QFileInfo::exists(target));
            return;
        }
        QVERIFY2(!download.failed, qPrintable(download.error));
        QCOMPARE(*download.value, target);
        if (info.sizeBytes > 0)
            QCOMPARE(QFileInfo(target).size(), info.sizeBytes);
        QVERIFY(!fractions.isEmpty());
        QCOMPARE(fractions.last(), 1.0);
        if (halfwayReports) {
            QVERIFY(fractions.size() > 3);
            for (qsizetype i = 0; i + 1 < fractions.size(); ++i)
                QCOMPARE(fractions[i], 0.5);
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateDevbackend)
#include "tst_update_devbackend.moc"
