// The controller's side of self-update: check stages and texts, the re-entry guard, the
// automatic patrol and its switch, and the whole performSelfUpdate chain against loopback
// servers and the stand-in tools.
#include "services/zalvo_controller.h"
#include "services/zalvo_sha256.h"
#include "support/controller_test_access.h"
#include "support/scripted_supervisor.h"
#include "support/update_test_server.h"
#include "version.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using Access = ZalvoControllerTestAccess;

using namespace std::chrono_literals;

namespace {

const QString kCheckFailed = QStringLiteral("检查更新失败，请检查网络连接");
const QString kUpToDate = QStringLiteral("当前 v" QUORVANE_VERSION " 已是最新版本");

UpdateRoute route(const nlohmann::json &body, int status = 200) {
    return UpdateRoute{status, QByteArray::fromStdString(body.dump()), true, 0, {}};
}

ZalvoUpdateInfo heldInfo(const QString &version, bool hasUpdate) {
    ZalvoUpdateInfo info;
    info.latestVersion = version;
    info.hasUpdate = hasUpdate;
    info.fileName = QStringLiteral("Quorvane-macOS-arm64.zip");
    return info;
}

struct Snapshot {
    UpdateStage stage;
    double progress;
    QString message;
};

// Notes which swap scripts existed when the disconnect had finished, and can make it fail.
class InstallSupervisor : public ScriptedSupervisor {
public:
    using ScriptedSupervisor::ScriptedSupervisor;
    bool stopRaises = false;
    QStringList scriptsAtStop;

    QCoro::Task<> stop() override {
        co_await ScriptedSupervisor::stop();
        const QDir tmp(QDir::tempPath());
        for (const QString &d : tmp.entryList({QStringLiteral("zalvo_upd_*")}, QDir::Dirs))
            if (QFileInfo::exists(tmp.filePath(d + QStringLiteral("/swap_macos.sh"))))
                scriptsAtStop << d;
        if (stopRaises)
            throw std::runtime_error("networksetup could not be run");
    }
};

struct Rig {
    InstallSupervisor *sup = nullptr;
    std::unique_ptr<ZalvoController> c;
    QList<Snapshot> seen;
    int exitCode = -1;

    ZalvoController *operator->() const { return c.get(); }
};

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class TestUpdateController : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    UpdateTestServer m_server;

    Settings settings() const {
        Settings s = Settings::defaults();
        s.apiBaseUrl = m_server.url(QString());
        s.releaseFeedUrl = m_server.url(QStringLiteral("/feed"));
        s.heartbeatPeriod = 1h;
        s.keepAlivePeriod = 1h;
        return s;
    }

    std::unique_ptr<Rig> make(Settings s) const {
        auto rig = std::make_unique<Rig>();
        auto sup = std::make_unique<InstallSupervisor>(s);
        rig->sup = sup.get();
        rig->c = std::make_unique<ZalvoController>(s, nullptr, std::move(sup));
        Rig *r = rig.get();
        QObject::connect(r->c.get(), &ZalvoController::changed, r->c.get(), [r] {
            r->seen.append({r->c->updateStage(), r->c->updateProgress(), r->c->updateMessage()});
        });
        r->c->exitProcess = [r](int code) { r->exitCode = code; };
        return rig;
    }
    std::unique_ptr<Rig> make() const { return make(settings()); }

    void serveBackend(const UpdateRoute &backend, const UpdateRoute &feed) {
        m_server.route("/api/update/check", backend);
        m_server.route("/feed", feed);
        m_server.requests.clear();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        // The staging directory goes to the system's temporary directory: make that ours.
        QDir().mkpath(m_home.path() + QStringLiteral("/tmp dir"));
        qputenv("TMPDIR", (m_home.path() + QStringLiteral("/tmp dir")).toUtf8());
    }

