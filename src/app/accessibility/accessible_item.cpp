#include "accessibility/accessible_item.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace quorvane {
namespace {

// Qt 6.4's interface of an item, with what it does not report:
// - a disabled item reports itself enabled (its state never looks at `enabled`), so a screen
//   reader offers a greyed-out button as one that can be pressed;
// - a password field has no name at all (the attached `Accessible.name` reads empty for it), so
//   it is announced as a bare "password text". Such a field names itself in a `passwordName`
//   property;
// - and worse, a password field's text interface hands out what was typed, in clear: it reads
//   as bullets here.
class AccessibleItem : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleQuickItem::state();
        if (const QQuickItem *quick = item(); quick && !quick->isEnabled()) {
            st.disabled = true;
            st.focusable = false;
        }
        return st;
    }

    QString text(QAccessible::Text type) const override {
        QString value = QAccessibleQuickItem::text(type);
        if (!QAccessibleQuickItem::state().passwordEdit)
            return value;
        if (type == QAccessible::Name && value.isEmpty()) {
            if (const QQuickItem *quick = item())
                value = quick->property("passwordName").toString();
        } else if (type == QAccessible::Value) {
            // Qt hands out the field's real text here, and every text query (ranges, words,
            // the character count) is built on it: a client sees as many bullets as were typed.
            value = QString(value.size(), QChar(0x2022));
        }
        return value;
    }
};

// Tells a listening client when an item's enabled state flips, as Qt does for checked states.
// Items being taken apart (no longer in a window) are left alone: an event names the item, and
// the client would ask about an object on its way out.
void announceEnabledChanges(QQuickItem *item) {
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        if (!QAccessible::isActive() || !item->window())
            return;
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QAccessibleInterface *accessibleItemFactory(const QString &className, QObject *object) {
    // Asked once per class up an object's hierarchy: answer at QQuickItem, as Qt Quick's own
    // factory does, and only for items that take part in the tree.
    if (className != QLatin1String("QQuickItem") || !object)
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    announceEnabledChanges(item);
    return new AccessibleItem(item);
}

} // namespace

void installAccessibleItemFactory() {
    QAccessible::installFactory(&accessibleItemFactory);
}

} // namespace quorvane
