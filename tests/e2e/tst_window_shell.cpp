// The real application in the host's window, in this process, against devbackend and devcore:
// what a user does through the pointer, the keyboard and the assistive tree.
#include "models/zalvo_models.h"
#include "support/app/app_window_rig.h"

#include <QColor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Qt derives the application state from the platform; offscreen never leaves "active". The test
// plays the platform through the window-system interface, whose header Debian does not ship (it
// is Qt's platform API): this is its declaration as libQt6Gui exports it.
class QWindowSystemInterface {
public:
    struct SynchronousDelivery;
    template <typename Delivery>
    static void handleApplicationStateChanged(Qt::ApplicationState newState,
                                              bool forcePropagate = false);
};

namespace {

int heartbeatsSeen(DevBackendProcess &backend) {
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = nam.get(QNetworkRequest(backend.url("/__control/heartbeats")));
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return int(doc[QStringLiteral("heartbeats")].toArray().size());
}

QString topLevel(const UiAppRig &rig) {
    return rig.root()->property("topLevel").toString();
}

} // namespace

class TestUiEndToEnd : public QObject {
    Q_OBJECT
    UiAppRig m_rig;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        // The start-up sign-in (empty demo credentials) lands on the scenario's account.
        QTRY_COMPARE_WITH_TIMEOUT(
            UiAppRig::field(m_rig.controller()->property("user"), "email").toString(),
            QStringLiteral("demo@quorvane.test"), 15000);
        QCOMPARE(topLevel(m_rig), QStringLiteral("main"));
    }

    void controlsAreInTheAssistiveTree_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        for (const char *tab : {"连接", "线路", "规则", "桥接", "我的"})
            QTest::addRow("tab %s", tab) << QString::fromUtf8(tab) << int(QAccessible::PageTab);
        QTest::addRow("minimise") << QStringLiteral("最小化窗口") << int(QAccessible::Button);
        QTest::addRow("hide") << QStringLiteral("收起到顶部状态栏（后台运行）")
                              << int(QAccessible::Button);
        QTest::addRow("sign out") << QStringLiteral("退出") << int(QAccessible::Link);
        QTest::addRow("remaining")
            << QStringLiteral("剩余 187.5 GB") << int(QAccessible::StaticText);
    }
    void controlsAreInTheAssistiveTree() {
        QFETCH(QString, name);
        QFETCH(int, role);
        QVERIFY2(m_rig.find(name, QAccessible::Role(role)),
                 qPrintable(m_rig.describe().join(QLatin1Char('\n'))));
    }

    void assistivePressSelectsTabs() {
        for (int i : {3, 1, 4, 0}) {
            const QString name =
                QStringList{QStringLiteral("连接"), QStringLiteral("线路"), QStringLiteral("规则"),
                            QStringLiteral("桥接"), QStringLiteral("我的")}
                    .at(i);
            QVERIFY(m_rig.press(name, QAccessible::PageTab));
            QCOMPARE(m_rig.root()->property("tabIndex").toInt(), i);
            QVERIFY(m_rig.find(name, QAccessible::PageTab).iface->state().selected);
        }
    }

    void assistivePressOnTheTabBar() {
        // At 720 or less the tab bar takes the rail's place, with the same entries.
        m_rig.window()->resize(700, 760);
        QTRY_VERIFY(m_rig.item(QStringLiteral("bottomTabBar")));
        QVERIFY(!m_rig.item(QStringLiteral("navigationRail")));
        QVERIFY(m_rig.press(QStringLiteral("规则"), QAccessible::PageTab));
        QCOMPARE(m_rig.root()->property("tabIndex").toInt(), 2);
        QVERIFY(m_rig.press(QStringLiteral("连接"), QAccessible::PageTab));
        m_rig.window()->resize(1160, 760);
        QTRY_VERIFY(m_rig.item(QStringLiteral("navigationRail")));
        QCOMPARE(m_rig.root()->property("tabIndex").toInt(), 0);
    }

    void assistivePressOnTheWindowButtons() {
        // Through the application, its supervisor and the lifecycle channel to the host's window.
        MainAppWindow *w = m_rig.window();
        QVERIFY(m_rig.press(QStringLiteral("最小化窗口"), QAccessible::Button));
        QTRY_VERIFY(w->windowStates() & Qt::WindowMinimized);
        m_rig.statusBar()->showMainWindow();
        QTRY_VERIFY(!(w->windowStates() & Qt::WindowMinimized));
        QVERIFY(m_rig.press(QStringLiteral("收起到顶部状态栏（后台运行）"), QAccessible::Button));
        if (w->closeQuitsApplication()) // no status bar here: to the task bar
            QTRY_VERIFY(w->windowStates() & Qt::WindowMinimized);
        else
            QTRY_VERIFY(!w->isVisible());
        m_rig.statusBar()->showMainWindow();
        QTRY_VERIFY(w->isVisible() && !(w->windowStates() & Qt::WindowMinimized));
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    void returnToForegroundSendsHeartbeat() {
        const int before = heartbeatsSeen(m_rig.backend());
        using Sync = QWindowSystemInterface::SynchronousDelivery;
        QWindowSystemInterface::handleApplicationStateChanged<Sync>(Qt::ApplicationInactive);
        QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
        QCOMPARE(heartbeatsSeen(m_rig.backend()), before); // leaving is not a return
        QWindowSystemInterface::handleApplicationStateChanged<Sync>(Qt::ApplicationActive);
        QTRY_VERIFY_WITH_TIMEOUT(heartbeatsSeen(m_rig.backend()) > before, 10000);
    }

    void signOutAndInThroughTheLoginScreen() {
        QVERIFY(m_rig.press(QStringLiteral("桥接"), QAccessible::PageTab));
        // Sign out with the pointer.
        m_rig.click(m_rig.item(QStringLiteral("logoutLink")));
        QTRY_COMPARE(topLevel(m_rig), QStringLiteral("login"));
        QVERIFY(m_rig.item(QStringLiteral("loginScreen")));
        for (const auto &[name, role] : QList<std::pair<QString, QAccessible::Role>>{
                 {QStringLiteral("邮箱账号"), QAccessible::EditableText},
                 {QStringLiteral("密码"), QAccessible::EditableText},
                 {QStringLiteral("登录"), QAccessible::Button},
                 {QStringLiteral("▸ 高级：自定义服务器地址"), QAccessible::Button}})
            QVERIFY2(m_rig.find(name, role), qPrintable(name));
        // Assistive technology is told the password is one (and reads no characters of it).
        QVERIFY(m_rig.find(QStringLiteral("密码"), QAccessible::EditableText)
                    .iface->state()
                    .passwordEdit);
        // The address in use is the one the field offers.
        QCOMPARE(m_rig.item(QStringLiteral("apiField"))->property("text").toString(),
                 m_rig.backend().baseUrl());

        // A wrong password, typed: the backend's refusal shows under the form.
        m_rig.typeInto(m_rig.item(QStringLiteral("emailField")),
                       QStringLiteral("demo@quorvane.test"));
        m_rig.typeInto(m_rig.item(QStringLiteral("passwordField")), QStringLiteral("not-the-one"));
        m_rig.click(m_rig.item(QStringLiteral("loginButton")));
        QQuickItem *error = m_rig.item(QStringLiteral("errorText"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
        QVERIFY(!error->property("text").toString().isEmpty());
        QCOMPARE(topLevel(m_rig), QStringLiteral("login"));

        // The right one, and "登录" pressed through the assistive tree.
        m_rig.typeInto(m_rig.item(QStringLiteral("passwordField")), QStringLiteral("quorvane-dev"));
        QVERIFY(m_rig.press(QStringLiteral("登录"), QAccessible::Button));
        QTRY_COMPARE_WITH_TIMEOUT(topLevel(m_rig), QStringLiteral("main"), 10000);
        QCOMPARE(m_rig.root()->property("tabIndex").toInt(), 3); // the bridge tab again
        QVERIFY(m_rig.item(QStringLiteral("navigationRail")));
        QCOMPARE(m_rig.root()->property("toastText").toString(), QStringLiteral("登录成功"));
        QVERIFY(m_rig.find(QStringLiteral("登录成功"), QAccessible::AlertMessage));
    }

    void windowShortcutConnectsThroughDevcore() {
        // Ctrl+T on the window with no status bar menu (none offscreen): the interface runs it and
        // toasts the result, as the connect button does; the real supervisor starts devcore and
        // proves the tunnel.
        QVERIFY(!m_rig.statusBar()->statusItemReachable());
        QTest::keyClick(m_rig.window(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_rig.controller()->property("tunnelState").toInt() == int(TunnelState::connected),
            qPrintable(m_rig.controller()->property("lastMessage").toString()), 30000);
        QTRY_VERIFY2(m_rig.root()
                         ->property("toastText")
                         .toString()
                         .startsWith(QStringLiteral("已连通 · 真实延迟 ")),
                     qPrintable(m_rig.root()->property("toastText").toString()));
        QQuickItem *dot = m_rig.item(QStringLiteral("statusDot"));
        QCOMPARE(dot->property("color").value<QColor>(), QColor(QStringLiteral("#0F766E")));
        QTest::keyClick(m_rig.window(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.controller()->property("tunnelState").toInt(),
                                  int(TunnelState::disconnected), 15000);
        QTRY_VERIFY(m_rig.root()
                        ->property("toastText")
                        .toString()
                        .startsWith(QStringLiteral("已断开连接")));
    }

    void cleanupTestCase() { m_rig.stop(); }
};

QTEST_MAIN(TestUiEndToEnd)
#include "tst_window_shell.moc"
