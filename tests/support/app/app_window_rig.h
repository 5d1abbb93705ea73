#pragma once

// The real application in this test process, exactly as the executable runs it: the host's main
// window loads the application library into its engine view, with the real controller and
// supervisor, against devbackend (default scenario unless told otherwise), devcore as the core
// and the networksetup stand-in. The test reaches the items and the assistive tree directly.
//
//   UiAppRig rig;
//   QVERIFY2(rig.start(), qPrintable(rig.error()));
//   rig.press(QStringLiteral("退出"), QAccessible::Link);
//   QTRY_VERIFY(rig.item("loginScreen"));

#include "host/host_application.h"
#include "support/devbackend_process.h"
#include "support/e2e_support.h"

#include "engine/engine_view.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// The visual tree as shown: the texts of the shown items under `item` (depth first), and the
// shown item of that objectName under `from`, or null (delegates and popups have no QObject
// parent to find them by).
namespace uitree {
inline QStringList visibleTexts(QQuickItem *item) {
    QStringList out;
    if (!item || !item->isVisible())
        return out;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        out << text.toString();
    for (QQuickItem *child : item->childItems())
        out << visibleTexts(child);
    return out;
}
inline QQuickItem *shownItem(QQuickItem *from, const QString &name) {
    if (!from || !from->isVisible())
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = shownItem(child, name))
            return found;
    return nullptr;
}
} // namespace uitree

class UiAppRig {
public:
    struct Found {
        QAccessibleInterface *iface = nullptr;
        explicit operator bool() const { return iface != nullptr; }
    };

    UiAppRig() = default;
    UiAppRig(const UiAppRig &) = delete;
    UiAppRig &operator=(const UiAppRig &) = delete;
    ~UiAppRig() { stop(); }

    static QByteArray defaultScenario() { return DevBackendProcess::defaultScenario(); }

    // Starts devbackend and opens the window with the application; false with error() if not.
    // `extraSettings` adds to (or replaces) the development settings the application reads.
    bool start(const QByteArray &scenario = defaultScenario(),
               const QJsonObject &extraSettings = {});

    void stop();

    QString error() const { return m_error; }
    DevBackendProcess &backend() { return m_backend; }
    MainAppWindow *window() const { return m_host ? &m_host->window() : nullptr; }
    ZalvoStatusBarManager *statusBar() const { return m_host ? &m_host->statusBar() : nullptr; }
    QQuickItem *root() const { return m_host ? window()->engineView()->rootItem() : nullptr; }
    QObject *controller() const {
        return root() ? root()->property("controller").value<QObject *>() : nullptr;
    }

    // A field of a value the controller hands out as a gadget (`user`, `bridge`, `updateInfo`).
    static QVariant field(const QVariant &gadget, const char *name);

    // The item of that objectName under the root, or null.
    QQuickItem *item(const QString &objectName) const {
        return root() ? root()->findChild<QQuickItem *>(objectName) : nullptr;
    }

    // ---- pointer and keyboard, as a user would

    void click(QQuickItem *target) const;

    // Clicks the field, selects what it holds and types `text` (ASCII) over it.
    void typeInto(QQuickItem *field, const QString &text) const;

    // ---- the assistive tree

    // Depth first from the window, every interface that is shown.
    void walk(const std::function<void(QAccessibleInterface *)> &visit) const;

    Found find(const QString &name, QAccessible::Role role) const;

    // Every (role, name) pair of the tree, for failure messages.
    QStringList describe() const;

    // Presses the control the way an assistive technology does; false when it is not found or
    // has no press action.
    bool press(const QString &name, QAccessible::Role role) const;

    // Replaces the text of a field the way an assistive technology does (editable text).
    bool setText(const QString &name, const QString &text) const;

private:
    QTemporaryDir m_dir;
    DevBackendProcess m_backend;
    std::unique_ptr<HostComposition> m_host;
    QString m_error;
};
