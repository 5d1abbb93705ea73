// The television layout of the real application, driven with the direction keys and OK only,
// against devbackend and devcore: connect, switch a line, toggle a rule group, pair through
// devbackend's control call, and return to the desktop layout.
#include "models/zalvo_models.h"
#include "support/app/app_window_rig.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// The default scenario with a second account ahead of the demo one: approving a pairing without
// an e-mail signs the television in as the first account, so its arrival can be seen.
QByteArray scenarioWithFamilyAccount() {
    QJsonObject scenario = QJsonDocument::fromJson(UiAppRig::defaultScenario()).object();
    QJsonArray accounts = scenario.value(QStringLiteral("accounts")).toArray();
    accounts.prepend(QJsonObject{{"email", "family@quorvane.test"},
                                 {"password", "family-tv-pass"},
                                 {"user", QJsonObject{{"email", "family@quorvane.test"},
                                                      {"plan", "家庭套餐"},
                                                      {"usedGb", 20},
                                                      {"quotaGb", 100},
                                                      {"deviceLimit", 3},
                                                      {"expiresAt", "2027-06-30"}}}});
    scenario[QStringLiteral("accounts")] = accounts;
    return QJsonDocument(scenario).toJson();
}

int postStatus(const QUrl &url, QByteArray *body = nullptr) {
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = nam.post(QNetworkRequest(url), QByteArray());
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body)
        *body = reply->readAll();
    reply->deleteLater();
    return status;
}

} // namespace

class TestUiTvEndToEnd : public QObject {
    Q_OBJECT
    UiAppRig m_rig;

    QObject *controller() const { return m_rig.controller(); }

    // The objectName of the tile that has the focus.
    QString focused() const {
        for (QQuickItem *item = m_rig.window()->activeFocusItem(); item;
             item = item->parentItem()) {
            if (item->property("tvFocusTile").toBool())
                return item->objectName();
        }
        return {};
    }
    void press(std::initializer_list<Qt::Key> keys) {
        for (const Qt::Key key : keys)
            QTest::keyClick(m_rig.window(), key);
    }
    QString toast() const { return m_rig.root()->property("toastText").toString(); }
    QString userEmail() const {
        return UiAppRig::field(controller()->property("user"), "email").toString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(m_rig.start(scenarioWithFamilyAccount()), qPrintable(m_rig.error()));
        // A television's proportions, wide enough for the two-column grid.
        m_rig.window()->resize(1160, 760);
        QTRY_COMPARE(m_rig.root()->width(), 1160.0);
        QTRY_COMPARE_WITH_TIMEOUT(userEmail(), QStringLiteral("demo@quorvane.test"), 15000);
    }

    void remoteControlOnly() {
        // The account screen has no television switch yet: the mode is switched on by the
        // controller's command, everything after it by keys.
        QVERIFY(QMetaObject::invokeMethod(controller(), "setTvMode", Q_ARG(bool, true)));
        QTRY_VERIFY(m_rig.item(QStringLiteral("tvScreen")));
        QTRY_COMPARE(focused(), QStringLiteral("tvConnectionTile"));

        // Connect: OK on the connection tile; devcore carries the tunnel.
        press({Qt::Key_Return});
        QTRY_COMPARE_WITH_TIMEOUT(controller()->property("tunnelState").toInt(),
                                  int(TunnelState::connected), 30000);
        QCOMPARE(m_rig.item(QStringLiteral("tvStatusText"))->property("text").toString(),
                 QStringLiteral("已连接 · 后台持续保活中（OK 断开）"));

        // Switch a line: right into the grid, right again, OK.
        press({Qt::Key_Right});
        QCOMPARE(focused(), QStringLiteral("tvLine_dev_hk_01"));
        press({Qt::Key_Right});
        QCOMPARE(focused(), QStringLiteral("tvLine_dev_jp_01"));
        press({Qt::Key_Select});
        QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("电视已切换至 开发 东京 01"), 30000);
        QVariantMap exit;
        QVERIFY(QMetaObject::invokeMethod(controller(), "activeExitLine",
                                          Q_RETURN_ARG(QVariantMap, exit)));
        QCOMPARE(exit.value(QStringLiteral("id")).toString(), QStringLiteral("dev_jp_01"));
        QCOMPARE(controller()->property("tunnelState").toInt(), int(TunnelState::connected));

