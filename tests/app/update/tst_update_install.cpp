// The install step on Linux through the stand-in tools: unpacking, the proxy-core carry-over, the
// swap script run for real (waiting for a process, copy-then-rename swap, attributes, open,
// clean-up) with blanks in every path, and the refusals that leave everything untouched.
#include "services/zalvo_updater.h"
#include "support/update_test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Zips `folder` (a directory name inside `parent`) into `zipPath`.
bool zipFolder(const QString &parent, const QString &folder, const QString &zipPath) {
    QProcess zip;
    zip.setWorkingDirectory(parent);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), zipPath, folder});
    return zip.waitForFinished(30000) && zip.exitCode() == 0;
}

QStringList entries(const QString &dir) {
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

// Lines of a stand-in's JSON-array log.
QStringList logLines(const QString &path) {
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString jsonArray(const QStringList &items) {
    QStringList quoted;
    for (const QString &s : items)
        quoted << QLatin1Char('"') + s + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A scene with blanks in every path: an installed bundle, a package built from a new bundle, the
// stand-in tools copied into a folder of their own, and their logs.
struct Scene {
    QTemporaryDir root;
    QString tools, installed, stage, package, logs;

    explicit Scene(bool installedCore, bool newCore, bool packBundle = true) {
        const QString base = root.path() + QStringLiteral("/root dir");
        tools = base + QStringLiteral("/tool dir");
        installed = base + QStringLiteral("/My Apps/Quorvane.app");
        stage = base + QStringLiteral("/zalvo upd stage");
        logs = base + QStringLiteral("/log dir");
        package = stage + QStringLiteral("/Quorvane macOS.zip");
        QDir().mkpath(tools);
        QDir().mkpath(stage);
        QDir().mkpath(logs);
        for (const char *tool : {"ditto", "xattr", "open", "_logargs"}) {
            const QString to = tools + QLatin1Char('/') + QLatin1String(tool);
            QFile::copy(QStringLiteral(QV_FIXTURES_DIR "/bin/") + QLatin1String(tool), to);
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        writeFile(installed + QStringLiteral("/Contents/MacOS/Quorvane"), "old executable");
        writeFile(installed + QStringLiteral("/Contents/old.txt"), "old");
        if (installedCore)
            writeFile(installed + QStringLiteral("/Contents/MacOS/sing-box"), "installed core");

        const QString source = base + QStringLiteral("/new build");
        const QString bundle =
            source + (packBundle ? QStringLiteral("/Quorvane.app") : QStringLiteral("/Other.app"));
        writeFile(bundle + QStringLiteral("/Contents/MacOS/Quorvane"), "new executable");
        writeFile(bundle + QStringLiteral("/Contents/new.txt"), "new");
        if (newCore)
            writeFile(bundle + QStringLiteral("/Contents/MacOS/sing-box"), "shipped core");
        zipFolder(source, QFileInfo(bundle).fileName(), package);

        qputenv("DITTO_LOG", QFile::encodeName(logs + QStringLiteral("/ditto.log")));
        qputenv("XATTR_LOG", QFile::encodeName(logs + QStringLiteral("/xattr.log")));
        qputenv("OPEN_LOG", QFile::encodeName(logs + QStringLiteral("/open.log")));
    }

    Settings settings(qint64 waitPid) const {
        Settings s;
        s.forceMacOsInstallPath = true;
        s.dittoPath = tools + QStringLiteral("/ditto");
        s.xattrPath = tools + QStringLiteral("/xattr");
        s.openPath = tools + QStringLiteral("/open");
        s.selfExecutablePath = installed + QStringLiteral("/Contents/MacOS/Quorvane");
        s.selfUpdateWaitPid = waitPid;
        return s;
    }
};

} // namespace

class TestUpdateInstall : public QObject {
    Q_OBJECT
private slots:
    void destinationBundle_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("destination");
        QTest::addRow("running bundle") << "/Applications/Quorvane.app/Contents/MacOS/Quorvane"
                                        << "/Applications/Quorvane.app";
        QTest::addRow("bundle elsewhere, blanks")
            << "/Users/a b/Dev Builds/Quorvane.app/Contents/MacOS/Quorvane"
            << "/Users/a b/Dev Builds/Quorvane.app";
        QTest::addRow("renamed bundle") << "/opt/Q2.app/Contents/MacOS/Quorvane"
                                        << "/opt/Q2.app";
        QTest::addRow("outside any bundle") << "/usr/local/bin/quorvane"
                                            << "/Applications/Quorvane.app";
        QTest::addRow("marker at the very start") << ".app/Contents/MacOS/x"
                                                  << "/Applications/Quorvane.app";
    }
    void destinationBundle() {
        QFETCH(QString, executable);
        QFETCH(QString, destination);
        QCOMPARE(ZalvoUpdater::destinationBundle(executable), destination);
    }

    void swapScriptQuotesToolPaths() {
        Settings s;
        s.dittoPath = QStringLiteral("/tools/it's here/ditto");
        const QString script = ZalvoUpdater::swapScript(s);
        QVERIFY(script.startsWith(QStringLiteral("#!/bin/sh\n")));
        QVERIFY(script.contains(QStringLiteral("DITTO='/tools/it'\\''s here/ditto'")));
    }

#if !defined(Q_OS_MACOS)
    void otherPlatformsRefuseBeforeTouchingAnything() {
        Scene scene(true, false);
        Settings s = scene.settings(0);
        s.forceMacOsInstallPath = false;
        const QStringList before = entries(scene.stage);
        auto outcome = runTask(ZalvoUpdater::applyMacOsSelfUpdate(scene.stage, scene.package, s));
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.error, QStringLiteral("自动安装仅支持 macOS，请手动安装已下载的更新包"));
        QCOMPARE(entries(scene.stage), before);
        QVERIFY(!QFileInfo::exists(scene.logs + QStringLiteral("/ditto.log")));
        QCOMPARE(readFile(scene.installed + QStringLiteral("/Contents/old.txt")),
                 QByteArray("old"));
    }
#endif

    void unusablePackages_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorStart");
        QTest::addColumn<QString>("errorPart");
        QTest::addRow("no Quorvane.app") << 0 << "更新包内未找到有效的 Quorvane.app"
                                         << "";
        QTest::addRow("damaged archive") << 1 << "解压更新包失败："
                                         << "Couldn't read PKZip signature";
        QTest::addRow("unpack tool missing") << 2 << "解压更新包失败："
                                             << "";
    }
    void unusablePackages() {
        QFETCH(int, kind);
        QFETCH(QString, errorStart);
        QFETCH(QString, errorPart);
        Scene scene(true, false, kind != 0);
        Settings s = scene.settings(0);
        if (kind == 1)
            writeFile(scene.package, QByteArray(4096, 'x'));
        if (kind == 2)
            s.dittoPath = scene.tools + QStringLiteral("/no such ditto");
        auto outcome = runTask(ZalvoUpdater::applyMacOsSelfUpdate(scene.stage, scene.package, s));
        QVERIFY(outcome.failed);
        QVERIFY2(outcome.error.startsWith(errorStart), qPrintable(outcome.error));
        QVERIFY2(outcome.error.contains(errorPart), qPrintable(outcome.error));
        if (kind == 2)
            QVERIFY(outcome.error.size() > errorStart.size());
        // Nothing outside the staging directory changed and no swap was staged.
        QVERIFY(!QFileInfo::exists(scene.stage + QStringLiteral("/swap_macos.sh")));
        QCOMPARE(entries(QFileInfo(scene.installed).path()), QStringList{"Quorvane.app"});
        QCOMPARE(readFile(scene.installed + QStringLiteral("/Contents/old.txt")),
                 QByteArray("old"));
        QVERIFY(!QFileInfo::exists(scene.logs + QStringLiteral("/open.log")));
    }

    void swapEndToEnd_data() {
        QTest::addColumn<bool>("installedCore");
        QTest::addColumn<bool>("newCore");
        QTest::addColumn<bool>("copyFails");
        QTest::addColumn<bool>("oldProcessLingers");
        QTest::addRow("core carried into a bundle without one") << true << false << false << false;
        QTest::addRow("bundle with its own core keeps it") << true << true << false << false;
        QTest::addRow("no core anywhere") << false << false << false << false;
        QTest::addRow("failed copy keeps the installed bundle") << true << false << true << false;
        QTest::addRow("old process never ends: left alone") << false << true << false << true;
    }
    void swapEndToEnd() {
        QFETCH(bool, installedCore);
        QFETCH(bool, newCore);
        QFETCH(bool, copyFails);
        QFETCH(bool, oldProcessLingers);
        Scene scene(installedCore, newCore);
        Settings s = scene.settings(0);
        s.selfUpdateExitWait = std::chrono::milliseconds(oldProcessLingers ? 1000 : 60000);
        if (copyFails) {
            // Unpacks like ditto, but a copy breaks off half-way (a full disk).
            const QString wrapper = scene.tools + QStringLiteral("/ditto that fails");
            writeFile(wrapper,
                      "#!/bin/sh\n"
                      "if [ \"$1\" = -x ]; then exec \"$(dirname \"$0\")/ditto\" \"$@\"; fi\n"
                      "mkdir -p \"$2/Contents\" && echo partial > \"$2/Contents/partial.txt\"\n"
                      "echo 'ditto: No space left on device' >&2\nexit 1\n");
            QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            s.dittoPath = wrapper;
        }

        // The "old application": the script must wait for it to end.
        QProcess oldApp;
        oldApp.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(oldApp.waitForStarted());
        s.selfUpdateWaitPid = oldApp.processId();

        auto outcome = runTask(ZalvoUpdater::applyMacOsSelfUpdate(scene.stage, scene.package, s));
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));

        const QString newApp = scene.stage + QStringLiteral("/extracted/Quorvane.app");
        const QString script = scene.stage + QStringLiteral("/swap_macos.sh");
        QCOMPARE(modeOf(script), mode_t(0755));
        const QString stagedCore = newApp + QStringLiteral("/Contents/MacOS/sing-box");
        if (installedCore && !newCore) {
            QCOMPARE(readFile(stagedCore), QByteArray("installed core"));
            QCOMPARE(modeOf(stagedCore), mode_t(0755));
        } else if (newCore) {
            QCOMPARE(readFile(stagedCore), QByteArray("shipped core"));
        } else {
            QVERIFY(!QFileInfo::exists(stagedCore));
        }

        // While the old process runs, the installed bundle stays as it is.
        // A window: an install that holds off has no event to wait for.
        QTest::qWait(700);
        QCOMPARE(readFile(scene.installed + QStringLiteral("/Contents/old.txt")),
                 QByteArray("old"));
        QVERIFY(QFileInfo::exists(scene.stage));

        if (!oldProcessLingers) {
            oldApp.kill();
            oldApp.waitForFinished();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(scene.stage), 20000);
        oldApp.kill();
        oldApp.waitForFinished();

        const QString contents = scene.installed + QStringLiteral("/Contents");
        if (oldProcessLingers) {
            // Given up on: the running application keeps its bundle; nothing was opened.
            QCOMPARE(readFile(contents + QStringLiteral("/old.txt")), QByteArray("old"));
            QVERIFY(!QFileInfo::exists(contents + QStringLiteral("/new.txt")));
            QCOMPARE(entries(QFileInfo(scene.installed).path()), QStringList{"Quorvane.app"});
            QVERIFY(!QFileInfo::exists(scene.logs + QStringLiteral("/open.log")));
            QVERIFY(!QFileInfo::exists(scene.logs + QStringLiteral("/xattr.log")));
            return;
        }
        if (copyFails) {
            QCOMPARE(readFile(contents + QStringLiteral("/old.txt")), QByteArray("old"));
            QVERIFY(!QFileInfo::exists(contents + QStringLiteral("/new.txt")));
            QVERIFY(!QFileInfo::exists(contents + QStringLiteral("/partial.txt")));
            QCOMPARE(readFile(contents + QStringLiteral("/MacOS/Quorvane")),
                     QByteArray("old executable"));
        } else {
            QCOMPARE(readFile(contents + QStringLiteral("/new.txt")), QByteArray("new"));
            QVERIFY(!QFileInfo::exists(contents + QStringLiteral("/old.txt")));
            QCOMPARE(readFile(contents + QStringLiteral("/MacOS/Quorvane")),
                     QByteArray("new executable"));
            if (installedCore || newCore)
                QCOMPARE(readFile(contents + QStringLiteral("/MacOS/sing-box")),
                         newCore ? QByteArray("shipped core") : QByteArray("installed core"));
        }
        // No half-copied or set-aside bundle is left beside it.
        QCOMPARE(entries(QFileInfo(scene.installed).path()), QStringList{"Quorvane.app"});
        QCOMPARE(logLines(scene.logs + QStringLiteral("/xattr.log")),
                 QStringList{jsonArray({QStringLiteral("-cr"), scene.installed})});
        QCOMPARE(logLines(scene.logs + QStringLiteral("/open.log")),
                 QStringList{jsonArray({scene.installed})});
    }

    // The script run by hand, to see its exit status: an application that needs a while to end
    // is waited for and never swapped under; one that is still running when the wait is over is
    // left alone and the script fails. Short bounds stand in for the minute of a real upgrade.
    void swapScriptWaitsForTheOldProcess_data() {
        QTest::addColumn<int>("exitAfterMs"); // -1: never
        QTest::addColumn<int>("waitMs");
        QTest::addRow("ends after 1.5 s, 3 s bound") << 1500 << 3000;
        QTest::addRow("never ends, 1 s bound") << -1 << 1000;
    }
    void swapScriptWaitsForTheOldProcess() {
        QFETCH(int, exitAfterMs);
        QFETCH(int, waitMs);
        Scene scene(false, false);
        Settings s = scene.settings(0);
        s.selfUpdateExitWait = std::chrono::milliseconds(waitMs);
        auto staged = runTask(ZalvoUpdater::stageMacOsSelfUpdate(scene.stage, scene.package, s));
        QVERIFY2(!staged.failed, qPrintable(staged.error));
        const QString newApp = scene.stage + QStringLiteral("/extracted/Quorvane.app");
        const QString script = scene.root.path() + QStringLiteral("/swap by hand.sh");
        writeFile(script, ZalvoUpdater::swapScript(s).toUtf8());

        // The "old application" notes, as it ends, what its bundle held at that moment.
        const QString marker = scene.root.path() + QStringLiteral("/seen at exit");
        QProcess oldApp;
        const QString body = exitAfterMs < 0
                                 ? QStringLiteral("exec sleep 60")
                                 : QStringLiteral("sleep %1; cat \"$1/Contents/old.txt\" > \"$2\"")
                                       .arg(exitAfterMs / 1000.0);
        oldApp.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), body, QStringLiteral("sh"), scene.installed, marker});
        QVERIFY(oldApp.waitForStarted());

        QProcess swap;
        swap.start(QStringLiteral("/bin/sh"), {script, QString::number(oldApp.processId()), newApp,
                                               scene.installed, scene.stage});
        QVERIFY(swap.waitForStarted());
        // Waited for with the event loop running, so the ended "old application" is reaped.
        QTRY_VERIFY_WITH_TIMEOUT(swap.state() == QProcess::NotRunning, 30000);
        oldApp.kill();
        oldApp.waitForFinished();

        QVERIFY(!QFileInfo::exists(scene.stage));
        const QString contents = scene.installed + QStringLiteral("/Contents");
        if (exitAfterMs >= 0) {
            QCOMPARE(swap.exitCode(), 0);
            QCOMPARE(readFile(marker), QByteArray("old")); // not swapped under it
            QCOMPARE(readFile(contents + QStringLiteral("/new.txt")), QByteArray("new"));
            QCOMPARE(logLines(scene.logs + QStringLiteral("/open.log")),
                     QStringList{jsonArray({scene.installed})});
        } else {
            QVERIFY(swap.exitCode() != 0);
            QCOMPARE(readFile(contents + QStringLiteral("/old.txt")), QByteArray("old"));
            QVERIFY(!QFileInfo::exists(contents + QStringLiteral("/new.txt")));
            QCOMPARE(entries(QFileInfo(scene.installed).path()), QStringList{"Quorvane.app"});
            QVERIFY(!QFileInfo::exists(scene.logs + QStringLiteral("/open.log")));
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_update_install.moc"
