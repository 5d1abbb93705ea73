#include "quick_test_rig.h"

#include <QQmlEngine>

void registerQuorvaneTestModule(const QString &backendUrl) {
    qmlRegisterSingletonType<UiTestRig>("QuorvaneTest", 1, 0, "Rig",
                                        [backendUrl](QQmlEngine *, QJSEngine *) -> QObject * {
                                            // The engine owns it (and with it the controllers it
                                            // made) and deletes it when it goes.
                                            return new UiTestRig(backendUrl, nullptr);
                                        });
}
