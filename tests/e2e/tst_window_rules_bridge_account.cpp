// The rules, bridge and account pages of the real application in the host's window, against
// devbackend and devcore, driven through the window's controls.
#include "models/zalvo_models.h"
#include "support/app/app_window_rig.h"
#include "support/process_probe.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

using uitree::shownItem;
using uitree::visibleTexts;

// The running core's configuration document: `run -c FILE` of our devcore child.
QJsonObject coreConfig() {
    for (qint64 pid : procprobe::childrenOf(QCoreApplication::applicationPid())) {
        const auto child = procprobe::read(pid);
        if (!child)
            continue;
        const QByteArrayList &args = child->arguments;
        const qsizetype at = args.indexOf("-c");
        if (!args.contains("run") || at < 0 || at + 1 >= args.size())
            continue;
        QFile config(QString::fromLocal8Bit(args.at(at + 1)));
        if (config.open(QIODevice::ReadOnly))
            return QJsonDocument::fromJson(config.readAll()).object();
    }
    return {};
}

// devcore's connection list, asked with the secret of the running document.
QJsonArray coreConnections() {
    const QJsonObject api =
        coreConfig()[QStringLiteral("experimental")][QStringLiteral("clash_api")].toObject();
    const QString controller = api[QStringLiteral("external_controller")].toString();
    if (controller.isEmpty())
        return {};
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/connections").arg(controller)));
    request.setRawHeader("Authorization",
                         "Bearer " + api[QStringLiteral("secret")].toString().toUtf8());
    QNetworkReply *reply = nam.get(request);
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return doc[QStringLiteral("connections")].toArray();
}

} // namespace

class TestUiScreensEndToEnd : public QObject {
    Q_OBJECT
    UiAppRig m_rig;

    QString toast() const { return m_rig.root()->property("toastText").toString(); }
    QObject *controller() const { return m_rig.controller(); }
    QQuickItem *shown(const QString &name) const {
        return shownItem(m_rig.window()->contentItem(), name);
    }

    // Opens a drop-down and chooses the entry that reads `text`, as assistive technology does.
    bool pick(const QString &boxName, const QString &text) {
        if (!m_rig.press(boxName, QAccessible::ComboBox)) {
            qWarning() << "no drop-down" << boxName << m_rig.describe();
            return false;
        }
        if (!QTest::qWaitFor([&] { return bool(m_rig.find(text, QAccessible::ListItem)); }, 5000)) {
            qWarning() << "no entry" << text << m_rig.describe();
            return false;
        }
        return m_rig.press(text, QAccessible::ListItem) &&
               QTest::qWaitFor([&] { return !m_rig.find(text, QAccessible::ListItem); }, 5000);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        QTRY_COMPARE_WITH_TIMEOUT(
            UiAppRig::field(controller()->property("user"), "email").toString(),
            QStringLiteral("demo@quorvane.test"), 15000);
    }

    void addARuleAndTestADomainItMatches() {
        QVERIFY(m_rig.press(QStringLiteral("规则"), QAccessible::PageTab));
        QTRY_VERIFY(m_rig.item(QStringLiteral("addRuleButton")));
        m_rig.click(m_rig.item(QStringLiteral("addRuleButton")));
        QTRY_VERIFY(m_rig.item(QStringLiteral("rulePatternField")));
        QQuickItem *pattern = m_rig.item(QStringLiteral("rulePatternField"));
        QTRY_VERIFY(pattern->isVisible());
        m_rig.typeInto(pattern, QStringLiteral("e2e-ai.example"));
        QVERIFY(pick(QStringLiteral("流量去向"), QStringLiteral("直接拦截阻断")));
        m_rig.typeInto(m_rig.item(QStringLiteral("ruleNoteField")), QStringLiteral("e2e"));
        QVERIFY(m_rig.press(QStringLiteral("保存规则"), QAccessible::Button));
        QTRY_COMPARE(toast(), QStringLiteral("自定义规则已添加"));
        QTRY_VERIFY(!m_rig.item(QStringLiteral("addRuleDialog")));

        m_rig.typeInto(m_rig.item(QStringLiteral("testField")),
                       QStringLiteral("api.e2e-ai.example"));
        QTest::keyClick(m_rig.window(), Qt::Key_Return);
        QTRY_COMPARE(m_rig.item(QStringLiteral("testResult"))->property("text").toString(),
                     QStringLiteral("直接拦截 · 命中 自定义规则 DOMAIN-SUFFIX: e2e-ai.example"));
        // The newest rule heads the list, with its label.
        QQuickItem *rules = m_rig.item(QStringLiteral("ruleRepeater"));
        QQuickItem *first = nullptr;
        QVERIFY(QMetaObject::invokeMethod(rules, "itemAt", Q_RETURN_ARG(QQuickItem *, first),
                                          Q_ARG(int, 0)));
        const QStringList texts = visibleTexts(first);
        QVERIFY2(texts.contains(QStringLiteral("e2e-ai.example")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("直接拦截")), qPrintable(texts.join('|')));
    }