    void checkStagesAndTexts_data() {
        QTest::addColumn<UpdateRoute>("backend");
        QTest::addColumn<UpdateRoute>("feed");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<UpdateStage>("stage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<QString>("heldVersion"); // the updateInfo afterwards

        const UpdateRoute missing{404, "", true, 0, {}};
        const UpdateRoute broken{200, "not json", true, 0, {}};
        const auto found =
            route({{"ok", true}, {"latestVersion", "1.5.0"}, {"sizeBytes", 1048576}});
        const auto foundNoSize = route({{"ok", true}, {"latestVersion", "1.5.0"}});
        const auto current = route({{"ok", true}, {"latestVersion", QUORVANE_VERSION}});
        QTest::addRow("found, manual") << found << missing << true << UpdateStage::available
                                       << "发现新版本 v1.5.0 (1.0 MB) · 校验摘要已就绪"
                                       << "发现新版本 v1.5.0，点击即可一键升级"
                                       << "1.5.0";
        QTest::addRow("found without size, automatic")
            << foundNoSize << missing << false << UpdateStage::available
            << "发现新版本 v1.5.0 · 校验摘要已就绪"
            << "发现新版本 v1.5.0，点击即可一键升级"
            << "1.5.0";
        QTest::addRow("up to date, manual") << current << missing << true << UpdateStage::upToDate
                                            << kUpToDate << kUpToDate << QUORVANE_VERSION;
        QTest::addRow("up to date, automatic")
            << current << missing << false << UpdateStage::upToDate << kUpToDate << "earlier"
            << QUORVANE_VERSION;
        QTest::addRow("feed 404 reads as up to date")
            << missing << missing << true << UpdateStage::upToDate << kUpToDate << kUpToDate
            << QUORVANE_VERSION;
        QTest::addRow("failing, manual") << missing << broken << true << UpdateStage::error
                                         << kCheckFailed << kCheckFailed << "0.9.0";
        QTest::addRow("failing, automatic")
            << missing << broken << false << UpdateStage::error << kCheckFailed << "earlier"
            << "0.9.0";
        // Answers beyond the backend client's 64 MiB cap are not read to their end: a backend
        // answer is dropped like any failure, a feed answer fails the check with its own text.
        const QByteArray pad(64 * 1024 * 1024 + 1, 'x');
        const UpdateRoute hugeBackend{200,
                                      "{\"ok\":true,\"latestVersion\":\"1.5.0\",\"notes\":\"" +
                                          pad + "\"}",
                                      true,
                                      0,
                                      {}};
        const UpdateRoute hugeFeed{
            200, "{\"tag_name\":\"v1.5.0\",\"body\":\"" + pad + "\"}", true, 0, {}};
        const QString tooLarge = QStringLiteral("检查更新失败：更新信息超过 64 MiB，已停止读取");
        QTest::addRow("backend answer beyond the cap")
            << hugeBackend << missing << true << UpdateStage::upToDate << kUpToDate << kUpToDate
            << QUORVANE_VERSION;
        QTest::addRow("feed answer beyond the cap")
            << missing << hugeFeed << true << UpdateStage::error << tooLarge << tooLarge << "0.9.0";
    }
    void checkStagesAndTexts() {
        QFETCH(UpdateRoute, backend);
        QFETCH(UpdateRoute, feed);
        QFETCH(bool, manual);
        QFETCH(UpdateStage, stage);
        QFETCH(QString, heldVersion);
        serveBackend(backend, feed);
        auto r = make();
        Access::lastMessage(r->c) = QStringLiteral("earlier");
        Access::update(r->c).updateInfo = heldInfo(QStringLiteral("0.9.0"), false);
        const QString before = r->c->updateMessage();

        const auto result = QCoro::waitFor(r->c->checkForUpdate(manual));
        QCOMPARE(result.has_value(), stage != UpdateStage::error);
        QCOMPARE(r->c->updateStage(), stage);
        QTEST(r->c->updateMessage(), "message");
        QTEST(r->c->lastMessage(), "lastMessage");
        QCOMPARE(r->c->updateInfo()->latestVersion, heldVersion);

        // While it ran: checking, with the manual text only for a manual check.
        QVERIFY(r->seen.size() >= 2);
        QCOMPARE(r->seen.first().stage, UpdateStage::checking);
        QCOMPARE(r->seen.first().message, manual ? QStringLiteral("正在检测最新版本...") : before);
    }

    void busyStagesReturnTheHeldInformation_data() {
        QTest::addColumn<UpdateStage>("stage");
        QTest::addRow("checking") << UpdateStage::checking;
        QTest::addRow("downloading") << UpdateStage::downloading;
        QTest::addRow("verifying") << UpdateStage::verifying;
        QTest::addRow("installing") << UpdateStage::installing;
    }
    void busyStagesReturnTheHeldInformation() {
        QFETCH(UpdateStage, stage);
        serveBackend(route({{"ok", true}, {"latestVersion", "1.6.0"}}),
                     UpdateRoute{404, "", true, 0, {}});
        auto r = make();
        Access::update(r->c).updateStage = stage;
        Access::update(r->c).updateInfo = heldInfo(QStringLiteral("1.5.0"), true);
        Access::update(r->c).updateMessage = QStringLiteral("busy");
        const auto result = QCoro::waitFor(r->c->checkForUpdate(true));
        QVERIFY(result);
        QCOMPARE(result->latestVersion, QStringLiteral("1.5.0"));
        // Handed out, and still held: the upgrade button reads its version from it.
        QVERIFY(r->c->updateInfo());
        QCOMPARE(r->c->updateInfo()->latestVersion, QStringLiteral("1.5.0"));
        QCOMPARE(r->c->updateStage(), stage);
        QCOMPARE(r->c->updateMessage(), QStringLiteral("busy"));
        QVERIFY(r->seen.isEmpty());
        QCOMPARE(m_server.requests.size(), 0);

        if (stage != UpdateStage::checking) {
            QCOMPARE(QCoro::waitFor(r->c->performSelfUpdate()), false);
            QCOMPARE(r->c->updateStage(), stage);
            QVERIFY(r->seen.isEmpty());
            QCOMPARE(m_server.requests.size(), 0);
        }
    }

    // An upgrade started while an automatic check runs keeps its stage and texts when the check
    // ends, so that the stage still guards against a second upgrade.
    void checkEndingDuringAnUpgradeLeavesItAlone() {
        const std::string padding(100, ' ');
        serveBackend(
            UpdateRoute{200,
                        QByteArray::fromStdString(
                            R"({"ok":true,"latestVersion":")" QUORVANE_VERSION R"("})" + padding),
                        true,
                        1,
                        {}},
            UpdateRoute{404, "", true, 0, {}});
        m_server.route("/slow.bin", UpdateRoute{200, QByteArray(4000, 'x'), true, 4, {}});
        auto r = make();
        ZalvoUpdateInfo held = heldInfo(QStringLiteral("1.5.0"), true);
        held.downloadUrl = m_server.url(QStringLiteral("/slow.bin"));
        held.sha256 = QStringLiteral("00");
        Access::update(r->c).updateInfo = held;

        auto check = r->c->checkForUpdate(false);
        QCOMPARE(r->c->updateStage(), UpdateStage::checking);
        auto upgrade = r->c->performSelfUpdate();
        QCOMPARE(r->c->updateStage(), UpdateStage::downloading);
        const auto checked = QCoro::waitFor(check);
        QVERIFY(checked);
        QCOMPARE(r->c->updateInfo()->latestVersion, QStringLiteral(QUORVANE_VERSION));
        QCOMPARE(QCoro::waitFor(upgrade), false);
        QCOMPARE(r->c->lastMessage(),
                 QStringLiteral("更新包下载失败：SHA-256 完整性校验失败，已拦截损坏安装包"));

        qsizetype start = 0;
        while (start < r->seen.size() && r->seen[start].stage != UpdateStage::downloading)
            ++start;
        QVERIFY(start < r->seen.size());
        for (qsizetype i = start; i + 1 < r->seen.size(); ++i) {
            const UpdateStage stage = r->seen[i].stage;
            QVERIFY2(stage == UpdateStage::downloading || stage == UpdateStage::verifying,
                     qPrintable(r->seen[i].message));
            QVERIFY2(r->seen[i].message.startsWith(QStringLiteral("正在下载 v1.5.0")),
                     qPrintable(r->seen[i].message));
        }
        QCOMPARE(r->seen.last().stage, UpdateStage::error);
    }

    // With the tunnel up the release feed goes through the local proxy port.
    // The television layout on this desktop build is a preview: the check asks for the package
    // this machine can install.
    void tvPreviewChecksForTheDesktopPackage() {
        serveBackend(UpdateRoute{404, "", true, 0, {}}, UpdateRoute{404, "", true, 0, {}});
        auto r = make();
        r->c->setTvMode(true);
        (void)QCoro::waitFor(r->c->checkForUpdate(true));
        QCOMPARE(m_server.hits("/api/update/check"), 1);
        QVERIFY2(m_server.requests.first().target.contains("platform=macos&"),
                 m_server.requests.first().target.constData());
    }

    void connectedTunnelRoutesTheFeedThroughTheLocalPort() {
        serveBackend(UpdateRoute{404, "", true, 0, {}}, UpdateRoute{404, "", true, 0, {}});
        UpdateTestServer proxy;
        proxy.route("/repos/latest", route({{"tag_name", "v1.8.0"}}));
        Settings s = settings();
        s.releaseFeedUrl = QStringLiteral("http://feed.invalid/repos/latest");
        auto r = make(s);
        Access::connection(r->c).tunnelState = TunnelState::connected;
        Access::connection(r->c).localPort = proxy.port;
        const auto result = QCoro::waitFor(r->c->checkForUpdate(true));
        QVERIFY(result);
        QCOMPARE(result->latestVersion, QStringLiteral("1.8.0"));
        QCOMPARE(proxy.requests.size(), 1);
        QCOMPARE(m_server.hits("/api/update/check"), 1); // the backend went direct
    }

    void patrolRunsWhileEnabled() {
        serveBackend(route({{"ok", true}, {"latestVersion", QUORVANE_VERSION}}),
                     UpdateRoute{404, "", true, 0, {}});
        Settings s = settings();
        s.updateKickoffDelay = 30ms;
        s.updatePatrolPeriod = 600ms;
        auto r = make(s);
        r->c->_scheduleAutoUpdatePatrol();
        QVERIFY(Access::update(r->c).updateKickoffTimer && Access::update(r->c).updatePatrolTimer);
        QVERIFY(Access::update(r->c).updateKickoffTimer->isSingleShot());
        QVERIFY(!Access::update(r->c).updatePatrolTimer->isSingleShot());
        QTRY_COMPARE_WITH_TIMEOUT(r->c->updateStage(), UpdateStage::upToDate, 2000);
        QVERIFY(m_server.hits("/api/update/check") >= 1);
        QCOMPARE(r->c->lastMessage(), QString()); // automatic checks leave the toast text alone
        QTRY_VERIFY_WITH_TIMEOUT(m_server.hits("/api/update/check") >= 2, 3000);

        // Loaded as off after the timers started: the ticks do nothing.
        Access::update(r->c).autoUpdateEnabled = false;
        QTRY_VERIFY(r->c->updateStage() != UpdateStage::checking);
        const int hits = m_server.hits("/api/update/check");
        // Two ticks: the first one's check, had it been sent, had a whole period to arrive.
        QSignalSpy ticks(Access::update(r->c).updatePatrolTimer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 30000);
        QCOMPARE(m_server.hits("/api/update/check"), hits);
        QVERIFY(Access::update(r->c).updatePatrolTimer); // still running, just idle
    }

    void autoUpdateSwitch_data() {
        QTest::addColumn<bool>("knownUpdate");
        QTest::addColumn<QString>("onMessage");
        QTest::addColumn<QString>("offMessage");
        QTest::addRow("nothing known") << false << "自动检测更新已开启（每 4 小时后台巡检）"
                                       << "已暂停后台自动检测更新";
        QTest::addRow("update known")
            << true << "发现新版本 v1.5.0，可一键自动升级"
            << "当前版本 v" QUORVANE_VERSION " · 自动更新已开启"; // left as it was
    }
    void autoUpdateSwitch() {
        QFETCH(bool, knownUpdate);
        QFETCH(QString, onMessage);
        QFETCH(QString, offMessage);
        serveBackend(route({{"ok", true}, {"latestVersion", QUORVANE_VERSION}}),
                     UpdateRoute{404, "", true, 0, {}});
        Settings s = settings();
        s.updateKickoffDelay = 1h;
        auto r = make(s);
        if (knownUpdate)
            Access::update(r->c).updateInfo = heldInfo(QStringLiteral("1.5.0"), true);
        const QString prefs = m_home.path() + QStringLiteral("/.quorvane/client_prefs.json");
        QFile::remove(prefs);

        r->c->setAutoUpdateEnabled(false);
        QVERIFY(!r->c->autoUpdateEnabled());
        QVERIFY(!Access::update(r->c).updateKickoffTimer &&
                !Access::update(r->c).updatePatrolTimer);
        QCOMPARE(r->c->updateMessage(), offMessage);
        QTRY_COMPARE(readFile(prefs).simplified().replace(" ", ""),
                     QByteArray("{\"autoUpdateEnabled\":false,\"keepAliveEnabled\":true,"
                                "\"language\":\"zh_CN\"}"));

        const qsizetype notified = r->seen.size();
        r->c->setAutoUpdateEnabled(true);
        QVERIFY(r->seen.size() > notified);
        QCOMPARE(r->c->updateMessage(), onMessage);
        QVERIFY(Access::update(r->c).updateKickoffTimer && Access::update(r->c).updatePatrolTimer);
        QCOMPARE(Access::update(r->c).updatePatrolTimer->interval(), 4 * 3600 * 1000);
        QTRY_COMPARE(readFile(prefs).simplified().replace(" ", ""),
                     QByteArray("{\"autoUpdateEnabled\":true,\"keepAliveEnabled\":true,"
                                "\"language\":\"zh_CN\"}"));
    }

    void selfUpdateGivesUp_data() {
        QTest::addColumn<UpdateRoute>("backend");
        QTest::addColumn<bool>("holdCurrent"); // updateInfo already says "no update"
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<UpdateStage>("stage");
        const UpdateRoute missing{404, "", true, 0, {}};
        QTest::addRow("check finds " QUORVANE_VERSION)
            << route({{"ok", true}, {"latestVersion", QUORVANE_VERSION}}) << false
            << "当前已是最新版本 v" QUORVANE_VERSION << UpdateStage::upToDate;
        QTest::addRow("check fails") << missing << false << kCheckFailed << UpdateStage::error;
        QTest::addRow("held information without update")
            << missing << true << "当前已是最新版本 v" QUORVANE_VERSION << UpdateStage::idle;
    }
    void selfUpdateGivesUp() {
        QFETCH(UpdateRoute, backend);
        QFETCH(bool, holdCurrent);
        QFETCH(UpdateStage, stage);
        serveBackend(backend, UpdateRoute{200, "garbage", true, 0, {}});
        auto r = make();
        if (holdCurrent)
            Access::update(r->c).updateInfo = heldInfo(QStringLiteral(QUORVANE_VERSION), false);
        QCOMPARE(QCoro::waitFor(r->c->performSelfUpdate()), false);
        QTEST(r->c->lastMessage(), "lastMessage");
        QCOMPARE(r->c->updateStage(), stage);
        QCOMPARE(r->exitCode, -1);
        QCOMPARE(m_server.hits("/api/update/check"), holdCurrent ? 0 : 1);
        for (const auto &req : m_server.requests)
            QVERIFY(req.path == "/api/update/check" || req.path == "/feed");
    }

    void selfUpdateDownloadFailure_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<UpdateRoute>("package");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("progressText"); // "" = no progress reports
        QTest::addRow("404") << "1.5.0" << UpdateRoute{404, "", true, 0, {}}
                             << "更新包下载失败：下载响应异常 (HTTP 404)"
                             << "";
        QTest::addRow("digest mismatch, version holding a place marker")
            << "1.5.0%1" << UpdateRoute{200, QByteArray(5000, 'x'), false, 0, {}}
            << "更新包下载失败：SHA-256 完整性校验失败，已拦截损坏安装包"
            << "正在下载 v1.5.0%1 (50%)...";
    }
    void selfUpdateDownloadFailure() {
        QFETCH(QString, version);
        QFETCH(UpdateRoute, package);
        QFETCH(QString, message);
        QFETCH(QString, progressText);
        m_server.route("/pkg.bin", package);
        serveBackend(route({{"ok", true},
                            {"latestVersion", version.toStdString()},
                            {"downloadUrl", m_server.url("/pkg.bin").toStdString()},
                            {"sha256", "00"}}),
                     UpdateRoute{404, "", true, 0, {}});
        auto r = make();
        QCOMPARE(QCoro::waitFor(r->c->performSelfUpdate()), false);
        QCOMPARE(r->c->updateStage(), UpdateStage::error);
        QCOMPARE(r->c->updateProgress(), 0.0);
        QCOMPARE(r->c->updateMessage(), message);
        QCOMPARE(r->c->lastMessage(), message);
        QCOMPARE(r->exitCode, -1);
        QVERIFY(!r->sup->log.contains(QStringLiteral("stop")));
        // The first download notification, then the progress texts.
        bool sawStart = false, sawProgress = false;
        for (const auto &snap : r->seen) {
            sawStart |= snap.stage == UpdateStage::downloading && snap.progress == 0.01 &&
                        snap.message == QStringLiteral("正在下载 v") + version +
                                            QStringLiteral(" 安装包 (1%)...");
            sawProgress |= snap.stage == UpdateStage::downloading && snap.message == progressText;
        }
        QVERIFY(sawStart);
        QCOMPARE(sawProgress, !progressText.isEmpty());
    }

