// The interface language in the real application (host window, real controller and supervisor,
// devbackend, devcore): switched to English on the account screen, connected and disconnected in
// English, switched back, and the stored choice applied at the next start.
#include "models/zalvo_models.h"
#include "support/app/app_window_rig.h"
#include "support/translation_file.h"

#include "base/user_paths.h"
#include "host/status_menu.h"
#include "host/zalvo_status_bar_manager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

namespace {

using uitree::shownItem;
using uitree::visibleTexts;

QString storedLanguage() {
    QFile f(quorvanePrefsFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll())[QStringLiteral("language")].toString();
}

} // namespace

class TestWindowLanguage : public QObject {
    Q_OBJECT
    UiAppRig m_rig;
    // What the account page and the status bar menu showed in Chinese before the switch.
    QStringList m_chineseAccount;
    QStringList m_chineseMenu;
    // The English texts the test looks for, as the translation file words them.
    QString m_myAccount, m_accountTab, m_connectTab, m_connectButton, m_disconnectButton;

    QObject *controller() const { return m_rig.controller(); }
    QString language() const { return controller()->property("language").toString(); }
    int tunnelState() const { return controller()->property("tunnelState").toInt(); }
    QQuickItem *page(const QString &loader) const {
        QQuickItem *l = m_rig.item(loader);
        return l ? l->property("item").value<QQuickItem *>() : nullptr;
    }
    QQuickItem *on(const QString &loader, const QString &name) const {
        return shownItem(page(loader), name);
    }
    // The rows of the status bar menu as the platform's menu shows them.
    QStringList menuTitles() const {
        QStringList out;
        const StatusItemPresenter *item = m_rig.statusBar()->statusItem();
        if (!item)
            return out;
        for (const StatusMenuRow &row : item->shownRows())
            if (!row.separator)
                out << row.title;
        return out;
    }
    QString menuRow(int row) const {
        const StatusItemPresenter *item = m_rig.statusBar()->statusItem();
        return item ? item->shownRows().value(row).title : QString();
    }
    void selectTab(const QString &name) {
        QTRY_VERIFY2(m_rig.press(name, QAccessible::PageTab), qPrintable(name));
        QTRY_VERIFY(m_rig.find(name, QAccessible::PageTab).iface->state().selected);
    }
    // Whether the menu row's title is an English translation of `source`.
    bool menuRowIs(int row, const char *source) const {
        const QString title = menuRow(row);
        return !title.isEmpty() && tsfile::translations(QString::fromUtf8(source)).contains(title);
    }
    void waitSignedIn() {
        QTRY_COMPARE_WITH_TIMEOUT(
            UiAppRig::field(controller()->property("user"), "email").toString(),
            QStringLiteral("demo@quorvane.test"), 15000);
    }

private Q_SLOTS:
    void initTestCase() {
        m_myAccount =
            tsfile::translation(QStringLiteral("AccountScreen"), QStringLiteral("我的账号"));
        m_accountTab = tsfile::translation(QStringLiteral("QuorvaneApp"), QStringLiteral("我的"));
        m_connectTab = tsfile::translation(QStringLiteral("QuorvaneApp"), QStringLiteral("连接"));
        m_connectButton =
            tsfile::translation(QStringLiteral("BigButton"), QStringLiteral("一键连接"));
        m_disconnectButton =
            tsfile::translation(QStringLiteral("BigButton"), QStringLiteral("断开连接"));
        for (const QString &text :
             {m_myAccount, m_accountTab, m_connectTab, m_connectButton, m_disconnectButton})
            QVERIFY2(!text.isEmpty(), "the translation file lacks a text this test reads");
        // Whatever an earlier run stored: this one starts from the default.
        QFile::remove(quorvanePrefsFile());
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        waitSignedIn();
    }

    void startsInChinese() {
        QCOMPARE(language(), QStringLiteral("zh_CN"));
        QQuickItem *button = on(QStringLiteral("connectPage"), QStringLiteral("bigButton"));
        QVERIFY(button);
        QCOMPARE(button->property("label").toString(), QStringLiteral("一键连接"));
        QVERIFY(m_rig.find(QStringLiteral("我的"), QAccessible::PageTab));
        QTRY_VERIFY(menuTitles().contains(QStringLiteral("显示主界面")));
    }

