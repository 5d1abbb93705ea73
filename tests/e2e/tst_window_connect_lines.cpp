// The connect and lines screens in the real application (host window, real controller and
// supervisor, devbackend, devcore, the networksetup stand-in), driven only through the window's
// controls: connect, switch line, import a link, disconnect.
#include "models/zalvo_models.h"
#include "support/app/app_window_rig.h"

#include <QHttpServer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

namespace {

QJsonObject wifi() {
    return e2e::wifiService(qEnvironmentVariable("NETWORKSETUP_STATE"));
}

bool webProxyOn() {
    return wifi()[QStringLiteral("web")].toObject()[QStringLiteral("enabled")].toBool();
}

// The first item under `root` whose objectName starts with `prefix` and that `accept` takes.
QQuickItem *findItem(QQuickItem *root, const QString &prefix,
                     const std::function<bool(QQuickItem *)> &accept) {
    if (!root)
        return nullptr;
    if (root->objectName().startsWith(prefix) && root->isVisible() && accept(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, prefix, accept))
            return found;
    return nullptr;
}

} // namespace

class TestScreensEndToEnd : public QObject {
    Q_OBJECT
    UiAppRig m_rig;
    QHttpServer m_site;
    quint16 m_sitePort = 0;

    QObject *controller() const { return m_rig.controller(); }
    int tunnelState() const { return controller()->property("tunnelState").toInt(); }
    QString toast() const { return m_rig.root()->property("toastText").toString(); }
    QVariantMap exitLine() const {
        QVariantMap line;
        QMetaObject::invokeMethod(controller(), "activeExitLine", Q_RETURN_ARG(QVariantMap, line));
        return line;
    }
    // The page of the local site, fetched through the application's local proxy.
    QByteArray fetchThroughProxy(int proxyPort) const {
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                   quint16(proxyPort)));
        QNetworkReply *reply = nam.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(m_sitePort))));
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : "";
        reply->deleteLater();
        return body;
    }
    // The screen a page loader of the shell holds ("connectPage", "linesPage"), once built.
    QQuickItem *page(const QString &loader) const {
        QQuickItem *l = m_rig.item(loader);
        return l ? l->property("item").value<QQuickItem *>() : nullptr;
    }
    template <typename T = QQuickItem>
    T *on(const QString &loader, const QString &objectName) const {
        QQuickItem *p = page(loader);
        return p ? p->findChild<T *>(objectName) : nullptr;
    }
    void selectTab(const QString &name) {
        QVERIFY(m_rig.press(name, QAccessible::PageTab));
        QTRY_VERIFY(m_rig.find(name, QAccessible::PageTab).iface->state().selected);
    }