    // The whole chain: check, download (no length: 50 % texts), verify, unpack, disconnect, start
    // the swap, exit 0; then the script swaps the bundle once the "old process" ends. The script
    // appears only after the (slow) disconnect has finished; a disconnect that fails stops the
    // upgrade before any swap.
    void selfUpdateEndToEnd_data() {
        QTest::addColumn<bool>("macOsPath");
        QTest::addColumn<bool>("disconnectFails");
        QTest::addRow("macOS path") << true << false;
        QTest::addRow("disconnect fails: no swap") << true << true;
#if !defined(Q_OS_MACOS)
        QTest::addRow("other platform refuses to install") << false << false;
#endif
    }
    void selfUpdateEndToEnd() {
        QFETCH(bool, macOsPath);
        QFETCH(bool, disconnectFails);
        QTemporaryDir root;
        const QString base = root.path() + QStringLiteral("/e2e root");
        const QString installed = base + QStringLiteral("/My Apps/Quorvane.app");
        writeFile(installed + QStringLiteral("/Contents/MacOS/Quorvane"), "old");
        const QString src = base + QStringLiteral("/build out");
        QByteArray executable(6000,
                              Qt::Uninitialized); // incompressible, so the package is large enough
        QRandomGenerator rng(7);
        for (char &c : executable)
            c = char(rng.bounded(256));
        writeFile(src + QStringLiteral("/Quorvane.app/Contents/MacOS/Quorvane"), executable);
        const QString codesign = QStringLiteral(QV_FIXTURES_DIR "/bin/codesign");
        for (const QString &bundle : {installed, src + QStringLiteral("/Quorvane.app")}) {
            QProcess sign;
            sign.start(codesign, {QStringLiteral("--sign"), QStringLiteral("TEAM1"), bundle});
            QVERIFY(sign.waitForFinished(30000) && sign.exitCode() == 0);
        }
        const QString zipPath = base + QStringLiteral("/pkg.zip");
        QProcess zip;
        zip.setWorkingDirectory(src);
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-qr"), zipPath, QStringLiteral("Quorvane.app")});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        const QByteArray package = readFile(zipPath);
        ZalvoSha256 h;
        h.add(package.constData(), std::size_t(package.size()));

        m_server.route("/pkg.zip", UpdateRoute{200, package, false, 700, {}});
        serveBackend(route({{"ok", true},
                            {"latestVersion", "1.5.0"},
                            {"downloadUrl", m_server.url("/pkg.zip").toStdString()},
                            {"sha256", h.closeHex()}}),
                     UpdateRoute{404, "", true, 0, {}});

        QProcess oldApp;
        oldApp.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(oldApp.waitForStarted());
        const auto endOldApp = qScopeGuard([&oldApp] {
            oldApp.kill();
            oldApp.waitForFinished();
        });
        Settings s = settings();
        s.forceMacOsInstallPath = macOsPath;
        s.dittoPath = QStringLiteral(QV_FIXTURES_DIR "/bin/ditto");
        s.xattrPath = QStringLiteral(QV_FIXTURES_DIR "/bin/xattr");
        s.openPath = QStringLiteral(QV_FIXTURES_DIR "/bin/open");
        s.codesignPath = codesign;
        s.userCorePath = base + QStringLiteral("/support/sing-box");
        s.selfUpdateFailureMarker = base + QStringLiteral("/failed");
        s.selfExecutablePath = installed + QStringLiteral("/Contents/MacOS/Quorvane");
        s.selfUpdateWaitPid = oldApp.processId();
        const QString openLog = base + QStringLiteral("/open.log");
        qputenv("OPEN_LOG", QFile::encodeName(openLog));
        const QDir tmp(QDir::tempPath());
        const QStringList stagesBefore = tmp.entryList({QStringLiteral("zalvo_upd_*")}, QDir::Dirs);

        auto r = make(s);
        r->sup->stopDelayMs = 400;
        r->sup->stopRaises = disconnectFails;
        const bool ok = QCoro::waitFor(r->c->performSelfUpdate());
        QStringList stages = tmp.entryList({QStringLiteral("zalvo_upd_*")}, QDir::Dirs);
        for (const QString &old : stagesBefore)
            stages.removeAll(old);
        QCOMPARE(stages.size(), 1);
        const QString stage = tmp.filePath(stages.first());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(stage).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));

        QList<QString> messages;
        for (const auto &snap : r->seen)
            if (messages.isEmpty() || messages.last() != snap.message)
                messages.append(snap.message);
        QVERIFY2(messages.contains(QStringLiteral("正在下载 v1.5.0 (50%)...")),
                 qPrintable(messages.join(" | ")));
        QVERIFY2(messages.contains(QStringLiteral("正在校验 SHA-256 安装包完整性...")),
                 qPrintable(messages.join(" | ")));
        QVERIFY(messages.contains(QStringLiteral("SHA-256 校验通过，正在安装并自动重启...")));

        if (!macOsPath) {
            QCOMPARE(ok, false);
            const QString message =
                QStringLiteral("自动安装仅支持 macOS，请手动安装已下载的更新包");
            QCOMPARE(r->c->updateStage(), UpdateStage::error);
            QCOMPARE(r->c->lastMessage(), message);
            QCOMPARE(r->c->updateProgress(), 0.0);
            QCOMPARE(r->exitCode, -1);
            QVERIFY(!r->sup->log.contains(QStringLiteral("stop")));
            QCOMPARE(QDir(stage).entryList(QDir::Files), QStringList{"Quorvane-macOS-arm64.zip"});
            QCOMPARE(readFile(installed + QStringLiteral("/Contents/MacOS/Quorvane")),
                     QByteArray("old"));
            QDir(stage).removeRecursively();
            return;
        }
        if (disconnectFails) {
            const QString message =
                QStringLiteral("隧道未能正常断开，已取消本次自动安装，请断开连接后重试");
            QCOMPARE(ok, false);
            QCOMPARE(r->c->updateStage(), UpdateStage::error);
            QCOMPARE(r->c->updateMessage(), message);
            QCOMPARE(r->c->lastMessage(), message);
            QCOMPARE(r->exitCode, -1);
            QVERIFY(r->sup->log.contains(QStringLiteral("stop")));
            // No script was ever written, so none can have started; nothing was swapped.
            QVERIFY(!QFileInfo::exists(stage + QStringLiteral("/swap_macos.sh")));
            QVERIFY(QFileInfo::exists(stage + QStringLiteral("/extracted/Quorvane.app")));
            QCOMPARE(readFile(installed + QStringLiteral("/Contents/MacOS/Quorvane")),
                     QByteArray("old"));
            QDir(stage).removeRecursively();
            return;
        }
        QCOMPARE(ok, true);
        QCOMPARE(r->exitCode, 0);
        QVERIFY(r->sup->log.contains(QStringLiteral("stopped"))); // disconnected before the exit
        QCOMPARE(r->sup->scriptsAtStop, QStringList());
        QVERIFY(QFileInfo::exists(stage + QStringLiteral("/swap_macos.sh")));
        QCOMPARE(r->c->updateStage(), UpdateStage::installing);
        oldApp.kill();
        oldApp.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(stage), 15000);
        QCOMPARE(readFile(installed + QStringLiteral("/Contents/MacOS/Quorvane")), executable);
        QVERIFY(readFile(openLog).contains(QFile::encodeName(installed)));
    }

    // An installation that cannot replace itself says what to do before a byte is downloaded, and
    // a swap that failed since the last run is reported at start-up.
    void selfUpdateRefusedBeforeDownload_data() {
        QTest::addColumn<QString>("bundle"); // "" = an unsigned one in a writable folder
        QTest::addColumn<QString>("message");
        QTest::addRow("translocated")
            << "/private/var/folders/zz/T/AppTranslocation/1F2E/d/Quorvane.app"
            << "请先将 Quorvane 拖入“应用程序”文件夹后再更新";
        QTest::addRow("unsigned build")
            << ""
            << "当前运行的版本未签名（开发版本），不会自动安装更新，请手动安装";
    }
    void selfUpdateRefusedBeforeDownload() {
        QFETCH(QString, bundle);
        QFETCH(QString, message);
        QTemporaryDir root;
        const QString installed =
            bundle.isEmpty() ? root.path() + QStringLiteral("/Apps/Quorvane.app") : bundle;
        writeFile(root.path() + QStringLiteral("/Apps/Quorvane.app/Contents/MacOS/Quorvane"),
                  "old");
        m_server.route("/pkg.zip", UpdateRoute{200, QByteArray(4096, 'p'), true, 0, {}});
        serveBackend(route({{"ok", true},
                            {"latestVersion", "1.5.0"},
                            {"downloadUrl", m_server.url("/pkg.zip").toStdString()},
                            {"sha256", std::string(64, 'a')}}),
                     UpdateRoute{404, "", true, 0, {}});
        Settings s = settings();
        s.forceMacOsInstallPath = true;
        s.codesignPath = QStringLiteral(QV_FIXTURES_DIR "/bin/codesign");
        s.selfExecutablePath = installed + QStringLiteral("/Contents/MacOS/Quorvane");
        auto r = make(s);
        const bool ok = QCoro::waitFor(r->c->performSelfUpdate());
        QCOMPARE(ok, false);
        QCOMPARE(r->c->updateStage(), UpdateStage::error);
        QCOMPARE(r->c->lastMessage(), message);
        QCOMPARE(r->exitCode, -1);
        for (const auto &req : m_server.requests)
            QVERIFY2(!req.path.endsWith("/pkg.zip"), req.target.constData());
    }

    void failedSwapReportedAtStart() {
        QTemporaryDir root;
        Settings s = settings();
        s.selfUpdateFailureMarker = root.path() + QStringLiteral("/self-update-failed");
        writeFile(s.selfUpdateFailureMarker, "could not copy the new bundle\n");
        auto r = make(s);
        r->c->startBackgroundServices();
        const QString notice =
            QStringLiteral("上次自动更新未能完成安装，已保留原版本，请重新更新或手动安装新版本");
        QCOMPARE(r->c->lastMessage(), notice);
        QCOMPARE(r->c->updateMessage(), notice);
        QVERIFY(!QFileInfo::exists(s.selfUpdateFailureMarker));
    }
};

QTEST_GUILESS_MAIN(TestUpdateController)
#include "tst_update_controller.moc"
