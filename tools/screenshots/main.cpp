// Renders each screen of the real application offscreen, with the software scene graph, against
// devbackend's default scenario, and saves one PNG per screen and width, in the interface language
// asked for (Chinese unless told).
//
//   qv_screenshots --out docs/screenshots --scenario tools/devbackend/scenarios/default.json
//   qv_screenshots --out docs/screenshots/en --language en --scenario ...
#include "engine/engine_view.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void fail(const QString &message) {
    std::fprintf(stderr, "qv_screenshots: %s\n", qPrintable(message));
    std::exit(1);
}

// Runs the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()> &done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets queued work (layout, loaders, image loading) settle before a picture is taken.
void settle(QQuickWindow &window) {
    // Two frames: a layout that changes an implicit size while it is polished (a label that grows
    // when the width crosses a breakpoint) is laid out again only in the frame after.
    for (int frame = 0; frame < 2; ++frame) {
        bool swapped = false;
        auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        window.requestUpdate();
        waitFor([&] { return swapped; }, 2000);
        QObject::disconnect(c);
    }
    // A real event loop for the quiet time: the render loop polishes and draws from it.
    QEventLoop quiet;
    QTimer::singleShot(150, &quiet, &QEventLoop::quit);
    quiet.exec();
}

// A field of a value the controller hands out as a gadget (its account, for one).
QVariant gadgetField(const QVariant &gadget, const char *name) {
    const QMetaObject *mo = gadget.metaType().metaObject();
    const int index = mo ? mo->indexOfProperty(name) : -1;
    return index < 0 ? QVariant() : mo->property(index).readOnGadget(gadget.constData());
}