private Q_SLOTS:
    void initTestCase() {
        m_site.route(QStringLiteral("/page"),
                     [] { return QStringLiteral("hello through the tunnel"); });
        m_sitePort = m_site.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_sitePort);
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        QTRY_COMPARE_WITH_TIMEOUT(
            UiAppRig::field(controller()->property("user"), "email").toString(),
            QStringLiteral("demo@quorvane.test"), 15000);
        QCOMPARE(m_rig.root()->property("tabIndex").toInt(), 0);
        QVERIFY(!webProxyOn());
    }

    void connectWithTheBigButton() {
        QQuickItem *button = on(QStringLiteral("connectPage"), QStringLiteral("bigButton"));
        QVERIFY(button);
        QCOMPARE(button->property("label").toString(), QStringLiteral("一键连接"));
        m_rig.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(tunnelState(), int(TunnelState::connected), 30000);

        const QString status = on(QStringLiteral("connectPage"), QStringLiteral("statusText"))
                                   ->property("text")
                                   .toString();
        QVERIFY2(status.startsWith(QStringLiteral("已连接 · ")), qPrintable(status));
        QVERIFY(m_rig.find(status, QAccessible::StaticText));
        QCOMPARE(button->property("label").toString(), QStringLiteral("断开连接"));
        QTRY_COMPARE(toast(), controller()->property("lastMessage").toString());

        // The clock ticks.
        QQuickItem *clock = on(QStringLiteral("connectPage"), QStringLiteral("clock"));
        const QString first = clock->property("text").toString();
        QTRY_VERIFY_WITH_TIMEOUT(clock->property("text").toString() != first, 5000);
        QVERIFY(clock->property("text").toString() != QLatin1String("00:00:00"));

        // The system proxy points at the local port, and a page comes through it.
        const int port = controller()->property("localPort").toInt();
        QVERIFY(port > 0);
        QTRY_VERIFY(webProxyOn());
        const QJsonObject web = wifi()[QStringLiteral("web")].toObject();
        QCOMPARE(web[QStringLiteral("server")].toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(web[QStringLiteral("port")].toVariant().toInt(), port);
        QCOMPARE(fetchThroughProxy(port), QByteArray("hello through the tunnel"));
    }

    void connectAnotherLineFromTheLinesScreen() {
        QCOMPARE(tunnelState(), int(TunnelState::connected));
        const QString before = exitLine().value(QStringLiteral("id")).toString();
        selectTab(QStringLiteral("线路"));
        QTRY_VERIFY(on(QStringLiteral("linesPage"), QStringLiteral("lineList")));
        QQuickItem *list = on(QStringLiteral("linesPage"), QStringLiteral("lineList"));
        // A row that offers "连接": not the line in use.
        QQuickItem *connect = nullptr;
        QTRY_VERIFY((connect = findItem(list, QStringLiteral("rowConnect"),
                                        [](QQuickItem *b) { return b->isEnabled(); })));
        QQuickItem *row = connect;
        while (row && !row->objectName().startsWith(QStringLiteral("lineRow_")))
            row = row->parentItem();
        QVERIFY(row);
        const QString target = row->property("lineId").toString();
        QVERIFY(!target.isEmpty());
        QVERIFY(target != before);
        const QString name = row->property("name").toString();
        m_rig.click(connect);
        QTRY_COMPARE_WITH_TIMEOUT(exitLine().value(QStringLiteral("id")).toString(), target, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            toast().startsWith(QStringLiteral("已连接至 ") + name + QStringLiteral("（")), 30000);
        QVERIFY2(toast().endsWith(QStringLiteral("ms）")), qPrintable(toast()));
        QCOMPARE(tunnelState(), int(TunnelState::connected));
        QQuickItem *inUse = row->findChild<QQuickItem *>(QStringLiteral("rowInUse"));
        QVERIFY(inUse && inUse->isVisible());
        QCOMPARE(fetchThroughProxy(controller()->property("localPort").toInt()),
                 QByteArray("hello through the tunnel"));
    }

    void importALinkThroughTheDialog() {
        QCOMPARE(m_rig.root()->property("tabIndex").toInt(), 1);
        m_rig.click(on(QStringLiteral("linesPage"), QStringLiteral("importButton")));
        QObject *dialog = nullptr;
        QTRY_VERIFY(
            (dialog = on<QObject>(QStringLiteral("linesPage"), QStringLiteral("importDialog"))));
        QTRY_VERIFY(dialog->property("opened").toBool());
        const QPointer<QObject> guard(dialog);
        auto *field = dialog->findChild<QQuickItem *>(QStringLiteral("linkField"));
        auto *name = dialog->findChild<QQuickItem *>(QStringLiteral("nameField"));
        QVERIFY(field && name);
        m_rig.typeInto(
            field,
            QStringLiteral("trojan://s3cret@127.0.0.1:8443?sni=edge.example.invalid#FromLink"));
        m_rig.typeInto(name, QStringLiteral("Imported by hand"));
        m_rig.click(dialog->findChild<QQuickItem *>(QStringLiteral("importNow")));
        QTRY_COMPARE(toast(), QStringLiteral("线路已导入"));
        // Closed, and gone: a dialog is made anew for each opening.
        QTRY_VERIFY(!guard);

        // At the top of the list.
        auto *list = on(QStringLiteral("linesPage"), QStringLiteral("lineList"));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QQuickItem *first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first),
                                  Q_ARG(int, 0));
        QVERIFY(first);
        QCOMPARE(first->property("name").toString(), QStringLiteral("Imported by hand"));
        QVERIFY(m_rig.find(QStringLiteral("Imported by hand"), QAccessible::StaticText));
    }

    void disconnectRestoresTheProxy() {
        selectTab(QStringLiteral("连接"));
        QQuickItem *button = on(QStringLiteral("connectPage"), QStringLiteral("bigButton"));
        QCOMPARE(button->property("label").toString(), QStringLiteral("断开连接"));
        QVERIFY(m_rig.press(QStringLiteral("断开连接"), QAccessible::Button));
        QTRY_COMPARE_WITH_TIMEOUT(tunnelState(), int(TunnelState::disconnected), 15000);
        QTRY_COMPARE(toast(), QStringLiteral("已断开连接，系统网络已恢复"));
        QVERIFY(!webProxyOn());
        QCOMPARE(
            on(QStringLiteral("connectPage"), QStringLiteral("clock"))->property("text").toString(),
            QStringLiteral("00:00:00"));
        QCOMPARE(button->property("label").toString(), QStringLiteral("一键连接"));
    }

    void cleanupTestCase() { m_rig.stop(); }
};

QTEST_MAIN(TestScreensEndToEnd)
#include "tst_window_connect_lines.moc"
