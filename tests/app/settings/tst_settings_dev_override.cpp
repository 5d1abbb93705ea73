// The development settings override that lets tests start the real executable against stand-ins.
#include "settings/settings_dev_override.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsDevOverride : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString write(const QByteArray &json) {
        const QString path = m_dir.filePath(QStringLiteral("dev.json"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(json);
        return path;
    }

private Q_SLOTS:
    void applies() {
        Settings s;
        s.apiBaseUrl = QStringLiteral("http://127.0.0.1:8787");
        devsettings::LaunchOptions launch;
        const QString error = devsettings::applyOverrideFile(
            s,
            write("{\"apiBaseUrl\":\"http://127.0.0.1:40001\",\"networksetupPath\":\"/x/"
                  "networksetup\","
                  "\"singBoxCandidates\":[\"/x/devcore\"],\"keepAlivePeriodMs\":500,"
                  "\"forceMacOsInstallPath\":true,\"demoEmail\":\"dev@example.test\","
                  "\"heartbeatTimeoutMs\":250,\"selfUpdateExitWaitMs\":3000,"
                  "\"connectAtStart\":true}"),
            &launch);
        QCOMPARE(error, QString());
        QCOMPARE(s.apiBaseUrl, QStringLiteral("http://127.0.0.1:40001"));
        QCOMPARE(s.networksetupPath, QStringLiteral("/x/networksetup"));
        QCOMPARE(s.singBoxCandidates, std::optional<QStringList>(QStringList{"/x/devcore"}));
        QCOMPARE(s.keepAlivePeriod, std::chrono::milliseconds(500));
        QVERIFY(s.forceMacOsInstallPath);
        QCOMPARE(s.demoEmail, QStringLiteral("dev@example.test"));
        QCOMPARE(s.heartbeatTimeout, std::chrono::milliseconds(250));
        QCOMPARE(s.selfUpdateExitWait, std::chrono::milliseconds(3000));
        QVERIFY(launch.connectAtStart);
        // untouched fields keep their values
        QCOMPARE(s.osascriptPath, Settings().osascriptPath);
        QCOMPARE(s.heartbeatPeriod, Settings().heartbeatPeriod);
    }

    void rejects_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("not an object") << QByteArray("[\"apiBaseUrl\"]");
        QTest::addRow("malformed") << QByteArray("{\"apiBaseUrl\":");
        QTest::addRow("unknown key")
            << QByteArray("{\"apiBaseUrl\":\"http://a\",\"apiBaseURL\":\"x\"}");
        QTest::addRow("text as number")
            << QByteArray("{\"apiBaseUrl\":\"http://a\",\"whichPath\":3}");
        QTest::addRow("list of numbers") << QByteArray("{\"singBoxCandidates\":[1]}");
        QTest::addRow("period zero") << QByteArray("{\"keepAlivePeriodMs\":0}");
        QTest::addRow("period as real") << QByteArray("{\"keepAlivePeriodMs\":2.5}");
        QTest::addRow("flag as text") << QByteArray("{\"forceMacOsInstallPath\":\"true\"}");
        QTest::addRow("launch option as text")
            << QByteArray("{\"apiBaseUrl\":\"http://a\",\"connectAtStart\":\"yes\"}");
    }

    void rejects() {
        QFETCH(QByteArray, json);
        Settings s;
        s.apiBaseUrl = QStringLiteral("http://127.0.0.1:8787");
        QVERIFY(!devsettings::applyOverrideFile(s, write(json)).isEmpty());
        // nothing of a rejected file is applied, not even its valid keys
        QCOMPARE(s.apiBaseUrl, QStringLiteral("http://127.0.0.1:8787"));
        QVERIFY(!s.singBoxCandidates);
        QCOMPARE(s.keepAlivePeriod, Settings().keepAlivePeriod);
    }

    // `make run` puts its stand-in settings first and the caller's own file after them: the
    // caller's keys win, the others stay (the dev certificate's trust among them).
    void laterFileOverridesOnlyItsKeys() {
        const QString first = m_dir.filePath(QStringLiteral("run.json"));
        const QString second = m_dir.filePath(QStringLiteral("mine.json"));
        for (const auto &[path, json] :
             {std::pair{first, QByteArray("{\"devTrustedRootsFile\":\"/r/cert.pem\","
                                          "\"networksetupPath\":\"/r/networksetup\"}")},
              std::pair{second, QByteArray("{\"networksetupPath\":\"/mine/networksetup\","
                                           "\"connectAtStart\":true}")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(json);
        }
        Settings s;
        devsettings::LaunchOptions launch;
        QCOMPARE(
            devsettings::applyOverrideFiles(s, first + QDir::listSeparator() + second, &launch),
            QString());
        QCOMPARE(s.devTrustedRootsFile, QStringLiteral("/r/cert.pem"));
        QCOMPARE(s.networksetupPath, QStringLiteral("/mine/networksetup"));
        QVERIFY(launch.connectAtStart);

        // A bad file anywhere in the list changes nothing.
        Settings untouched;
        QVERIFY(
            !devsettings::applyOverrideFiles(untouched, first + QDir::listSeparator() +
                                                            m_dir.filePath(QStringLiteral("none")))
                 .isEmpty());
        QCOMPARE(untouched.devTrustedRootsFile, QString());
    }

    void missingFile() {
        Settings s;
        QVERIFY(!devsettings::applyOverrideFile(s, m_dir.filePath(QStringLiteral("none.json")))
                     .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsDevOverride)
#include "tst_settings_dev_override.moc"
