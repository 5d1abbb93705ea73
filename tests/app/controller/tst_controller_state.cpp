/*
 * Checks the controller's state without bringing up a tunnel: its starting values, the reading of
 * the line catalog, the lookup of lines, the properties QML reads, and the preferences file.
 * Several tests change a record in place through Access and then read it back through the public
 * getters or properties, which shows that both look at the same state. All tests share one
 * temporary home; init points HOME at it and deletes the preferences file before each test or data
 * row, so no row sees what another wrote. The last two tests pass in a supervisor that records
 * calls, to see what start-up and platform detection do.
 */
#include "core/tunnel_supervisor.h"
#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Access = ZalvoControllerTestAccess;

namespace {

// Base64 is plain ASCII, so Latin-1 loses nothing, even when the bytes going in are not valid
// UTF-8.
QString b64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// All other settings keep their defaults, so the catalog is the only thing that can make a
// difference in a test.
Settings settingsWithCatalog(const QString &catalog) {
    Settings s = Settings::defaults();
    s.catalogBase64 = catalog;
    return s;
}

// Keeps the list's order, so comparing the result checks the order as well as the members.
QStringList ids(const VpnLineList &lines) {
    QStringList out;
    for (const auto &l : lines)
        out << l->id;
    return out;
}

// The order expected both of the decoded catalog and of the fallback list. Tests that use an index
// rely on it: 0 is builtin_6, 6 is builtin_8, and the last is builtin_1.
const QStringList kOrder{"builtin_6", "builtin_3", "builtin_7", "builtin_4",
                         "builtin_5", "builtin_2", "builtin_8", "builtin_1"};

// Counts the calls the start-up makes into the supervisor.
class RecordingSupervisor : public TunnelSupervisor {
public:
    using TunnelSupervisor::TunnelSupervisor;
    int binds = 0;
    // One entry for each tray update, in the order of the calls; the other two arguments are
    // dropped.
    QList<bool> trayConnected;
    // The answer detectAndroidTv gives. Set it before the supervisor is moved into a controller.
    bool tv = false;
    // The three actions are not kept, so nothing can call back into the controller through them.
    void bindDesktopLifecycleHandlers(AsyncAction, AsyncAction, AsyncAction) override { ++binds; }
    QCoro::Task<> syncDesktopTrayState(bool connected, bool, QString) override {
        trayConnected << connected;
        co_return;
    }
    QCoro::Task<bool> detectAndroidTv() override { co_return tv; }
};

} // namespace

