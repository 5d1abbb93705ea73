// The main of the screens' Qt Quick Test suites under tests/qml/: the QML module of the
// application, one devbackend for the suite, and the test module `QuorvaneTest` whose singleton
// `Rig` (support/app/quick_test_rig.h) every test file imports.
#include "support/app/quick_test_rig.h"

#include <QCoroQml>
#include <QQmlEngine>
#include <QtQuickTest>

class UiTestSetup : public QObject {
    Q_OBJECT
public:
    DevBackendProcess backend;

public Q_SLOTS:
    void applicationAvailable() {
        QCoro::Qml::registerTypes();
        if (!backend.start(DevBackendProcess::defaultScenario()))
            qFatal("devbackend did not start: %s", qPrintable(backend.error()));
        registerQuorvaneTestModule(backend.baseUrl());
    }
    void qmlEngineAvailable(QQmlEngine *engine) {
        // The module lives in the application library's resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
};

int main(int argc, char **argv) {
    UiTestSetup setup;
    return quick_test_main_with_setup(argc, argv, QV_QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR,
                                      &setup);
}

#include "quick_test_main.moc"