    void switchToEnglishOnTheAccountScreen() {
        selectTab(QStringLiteral("我的"));
        QQuickItem *english = nullptr;
        QTRY_VERIFY((english = on(QStringLiteral("accountPage"), QStringLiteral("language_en"))));
        QVERIFY(on(QStringLiteral("accountPage"), QStringLiteral("language_zh_CN"))
                    ->property("checked")
                    .toBool());
        m_chineseAccount = visibleTexts(page(QStringLiteral("accountPage")));
        m_chineseMenu = menuTitles();
        QVERIFY(m_chineseAccount.contains(QStringLiteral("我的账号")));

        m_rig.click(english);
        QTRY_COMPARE(language(), QStringLiteral("en"));
        // Everything bound renders again at once: the page, the tabs, the menu.
        QTRY_VERIFY(visibleTexts(page(QStringLiteral("accountPage"))).contains(m_myAccount));
        QVERIFY(!visibleTexts(page(QStringLiteral("accountPage")))
                     .contains(QStringLiteral("我的账号")));
        QVERIFY(english->property("checked").toBool());
        QTRY_VERIFY(m_rig.find(m_accountTab, QAccessible::PageTab));
        QVERIFY(!m_rig.find(QStringLiteral("我的"), QAccessible::PageTab));
        QTRY_VERIFY2(menuRowIs(2, "显示主界面"),
                     qPrintable(menuTitles().join(QLatin1String(" | "))));
        QVERIFY(menuRowIs(ZalvoStatusBarManager::toggleRow, "一键连接"));
        QVERIFY(menuRowIs(ZalvoStatusBarManager::quitRow, "断开并退出 Quorvane"));
        QTRY_COMPARE(storedLanguage(), QStringLiteral("en"));
    }

    void connectAndDisconnectInEnglish() {
        selectTab(m_connectTab);
        QQuickItem *button = on(QStringLiteral("connectPage"), QStringLiteral("bigButton"));
        QVERIFY(button);
        QCOMPARE(button->property("label").toString(), m_connectButton);
        m_rig.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(tunnelState(), int(TunnelState::connected), 30000);
        QTRY_COMPARE(button->property("label").toString(), m_disconnectButton);
        QTRY_VERIFY(menuRowIs(ZalvoStatusBarManager::toggleRow, "断开连接"));

        m_rig.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(tunnelState(), int(TunnelState::disconnected), 15000);
        QTRY_COMPARE(button->property("label").toString(), m_connectButton);
        QTRY_VERIFY(menuRowIs(ZalvoStatusBarManager::toggleRow, "一键连接"));
    }

    void switchingBackRestoresTheChineseTexts() {
        selectTab(m_accountTab);
        QQuickItem *chinese = nullptr;
        QTRY_VERIFY(
            (chinese = on(QStringLiteral("accountPage"), QStringLiteral("language_zh_CN"))));
        m_rig.click(chinese);
        QTRY_COMPARE(language(), QStringLiteral("zh_CN"));
        QTRY_COMPARE(visibleTexts(page(QStringLiteral("accountPage"))), m_chineseAccount);
        QTRY_COMPARE(menuTitles(), m_chineseMenu);
        QVERIFY(m_rig.find(QStringLiteral("我的"), QAccessible::PageTab));
        QTRY_COMPARE(storedLanguage(), QStringLiteral("zh_CN"));
    }

    // The stored choice is in force from the start: the host's menu is English before the
    // window's first frame, and so is every screen.
    void theStoredLanguageAppliesAtStart() {
        m_rig.stop();
        {
            QFile f(quorvanePrefsFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(R"({"autoUpdateEnabled":true,"keepAliveEnabled":true,"language":"en"})");
        }
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        QVERIFY(menuRowIs(ZalvoStatusBarManager::quitRow, "断开并退出 Quorvane"));
        QCOMPARE(language(), QStringLiteral("en"));
        waitSignedIn();
        QTRY_VERIFY(m_rig.find(m_accountTab, QAccessible::PageTab));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = on(QStringLiteral("connectPage"), QStringLiteral("bigButton"))));
        QCOMPARE(button->property("label").toString(), m_connectButton);
    }

    void cleanupTestCase() {
        m_rig.stop();
        QFile::remove(quorvanePrefsFile());
    }
};

QTEST_MAIN(TestWindowLanguage)
#include "tst_window_language.moc"
