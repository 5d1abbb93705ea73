// The install step on Linux through the stand-in tools: unpacking, the link and code-signature
// checks, the proxy core kept outside the bundle, the swap script run for real (waiting for a
// process, copy-then-rename swap, attributes, open, clean-up) with blanks in every path, and the
// refusals that leave everything untouched.
#include "services/zalvo_updater.h"
#include "support/update_test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qry"), zipPath, folder});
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

// How the installed and the new bundle are signed (the codesign stand-in seals a bundle's files).
enum class Signing { same, newUnsigned, otherTeam, tampered, runningUnsigned };

bool codesign(const QString &tool, const QString &identity, const QString &bundle) {
    QProcess p;
    p.start(tool, {QStringLiteral("--sign"), identity, QStringLiteral("--deep"), bundle});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A scene with blanks in every path: an installed bundle, a package built from a new bundle, the
// stand-in tools copied into a folder of their own, and their logs.
struct Scene {
    QTemporaryDir root;
    QString tools, installed, stage, package, logs, userCore, marker;

    explicit Scene(bool installedCore, bool newCore, bool packBundle = true,
                   Signing signing = Signing::same,
                   const std::function<void(const QString &)> &shapeBundle = {}) {
        const QString base = root.path() + QStringLiteral("/root dir");
        tools = base + QStringLiteral("/tool dir");
        installed = base + QStringLiteral("/My Apps/Quorvane.app");
        stage = base + QStringLiteral("/zalvo upd stage");
        logs = base + QStringLiteral("/log dir");
        userCore = base + QStringLiteral("/Application Support/Quorvane/sing-box");
        marker = base + QStringLiteral("/user dir/self-update-failed");
        package = stage + QStringLiteral("/Quorvane macOS.zip");
        QDir().mkpath(tools);
        QDir().mkpath(stage);
        QDir().mkpath(logs);
        for (const char *tool : {"ditto", "xattr", "open", "codesign", "_logargs"}) {
            const QString to = tools + QLatin1Char('/') + QLatin1String(tool);
            QFile::copy(QStringLiteral(QV_FIXTURES_DIR "/bin/") + QLatin1String(tool), to);
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        writeFile(installed + QStringLiteral("/Contents/MacOS/Quorvane"), "old executable");
        writeFile(installed + QStringLiteral("/Contents/old.txt"), "old");
        if (installedCore)
            writeFile(installed + QStringLiteral("/Contents/MacOS/sing-box"), "installed core");
        const QString sign = tools + QStringLiteral("/codesign");
        if (signing != Signing::runningUnsigned)
            codesign(sign, QStringLiteral("TEAM1"), installed);

        const QString source = base + QStringLiteral("/new build");
        const QString bundle =
            source + (packBundle ? QStringLiteral("/Quorvane.app") : QStringLiteral("/Other.app"));
        writeFile(bundle + QStringLiteral("/Contents/MacOS/Quorvane"), "new executable");
        writeFile(bundle + QStringLiteral("/Contents/new.txt"), "new");
        if (newCore)
            writeFile(bundle + QStringLiteral("/Contents/MacOS/sing-box"), "shipped core");
        if (shapeBundle)
            shapeBundle(bundle);
        if (signing == Signing::otherTeam)
            codesign(sign, QStringLiteral("SOMEONE2"), bundle);
        else if (signing != Signing::newUnsigned)
            codesign(sign, QStringLiteral("TEAM1"), bundle);
        if (signing == Signing::tampered)
            writeFile(bundle + QStringLiteral("/Contents/MacOS/Quorvane"),
                      "new executable, changed");
        zipFolder(source, QFileInfo(bundle).fileName(), package);

        qputenv("DITTO_LOG", QFile::encodeName(logs + QStringLiteral("/ditto.log")));
        qputenv("XATTR_LOG", QFile::encodeName(logs + QStringLiteral("/xattr.log")));
        qputenv("OPEN_LOG", QFile::encodeName(logs + QStringLiteral("/open.log")));
        qputenv("CODESIGN_LOG", QFile::encodeName(logs + QStringLiteral("/codesign.log")));
    }

    Settings settings(qint64 waitPid) const {
        Settings s;
        s.forceMacOsInstallPath = true;
        s.dittoPath = tools + QStringLiteral("/ditto");
        s.xattrPath = tools + QStringLiteral("/xattr");
        s.openPath = tools + QStringLiteral("/open");
        s.codesignPath = tools + QStringLiteral("/codesign");
        s.userCorePath = userCore;
        s.selfUpdateFailureMarker = marker;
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
        QTest::addRow("installed core kept outside the new bundle")
            << true << false << false << false;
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
        // The signed bundle is never written: a core the user had put into the installed one is
        // kept in the user's own place instead.
        const QString stagedCore = newApp + QStringLiteral("/Contents/MacOS/sing-box");
        if (newCore)
            QCOMPARE(readFile(stagedCore), QByteArray("shipped core"));
        else
            QVERIFY(!QFileInfo::exists(stagedCore));
        if (installedCore && !newCore) {
            QCOMPARE(readFile(scene.userCore), QByteArray("installed core"));
            QCOMPARE(modeOf(scene.userCore), mode_t(0755));
        } else {
            QVERIFY(!QFileInfo::exists(scene.userCore));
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
            QVERIFY(ZalvoUpdater::takeFailedSwapNotice(s).has_value());
            return;
        }
        // A swap that did not happen is reported once at the next start; a good one leaves nothing.
        const auto notice = ZalvoUpdater::takeFailedSwapNotice(s);
        QCOMPARE(notice.has_value(), copyFails);
        if (notice)
            QCOMPARE(*notice,
                     QStringLiteral(
                         "上次自动更新未能完成安装，已保留原版本，请重新更新或手动安装新版本"));
        QVERIFY(!QFileInfo::exists(scene.marker));
        QVERIFY(!ZalvoUpdater::takeFailedSwapNotice(s));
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
            QCOMPARE(readFile(contents + QStringLiteral("/MacOS/sing-box")),
                     newCore ? QByteArray("shipped core") : QByteArray("<missing>"));
            // It verifies exactly as shipped.
            QProcess verify;
            verify.start(scene.tools + QStringLiteral("/codesign"),
                         {QStringLiteral("--verify"), QStringLiteral("--deep"),
                          QStringLiteral("--strict"), scene.installed});
            QVERIFY(verify.waitForFinished(30000));
            QCOMPARE(verify.exitCode(), 0);
        }
        // No half-copied or set-aside bundle is left beside it; only the quarantine mark is
        // removed, and only from a bundle that was swapped in.
        QCOMPARE(entries(QFileInfo(scene.installed).path()), QStringList{"Quorvane.app"});
        if (copyFails)
            QVERIFY(!QFileInfo::exists(scene.logs + QStringLiteral("/xattr.log")));
        else
            QCOMPARE(
                logLines(scene.logs + QStringLiteral("/xattr.log")),
                QStringList{jsonArray({QStringLiteral("-dr"),
                                       QStringLiteral("com.apple.quarantine"), scene.installed})});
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
    // The package's signature must satisfy the running bundle's own designated requirement; each
    // refusal leaves the installed bundle and the staging area without a script.
    void signatureChecks_data() {
        QTest::addColumn<int>("signing");
        QTest::addColumn<bool>("allowUnsigned");
        QTest::addColumn<QString>("error"); // "" = staged
        const QString refused = QStringLiteral("更新包签名校验失败，已取消安装");
        const QString unsignedRunning =
            QStringLiteral("当前运行的版本未签名（开发版本），不会自动安装更新，请手动安装");
        QTest::addRow("same team") << int(Signing::same) << false << "";
        QTest::addRow("unsigned package") << int(Signing::newUnsigned) << false << refused;
        QTest::addRow("signed by someone else") << int(Signing::otherTeam) << false << refused;
        QTest::addRow("changed after signing") << int(Signing::tampered) << false << refused;
        QTest::addRow("running build unsigned")
            << int(Signing::runningUnsigned) << false << unsignedRunning;
        QTest::addRow("unsigned build, development setting")
            << int(Signing::runningUnsigned) << true << "";
    }
    void signatureChecks() {
        QFETCH(int, signing);
        QFETCH(bool, allowUnsigned);
        QFETCH(QString, error);
        Scene scene(false, false, true, Signing(signing));
        Settings s = scene.settings(0);
        s.allowUnsignedSelfUpdate = allowUnsigned;
        auto staged = runTask(ZalvoUpdater::stageMacOsSelfUpdate(scene.stage, scene.package, s));
        QCOMPARE(staged.failed ? staged.error : QString(), error);
        QVERIFY(!QFileInfo::exists(scene.stage + QStringLiteral("/swap_macos.sh")));
        QCOMPARE(readFile(scene.installed + QStringLiteral("/Contents/old.txt")),
                 QByteArray("old"));
        QCOMPARE(entries(QFileInfo(scene.installed).path()), QStringList{"Quorvane.app"});
        const QStringList calls = logLines(scene.logs + QStringLiteral("/codesign.log"));
        const QString newApp = scene.stage + QStringLiteral("/extracted/Quorvane.app");
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.first(), jsonArray({"-d", "-r-", scene.installed}));
        if (Signing(signing) == Signing::same) {
            // The requirement is handed over as text ("-R="), never as a file name.
            QCOMPARE(calls.size(), 3);
            QCOMPARE(calls[1], jsonArray({"--verify", "--deep", "--strict", newApp}));
            QVERIFY2(calls[2].startsWith(QStringLiteral("[\"--verify\", \"-R=identifier ")),
                     qPrintable(calls[2]));
        }
        // The preflight before any download says the same about an unsigned running build.
        auto preflight = runTask(ZalvoUpdater::preflightInstall(s));
        QVERIFY(preflight.value);
        QCOMPARE(*preflight.value, Signing(signing) == Signing::runningUnsigned && !allowUnsigned
                                       ? error
                                       : QString());
    }

    // Links inside frameworks stay; one that leaves the bundle, or a bundle that is itself a
    // link, is refused before anything is checked or staged.
    void linksInThePackage_data() {
        QTest::addColumn<QString>("link"); // path inside the bundle ("" = the bundle itself)
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::addRow("framework's Current")
            << "Contents/Frameworks/QtCore.framework/Versions/Current"
            << "A" << false;
        QTest::addRow("absolute") << "Contents/MacOS/sing-box"
                                  << "/usr/bin/env" << true;
        QTest::addRow("climbs out") << "Contents/Resources/data"
                                    << "../../../../outside" << true;
        QTest::addRow("through a link to the top") << "Contents/up"
                                                   << "." << false;
        QTest::addRow("out through that link") << "Contents/Resources/out"
                                               << "../up/../.." << true;
        QTest::addRow("bundle is a link") << ""
                                          << "/tmp" << true;
    }
    void linksInThePackage() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        const bool escapeThroughLink = link == QLatin1String("Contents/Resources/out");
        Scene scene(false, false, !link.isEmpty(), Signing::same, [&](const QString &bundle) {
            if (link.isEmpty()) {
                // The real bundle is "Other.app"; "Quorvane.app" beside it links elsewhere.
                QFile::link(target, QFileInfo(bundle).path() + QStringLiteral("/Quorvane.app"));
                return;
            }
            const QString at = bundle + QLatin1Char('/') + link;
            QDir().mkpath(QFileInfo(at).path());
            if (link.contains(QLatin1String("Versions/Current")))
                writeFile(QFileInfo(at).path() + QStringLiteral("/A/QtCore"), "framework");
            if (escapeThroughLink)
                QFile::link(QStringLiteral("."), bundle + QStringLiteral("/Contents/up"));
            QVERIFY(QFile::link(target, at));
        });
        if (link.isEmpty())
            zipFolder(QFileInfo(scene.package).path() + QStringLiteral("/../new build"),
                      QStringLiteral("Quorvane.app"), scene.package);
        QVERIFY(QFileInfo::exists(scene.package));
        auto staged = runTask(
            ZalvoUpdater::stageMacOsSelfUpdate(scene.stage, scene.package, scene.settings(0)));
        QCOMPARE(staged.failed ? staged.error : QString(),
                 refused ? QStringLiteral("更新包含有指向包外的符号链接，已取消安装") : QString());
        QVERIFY(!QFileInfo::exists(scene.stage + QStringLiteral("/swap_macos.sh")));
        QCOMPARE(readFile(scene.installed + QStringLiteral("/Contents/old.txt")),
                 QByteArray("old"));
    }

    void installBlockers() {
        QCOMPARE(ZalvoUpdater::installBlocker(QStringLiteral(
                     "/private/var/folders/x1/T/AppTranslocation/7A1B-22C3/d/Quorvane.app")),
                 QStringLiteral("请先将 Quorvane 拖入“应用程序”文件夹后再更新"));
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Apps");
        QDir().mkpath(folder + QStringLiteral("/Quorvane.app"));
        QCOMPARE(ZalvoUpdater::installBlocker(folder + QStringLiteral("/Quorvane.app")), QString());
        if (::geteuid() == 0)
            QSKIP("root may write into any folder: the permission refusal cannot show here");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString text = ZalvoUpdater::installBlocker(folder + QStringLiteral("/Quorvane.app"));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(text, QStringLiteral("没有权限替换 ") + folder +
                           QStringLiteral("/Quorvane.app，请使用管理员账户更新或手动安装新版本"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_update_install.moc"
