// The controller's surface for the screens: read-only properties, the split between the
// per-second notification and the general one, and the list models.

#include "services/zalvo_controller.h"
#include "support/scripted_supervisor.h"

#include "services/zalvo_list_models.h"
#include "support/controller_test_access.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Access = ZalvoControllerTestAccess;

using namespace std::chrono_literals;
using namespace controller_test;

class TestControllerSurface : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    DroppingBackend m_backend;

    Settings settings() const { return quietSettings(m_backend.url()); }

private Q_SLOTS:
    void initTestCase() { qputenv("HOME", m_home.path().toUtf8()); }

    void noPropertyIsWritable() {
        ZalvoController c;
        const QMetaObject *mo = c.metaObject();
        for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            QVERIFY2(!p.isWritable(), p.name());
            QVERIFY2(p.hasNotifySignal() || p.isConstant(), p.name());
        }
    }

    // Every record key the screens may show is a role, and the rows hold what the records hold.
    void lineRolesMirrorTheRecords() {
        Rig r = makeRig(settings());
        ZalvoListModel *model = r->lineModel();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<QByteArray> roles = model->roleNames().values();
        for (const char *key :
             {"id", "name", "note", "protocol", "scheme", "host", "port", "credentialMask",
              "pingMs", "enabled", "warning", "params", "isOvpn", "hostPort", "latencyText",
              "isActive", "isEntry", "hasCredential", "insecure"})
            QVERIFY2(roles.contains(key), key);
        QVERIFY(!roles.contains("secret"));
        QVERIFY(!roles.contains("ovpnContent"));

        QCOMPARE(model->rowCount(), r->lines().size());
        for (int i = 0; i < model->rowCount(); ++i) {
            const VpnLine &line = *r->lines()[i];
            const QVariantMap row = model->get(i);
            QCOMPARE(row.value("id").toString(), line.id);
            QCOMPARE(row.value("scheme").toString(), line.scheme);
            QCOMPARE(row.value("port").toLongLong(), line.port);
            QCOMPARE(row.value("hostPort").toString(),
                     line.host + ':' + QString::number(line.port));
            QCOMPARE(row.value("isActive").toBool(), line.id == r->activeExitLine()->id);
            QCOMPARE(row.value("isEntry").toBool(), line.id == r->activeEntryLine()->id);
            QCOMPARE(row.value("params").toMap().value("sni").toString(), line.host);
            QVERIFY(row.value("hasCredential").toBool());
            QCOMPARE(row.value("insecure").toBool(), line.params.value("insecure", false) == true);
        }
        // A blank secret is no credential to the connection sequence, nor to the screens.
        Access::policy(r).lines[2]->secret = QStringLiteral("  ");
        r->notify();
        QCOMPARE(model->get(2).value("hasCredential").toBool(), false);
        // The bridge turned off: the exit follows activeLineId, and both rows say so.
        Access::policy(r).activeLineId = QStringLiteral("builtin_5");
        r->setBridgeEnabled(false);
        QCOMPARE(model->get(0).value("isActive").toBool(), false); // builtin_6
        QCOMPARE(model->get(4).value("isActive").toBool(), true);  // builtin_5
    }

    // exitLine, entryLine and ovpnLine are the queries' lines as properties: each command that
    // moves one is announced by changed(), and the value read afterwards is the moved line.
    void lineValuesFollowTheCommands() {
        Rig r = makeRig(settings());
        auto field = [&r](const char *property, const char *key) {
            return r->property(property).toMap().value(QLatin1String(key));
        };
        QCOMPARE(field("exitLine", "id").toString(), QStringLiteral("builtin_6"));
        QCOMPARE(field("entryLine", "id").toString(), QStringLiteral("builtin_3"));
        QVERIFY(r->property("ovpnLine").isNull());
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);

        // The bridge on: a line chosen becomes its exit.
        QVERIFY(await(r->connectToLine(QStringLiteral("builtin_5"))));
        QVERIFY(changed.count() > 0);
        QCOMPARE(field("exitLine", "id").toString(), QStringLiteral("builtin_5"));
        QCOMPARE(field("exitLine", "isActive").toBool(), true);
        QCOMPARE(r->property("exitLine").toMap(), r->exitLineValue());

        // The bridge off: the selection, untouched by the choice above, is the exit again.
        changed.clear();
        r->setBridgeEnabled(false);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(field("exitLine", "id").toString(), QStringLiteral("builtin_6"));
        r.settle(); // the change reconnects the tunnel

        changed.clear();
        r->updateLineMeta(QStringLiteral("builtin_3"), QStringLiteral("入口"), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(field("entryLine", "name").toString(), QStringLiteral("入口"));
        QCOMPARE(field("entryLine", "isEntry").toBool(), true);

        changed.clear();
        QCOMPARE(r->importLine(r->sampleOvpnProfile(), QStringLiteral("内网.ovpn")), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(field("ovpnLine", "id").toString(), r->lines().first()->id);
        QCOMPARE(field("ovpnLine", "isOvpn").toBool(), true);
    }

    // A ping that changes one line's latency redraws that row only; an edit likewise.
    void pingAndEditChangeOnlyTheirRow() {
        Rig r = makeRig(settings());
        ZalvoListModel *model = r->lineModel();
        // The scripted probe answers 100 + port % 100: all lines but one already show that.
        for (const auto &line : Access::policy(r).lines)
            line->pingMs = 100 + line->port % 100;
        const int target = 3;
        Access::policy(r).lines[target]->pingMs = 7;
        r->notify();

        QSignalSpy data(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        await(r->pingAllLines());
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(data.count(), 1);
        QCOMPARE(data[0][0].toModelIndex().row(), target);
        QCOMPARE(data[0][1].toModelIndex().row(), target);
        const auto roles = data[0][2].value<QList<int>>();
        QVERIFY(roles.contains(model->role("pingMs")));
        QVERIFY(roles.contains(model->role("latencyText")));
        QVERIFY(!roles.contains(model->role("name")));
        QCOMPARE(model->get(target).value("latencyText").toString(),
                 QString::number(r->lines()[target]->pingMs) + QStringLiteral(" ms"));

        data.clear();
        r->updateLineMeta(r->lines()[1]->id, QStringLiteral("新名字"), r->lines()[1]->note);
        QCOMPARE(data.count(), 1);
        QCOMPARE(data[0][0].toModelIndex().row(), 1);
        QCOMPARE(data[0][2].value<QList<int>>(), QList<int>{model->role("name")});
        QCOMPARE(reset.count(), 0);
    }

    // Adding or taking away rows in one place moves no other row; a new set resets once.
    void setChangesInsertRemoveOrResetOnce() {
        Rig r = makeRig(settings());
        ZalvoListModel *lines = r->lineModel();
        ZalvoListModel *rules = r->customRuleModel();
        ZalvoListModel *devices = r->deviceModel();
        QSignalSpy lineReset(lines, &QAbstractItemModel::modelReset);
        QSignalSpy lineInserted(lines, &QAbstractItemModel::rowsInserted);
        QSignalSpy ruleInserted(rules, &QAbstractItemModel::rowsInserted);
        QSignalSpy ruleRemoved(rules, &QAbstractItemModel::rowsRemoved);
        QSignalSpy ruleReset(rules, &QAbstractItemModel::modelReset);

        QCOMPARE(r->importLine(QStringLiteral("trojan://pw@198.51.100.7:443#x"), QString()),
                 QString());
        QCOMPARE(lineInserted.count(), 1);
        QCOMPARE(lineInserted[0][1].toInt(), 0);
        QCOMPARE(lineInserted[0][2].toInt(), 0);
        QCOMPARE(lines->count(), r->lines().size());
        QCOMPARE(lines->get(0).value("scheme").toString(), QStringLiteral("trojan"));

        QCOMPARE(r->addCustomRule(QStringLiteral("direct"), {}, QStringLiteral("example.org"),
                                  QStringLiteral("DOMAIN")),
                 QString());
        QCOMPARE(ruleInserted.count(), 1);
        r->removeCustomRule(QStringLiteral("cr_3"));
        QCOMPARE(ruleRemoved.count(), 1);
        QCOMPARE(ruleRemoved[0][1].toInt(), 3); // behind the new rule, cr_1 and cr_2
        QCOMPARE(ruleReset.count(), 0);
        QCOMPARE(rules->get(3).value("id").toString(), QStringLiteral("cr_4"));

        // A bootstrap with other lines and devices: each model resets once.
        const auto payload = OrderedJson::parse(R"({
            "ok": true,
            "user": {"email": "a@b.test"},
            "lines": [{"id": "srv_1", "secret": "s", "host": "h1.test", "scheme": "vless"},
                      {"id": "srv_2", "secret": "s", "host": "h2.test", "protocol": "OpenVPN"}],
            "devices": [{"id": "x", "name": "Quorvane-macos"}]
        })");
        QSignalSpy deviceReset(devices, &QAbstractItemModel::modelReset);
        lineReset.clear();
        r->_applyBootstrapPayload(payload);
        QCOMPARE(lineReset.count(), 1);
        QCOMPARE(deviceReset.count(), 1);
        QCOMPARE(lines->count(), 2);
        QCOMPARE(lines->get(1).value("isOvpn").toBool(), true);
        QCOMPARE(devices->get(0).value("isCurrent").toBool(), true);

        // The same set again changes nothing at all.
        QSignalSpy lineData(lines, &QAbstractItemModel::dataChanged);
        r->_applyBootstrapPayload(payload);
        QCOMPARE(lineReset.count(), 1);
        QCOMPARE(lineData.count(), 0);
    }

    // While connected the uptime counter and the traffic samples tick; only trafficChanged()
    // may fire for them, so that bindings to everything else are left alone.
    void ticksNotifyOnlyTraffic() {
        Settings s = settings();
        s.uptimeTick = 1000ms;
        Rig r = makeRig(s);
        r->setBridgeEnabled(false);
        QVERIFY(await(r->connect()));

        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        QSignalSpy traffic(r.c.get(), &ZalvoController::trafficChanged);
        QTimer samples;
        qint64 n = 0;
        QObject::connect(&samples, &QTimer::timeout, &samples, [&] {
            ++n;
            r.sup->lastTraffic(1000 * n, 100 * n);
        });
        samples.start(250);
        QTRY_VERIFY_WITH_TIMEOUT(r->connectedSeconds() >= 3, 10000);
        samples.stop();

        QCOMPARE(changed.count(), 0);
        QVERIFY(traffic.count() >= 3 + n);
        QCOMPARE(r->downRate(), 1000 * n);
        QCOMPARE(r->property("downRate").toLongLong(), 1000 * n);
        QCOMPARE(r->property("connectedSeconds").toLongLong(), r->connectedSeconds());

        // Leaving the connected state resets the figures and says so on both signals.
        const qint64 ticks = traffic.count();
        await(r->disconnect());
        QVERIFY(changed.count() > 0);
        QVERIFY(traffic.count() > ticks);
        QCOMPARE(r->property("downRate").toLongLong(), 0);
        QCOMPARE(r->connectedSeconds(), 0);
    }

    // The core's stream delivers a sample once a period: the clock rides on the samples (one
    // wake-up a second) and still counts each period once, never once for the sample and once
    // for the timer; when the stream stops, the timer carries on.
    void uptimeRidesOnRegularSamples() {
        Settings s = settings();
        s.uptimeTick = 300ms;
        Rig r = makeRig(s);
        r->setBridgeEnabled(false);
        QVERIFY(await(r->connect()));

        QElapsedTimer elapsed;
        elapsed.start();
        bool inSample = false;
        int ticksOnSamples = 0;
        QList<qint64> seen{r->connectedSeconds()};
        QObject::connect(r.c.get(), &ZalvoController::trafficChanged, r.c.get(), [&] {
            if (r->connectedSeconds() == seen.last())
                return;
            seen << r->connectedSeconds();
            if (inSample)
                ++ticksOnSamples;
        });
        QTimer samples;
        QObject::connect(&samples, &QTimer::timeout, &samples, [&] {
            inSample = true;
            r.sup->lastTraffic(0, 0); // an idle tunnel: only the clock can change
            inSample = false;
        });
        samples.start(300);
        // Under load a late sample leaves a tick to the timer now and then; the samples take the
        // clock back at the next regular one.
        QTRY_VERIFY_WITH_TIMEOUT(ticksOnSamples >= 3, 20000);
        samples.stop();
        for (qsizetype i = 1; i < seen.size(); ++i)
            QCOMPARE(seen[i], seen[i - 1] + 1);
        QVERIFY2(r->connectedSeconds() <= elapsed.elapsed() / 300 + 1,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms")
                                .arg(r->connectedSeconds())
                                .arg(elapsed.elapsed())));

        const qint64 atStop = r->connectedSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(r->connectedSeconds() >= atStop + 2, 10000);
        for (qsizetype i = 1; i < seen.size(); ++i)
            QCOMPARE(seen[i], seen[i - 1] + 1);
        await(r->disconnect());
        QCOMPARE(r->connectedSeconds(), 0);
    }

    // An idle tunnel's all-zero samples change nothing shown, so they notify nothing; the first
    // sample that moves, and the return to zero after it, do.
    void idleTrafficSamplesNotifyNothing() {
        Rig r = makeRig(settings());
        r->setBridgeEnabled(false);
        QVERIFY(await(r->connect()));
        QSignalSpy traffic(r.c.get(), &ZalvoController::trafficChanged);
        r.sup->lastTraffic(0, 0);
        r.sup->lastTraffic(0, 0);
        QCOMPARE(traffic.count(), 0);
        r.sup->lastTraffic(2048, 0);
        QCOMPARE(traffic.count(), 1);
        QCOMPARE(r->downRate(), 2048);
        r.sup->lastTraffic(0, 0);
        QCOMPARE(traffic.count(), 2);
        QCOMPARE(r->downRate(), 0);
        await(r->disconnect());
    }
};

QTEST_GUILESS_MAIN(TestControllerSurface)
#include "tst_controller_surface.moc"
