#include "app_window_rig.h"

#include <QAccessible>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QQuickItem>
#include <QTest>

bool UiAppRig::start(const QByteArray &scenario, const QJsonObject &extraSettings) {
    // The assistive tree is built in process; no screen reader needs to be connected.
    QAccessible::setActive(true);
    if (!m_backend.start(scenario)) {
        m_error = QStringLiteral("devbackend: ") + m_backend.error();
        return false;
    }
    const QString base = m_backend.baseUrl();
    QJsonObject settings{
        {"apiBaseUrl", base},
        {"releaseFeedUrl", base + QStringLiteral("/feed/releases/latest")},
        {"connectivityCheckHttpsUrl", base + QStringLiteral("/generate_204")},
        {"connectivityCheckHttpUrl", base + QStringLiteral("/generate_204")},
        {"singBoxCandidates", QJsonArray{QStringLiteral(QV_DEVCORE)}},
        {"networksetupPath", QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup")},
        {"osascriptPath", QStringLiteral(QV_FIXTURES_DIR "/bin/osascript")},
        {"heartbeatPeriodMs", 3600000},
        {"updateKickoffDelayMs", 3600000},
        {"catalogBase64", e2e::loopbackCatalog()},
    };
    for (auto it = extraSettings.begin(); it != extraSettings.end(); ++it)
        settings[it.key()] = it.value();
    const QString path = m_dir.filePath(QStringLiteral("dev-settings.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the settings");
        return false;
    }
    f.write(QJsonDocument(settings).toJson());
    f.close();
    qputenv("QUORVANE_DEV_SETTINGS", path.toLocal8Bit());
    qputenv("NETWORKSETUP_STATE",
            m_dir.filePath(QStringLiteral("networksetup.json")).toLocal8Bit());

    m_host = std::make_unique<HostComposition>(HostComposition::Options{});
    MainAppWindow *window = &m_host->window();
    // What the executable's loader does, with the library of this build.
    const bool loaded = window->awakeFromNib([](quorvane::EngineView *view, QString *error) {
        if (view->loadApplication(QStringLiteral(QV_APP_LIBRARY)))
            return true;
        *error = view->errorString();
        return false;
    });
    if (!loaded) {
        m_error = window->errorString();
        return false;
    }
    m_host->delegate().applicationDidFinishLaunching();
    window->show();
    window->requestActivate();
    if (!QTest::qWaitForWindowExposed(window)) {
        m_error = QStringLiteral("the window was not exposed");
        return false;
    }
    return true;
}

void UiAppRig::stop() {
    // The application goes with the window, while the application object exists.
    m_host.reset();
    m_backend.stop();
    qunsetenv("QUORVANE_DEV_SETTINGS");
}

QVariant UiAppRig::field(const QVariant &gadget, const char *name) {
    const QMetaObject *mo = gadget.metaType().metaObject();
    const int index = mo ? mo->indexOfProperty(name) : -1;
    return index < 0 ? QVariant() : mo->property(index).readOnGadget(gadget.constData());
}

void UiAppRig::click(QQuickItem *target) const {
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(static_cast<QWindow *>(window()), Qt::LeftButton, Qt::KeyboardModifiers(),
                      centre.toPoint());
}

void UiAppRig::typeInto(QQuickItem *field, const QString &text) const {
    QWindow *w = window();
    click(field);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    for (const QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}

void UiAppRig::walk(const std::function<void(QAccessibleInterface *)> &visit) const {
    std::function<void(QAccessibleInterface *)> go = [&](QAccessibleInterface *iface) {
        if (!iface || iface->state().invisible)
            return;
        visit(iface);
        for (int i = 0; i < iface->childCount(); ++i)
            go(iface->child(i));
    };
    go(QAccessible::queryAccessibleInterface(window()));
}

UiAppRig::Found UiAppRig::find(const QString &name, QAccessible::Role role) const {
    Found out;
    walk([&](QAccessibleInterface *iface) {
        if (!out.iface && iface->role() == role && iface->text(QAccessible::Name) == name)
            out.iface = iface;
    });
    return out;
}

QStringList UiAppRig::describe() const {
    QStringList out;
    walk([&](QAccessibleInterface *iface) {
        out << QStringLiteral("%1:%2").arg(int(iface->role())).arg(iface->text(QAccessible::Name));
    });
    return out;
}

bool UiAppRig::press(const QString &name, QAccessible::Role role) const {
    const Found f = find(name, role);
    QAccessibleActionInterface *action = f ? f.iface->actionInterface() : nullptr;
    if (!action || !action->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    action->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

bool UiAppRig::setText(const QString &name, const QString &text) const {
    const Found f = find(name, QAccessible::EditableText);
    if (!f)
        return false;
    f.iface->setText(QAccessible::Value, text);
    return f.iface->text(QAccessible::Value) == text ||
           f.iface->state().passwordEdit; // a password field does not read back
}
