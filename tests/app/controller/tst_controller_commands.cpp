// The controller's commands: their texts, notifications and reloads.

#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "support/scripted_supervisor.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using Access = ZalvoControllerTestAccess;

using namespace std::chrono_literals;
using namespace controller_test;

namespace {

QStringList ruleIds(const QList<CustomRuleItem> &rules) {
    QStringList out;
    for (const auto &r : rules)
        out << r.id;
    return out;
}

} // namespace

class TestControllerCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    DroppingBackend m_backend;

    Rig make() const {
        Rig r = makeRig(quietSettings(m_backend.url()));
        r.c->setBridgeEnabled(false);
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_backend.isListening());
    }

    void formatRate_data() {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("text");
        QTest::addRow("negative") << qint64(-5) << "0.0 KB/s";
        QTest::addRow("zero") << qint64(0) << "0.0 KB/s";
        QTest::addRow("one byte") << qint64(1) << "0.0 KB/s";
        QTest::addRow("half a kilobyte") << qint64(512) << "0.5 KB/s";
        QTest::addRow("rounds to one digit") << qint64(1536) << "1.5 KB/s";
        QTest::addRow("just below a megabyte") << qint64(1048575) << "1024.0 KB/s";
        QTest::addRow("one megabyte") << qint64(1048576) << "1.00 MB/s";
        QTest::addRow("two digits") << qint64(1572864) << "1.50 MB/s";
        QTest::addRow("huge") << std::numeric_limits<qint64>::max() << "8796093022208.00 MB/s";
    }
    void formatRate() {
        QFETCH(qint64, rate);
        QTEST(ZalvoController::formatRate(rate), "text");
    }

    void addCustomRule_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storedPattern");
        QTest::addColumn<QString>("storedNote");
        const QString empty = QStringLiteral("请输入域名、关键字、IP 网段或端口");
        QTest::addRow("two blanks") << "  "
                                    << "n" << empty << ""
                                    << "";
        QTest::addRow("empty") << ""
                               << "" << empty << ""
                               << "";
        QTest::addRow("tabs and newlines") << "\t\n"
                                           << "" << empty << ""
                                           << "";
        QTest::addRow("cidr with blanks") << "  10.0.0.0/8 "
                                          << "  家里  "
                                          << ""
                                          << "10.0.0.0/8"
                                          << "家里";
        QTest::addRow("inner blanks kept") << "a b"
                                           << ""
                                           << ""
                                           << "a b"
                                           << "";
    }
    void addCustomRule() {
        QFETCH(QString, pattern);
        QFETCH(QString, note);
        QFETCH(QString, message);
        Rig r = make();
        const auto before = r->customRules();
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        const QString result =
            r->addCustomRule(QStringLiteral("reject"), note, pattern, QStringLiteral("WHATEVER"));
        QCOMPARE(result, message);
        if (!message.isEmpty()) {
            QCOMPARE(ruleIds(r->customRules()), ruleIds(before));
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(r->customRules().size(), before.size() + 1);
        const CustomRuleItem &added = r->customRules().first();
        QTEST(added.pattern, "storedPattern");
        QTEST(added.note, "storedNote");
        QCOMPARE(added.type, QStringLiteral("WHATEVER")); // kept as given
        QCOMPARE(added.action, QStringLiteral("reject"));
        QVERIFY(QRegularExpression(QStringLiteral("^cr_\\d{13,}$")).match(added.id).hasMatch());
        QCOMPARE(changed.count(), 1);
    }

    // Rules are removed by id: rules added in quick succession must not share one.
    void customRuleIdsUnique() {
        Rig r = make();
        for (int i = 0; i < 20; ++i)
            QVERIFY(r->addCustomRule(QStringLiteral("direct"), {}, QString::number(i + 1),
                                     QStringLiteral("PORT"))
                        .isEmpty());
        QStringList ids = ruleIds(r->customRules());
        ids.removeDuplicates();
        QCOMPARE(ids.size(), r->customRules().size());
        const QString victim = r->customRules().at(5).id;
        r->removeCustomRule(victim);
        QCOMPARE(r->customRules().size(), 23);
        QVERIFY(!ruleIds(r->customRules()).contains(victim));
    }

    void setLanPort_data() {
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("stored");
        QTest::addRow("1023") << qint64(1023) << false;
        QTest::addRow("1024") << qint64(1024) << true;
        QTest::addRow("65535") << qint64(65535) << true;
        QTest::addRow("65536") << qint64(65536) << false;
        QTest::addRow("zero") << qint64(0) << false;
        QTest::addRow("negative") << qint64(-7890) << false;
        QTest::addRow("wraps to 7890 in 16 bits") << qint64(65536 + 7890) << false;
    }
    void setLanPort() {
        QFETCH(qint64, port);
        QFETCH(bool, stored);
        Rig r = make();
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        r->setLanPort(port);
        QCOMPARE(r->bridge().lanPort, stored ? port : 7890);
        QCOMPARE(r->localPort(), stored ? port : 7890);
        QCOMPARE(changed.count(), stored ? 1 : 0);
        if (stored) {
            // The next connection asks for that port.
            const bool ok = await(r->connect());
            QVERIFY(ok);
            QVERIFY(r.sup->startLog().first().endsWith(QLatin1Char(':') + QString::number(port)));
        }
    }

    void importLine_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::addRow("empty") << ""
                               << "请输入线路链接或选择 .ovpn 证书文件";
        QTest::addRow("blanks") << "   \n"
                                << "请输入线路链接或选择 .ovpn 证书文件";
        QTest::addRow("unknown scheme") << "ftp://example.invalid/x"
                                        << "";
    }
    void importLine() {
        QFETCH(QString, input);
        QFETCH(QString, message);
        Rig r = make();
        const qsizetype before = r->lines().size();
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        const QString result = r->importLine(input, QStringLiteral("名字"));
        QVERIFY(!result.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(result, message);
        QCOMPARE(r->lines().size(), before);
        QCOMPARE(changed.count(), 0);
    }

    // A readable link lands at the front, unselected, with the tunnel untouched.
    void importLineAccepted() {
        Rig r = make();
        const QString link =
            QStringLiteral("trojan://s3cret@127.0.0.1:8443?sni=edge.example.invalid#Imported");
        const qsizetype before = r->lines().size();
        const QString result = r->importLine(link, QStringLiteral("我的线路"));
        QCOMPARE(result, QString());
        QCOMPARE(r->lines().size(), before + 1);
        QVERIFY(r->lines().first()->id.startsWith(QStringLiteral("local_")));
        QCOMPARE(r->activeLineId(), QStringLiteral("builtin_6"));
        QCOMPARE(r.sup->startCount, 0);
    }

    // The import dialog's sample: an OpenVPN template that imports, and that the supervisor's
    // placeholder guard recognises, so it can never be connected as if it were real.
    void sampleOvpnProfileImports() {
        Rig r = make();
        const QString result =
            r->importLine(r->sampleOvpnProfile(), QStringLiteral("东京公司内网.ovpn"));
        QCOMPARE(result, QString());
        const VpnLinePtr line = r->lines().first();
        QVERIFY(line->isOvpn());
        QCOMPARE(line->name, QStringLiteral("东京公司内网.ovpn"));
        QCOMPARE(line->host, r->settings().sampleProfileHost);
        QCOMPARE(line->port, 1194);
        QVERIFY(!r->settings().sampleProfileHost.isEmpty());
    }

    // The file dialog's file goes through the chooser's reader; a non-local URL is refused.
    void readOvpnFile() {
        Rig r = make();
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("公司 内网.ovpn")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("client\nremote vpn.corp.example.test 1194\n");
        f.close();
        QVariantMap read = r->readOvpnFile(QUrl::fromLocalFile(f.fileName()));
        QCOMPARE(read.value("error").toString(), QString());
        QCOMPARE(read.value("name").toString(), QStringLiteral("公司 内网.ovpn"));
        QCOMPARE(read.value("content").toString(),
                 QStringLiteral("client\nremote vpn.corp.example.test 1194\n"));

        read = r->readOvpnFile(QUrl::fromLocalFile(dir.path()));
        QCOMPARE(read.value("error").toString(),
                 QStringLiteral("所选项目不是文件，请选择 .ovpn 证书文件"));
        QCOMPARE(read.value("content").toString(), QString());
        read = r->readOvpnFile(QUrl(QStringLiteral("http://127.0.0.1/profile.ovpn")));
        QCOMPARE(read.value("error").toString(), QStringLiteral("请选择本机上的 .ovpn 证书文件"));
    }

    void hasNativeOvpnChooser_data() {
        QTest::addColumn<QString>("osascript");
        QTest::addColumn<bool>("native");
        QTest::addRow("the tool exists") << QV_FIXTURES_DIR "/bin/osascript" << true;
        QTest::addRow("no such tool") << QV_FIXTURES_DIR "/bin/no-osascript" << false;
        QTest::addRow("a file that is not executable") << QV_SOURCE_DIR "/README.md" << false;
    }
    void hasNativeOvpnChooser() {
        QFETCH(QString, osascript);
        Settings s = Settings::defaults();
        s.apiBaseUrl = m_backend.url();
        s.osascriptPath = osascript;
        Rig r = makeRig(s);
        QTEST(r->hasNativeOvpnChooser(), "native");
    }

    void updateLineMeta_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("disable");
        QTest::addColumn<bool>("found");
        QTest::addRow("enabled line") << "builtin_7" << false << true;
        QTest::addRow("disabled line") << "builtin_7" << true << true;
        QTest::addRow("unknown id") << "no_such_line" << false << false;
        QTest::addRow("empty id") << "" << false << false;
    }
    void updateLineMeta() {
        QFETCH(QString, id);
        QFETCH(bool, disable);
        QFETCH(bool, found);
        Rig r = make();
        r.line(QStringLiteral("builtin_7"))->enabled = !disable;
        QStringList namesBefore;
        for (const auto &l : r->lines())
            namesBefore << l->name + l->note;
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        r->updateLineMeta(id, QStringLiteral("新名字"), QStringLiteral("新备注"));
        QCOMPARE(changed.count(), found ? 1 : 0);
        if (found) {
            QCOMPARE(r.line(id)->name, QStringLiteral("新名字"));
            QCOMPARE(r.line(id)->note, QStringLiteral("新备注"));
        } else {
            QStringList namesAfter;
            for (const auto &l : r->lines())
                namesAfter << l->name + l->note;
            QCOMPARE(namesAfter, namesBefore);
        }
        QCOMPARE(r.sup->startCount, 0);
    }

    void routeModeAndGroups() {
        Rig r = make();
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        r->setRouteMode(QStringLiteral("rule"));
        QCOMPARE(changed.count(), 0);
        r->setRouteMode(QStringLiteral("global"));
        QCOMPARE(r->routeMode(), QStringLiteral("global"));
        QCOMPARE(changed.count(), 1);
        const QString groupId = r->groups().first().id;
        r->setRuleGroupAction(groupId, QStringLiteral("reject"));
        QCOMPARE(r->groups().first().action, QStringLiteral("reject"));
        r->setFinalFallbackAction(QStringLiteral("direct"));
        QCOMPARE(r->finalAction(), QStringLiteral("direct"));
        r->removeCustomRule(QStringLiteral("cr_2"));
        QCOMPARE(
            ruleIds(r->customRules()),
            (QStringList{QStringLiteral("cr_1"), QStringLiteral("cr_3"), QStringLiteral("cr_4")}));
        r->setLanShare(true);
        QVERIFY(r->bridge().lanShare);
        r->setLanGateway(false);
        QVERIFY(!r->bridge().lanGateway);
        r->setBridgeEnabled(true);
        QVERIFY(r->bridge().enabled);
        QCOMPARE(changed.count(), 7);
        QCOMPARE(r.sup->startCount, 0); // nothing was up
    }

    void applyBridge() {
        Rig r = make();
        const QString same =
            await(r->applyBridge(QStringLiteral("builtin_4"), QStringLiteral("builtin_4")));
        QCOMPARE(same, QStringLiteral("中转线路和出口线路不能选同一条"));
        QVERIFY(!r->bridge().enabled);
        QCOMPARE(r.sup->startCount, 0);

        const QString failText = QStringLiteral("节点握手未通过（HTTP 503），请切换其他线路");
        r.sup->starts << ScriptedStart{failedStart(failText)};
        const QString failed =
            await(r->applyBridge(QStringLiteral("builtin_4"), QStringLiteral("builtin_7")));
        QCOMPARE(failed, failText);
        QVERIFY(r->bridge().enabled); // stays on although the connection failed
        QCOMPARE(r->bridge().entryId, QStringLiteral("builtin_4"));
        QCOMPARE(r->bridge().exitId, QStringLiteral("builtin_7"));

        const QString ok =
            await(r->applyBridge(QStringLiteral("builtin_4"), QStringLiteral("builtin_5")));
        QCOMPARE(ok, QString());
        QCOMPARE(r->tunnelState(), TunnelState::connected);
        QVERIFY(r.sup->startLog().last().startsWith(QStringLiteral("start:") +
                                                    r.line(QStringLiteral("builtin_5"))->host));
    }

    void keepAlivePreference() {
        Rig r = make();
        const QString prefs = m_home.path() + QStringLiteral("/.quorvane/client_prefs.json");
        r->setKeepAliveEnabled(false);
        QTRY_VERIFY(QFile::exists(prefs));
        QFile f(prefs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto saved = OrderedJson::parse(f.readAll().toStdString());
        QCOMPARE(saved.value("keepAliveEnabled", true), false);
        QCOMPARE(saved.value("autoUpdateEnabled", false), true);
        f.close();
        QVERIFY(!r.sup->tray.last().keepAlive);
        // Switched on while disconnected: saved, but no watchdog until the next connection.
        r->setKeepAliveEnabled(true);
        QVERIFY(!Access::connection(r).keepAliveTimer);
        QVERIFY(r.sup->tray.last().keepAlive);
        const bool ok = await(r->connect());
        QVERIFY(ok);
        QVERIFY(Access::connection(r).keepAliveTimer);
    }

    void tvMode() {
        Rig r = make();
        Access::session(r).tvPairCode = QStringLiteral("123456");
        r->_startTimer(Access::session(r).tvPairTimer, 1h, true, [] {});
        r->setTvMode(true);
        QVERIFY(Access::session(r).tvPairTimer);
        r->setTvMode(false);
        QVERIFY(!r->tvMode());
        QVERIFY(!Access::session(r).tvPairTimer);
        QVERIFY(r->tvPairCode().isEmpty()); // nobody polls it any more
    }

    void windowCommands() {
        Rig r = make();
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        await(r->hideToStatusBar());
        QCOMPARE(r->lastMessage(), QStringLiteral("已收起到系统状态栏，隧道后台持续运行"));
        QCOMPARE(changed.count(), 1);
        await(r->minimizeWindow());
        QCOMPARE(r.sup->log, (QStringList{QStringLiteral("hide"), QStringLiteral("minimize")}));
    }

    // One measurement at a time in list order; an import meanwhile is not measured.
    void pingAllLinesSequential() {
        Rig r = make();
        r.sup->pingDelayMs = 10;
        Access::policy(r).lines.last()->enabled = false; // disabled lines are measured too
        QStringList expected;
        for (const auto &l : r->lines()) {
            const QString what = l->host + QLatin1Char(':') + QString::number(l->port);
            expected << QStringLiteral("ping>") + what << QStringLiteral("ping<") + what;
        }
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        auto run = r->pingAllLines();
        auto extra = std::make_shared<VpnLine>();
        extra->id = QStringLiteral("local_1");
        extra->host = QStringLiteral("127.0.0.1");
        Access::policy(r).lines.prepend(extra);
        await(std::move(run));
        QCOMPARE(r.sup->log, expected);
        QCOMPARE(r.sup->maxConcurrentPings, 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(extra->pingMs, 45);
        QCOMPARE(r.line(QStringLiteral("builtin_6"))->pingMs, 100 + 8443 % 100);
    }

    // The real latency probe against a local listener and a closed port.
    void pingAllLinesReal() {
        Rig r = make();
        r.sup->realPing = true;
        QTcpServer open;
        QVERIFY(open.listen(QHostAddress::LocalHost, 0));
        QTcpServer closing;
        QVERIFY(closing.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = closing.serverPort();
        closing.close();
        while (r->lines().size() > 3)
            Access::policy(r).lines.removeLast();
        const quint16 ports[] = {open.serverPort(), closedPort, open.serverPort()};
        for (int i = 0; i < 3; ++i) {
            Access::policy(r).lines[i]->host = QStringLiteral("127.0.0.1");
            Access::policy(r).lines[i]->port = ports[i];
            Access::policy(r).lines[i]->pingMs = 1;
        }
        await(r->pingAllLines());
        QVERIFY(r->lines()[0]->pingMs >= 8 && r->lines()[0]->pingMs < 999);
        QCOMPARE(r->lines()[1]->pingMs, 999);
        QVERIFY(r->lines()[2]->pingMs >= 8 && r->lines()[2]->pingMs < 999);
        QCOMPARE(r.sup->maxConcurrentPings, 1);
    }
};

QTEST_GUILESS_MAIN(TestControllerCommands)
#include "tst_controller_commands.moc"