        // Toggle a rule group: up to the tab tiles, OK on the rules tab, down to the first group.
        press({Qt::Key_Up});
        QCOMPARE(focused(), QStringLiteral("tvTab1"));
        press({Qt::Key_Return, Qt::Key_Down});
        auto *groups = controller()->property("groupModel").value<QObject *>();
        QVERIFY(groups);
        const QVariantMap first = [&] {
            QVariantMap row;
            QMetaObject::invokeMethod(groups, "get", Q_RETURN_ARG(QVariantMap, row), Q_ARG(int, 0));
            return row;
        }();
        QCOMPARE(focused(), QStringLiteral("tvGroup_") + first.value("id").toString());
        const QString before = first.value(QStringLiteral("action")).toString();
        press({Qt::Key_Enter});
        QCOMPARE(toast(),
                 first.value(QStringLiteral("name")).toString() + QStringLiteral(" 已切换策略"));
        QVariantMap after;
        QMetaObject::invokeMethod(groups, "get", Q_RETURN_ARG(QVariantMap, after), Q_ARG(int, 0));
        QVERIFY(after.value(QStringLiteral("action")).toString() != before);

        // Pairing: left to the column, up to its top, down to the pairing tile, OK.
        press({Qt::Key_Left});
        for (int i = 0; i < 4 && focused() != QStringLiteral("tvConnectionTile"); ++i)
            press({Qt::Key_Up});
        QCOMPARE(focused(), QStringLiteral("tvConnectionTile"));
        press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down});
        QCOMPARE(focused(), QStringLiteral("tvPairTile"));
        press({Qt::Key_Return});
        QTRY_COMPARE_WITH_TIMEOUT(controller()->property("tvPairCode").toString().size(), 6, 10000);
        const QString code = controller()->property("tvPairCode").toString();
        QTRY_VERIFY(
            m_rig.find(code.left(3) + QLatin1Char(' ') + code.mid(3), QAccessible::StaticText));
        // The phone's side, as devbackend's control call: no code given, the waiting one.
        QByteArray answer;
        QCOMPARE(postStatus(m_rig.backend().url("/__control/pair/approve"), &answer), 200);
        QCOMPARE(QJsonDocument::fromJson(answer)["code"].toString(), code);
        // The poll picks the approval up and the paired account arrives.
        QTRY_COMPARE_WITH_TIMEOUT(userEmail(), QStringLiteral("family@quorvane.test"), 15000);
        QVERIFY(controller()->property("tvPairCode").toString().isEmpty());
        QCOMPARE(m_rig.item(QStringLiteral("tvAccountLine"))->property("text").toString(),
                 QStringLiteral("family@quorvane.test · 剩余 80.0 GB"));
        QCOMPARE(focused(), QStringLiteral("tvPairTile"));

        // Back to the desktop layout: up the column to the connection tile, and up once more
        // across to the back tile, OK.
        press({Qt::Key_Up, Qt::Key_Up, Qt::Key_Up});
        QCOMPARE(focused(), QStringLiteral("tvConnectionTile"));
        press({Qt::Key_Up});
        QCOMPARE(focused(), QStringLiteral("tvBackTile"));
        press({Qt::Key_Return});
        QTRY_COMPARE(m_rig.root()->property("topLevel").toString(), QStringLiteral("main"));
        QCOMPARE(controller()->property("tvMode").toBool(), false);
        QVERIFY(!m_rig.item(QStringLiteral("tvScreen")));
    }

    void cleanupTestCase() {
        if (controller() && controller()->property("tunnelState").toInt() != 0) {
            QVERIFY(QMetaObject::invokeMethod(controller(), "disconnect"));
            QTRY_COMPARE_WITH_TIMEOUT(controller()->property("tunnelState").toInt(),
                                      int(TunnelState::disconnected), 30000);
        }
        m_rig.stop();
    }
};

QTEST_MAIN(TestUiTvEndToEnd)
#include "tst_window_tv.moc"
