// The controller as QML sees it: each test file gets a fresh controller on the scripted
// supervisor, named `controller` in its engine's root context.

#include "support/scripted_supervisor.h"

#include "services/zalvo_controller.h"

#include <QCoroQml>
#include <QQmlContext>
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
    }

    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        Settings s = quietSettings(m_backend->url());
        s.releaseFeedUrl = m_backend->url() + QStringLiteral("/feed");
        // The engine owns the controller: it goes when the test file's engine goes.
        Rig rig = makeRig(s);
        ZalvoController *c = rig.c.release();
        c->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("controller"), c);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(controller_surface, Setup)

#include "controller_surface_setup.moc"