    void bridgeConnectsThroughBothLines() {
        QVERIFY(m_rig.press(QStringLiteral("桥接"), QAccessible::PageTab));
        QTRY_VERIFY(m_rig.item(QStringLiteral("exitBox")));
        QVERIFY(pick(QStringLiteral("第一步：选择中转加速节点"),
                     QStringLiteral("开发 香港 01（本机开发线路 · 12 ms）")));
        QVERIFY(pick(QStringLiteral("第二步：选择最终出口（住宅 IP 或 OpenVPN 内网）"),
                     QStringLiteral("开发 洛杉矶 01（本机开发线路）")));
        QVERIFY(m_rig.press(QStringLiteral("保存并立即验证桥接"), QAccessible::Button));
        QTRY_COMPARE_WITH_TIMEOUT(controller()->property("tunnelState").toInt(),
                                  int(TunnelState::connected), 30000);
        QTRY_COMPARE(toast(), controller()->property("lastMessage").toString());
        const QVariant bridge = controller()->property("bridge");
        QCOMPARE(UiAppRig::field(bridge, "enabled").toBool(), true);
        QCOMPARE(UiAppRig::field(bridge, "entryId").toString(), QStringLiteral("dev_hk_01"));
        QCOMPARE(UiAppRig::field(bridge, "exitId").toString(), QStringLiteral("dev_us_01"));

        // A connection through the local proxy to a server here, held open while the core's
        // list is read: its dial went exit line first, then the entry line it rides on.
        QTcpServer target;
        QVERIFY(target.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost,
                             quint16(controller()->property("localPort").toInt()));
        QVERIFY(client.waitForConnected(5000));
        client.write(QStringLiteral("CONNECT localhost:%1 HTTP/1.1\r\nHost: localhost:%1\r\n\r\n")
                         .arg(target.serverPort())
                         .toLatin1());
        QByteArray answer;
        QTRY_VERIFY((answer += client.readAll()).contains("\r\n\r\n"));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QJsonArray chain;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue c : coreConnections()) {
                    const QJsonArray hops = c[QStringLiteral("devcoreDetourChain")].toArray();
                    if (hops.size() == 2)
                        chain = hops;
                }
                return !chain.isEmpty();
            }(),
            10000);
        QCOMPARE(chain,
                 (QJsonArray{QStringLiteral("exit-dev_us_01"), QStringLiteral("entry-dev_hk_01")}));
        client.close();

        QVERIFY(QMetaObject::invokeMethod(controller(), "disconnect"));
        QTRY_COMPARE_WITH_TIMEOUT(controller()->property("tunnelState").toInt(),
                                  int(TunnelState::disconnected), 15000);
    }

    void signADeviceOut() {
        QVERIFY(m_rig.press(QStringLiteral("我的"), QAccessible::PageTab));
        QTRY_VERIFY(shown(QStringLiteral("device_dev_phone")));
        QVERIFY(m_rig.press(QStringLiteral("退出设备 iPhone 15"), QAccessible::Button));
        QVERIFY(m_rig.press(QStringLiteral("确认退出"), QAccessible::Link));
        QTRY_VERIFY(!shown(QStringLiteral("device_dev_phone")));
        QCOMPARE(toast(), QStringLiteral("已下线该设备"));
    }

    void cleanupTestCase() { m_rig.stop(); }
};

QTEST_MAIN(TestUiScreensEndToEnd)
#include "tst_window_rules_bridge_account.moc"
