// The interface's QML engine opens no network connection of its own: neither a remote Image nor
// an <img> inside rich text reaches a server listening on 127.0.0.1.
#include "engine/engine_view.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace quorvane;

namespace {

constexpr int imageError = 3; // Image.Error

// (Plain literals: moc does not read raw strings.)
const char *const richText =
    "\n    Text {\n        textFormat: Text.RichText\n"
    "        text: \"<img src='http://127.0.0.1:%1/track.png' width=8 height=8>\"\n"
    "    }";
const char *const remoteImage = "\n    Image {\n        objectName: \"image\"\n"
                                "        source: \"http://127.0.0.1:%1/pixel.png\"\n    }";

// Shown in a window, as the interface is: rich text lays out (and asks for its images) there.
std::unique_ptr<QObject> load(QQmlEngine *engine, QQuickWindow *window, const QString &body,
                              quint16 port) {
    QQmlComponent component(engine);
    component.setData(QStringLiteral("import QtQuick\nItem {%1\n}\n").arg(body.arg(port)).toUtf8(),
                      QUrl::fromLocalFile(QStringLiteral("/scene.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return root;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root.get()))
        item->setParentItem(window->contentItem());
    window->resize(200, 100);
    window->show();
    return root;
}

} // namespace

class TestEngineOffline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without the refusing manager each scene does connect: the fixture can see a request.
    void plainEngineConnects_data() {
        QTest::addColumn<QString>("body");
        QTest::addRow("rich text img") << QString::fromUtf8(richText);
        QTest::addRow("remote image") << QString::fromUtf8(remoteImage);
    }
    void plainEngineConnects() {
        QFETCH(QString, body);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QQmlEngine engine;
        QQuickWindow window;
        auto root = load(&engine, &window, body, server.serverPort());
        QVERIFY(root);
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 20000);
    }

    // The view's engine. The text is shown first (its layout asks for the image), then an Image
    // is loaded: the engine serves image requests in order, so once the Image has failed the
    // text's request has had its turn too.
    void viewEngineRefusesEveryRequest() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QQuickWindow window;
        EngineView view(&window);
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        auto text =
            load(view.qmlEngine(), &window, QString::fromUtf8(richText), server.serverPort());
        QVERIFY(text);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, 20000);
        auto marker =
            load(view.qmlEngine(), &window, QString::fromUtf8(remoteImage), server.serverPort());
        QVERIFY(marker);
        QObject *image = marker->findChild<QObject *>(QStringLiteral("image"));
        QVERIFY(image);
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), imageError, 20000);
        QCoreApplication::processEvents();
        QVERIFY(!server.hasPendingConnections());
    }
};

QTEST_MAIN(TestEngineOffline)
#include "tst_engine_offline.moc"