QString libraryPath() {
    const QDir exeDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {exeDir.filePath(QStringLiteral("../lib/" QUORVANE_APP_LIBRARY)),
          exeDir.filePath(QStringLiteral(QUORVANE_APP_LIBRARY))})
        if (QFile::exists(candidate))
            return candidate;
    return QStringLiteral(QUORVANE_APP_LIBRARY);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // Preferences of this run stay out of the user's home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("Directory for the PNGs."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("devbackend scenario file."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("language"),
                      QStringLiteral("Interface language: zh_CN (default) or en."),
                      QStringLiteral("code"), QStringLiteral("zh_CN")});
    parser.process(app);
    const QString outDir = parser.value(QStringLiteral("out"));
    const QString scenario = parser.value(QStringLiteral("scenario"));
    if (outDir.isEmpty() || scenario.isEmpty())
        fail(QStringLiteral("--out and --scenario are required"));
    QDir().mkpath(outDir);

    // The backend of the pictures, on a port of its own.
    QProcess backend;
    backend.setProgram(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("devbackend")));
    backend.setArguments(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--scenario"), scenario});
    backend.start();
    quint16 port = 0;
    waitFor(
        [&] {
            while (backend.canReadLine()) {
                const QByteArray line = backend.readLine().trimmed();
                if (line.startsWith("listening 127.0.0.1:"))
                    port = quint16(line.mid(int(sizeof("listening 127.0.0.1:")) - 1).toUInt());
            }
            return port != 0 || backend.state() == QProcess::NotRunning;
        },
        10000);
    if (!port)
        fail(QStringLiteral("devbackend did not start: ") +
             QString::fromUtf8(backend.readAllStandardError()));

    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QJsonObject overrides{
        {"apiBaseUrl", base},
        {"releaseFeedUrl", base + QStringLiteral("/feed/releases/latest")},
        {"connectivityCheckHttpsUrl", base + QStringLiteral("/generate_204")},
        {"connectivityCheckHttpUrl", base + QStringLiteral("/generate_204")},
        {"updateKickoffDelayMs", 3600000},
        {"heartbeatPeriodMs", 3600000},
        // The connected pictures: devcore as the core and the networksetup stand-in, whose state
        // lives in this run's temporary home.
        {"singBoxCandidates",
         QJsonArray{
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("devcore"))}},
        {"networksetupPath", QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup")},
    };
    qputenv("NETWORKSETUP_STATE", home.filePath(QStringLiteral("networksetup.json")).toLocal8Bit());
    const QString settingsPath = home.filePath(QStringLiteral("dev-settings.json"));
    QFile settingsFile(settingsPath);
    if (!settingsFile.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write the settings file"));
    settingsFile.write(QJsonDocument(overrides).toJson());
    settingsFile.close();
    qputenv("QUORVANE_DEV_SETTINGS", settingsPath.toLocal8Bit());

    // The language as a user's stored choice: in force from the first frame, as at a real start.
    const QString language = parser.value(QStringLiteral("language"));
    if (language != QLatin1String("zh_CN") && language != QLatin1String("en"))
        fail(QStringLiteral("--language must be zh_CN or en"));
    QDir().mkpath(home.filePath(QStringLiteral(".quorvane")));
    QFile prefs(home.filePath(QStringLiteral(".quorvane/client_prefs.json")));
    if (!prefs.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write the preferences file"));
    prefs.write(QJsonDocument(QJsonObject{{"language", language}}).toJson());
    prefs.close();

    QQuickWindow window;
    window.setColor(QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    window.resize(1160, 760);
    auto *view = new quorvane::EngineView(&window, &window);
    if (!view->loadApplication(libraryPath()))
        fail(view->errorString());
    window.show();
    QQuickItem *root = view->rootItem();
    auto *controller = root->property("controller").value<QObject *>();
    if (!controller)
        fail(QStringLiteral("the root has no controller"));

    // Signed in against the scenario: its lines have arrived.
    const bool synced = waitFor(
        [&] {
            return gadgetField(controller->property("user"), "email").toString() ==
                   QLatin1String("demo@quorvane.test");
        },
        15000);
    if (!synced)
        fail(QStringLiteral("the start-up sign-in against devbackend did not complete"));

    auto setTvMode = [&](bool on) {
        if (!QMetaObject::invokeMethod(controller, "setTvMode", Q_ARG(bool, on)))
            fail(QStringLiteral("the controller has no setTvMode"));
    };
    auto logout = [&] {
        if (!QMetaObject::invokeMethod(controller, "logout"))
            fail(QStringLiteral("the controller has no logout"));
    };
    auto shoot = [&](const QString &name, int width) {
        window.resize(width, 760);
        settle(window);
        const QImage image = window.grabWindow();
        const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path))
            fail(QStringLiteral("cannot save ") + path);
        std::printf("%s\n", qPrintable(path));
    };

    const QStringList tabs{QStringLiteral("connect"), QStringLiteral("lines"),
                           QStringLiteral("rules"), QStringLiteral("bridge"),
                           QStringLiteral("account")};
    for (int i = 0; i < tabs.size(); ++i) {
        root->setProperty("tabIndex", i);
        shoot(tabs.at(i) + QStringLiteral("-wide"), 1160);
        shoot(tabs.at(i) + QStringLiteral("-narrow"), 660);
    }
    // The add-rule dialog over the rules page, in both widths.
    root->setProperty("tabIndex", 2);
    auto *rulesPage = root->findChild<QQuickItem *>(QStringLiteral("rulesPage"));
    auto *rulesScreen = rulesPage ? rulesPage->property("item").value<QObject *>() : nullptr;
    QVariant dialog;
    if (!rulesScreen || !QMetaObject::invokeMethod(rulesScreen, "openAddRuleDialog",
                                                   Q_RETURN_ARG(QVariant, dialog)))
        fail(QStringLiteral("the rules page cannot open the add-rule dialog"));
    shoot(QStringLiteral("rules-add-rule-wide"), 1160);
    shoot(QStringLiteral("rules-add-rule-narrow"), 660);
    QMetaObject::invokeMethod(dialog.value<QObject *>(), "close");

    // Between the two breakpoints: the shell's tab bar with a screen in its wide layout.
    root->setProperty("tabIndex", 0);
    shoot(QStringLiteral("connect-700"), 700);

    // The two dialogs, opened from the lines screen as its buttons open them.
    auto screenOf = [&](const char *loader) {
        auto *l = root->findChild<QQuickItem *>(QLatin1String(loader));
        return l ? l->property("item").value<QQuickItem *>() : nullptr;
    };
    auto closeDialog = [&](QQuickItem *screen, const char *name) {
        QObject *d = screen->findChild<QObject *>(QLatin1String(name));
        if (!d || !QMetaObject::invokeMethod(d, "close"))
            fail(QStringLiteral("cannot close ") + QLatin1String(name));
        // The exit transition runs on frames: keep asking for them until the dialog is hidden.
        const QPointer<QObject> dialog(d);
        const bool gone = waitFor(
            [&] {
                window.requestUpdate();
                return !dialog || !dialog->property("visible").toBool();
            },
            5000);
        // Without an event loop of its own this tool has to hand the dialog's destroy() on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!gone)
            fail(QLatin1String(name) + QStringLiteral(" did not close"));
    };
    root->setProperty("tabIndex", 1);
    for (const auto &[suffix, width] :
         {std::pair{QStringLiteral("wide"), 1160}, std::pair{QStringLiteral("narrow"), 660}}) {
        window.resize(width, 760);
        settle(window);
        QQuickItem *lines = screenOf("linesPage");
        if (!lines)
            fail(QStringLiteral("the lines screen was not built"));
        QMetaObject::invokeMethod(lines, "showZalvoImportDialog");
        if (width > 700) // the wide picture with the sample filled in, the narrow one as it opens
            if (QObject *d = lines->findChild<QObject *>(QStringLiteral("importDialog")))
                QMetaObject::invokeMethod(d, "fillSample");
        shoot(QStringLiteral("import-dialog-") + suffix, width);
        closeDialog(lines, "importDialog");

        QVariantMap line;
        QMetaObject::invokeMethod(controller, "activeExitLine", Q_RETURN_ARG(QVariantMap, line));
        QMetaObject::invokeMethod(lines, "showZalvoEditLineDialog", Q_ARG(QVariant, line));
        shoot(QStringLiteral("edit-dialog-") + suffix, width);
        closeDialog(lines, "editDialog");
    }

    // Connected, through devcore: the live clock and rates, the highlighted rows. The names the
    // connections page shows are answered by devcore without a lookup, all on this machine.
    const QStringList heldHosts{QStringLiteral("api.github.com"),
                                QStringLiteral("en.wikipedia.org"),
                                QStringLiteral("www.example.net"), QStringLiteral("127.0.0.1")};
    QStringList overridesList;
    for (const QString &h : heldHosts)
        if (h != QLatin1String("127.0.0.1"))
            overridesList << h + QStringLiteral("=127.0.0.1");
    qputenv("DEVCORE_RESOLVE_OVERRIDE", overridesList.join(u',').toLatin1());
    QMetaObject::invokeMethod(controller, "toggleTunnel");
    if (!waitFor([&] { return controller->property("tunnelState").toInt() == 2; }, 30000))
        fail(QStringLiteral("the tunnel did not come up: ") +
             controller->property("lastMessage").toString());
    // Let the clock count a few seconds, so the picture shows a running tunnel.
    waitFor([&] { return controller->property("connectedSeconds").toInt() >= 3; }, 10000);
    for (const auto &[tab, index] :
         {std::pair{QStringLiteral("connect"), 0}, std::pair{QStringLiteral("lines"), 1}}) {
        root->setProperty("tabIndex", index);
        shoot(tab + QStringLiteral("-connected-wide"), 1160);
        shoot(tab + QStringLiteral("-connected-narrow"), 660);
    }

    // The connections page over the connect screen, with requests held open through the tunnel
    // by a server that takes them and never answers.
    QTcpServer holder;
    QList<QTcpSocket *> held;
    if (!holder.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("cannot listen for the held requests"));
    QObject::connect(&holder, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = holder.nextPendingConnection())
            held << s;
    });
    QList<QTcpSocket *> clients;
    const int proxyPort = controller->property("localPort").toInt();
    for (const QString &h : heldHosts) {
        auto *client = new QTcpSocket(&holder);
        client->connectToHost(QHostAddress::LocalHost, quint16(proxyPort));
        const QByteArray authority = h.toLatin1() + ':' + QByteArray::number(holder.serverPort());
        client->write("GET http://" + authority + "/ HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
        clients << client;
        // One after the other, so that the page's order (by start) is the list's.
        waitFor([&] { return held.size() == clients.size(); }, 5000);
    }
    root->setProperty("tabIndex", 0);
    QQuickItem *connectScreen = screenOf("connectPage");
    if (!connectScreen || !QMetaObject::invokeMethod(connectScreen, "openConnections"))
        fail(QStringLiteral("the connect screen cannot open the connections page"));
    auto *connectionModel = controller->property("connectionModel").value<QObject *>();
    if (!waitFor([&] { return connectionModel->property("count").toInt() == heldHosts.size(); },
                 10000))
        fail(QStringLiteral("the held requests did not appear on the connections page"));
    // A few seconds old, as a user would find them.
    waitFor(
        [&] {
            QVariantMap first;
            QMetaObject::invokeMethod(connectionModel, "get", Q_RETURN_ARG(QVariantMap, first),
                                      Q_ARG(int, 0));
            return first.value(QStringLiteral("seconds")).toInt() >= 3;
        },
        10000);
    shoot(QStringLiteral("connections-wide"), 1160);
    shoot(QStringLiteral("connections-narrow"), 660);
    QMetaObject::invokeMethod(connectScreen, "closeConnections");
    qDeleteAll(clients);
    clients.clear();
    QMetaObject::invokeMethod(controller, "disconnect");
    waitFor([&] { return controller->property("tunnelState").toInt() == 0; }, 15000);

    // The real-latency test, run for real through a throw-away devcore: the figures beside the
    // TCP ones on the lines screen and in the connect screen's table.
    QMetaObject::invokeMethod(controller, "startRealLatencyTest");
    if (!waitFor([&] { return !controller->property("realLatencyRunning").toBool(); }, 30000))
        fail(QStringLiteral("the real-latency test did not end"));
    for (const auto &[tab, index] :
         {std::pair{QStringLiteral("lines"), 1}, std::pair{QStringLiteral("connect"), 0}}) {
        root->setProperty("tabIndex", index);
        shoot(tab + QStringLiteral("-real-latency-wide"), 1160);
        shoot(tab + QStringLiteral("-real-latency-narrow"), 660);
    }

    // The log page over the account screen, after that session: its steps and the core's lines.
    root->setProperty("tabIndex", 4);
    settle(window);
    QQuickItem *account = screenOf("accountPage");
    if (!account || !QMetaObject::invokeMethod(account, "openLogPage"))
        fail(QStringLiteral("the account screen cannot open the log page"));
    shoot(QStringLiteral("log-wide"), 1160);
    shoot(QStringLiteral("log-narrow"), 660);
    auto *logLoader = account->findChild<QObject *>(QStringLiteral("logPageLoader"));
    if (!logLoader)
        fail(QStringLiteral("the log page has no loader"));
    logLoader->setProperty("active", false);
    root->setProperty("tabIndex", 0);

    auto keys = [&](std::initializer_list<Qt::Key> sequence) {
        for (const Qt::Key key : sequence) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &press);
            QCoreApplication::sendEvent(&window, &release);
        }
    };

    // Keyboard focus on the connect screen, reached with Tab as a user would: the control and
    // its surroundings, enlarged, so that the ring can be seen.
    window.resize(1160, 760);
    settle(window);
    window.contentItem()->forceActiveFocus();
    auto shootFocus = [&](const QString &name, const QString &objectName) {
        QQuickItem *focused = nullptr;
        for (int i = 0; i < 80 && !focused; ++i) {
            keys({Qt::Key_Tab});
            if (window.activeFocusItem() && window.activeFocusItem()->objectName() == objectName)
                focused = window.activeFocusItem();
        }
        if (!focused)
            fail(QStringLiteral("Tab does not reach ") + objectName);
        settle(window);
        const QRectF r = focused->mapRectToScene(focused->boundingRect());
        const QRect area = r.toAlignedRect()
                               .adjusted(-120, -36, 120, 36)
                               .intersected(QRect(QPoint(0, 0), window.size()));
        const QImage image = window.grabWindow().copy(area).scaled(
            area.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path))
            fail(QStringLiteral("cannot save ") + path);
        std::printf("%s\n", qPrintable(path));
    };
    shootFocus(QStringLiteral("focus-segment"), QStringLiteral("segment_global"));
    shootFocus(QStringLiteral("focus-button"), QStringLiteral("bigButton"));
    shootFocus(QStringLiteral("focus-switch"), QStringLiteral("keepAliveRowSwitch"));
    window.contentItem()->forceActiveFocus();

    // The television layout is driven by keys only: each picture has the focus on another tile.
    setTvMode(true);
    shoot(QStringLiteral("tv-wide"), 1160); // the connection tile, as on entry
    keys({Qt::Key_Right, Qt::Key_Down});
    shoot(QStringLiteral("tv-lines"), 1160); // a line of the grid
    keys({Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down});
    shoot(QStringLiteral("tv-rules"), 1160); // the rules tab, a rule group
    keys({Qt::Key_Left, Qt::Key_Down, Qt::Key_Down,
          Qt::Key_Return}); // the pairing tile asks for a code
    waitFor([&] { return !controller->property("tvPairCode").toString().isEmpty(); }, 5000);
    shoot(QStringLiteral("tv-pairing"), 1160); // a tile of the left column, with its code
    // Its toast is gone before the next pictures.
    waitFor([&] { return root->property("toastText").toString().isEmpty(); }, 5000);
    shoot(QStringLiteral("tv-narrow"), 660); // a small window, the pairing tile still focused
    setTvMode(false);

    logout();
    shoot(QStringLiteral("login-wide"), 1160);
    shoot(QStringLiteral("login-narrow"), 660);

    backend.terminate();
    backend.waitForFinished(2000);
    delete view;
    return 0;
}
