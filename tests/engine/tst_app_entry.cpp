#include "engine/engine_view.h"
#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using Access = ZalvoControllerTestAccess;

class TestAppEntry : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
private Q_SLOTS:
    void initTestCase() { qputenv("HOME", m_home.path().toUtf8()); }

    void entryPointBuildsOneControllerAndShowsTheRoot() {
        QQuickWindow window;
        quorvane::EngineView view(&window);
        QVERIFY2(view.loadApplication(QStringLiteral(QV_APP_LIBRARY)),
                 qPrintable(view.errorString()));
        const auto controllers = view.findChildren<ZalvoController *>();
        QCOMPARE(controllers.size(), 1);
        ZalvoController *c = controllers.first();
        QVERIFY(Access::session(c).heartbeatTimer && Access::session(c).heartbeatTimer->isActive());
        QVERIFY(view.rootItem());
        QCOMPARE(view.rootItem()->parentItem(), window.contentItem());
        // The shell holds that controller and shows what its state selects: the main layout,
        // built once the window gives the shell its size.
        QCOMPARE(view.rootItem()->property("controller").value<QObject *>(), c);
        QVERIFY(!view.rootItem()->findChild<QObject *>(QStringLiteral("mainLayout")));
        window.resize(1160, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view.rootItem()->findChild<QObject *>(QStringLiteral("mainLayout")));
    }

    void missingLibraryIsReported() {
        QQuickWindow window;
        quorvane::EngineView view(&window);
        QVERIFY(!view.loadApplication(m_home.filePath(QStringLiteral("nope.so"))));
        QVERIFY(!view.errorString().isEmpty());
    }
};

QTEST_MAIN(TestAppEntry)
#include "tst_app_entry.moc"
