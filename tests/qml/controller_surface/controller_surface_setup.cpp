// The controller as QML sees it: each test file's engine gets a fresh controller on the scripted
// supervisor as the singleton `Controller` of the test module `QuorvaneTest`.

#include "support/scripted_supervisor.h"

#include "services/zalvo_controller.h"

#include <QCoroQml>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

using namespace controller_test;

class Setup : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Made once the application exists: its sockets need the event loop.
    std::unique_ptr<DroppingBackend> m_backend;

public Q_SLOTS:
    void applicationAvailable() {
        qputenv("HOME", m_home.path().toUtf8());
        QCoro::Qml::registerTypes();
        m_backend = std::make_unique<DroppingBackend>();
        const QString url = m_backend->url();
        qmlRegisterSingletonType<ZalvoController>(
            "QuorvaneTest", 1, 0, "Controller", [url](QQmlEngine *, QJSEngine *) -> QObject * {
                Settings s = quietSettings(url);
                s.releaseFeedUrl = url + QStringLiteral("/feed");
                // The engine owns it: it goes when the test file's engine goes.
                return makeRig(s).c.release();
            });
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(controller_surface, Setup)

#include "controller_surface_setup.moc"