class TestControllerState : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

    // Creates the directory if needed and replaces any earlier content. A failed QVERIFY marks the
    // test as failed but returns only from this helper, not from the test that called it.
    void writePrefs(const QByteArray &content) {
        QDir().mkpath(m_home.path() + QStringLiteral("/.quorvane"));
        QFile f(m_home.path() + QStringLiteral("/.quorvane/client_prefs.json"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private Q_SLOTS:
    // Runs before every test function and every data row. HOME is set each time because prefsPath
    // changes it, and the file is removed so that a row which expects no file really has none.
    // Removing a file that is not there does no harm.
    void init() {
        qputenv("HOME", m_home.path().toUtf8());
        QFile::remove(m_home.path() + QStringLiteral("/.quorvane/client_prefs.json"));
    }

    void initialState() {
        ZalvoController c;
        QVERIFY(c.isLoggedIn());
        QCOMPARE(c.tunnelState(), TunnelState::disconnected);
        QCOMPARE(c.apiBaseUrl(), QStringLiteral("http://127.0.0.1:8787"));
        QCOMPARE(c.localPort(), 7890);
        QCOMPARE(c.activeLineId(), QStringLiteral("builtin_6"));
        QCOMPARE(c.updateMessage(),
                 QStringLiteral("当前版本 v" QUORVANE_VERSION " · 自动更新已开启"));
        QVERIFY(c.bridge().enabled);
        QCOMPARE(c.bridge().entryId, QStringLiteral("builtin_3"));
        QCOMPARE(c.bridge().exitId, QStringLiteral("builtin_6"));
        // Ids are collected in list order, so the pattern checked next, at index 2, belongs to
        // cr_3.
        QStringList ruleIds;
        for (const auto &r : c.customRules())
            ruleIds << r.id;
        QCOMPARE(ruleIds, (QStringList{"cr_1", "cr_2", "cr_3", "cr_4"}));
        QCOMPARE(c.customRules()[2].pattern, QStringLiteral("192.168.31.0/24"));
        QCOMPARE(c.devices().size(), 3);
        QVERIFY(c.devices()[0].isCurrent);
        QCOMPARE(c.user().quotaGb, 500.0);
        // typeid on a reference to a polymorphic object gives its real type, so this fails if the
        // controller builds some derived supervisor when none is passed in.
        const TunnelSupervisor &supervisor = c.supervisor();
        QCOMPARE(typeid(supervisor), typeid(TunnelSupervisor));
        // Constructing a controller starts no timers. The heartbeat timer appears only once
        // startBackgroundServices is called.
        QVERIFY(!Access::session(c).heartbeatTimer && !Access::connection(c).keepAliveTimer &&
                !Access::connection(c).uptimeTimer);
    }

    // The value tools read instead of constructing a controller is the one the controller
    // starts from, and its lines are objects of its own.
    void initialStateAsValue() {
        Settings settings = Settings::defaults();
        // The email is compared with this literal as well as with the controller's, so two sides
        // that both ignored the settings would not pass.
        settings.demoEmail = QStringLiteral("demo@quorvane.test");
        settings.apiBaseUrl = QStringLiteral("http://127.0.0.1:1");
        const ZalvoController c(settings);
        const SessionState session = SessionState::initial(settings);
        const UpdateState update = UpdateState::initial();
        const ConnectionState connection;
        const PolicyState s = PolicyState::initial(settings);
        QCOMPARE(session.apiBaseUrl, c.apiBaseUrl());
        QCOMPARE(session.user.email, QStringLiteral("demo@quorvane.test"));
        QCOMPARE(session.user.email, c.user().email);
        QCOMPARE(session.isLoggedIn, c.isLoggedIn());
        QCOMPARE(connection.keepAliveEnabled, c.keepAliveEnabled());
        QCOMPARE(connection.localPort, c.localPort());
        QCOMPARE(update.updateMessage, c.updateMessage());
        QCOMPARE(s.routeMode, c.routeMode());
        QCOMPARE(s.finalAction, c.finalAction());
        QCOMPARE(s.activeLineId, c.activeLineId());
        QCOMPARE(s.bridge.entryId, c.bridge().entryId);
        QCOMPARE(s.bridge.exitId, c.bridge().exitId);
        QCOMPARE(s.bridge.lanPort, c.bridge().lanPort);
        QCOMPARE(s.groups.size(), c.groups().size());
        QCOMPARE(s.customRules.size(), c.customRules().size());
        QCOMPARE(session.devices.size(), c.devices().size());
        // Must come before the loop: a mismatch ends the test here, which keeps the index into the
        // controller's list in range.
        QCOMPARE(s.lines.size(), c.lines().size());
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            QCOMPARE(s.lines[i]->id, c.lines()[i]->id);
            QCOMPARE(s.lines[i]->secret, c.lines()[i]->secret);
            // Compares the pointers, not the contents. If both lists shared a line, a change made
            // through one would show up in the other.
            QVERIFY(s.lines[i] != c.lines()[i]);
        }
    }

    void builtInCatalog() {
        const VpnLineList lines = ZalvoController::readCatalog(Settings::defaults().catalogBase64);
        QCOMPARE(ids(lines), kOrder);
        // Ports and pings are matched by position with kOrder. For example, index 1 is builtin_3
        // with port 28443 and ping 28, and the last, builtin_1, has ping 999.
        const QList<int> ports{8443, 28443, 443, 29443, 2053, 8443, 443, 443};
        const QList<int> pings{136, 28, 69, 31, 34, 36, 135, 999};
        int twoAlpn = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const VpnLine &l = *lines[i];
            QCOMPARE(l.port, ports[i]);
            QCOMPARE(l.pingMs, pings[i]);
            QVERIFY(l.enabled);
            QVERIFY(!l.secret.isEmpty());
            QVERIFY(l.ovpnContent.isEmpty());
            QVERIFY(l.host.endsWith(QLatin1String(".test"))); // never a real server
            QCOMPARE(QString::fromStdString(l.params["sni"].get<std::string>()), l.host);
            // The keys are compared in order, so the params have to keep the order in which the
            // catalog lists them. A map that sorts its keys would put alpn before sni and fail.
            QStringList keys;
            for (auto it = l.params.begin(); it != l.params.end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys,
                     (QStringList{"sni", "alpn", "fp", "insecure", "flow", "congestionControl",
                                  "udpRelayMode", "type", "udp", "security"}));
            const auto &alpn = l.params["alpn"];
            // The scheme is checked only for lines with two entries. The count after the loop
            // makes sure this branch was really taken, by exactly three lines.
            if (alpn.size() == 2) {
                ++twoAlpn;
                QCOMPARE(l.scheme, QStringLiteral("anytls"));
                QCOMPARE(alpn.dump(), std::string(R"(["h2","http/1.1"])"));
            }
            if (l.scheme == QLatin1String("hysteria2") || l.scheme == QLatin1String("tuic"))
                QCOMPARE(alpn.dump(), std::string(R"(["h3"])"));
            // The fingerprint is expected on the two-entry lines and on vless; every other line
            // must have the key with an empty text, not lack it.
            const bool chrome = alpn.size() == 2 || l.scheme == QLatin1String("vless");
            QCOMPARE(l.params["fp"].get<std::string>(), std::string(chrome ? "chrome" : ""));
            QCOMPARE(l.params["flow"].get<std::string>(),
                     std::string(l.scheme == QLatin1String("vless") ? "xtls-rprx-vision" : ""));
        }
        QCOMPARE(twoAlpn, 3);
    }

    // The rows fail at different stages: decoding the base64, parsing the JSON, the type of the
    // top value, an empty list, and a bad element. Each must lead to the same fallback list.
    void damagedCatalogFallsBack_data() {
        QTest::addColumn<QString>("catalog");
        QTest::addRow("not base64") << QStringLiteral("%%%not base64%%%");
        QTest::addRow("not json") << b64("not json at all");
        QTest::addRow("not an array") << b64(R"({"id":"x"})");
        QTest::addRow("empty array") << b64("[]");
        // One bad element is enough to reject the whole catalog: the first entry is well formed,
        // yet no line with id "a" may appear.
        QTest::addRow("element not an object") << b64(R"([{"id":"a"}, 7])");
        // The bytes ff and fe never occur in valid UTF-8, so the text is bad although its JSON
        // structure is in order.
        QTest::addRow("invalid utf-8") << b64("[{\"id\":\"\xff\xfe\"}]");
        QTest::addRow("empty text") << QString();
    }
    // The fallback has the same ids in the same order as the real catalog, so the ids alone cannot
    // tell them apart. The empty secret and params do, since builtInCatalog finds both filled in
    // the decoded lines.
    void damagedCatalogFallsBack() {
        QFETCH(QString, catalog);
        ZalvoController c(settingsWithCatalog(catalog));
        QCOMPARE(ids(c.lines()), kOrder);
        for (const auto &l : c.lines()) {
            QVERIFY(l->secret.isEmpty());
            QCOMPARE(l->credentialMask, QStringLiteral("••••"));
            QVERIFY(l->params.empty());
        }
        // By kOrder the last line is builtin_1 and index 6 is builtin_8.
        QCOMPARE(c.lines().last()->warning, QStringLiteral("远端维护中"));
        QCOMPARE(c.lines()[6]->warning, QStringLiteral("建议走桥接"));
    }

    void smallCatalogIsTaken() {
        // The counterpart of the damaged catalogs: a single entry with just two keys is enough, so
        // missing fields do not trigger the fallback.
        ZalvoController c(settingsWithCatalog(b64(R"([{"id":"only","secret":"s"}])")));
        QCOMPARE(ids(c.lines()), QStringList{"only"});
    }

    void findLineAndActiveLines() {
        ZalvoController c;
        QCOMPARE(c.findLine(QStringLiteral("builtin_5"))->id, QStringLiteral("builtin_5"));
        // An unknown id gives the first enabled line instead of null.
        QCOMPARE(c.findLine(QStringLiteral("nope"))->id, QStringLiteral("builtin_6"));
        Access::policy(c).lines[0]->enabled = false;
        // A disabled line is treated like an unknown one. With builtin_6 off, the first enabled
        // line is the next in order, builtin_3.
        QCOMPARE(c.findLine(QStringLiteral("builtin_6"))->id, QStringLiteral("builtin_3"));
        QCOMPARE(c.enabledLines().size(), 7);
        for (auto &l : Access::policy(c).lines)
            l->enabled = false;
        // With nothing enabled the lookup still returns the first line of the list, although it is
        // disabled, so the caller gets a line as long as the list has one.
        QCOMPARE(c.findLine(QStringLiteral("builtin_5"))->id, QStringLiteral("builtin_6"));
        QVERIFY(c.enabledLines().isEmpty());
    }

    void activeExitFollowsBridge() {
        ZalvoController c;
        // Three different lines are used for active, exit and entry, so each result below shows
        // which setting it came from.
        Access::policy(c).activeLineId = QStringLiteral("builtin_2");
        Access::policy(c).bridge.exitId = QStringLiteral("builtin_7");
        Access::policy(c).bridge.enabled = true;
        QCOMPARE(c.activeExitLine()->id, QStringLiteral("builtin_7"));
        Access::policy(c).bridge.enabled = false;
        QCOMPARE(c.activeExitLine()->id, QStringLiteral("builtin_2"));
        // The entry line is still the bridge's own when the bridge is off.
        QCOMPARE(c.activeEntryLine()->id, QStringLiteral("builtin_3"));
        Access::policy(c).activeLineId.clear();
        // Without an active line the bridge's exit is used even though the bridge is off. A plain
        // lookup of an unknown id would have given builtin_6 instead.
        QCOMPARE(c.activeExitLine()->id, QStringLiteral("builtin_7"));
        QVERIFY(!c.bridge().lanShare);
    }

    void primaryOvpnLine() {
        ZalvoController c;
        QVERIFY(!c.primaryOvpnLine());
        auto ovpn = std::make_shared<VpnLine>();
        ovpn->id = QStringLiteral("local_1");
        ovpn->scheme = QStringLiteral("openvpn");
        // The list holds the same shared object as the local pointer, so switching it off below
        // acts on the controller's line directly.
        Access::policy(c).lines.insert(0, ovpn);
        QCOMPARE(c.primaryOvpnLine(), ovpn);
        ovpn->enabled = false;
        // A disabled OpenVPN line does not count, and there is no fallback to another kind of
        // line: the result is null, as it was before the insert.
        QVERIFY(!c.primaryOvpnLine());
    }

    // The screens read the state through the object's properties, as QML does.
    void screensReadTheRecords() {
        ZalvoController c;
        // The records are changed after construction, so a property that returned a copy taken at
        // the start would fail below.
        Access::connection(c).patrolFailures = 2;
        Access::connection(c).downloadBytes = 4096;
        Access::policy(c).bridge.lanPort = 9000;
        Access::policy(c).groups[0].action = QStringLiteral("reject");
        Access::session(c).devices.removeFirst();
        QCOMPARE(c.property("patrolFailures").toLongLong(), 2);
        QCOMPARE(c.property("downloadBytes").toLongLong(), 4096);
        QCOMPARE(c.property("reconnectQueued").toBool(), false);

        const auto user = c.property("user").value<UserAccountValue>();
        QCOMPARE(user.plan(), QStringLiteral("Pro 套餐"));
        QCOMPARE(user.deviceLimit(), 5);
        // The figure is a floating-point number, so it is compared within a small tolerance and
        // not for equality.
        QVERIFY(qAbs(user.remainGb() - 357.2) < 1e-9);

        const auto bridge = c.property("bridge").value<BridgeSettingsValue>();
        QCOMPARE(bridge.entryId(), QStringLiteral("builtin_3"));
        QCOMPARE(bridge.lanPort(), 9000);

        // With no update known the property still yields a value object, one that reports itself
        // as not valid.
        QVERIFY(!c.property("updateInfo").value<UpdateInfoValue>().valid());
        Access::update(c).updateInfo =
            ZalvoUpdateInfo{QStringLiteral("1.5.0"), true, {}, {}, {}, {}, {}, 3145728};
        const auto info = c.property("updateInfo").value<UpdateInfoValue>();
        QVERIFY(info.valid());
        QCOMPARE(info.latestVersion(), QStringLiteral("1.5.0"));
        // The size is in bytes: 3145728 / (1024 * 1024) = 3, shown with one decimal.
        QCOMPARE(info.sizeLabel(), QStringLiteral("3.0 MB"));

        auto *devices = c.property("deviceModel").value<ZalvoListModel *>();
        QVERIFY(devices);
        // The controller starts with three devices, the first being the current one. Removing that
        // one leaves two, and the new first row is not current.
        QCOMPARE(devices->rowCount(), 2);
        QCOMPARE(devices->get(0).value(QStringLiteral("name")).toString(),
                 QStringLiteral("Workstation-Win11"));
        QCOMPARE(devices->get(0).value(QStringLiteral("isCurrent")).toBool(), false);

        auto *groups = c.property("groupModel").value<ZalvoListModel *>();
        QVERIFY(groups);
        QCOMPARE(groups->rowCount(), c.groups().size());
        const QVariantMap first = groups->get(0);
        // This is the action written into the first group above, read back through the model.
        QCOMPARE(first.value(QStringLiteral("action")).toString(), QStringLiteral("reject"));
        QCOMPARE(first.value(QStringLiteral("totalRuleCount")).toInt(),
                 c.groups()[0].totalRuleCount());

        auto *rules = c.property("customRuleModel").value<ZalvoListModel *>();
        QVERIFY(rules);
        QCOMPARE(rules->rowCount(), 4);
        QCOMPARE(rules->get(2).value(QStringLiteral("pattern")).toString(),
                 QStringLiteral("192.168.31.0/24"));
        QCOMPARE(rules->get(3).value(QStringLiteral("action")).toString(),
                 QStringLiteral("reject"));
    }

    void prefsPath() {
        QCOMPARE(ZalvoController::_prefsFile(), m_home.path() + "/.quorvane/client_prefs.json");
        // Kept because the rest of the test removes HOME to reach the later choices: HOME first,
        // then USERPROFILE, then the temporary directory. If a comparison fails before the value
        // is put back, init still sets HOME for the next test.
        const QByteArray home = qgetenv("HOME");
        qunsetenv("HOME");
        qputenv("USERPROFILE", "/profiles/someone");
        QCOMPARE(ZalvoController::_prefsFile(),
                 QStringLiteral("/profiles/someone/.quorvane/client_prefs.json"));
        qunsetenv("USERPROFILE");
        QCOMPARE(ZalvoController::_prefsFile(), QDir::tempPath() + "/.quorvane/client_prefs.json");
        qputenv("HOME", home);
    }

    void loadPrefs_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("checkedBefore"); // an update check ended before the file was read
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<bool>("keepAlive");
        // How often changed() is emitted: 0 when the file is missing or holds no JSON object, 1
        // when an object was read, even if no setting changed.
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QString>("updateMessage");
        const QString on = QStringLiteral("当前版本 v" QUORVANE_VERSION " · 自动更新已开启");
        const QString off = QStringLiteral("当前版本 v" QUORVANE_VERSION " · 自动更新已关闭");
        // A null array means that no file is written at all.
        QTest::addRow("missing file") << QByteArray() << false << true << true << 0 << on;
        QTest::addRow("invalid json")
            << QByteArray("{not json") << false << true << true << 0 << on;
        QTest::addRow("not an object") << QByteArray("[false]") << false << true << true << 0 << on;
        QTest::addRow("only auto update")
            << QByteArray(R"({"autoUpdateEnabled":false})") << false << false << true << 1 << off;
        // Only real JSON booleans count. The text "false" leaves both settings on, yet the file
        // was read as an object and so still gives one notification.
        QTest::addRow("text false")
            << QByteArray(R"({"autoUpdateEnabled":"false","keepAliveEnabled":"false"})") << false
            << true << true << 1 << on;
        QTest::addRow("both off") << QByteArray(
                                         R"({"autoUpdateEnabled":false,"keepAliveEnabled":false})")
                                  << false << false << false << 1 << off;
        // The length is passed explicitly because the first byte is zero; without it the array
        // would end before its first character.
        QTest::addRow("binary junk")
            << QByteArray("\x00\xff\xfe", 3) << false << true << true << 0 << on;
        // Loading rewrites the version text only while no check has set one. Here the setting goes
        // off, but the result of the finished check stays on show.
        QTest::addRow("off, after a manual check: its text stays")
            << QByteArray(R"({"autoUpdateEnabled":false})") << true << false << true << 1
            << QStringLiteral("当前 v" QUORVANE_VERSION " 已是最新版本");
    }
    void loadPrefs() {
        QFETCH(QByteArray, content);
        QFETCH(bool, checkedBefore);
        // Tests for null rather than empty, so a row could also ask for a file with no content.
        if (!content.isNull())
            writePrefs(content);
        ZalvoController c;
        if (checkedBefore) {
            Access::update(c).updateStage = UpdateStage::upToDate;
            Access::update(c).updateMessage =
                QStringLiteral("当前 v" QUORVANE_VERSION " 已是最新版本");
        }
        // Created after the records are prepared and just before the load, so it counts only what
        // the load emits.
        QSignalSpy spy(&c, &ZalvoController::changed);
        QCoro::waitFor(c._loadLocalPrefs());
        QTEST(c.autoUpdateEnabled(), "autoUpdate");
        QTEST(c.keepAliveEnabled(), "keepAlive");
        QTEST(int(spy.count()), "notifications");
        QTEST(c.updateMessage(), "updateMessage");
    }

    void savePrefsCreatesDirectoryAndWritesEveryKey() {
        // Removes the whole directory, which may be left from an earlier test, so that saving has
        // to create it again.
        QVERIFY(!QFileInfo::exists(m_home.path() + "/.quorvane") ||
                QDir(m_home.path() + "/.quorvane").removeRecursively());
        ZalvoController c;
        // Differs from the default, so the file must hold the controller's current value and not a
        // fixed one.
        Access::connection(c).keepAliveEnabled = false;
        QCoro::waitFor(c._saveLocalPrefs());
        QFile f(ZalvoController::_prefsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The exact bytes are compared: key order, compact spacing and the set of keys. A new
        // preference has to be added here too.
        QCOMPARE(f.readAll(),
                 QByteArray(
                     R"({"autoUpdateEnabled":true,"keepAliveEnabled":false,"language":"zh_CN"})"));
    }

    void startUpSchedulesFirstHeartbeatAfterOnePeriod() {
        auto sup = std::make_unique<RecordingSupervisor>(Settings::defaults());
        // The controller takes ownership on the next line, so the counters are read through this
        // pointer while c is alive.
        auto *raw = sup.get();
        ZalvoController c(Settings::defaults(), nullptr, std::move(sup));
        c.startBackgroundServices();
        QCOMPARE(raw->binds, 1);
        QVERIFY(Access::session(c).heartbeatTimer);
        QVERIFY(Access::session(c).heartbeatTimer->isActive());
        QVERIFY(!Access::session(c).heartbeatTimer->isSingleShot());
        QCOMPARE(Access::session(c).heartbeatTimer->interval(), 25000);
        // Nearly the whole 25 seconds must still be ahead, so the first beat comes after a full
        // period and not at once. The one second of slack allows for a slow machine.
        QVERIFY(Access::session(c).heartbeatTimer->remainingTime() > 24000);
        // Starting again replaces the timer instead of adding a second one.
        QTimer *first = Access::session(c).heartbeatTimer;
        c.startBackgroundServices();
        QVERIFY(Access::session(c).heartbeatTimer != first);
        // The replaced timer may still be a child of the controller until it is deleted, so only
        // running timers with the heartbeat's interval are counted.
        const auto timers = c.findChildren<QTimer *>();
        QCOMPARE(std::count_if(timers.begin(), timers.end(),
                               [](QTimer *t) { return t->isActive() && t->interval() == 25000; }),
                 1);
    }

    void platformModeFollowsTvDetection() {
        auto sup = std::make_unique<RecordingSupervisor>(Settings::defaults());
        sup->tv = true;
        ZalvoController c(Settings::defaults(), nullptr, std::move(sup));
        QSignalSpy spy(&c, &ZalvoController::changed);
        // Detection happens in this call and not in the constructor, so the spy set up before it
        // sees the one notification it causes.
        QCoro::waitFor(c.initPlatformMode());
        QVERIFY(c.tvMode());
        QCOMPARE(spy.count(), 1);
    }
};

// Runs under a QCoreApplication, so the tests need no display but still have the event loop that
// tasks and timers depend on.
QTEST_GUILESS_MAIN(TestControllerState)
#include "tst_controller_state.moc"
