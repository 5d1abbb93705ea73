// The controller's texts in English: the translation compiled from translations/quorvane_en.ts,
// installed the way the application installs it, turns the texts the controller makes (results,
// lastMessage, the status menu's summary row) and the built-in record texts the models show into
// English, with the arguments (line names, errors) kept as they came. Taken away again, every
// text is the Chinese source once more.

#include "services/zalvo_controller.h"
#include "services/zalvo_list_models.h"
#include "support/controller_test_access.h"
#include "support/scripted_supervisor.h"
#include "version.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace controller_test;

namespace {

QVariantMap rowWith(ZalvoListModel *model, const QString &id) {
    for (int i = 0; i < model->count(); ++i)
        if (model->get(i).value(QStringLiteral("id")).toString() == id)
            return model->get(i);
    return {};
}

} // namespace

class TestControllerEnglish : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    DroppingBackend m_backend;
    QTranslator m_english;

    Rig make() const { return makeRig(quietSettings(m_backend.url())); }

    // A failed connect's lastMessage with the bridge on or off.
    QString failedConnect(Rig &r, bool bridge) const {
        r->setBridgeEnabled(bridge);
        const bool ok = await(r->connect());
        return ok ? QStringLiteral("<connected>") : r->lastMessage();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_backend.isListening());
        QVERIFY2(m_english.load(QStringLiteral(QV_EN_QM)), QV_EN_QM);
        QVERIFY(QCoreApplication::installTranslator(&m_english));
    }

    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_english); }

    void connectFailures_data() {
        QTest::addColumn<QString>("lineId");
        QTest::addColumn<bool>("bridge");
        QTest::addColumn<int>("raise");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::addRow("exit without credential")
            << "builtin_6" << false << int(ScriptedStart::none)
            << "Connection failed: 洛杉矶 原生住宅 01 has no server credential; sync or import a "
               "new line"
            << "连接失败：洛杉矶 原生住宅 01 缺少节点凭据，请同步后台或导入新线路";
        QTest::addRow("bridge entry without credential")
            << "builtin_3" << true << int(ScriptedStart::none)
            << "Connection failed: relay 香港 高速中转 03 has no credential"
            << "连接失败：中转节点 香港 高速中转 03 缺少凭据";
        // The supervisor's own error text is the pattern's argument, untranslated.
        QTest::addRow("core start raised")
            << "" << false << int(ScriptedStart::runtimeError)
            << "Connection failed: the tunnel core did not start (cannot create the working "
               "directory)"
            << "连接失败：隧道核心启动异常（cannot create the working directory）";
    }
    void connectFailures() {
        QFETCH(QString, lineId);
        QFETCH(bool, bridge);
        QFETCH(int, raise);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        Rig r = make();
        if (!lineId.isEmpty())
            r.line(lineId)->secret.clear();
        r.sup->defaultStart.raise = ScriptedStart::Raise(raise);
        QCOMPARE(failedConnect(r, bridge), english);

        QCoreApplication::removeTranslator(&m_english);
        const QString back = failedConnect(r, bridge);
        QVERIFY(QCoreApplication::installTranslator(&m_english));
        QCOMPARE(back, chinese);
    }

    // The status menu's summary row, as the controller hands it to the status bar.
    void statusMenuSummary() {
        Rig r = make();
        r->setBridgeEnabled(false);
        Access::policy(r).activeLineId = QStringLiteral("builtin_6");
        QVERIFY(await(r->connect()));
        QVERIFY(!r.sup->tray.isEmpty());
        QCOMPARE(r.sup->tray.last().summary, QStringLiteral("Quorvane v" QUORVANE_VERSION
                                                            " · Connected to 洛杉矶 原生住宅 01"));
        await(r->disconnect());
        QCOMPARE(r.sup->tray.last().summary, QStringLiteral("Quorvane v" QUORVANE_VERSION
                                                            " · Not connected (click to connect)"));
        QCOMPARE(r->lastMessage(), QStringLiteral("Disconnected; system network restored"));
    }

    // Built-in texts kept in records are translated when a model row is read; a change of
    // language followed by the controller's changed() brings the rows into the new language.
    void builtInRecordTexts() {
        Rig r = make();
        ZalvoListModel *lines = r->lineModel();
        ZalvoListModel *groups = r->groupModel();
        QCOMPARE(rowWith(lines, QStringLiteral("builtin_6")).value("note").toString(),
                 QStringLiteral("US native residential"));
        QCOMPARE(rowWith(lines, QStringLiteral("builtin_1")).value("warning").toString(),
                 QStringLiteral("Under maintenance"));
        QCOMPARE(rowWith(groups, QStringLiteral("ai_services")).value("name").toString(),
                 QStringLiteral("AI and large models"));
        // The route test names the group in English and the matched entry as it is.
        QCOMPARE(r->testRoutingTarget(QStringLiteral("chatgpt.com")).explanation,
                 QStringLiteral("AI and large models (.chatgpt.com)"));
        // A name the user gave is not a source text and is shown as it is.
        r.line(QStringLiteral("builtin_7"))->note = QStringLiteral("我的备注");
        QSignalSpy changed(r.c.get(), &ZalvoController::changed);
        r->setBridgeEnabled(!Access::policy(r).bridge.enabled);
        QTRY_VERIFY(changed.count() >= 1);
        QCOMPARE(rowWith(lines, QStringLiteral("builtin_7")).value("note").toString(),
                 QStringLiteral("我的备注"));

        QCoreApplication::removeTranslator(&m_english);
        r->setBridgeEnabled(!Access::policy(r).bridge.enabled);
        const QString note = rowWith(lines, QStringLiteral("builtin_6")).value("note").toString();
        const QString group =
            rowWith(groups, QStringLiteral("ai_services")).value("name").toString();
        QVERIFY(QCoreApplication::installTranslator(&m_english));
        QCOMPARE(note, QStringLiteral("美国原生住宅"));
        QCOMPARE(group, QStringLiteral("AI 与大模型服务"));
    }
};

QTEST_GUILESS_MAIN(TestControllerEnglish)
#include "tst_controller_english.moc"
