// The application library's entry point: the start-up sequence and the root interface.
#include "accessibility/accessible_item.h"
#include "base/async_util.h"
#include "base/user_paths.h"
#include "engine/engine_view.h"
#include "services/zalvo_controller.h"
#include "settings/language.h"
#include "settings/settings_dev_override.h"

#include <QCoroQml>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

extern "C" __attribute__((visibility("default"))) int
quorvane_app_main(quorvane::EngineView *view) {
    if (!view)
        return 1;
    // 1. The UI engine binding: QML types of this library register themselves when it loads.
    QQmlEngine *engine = view->qmlEngine();
    // Stock controls (tooltips, scroll bars) in the Basic style everywhere, as the screens import
    // it; the platform's default style differs from one desktop to the next.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Lets screens `.then()` the controller's asynchronous commands.
    QCoro::Qml::registerTypes();

    // The stored interface language, in force before any text is made or the first frame drawn.
    if (const QString stored = language::readPreference(quorvanePrefsFile());
        !language::apply(stored))
        qWarning("Quorvane: no translation for language %s", qPrintable(stored));

    // 2. The one controller, alive until the process ends.
    Settings settings = Settings::defaults();
    devsettings::LaunchOptions launch;
#if defined(QUORVANE_DEV_DEPLOYMENT)
    // Development builds only: tests point the real executable at local stand-ins this way.
    if (const QString path = qEnvironmentVariable(devsettings::devSettingsVariable);
        !path.isEmpty()) {
        if (const QString error = devsettings::applyOverrideFiles(settings, path, &launch);
            !error.isEmpty()) {
            qWarning("Quorvane: bad development settings: %s", qPrintable(error));
            return 3;
        }
    }
#endif
    auto *controller = new ZalvoController(std::move(settings), view->appMessenger(), {}, view);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    // A language switch re-renders every bound text at once, without a restart.
    QObject::connect(controller, &ZalvoController::languageChanged, engine,
                     &QQmlEngine::retranslate);

    // 3.-5. Background work; none of it is waited for.
    startDetached(controller->initPlatformMode());
    controller->startBackgroundServices();
    startDetached(controller->trySyncFromServer());
    if (launch.connectAtStart)
        startDetached(controller->connect());

    // 6. The root interface, with the items' accessible interface in place before it is built.
    quorvane::installAccessibleItemFactory();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Quorvane/qml/QuorvaneApp.qml")));
    // Qt 6.4 crashes when a component that failed to compile is asked for its properties.
    if (!component.isReady()) {
        qWarning("Quorvane: root interface failed to load: %s",
                 qPrintable(component.errorString()));
        return 2;
    }
    QObject *root = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item) {
        qWarning("Quorvane: root interface failed to load: %s",
                 qPrintable(component.errorString()));
        delete root;
        return 2;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(view);
    view->setRootItem(item);
    return 0;
}
