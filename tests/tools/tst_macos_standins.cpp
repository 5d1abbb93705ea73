// The macOS tool stand-ins of tests/fixtures/bin: output format, state file, call log, fault knobs.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

QString tool(const char *name) {
    return QStringLiteral(QV_FIXTURES_DIR "/bin/") + QLatin1String(name);
}

QList<QJsonArray> readLog(const QString &path) {
    QList<QJsonArray> calls;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            calls.append(QJsonDocument::fromJson(line).array());
    }
    return calls;
}

} // namespace

class TestMacOsStandIns : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString statePath() const { return m_dir.filePath("ns-state.json"); }
    QString logPath() const { return m_dir.filePath("ns-log.jsonl"); }

    Run run(const char *name, const QStringList &args, const QStringList &env = {}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("NETWORKSETUP_STATE", statePath());
        e.insert("NETWORKSETUP_LOG", logPath());
        for (const QString &kv : env) {
            const qsizetype eq = kv.indexOf('=');
            if (eq < 0)
                e.remove(kv);
            else
                e.insert(kv.left(eq), kv.mid(eq + 1));
        }
        p.setProcessEnvironment(e);
        p.start(tool(name), args);
        Run r;
        if (!p.waitForFinished(20000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    void writeState(const QByteArray &json) {
        QFile f(statePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 is needed by the stand-ins");
    }

    void init() {
        QFile::remove(statePath());
        QFile::remove(logPath());
    }

    void listingHasTheNoticeLineAndMarksDisabledServices() {
        writeState(R"({"services": [
            {"name": "Wi-Fi", "ip": "192.168.1.23"},
            {"name": "USB 10/100/1000 LAN", "enabled": false, "ip": "10.0.0.5"},
            {"name": "Thunderbolt Bridge", "ip": null}]})");
        const Run r = run("networksetup", {"-listallnetworkservices"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out,
                 QStringLiteral("An asterisk (*) denotes that a network service is disabled.\n"
                                "Wi-Fi\n*USB 10/100/1000 LAN\nThunderbolt Bridge\n"));
        const Run failing =
            run("networksetup", {"-listallnetworkservices"}, {"NETWORKSETUP_FAIL_LIST=3"});
        QCOMPARE(failing.exitCode, 3);
        QVERIFY(failing.out.isEmpty());
    }

    void getinfoShowsTheIPv4AddressOnlyWhenThereIsOne() {
        writeState(R"({"services": [{"name": "Wi-Fi", "ip": "192.168.1.23"},
            {"name": "Ethernet", "ip": "0.0.0.0"}, {"name": "Thunderbolt Bridge"}]})");
        const Run wifi = run("networksetup", {"-getinfo", "Wi-Fi"});
        QCOMPARE(wifi.exitCode, 0);
        QVERIFY2(wifi.out.contains("\nIP address: 192.168.1.23\n"), qPrintable(wifi.out));
        QVERIFY(
            run("networksetup", {"-getinfo", "Ethernet"}).out.contains("\nIP address: 0.0.0.0\n"));
        const Run bridge = run("networksetup", {"-getinfo", "Thunderbolt Bridge"});
        QCOMPARE(bridge.exitCode, 0);
        QVERIFY(!bridge.out.contains(QRegularExpression("IP address:\\s*\\d")));
        const Run unknown = run("networksetup", {"-getinfo", "Nope"});
        QCOMPARE(unknown.exitCode, 4);
        QVERIFY(unknown.out.contains("Nope is not a recognized network service."));
    }

    void setGetStateAndBypassRoundTrip() {
        // No state file yet: the default machine (an active Wi-Fi) is used and then saved.
        const Run before = run("networksetup", {"-getwebproxy", "Wi-Fi"});
        QCOMPARE(
            before.out,
            QStringLiteral("Enabled: No\nServer: \nPort: 0\nAuthenticated Proxy Enabled: 0\n"));

        const QStringList bypass{"127.0.0.1",  "localhost",     "192.168.0.0/16",
                                 "10.0.0.0/8", "172.16.0.0/12", "*.local"};
        QCOMPARE(run("networksetup", {"-setwebproxy", "Wi-Fi", "127.0.0.1", "7890"}).exitCode, 0);
        QCOMPARE(run("networksetup", {"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "7891"}).exitCode,
                 0);
        QCOMPARE(
            run("networksetup", {"-setsocksfirewallproxy", "Wi-Fi", "127.0.0.1", "7892"}).exitCode,
            0);
        QCOMPARE(
            run("networksetup", QStringList{"-setproxybypassdomains", "Wi-Fi"} + bypass).exitCode,
            0);

        QCOMPARE(
            run("networksetup", {"-getwebproxy", "Wi-Fi"}).out,
            QStringLiteral(
                "Enabled: Yes\nServer: 127.0.0.1\nPort: 7890\nAuthenticated Proxy Enabled: 0\n"));
        QVERIFY(run("networksetup", {"-getsecurewebproxy", "Wi-Fi"}).out.contains("Port: 7891\n"));
        QVERIFY(
            run("networksetup", {"-getsocksfirewallproxy", "Wi-Fi"}).out.contains("Port: 7892\n"));
        QCOMPARE(run("networksetup", {"-getproxybypassdomains", "Wi-Fi"}).out,
                 bypass.join('\n') + '\n');

        QCOMPARE(run("networksetup", {"-setsecurewebproxystate", "Wi-Fi", "off"}).exitCode, 0);
        QCOMPARE(
            run("networksetup", {"-getsecurewebproxy", "Wi-Fi"}).out,
            QStringLiteral(
                "Enabled: No\nServer: 127.0.0.1\nPort: 7891\nAuthenticated Proxy Enabled: 0\n"));
        QCOMPARE(run("networksetup", {"-setproxybypassdomains", "Wi-Fi", "Empty"}).exitCode, 0);
        QCOMPARE(run("networksetup", {"-getproxybypassdomains", "Wi-Fi"}).out,
                 QStringLiteral("There aren't any bypass domains set on Wi-Fi.\n"));

        // The state file is plain JSON that a test can read and prepare.
        QFile f(statePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject wifi = QJsonDocument::fromJson(f.readAll())
                                     .object()
                                     .value("services")
                                     .toArray()
                                     .at(0)
                                     .toObject();
        QCOMPARE(wifi.value("name").toString(), "Wi-Fi");
        QCOMPARE(wifi.value("web").toObject().value("enabled").toBool(), true);
        QCOMPARE(wifi.value("web").toObject().value("port").toInt(), 7890);
        QCOMPARE(wifi.value("secureWeb").toObject().value("enabled").toBool(), false);
        QCOMPARE(wifi.value("socks").toObject().value("server").toString(), "127.0.0.1");

        // Every call, reads included, in order and with its exact arguments.
        const QList<QJsonArray> calls = readLog(logPath());
        QCOMPARE(calls.size(), 13);
        QCOMPARE(calls.at(0), QJsonArray({"-getwebproxy", "Wi-Fi"}));
        QCOMPARE(calls.at(1), QJsonArray({"-setwebproxy", "Wi-Fi", "127.0.0.1", "7890"}));
        QCOMPARE(calls.at(4), QJsonArray::fromStringList(
                                  QStringList{"-setproxybypassdomains", "Wi-Fi"} + bypass));
        QCOMPARE(calls.at(9), QJsonArray({"-setsecurewebproxystate", "Wi-Fi", "off"}));
    }

    void failKnobMakesSetCallsFailWithoutChangingState() {
        QCOMPARE(run("networksetup", {"-setwebproxy", "Wi-Fi", "10.0.0.2", "8080"}).exitCode, 0);
        const QStringList fail{"NETWORKSETUP_FAIL_SET=14"};
        QCOMPARE(run("networksetup", {"-setwebproxy", "Wi-Fi", "127.0.0.1", "7890"}, fail).exitCode,
                 14);
        QCOMPARE(run("networksetup", {"-setwebproxystate", "Wi-Fi", "off"}, fail).exitCode, 14);
        QCOMPARE(run("networksetup", {"-setproxybypassdomains", "Wi-Fi", "x"}, fail).exitCode, 14);
        // Reads still work under the knob and show the setting from before.
        const Run r = run("networksetup", {"-getwebproxy", "Wi-Fi"}, fail);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(
            r.out,
            QStringLiteral(
                "Enabled: Yes\nServer: 10.0.0.2\nPort: 8080\nAuthenticated Proxy Enabled: 0\n"));
        QCOMPARE(readLog(logPath()).size(), 5); // failed calls are logged too
    }

    void malformedCallsFailLikeTheRealTool_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("no arguments") << QStringList{};
        QTest::addRow("unknown verb") << QStringList{"-frobnicate", "Wi-Fi"};
        QTest::addRow("port not a number")
            << QStringList{"-setwebproxy", "Wi-Fi", "127.0.0.1", "x"};
        QTest::addRow("state neither on nor off")
            << QStringList{"-setwebproxystate", "Wi-Fi", "yes"};
        QTest::addRow("unknown service") << QStringList{"-setwebproxy", "Nope", "127.0.0.1", "1"};
    }

    void malformedCallsFailLikeTheRealTool() {
        QFETCH(QStringList, args);
        const Run r = run("networksetup", args);
        QCOMPARE(r.exitCode, 4);
        QVERIFY(r.err.contains("** Error: The parameters were not valid."));
        QVERIFY(!QFile::exists(statePath())); // nothing was saved
    }

    void osascriptPrintsTheConfiguredPathOrCancels() {
        const QString log = m_dir.filePath("osa.jsonl");
        const QString script = QStringLiteral(
            "POSIX path of (choose file with prompt \"选择 OpenVPN (.ovpn) 证书文件\")");
        const Run cancelled =
            run("osascript", {"-e", script}, {"OSASCRIPT_LOG=" + log, "OSASCRIPT_RESULT"});
        QCOMPARE(cancelled.exitCode, 1);
        QVERIFY(cancelled.out.isEmpty());
        const Run chosen = run("osascript", {"-e", script},
                               {"OSASCRIPT_LOG=" + log, "OSASCRIPT_RESULT=/Users/me/my vpn.ovpn"});
        QCOMPARE(chosen.exitCode, 0);
        QCOMPARE(chosen.out, QStringLiteral("/Users/me/my vpn.ovpn\n"));
        const QList<QJsonArray> calls = readLog(log);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1), QJsonArray({"-e", script}));
    }

    void dittoUnpacksAndCopiesAndTheOthersLog() {
        if (QStandardPaths::findExecutable("zip").isEmpty() ||
            QStandardPaths::findExecutable("unzip").isEmpty())
            QSKIP("zip and unzip are needed");
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath("src/Quorvane.app/Contents/MacOS"));
        QFile exe(work.filePath("src/Quorvane.app/Contents/MacOS/Quorvane"));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.write("#!/bin/sh\n");
        exe.close();
        exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess zip;
        zip.setWorkingDirectory(work.filePath("src"));
        zip.start("zip", {"-qr", work.filePath("pkg.zip"), "Quorvane.app"});
        QVERIFY(zip.waitForFinished(20000));
        QCOMPARE(zip.exitCode(), 0);

        const QString log = m_dir.filePath("tools.jsonl");
        const QString unpacked = work.filePath("stage dir/extracted");
        QCOMPARE(
            run("ditto", {"-x", "-k", work.filePath("pkg.zip"), unpacked}, {"DITTO_LOG=" + log})
                .exitCode,
            0);
        QVERIFY(QFileInfo(unpacked + "/Quorvane.app/Contents/MacOS/Quorvane").isExecutable());

        QFile bad(work.filePath("bad.zip"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is no archive");
        bad.close();
        const Run damaged = run("ditto", {"-x", "-k", bad.fileName(), work.filePath("out")});
        QVERIFY(damaged.exitCode != 0);
        QVERIFY(!damaged.err.isEmpty());

        const QString dest = work.filePath("Applications/Quorvane.app");
        QVERIFY(QDir(work.path()).mkpath("Applications"));
        QCOMPARE(run("ditto", {unpacked + "/Quorvane.app", dest}, {"DITTO_LOG=" + log}).exitCode,
                 0);
        QVERIFY(QFileInfo(dest + "/Contents/MacOS/Quorvane").isExecutable());

        QCOMPARE(run("xattr", {"-cr", dest}, {"XATTR_LOG=" + log}).exitCode, 0);
        QCOMPARE(run("open", {dest}, {"OPEN_LOG=" + log}).exitCode, 0);
        const QList<QJsonArray> calls = readLog(log);
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.at(0), QJsonArray({"-x", "-k", work.filePath("pkg.zip"), unpacked}));
        QCOMPARE(calls.at(2), QJsonArray({"-cr", dest}));
        QCOMPARE(calls.at(3), QJsonArray({dest}));
    }
};

QTEST_GUILESS_MAIN(TestMacOsStandIns)
#include "tst_macos_standins.moc"
