// Every text the real window shows fits the room it is given, in every language and at the sizes
// where the layouts change: no text elided or cut off, none spilling out of its box, none running
// into another text. A table over the screens (login, the five tabs, the dialogs, the television
// layout) at the full width, the window's minimum size, and both sides of the narrow breakpoint.
// Judged are the interface's own texts, those the translation file lists (as source or as
// finished translation); names and figures from outside (a line's name, an address) may elide by
// design.
#include "support/app/app_window_rig.h"
#include "support/translation_file.h"

#include "host/main_app_window.h"

#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

struct Screen {
    const char *name;
    int tab;            // the tab shown (or under the dialog)
    const char *dialog; // "" or the page function that opens it
    bool tv = false;
};

const Screen kScreens[] = {
    {"connect", 0, ""},
    {"lines", 1, ""},
    {"rules", 2, ""},
    {"bridge", 3, ""},
    {"account", 4, ""},
    {"add-rule dialog", 2, "openAddRuleDialog"},
    {"import dialog", 1, "showZalvoImportDialog"},
    {"edit dialog", 1, "showZalvoEditLineDialog"},
    {"television", 0, "", true},
};

const QSize kSizes[] = {
    MainAppWindow::preferredSize,      // the full layout
    MainAppWindow::minimumContentSize, // the smallest window the host allows
    {720, 760},                        // the last width with the wide forms of the shell
    {680, 760},                        // narrow
};

const char *kLanguages[] = {"zh_CN", "en"};

// How much an item shows: its own opacity times its ancestors'.
qreal effectiveOpacity(const QQuickItem *item) {
    qreal o = 1;
    for (; item; item = item->parentItem()) {
        if (!item->isVisible())
            return 0;
        o *= item->opacity();
    }
    return o;
}

// The part of a text item that its glyphs cover, in scene coordinates.
QRectF paintedRect(const QQuickItem *text) {
    const qreal w = text->property("contentWidth").toReal();
    const qreal h = text->property("contentHeight").toReal();
    const int h_align = text->property("horizontalAlignment").toInt();
    const int v_align = text->property("verticalAlignment").toInt();
    qreal x = 0, y = 0;
    if (h_align & Qt::AlignRight)
        x = text->width() - w;
    else if (h_align & Qt::AlignHCenter)
        x = (text->width() - w) / 2;
    if (v_align & Qt::AlignBottom)
        y = text->height() - h;
    else if (v_align & Qt::AlignVCenter)
        y = (text->height() - h) / 2;
    return text->mapRectToScene(QRectF(x, y, w, h));
}

QString describe(const QQuickItem *text) {
    QString path;
    for (const QQuickItem *i = text; i; i = i->parentItem())
        if (!i->objectName().isEmpty()) {
            path = i->objectName();
            break;
        }
    return QStringLiteral("\"%1\" (in %2)").arg(text->property("text").toString(), path);
}

struct Shown {
    QQuickItem *item;
    QRectF painted;
    bool whole; // not scrolled partly out of view
};

void collect(QQuickItem *item, const QSet<QString> &judged, QList<Shown> &out, QStringList &faults,
             QRectF view) {
    if (!item || !item->isVisible() || effectiveOpacity(item) <= 0.01)
        return;
    if (item->clip())
        view = view.intersected(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    if (item->inherits("QQuickText") && judged.contains(item->property("text").toString()) &&
        item->width() > 0 && item->height() > 0) {
        const qreal implicitW = item->implicitWidth();
        const bool wraps = item->property("wrapMode").toInt() != 0;
        const QRectF painted = paintedRect(item);
        if (item->property("truncated").toBool())
            faults << QStringLiteral("elided or cut: %1").arg(describe(item));
        else if (!wraps && implicitW > item->width() + 1)
            faults << QStringLiteral("wider than its box (%1 > %2): %3")
                          .arg(implicitW, 0, 'f', 0)
                          .arg(item->width(), 0, 'f', 0)
                          .arg(describe(item));
        // Scrolling may hide a text above or below; across, nothing may be cut.
        if (painted.left() < view.left() - 1 || painted.right() > view.right() + 1)
            faults << QStringLiteral("cut off at the side: %1").arg(describe(item));
        out << Shown{item, painted, view.contains(painted.adjusted(1, 1, -1, -1))};
    }
    for (QQuickItem *child : item->childItems())
        collect(child, judged, out, faults, view);
}

// What is wrong with the texts shown under `scope`.
QStringList textFaults(QQuickItem *scope, QQuickWindow *window, const QSet<QString> &judged) {
    QList<Shown> shown;
    QStringList faults;
    collect(scope, judged, shown, faults, QRectF(0, 0, window->width(), window->height()));
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const Shown &a = shown[i], &b = shown[j];
            if (!a.whole || !b.whole)
                continue;
            // One text inside another's item is a composed text, not a collision.
            if (a.item->isAncestorOf(b.item) || b.item->isAncestorOf(a.item))
                continue;
            const QRectF both = a.painted.adjusted(1, 1, -1, -1) & b.painted.adjusted(1, 1, -1, -1);
            if (!both.isEmpty())
                faults << QStringLiteral("overlapping: %1 and %2")
                              .arg(describe(a.item), describe(b.item));
        }
    }
    return faults;
}

} // namespace

class TestWindowTextFit : public QObject {
    Q_OBJECT
    UiAppRig m_rig;
    QSet<QString> m_judged;

    QObject *controller() const { return m_rig.controller(); }
    QQuickItem *page(int tab) const {
        static const char *loaders[] = {"connectPage", "linesPage", "rulesPage", "bridgePage",
                                        "accountPage"};
        QQuickItem *l = m_rig.item(QLatin1String(loaders[tab]));
        return l ? l->property("item").value<QQuickItem *>() : nullptr;
    }
    // The texts under `scope` once the window's layouts are polished; a fault that a second
    // layout pass resolves (a width that crosses a breakpoint while polished) is waited out.
    QStringList settledFaults(QQuickItem *scope) {
        QStringList faults;
        bool polished = false;
        (void)QTest::qWaitFor(
            [&] {
                polished = QQuickTest::qWaitForPolish(m_rig.window(), 1000);
                faults = textFaults(scope, m_rig.window(), m_judged);
                return polished && faults.isEmpty();
            },
            2000);
        if (!polished)
            faults << QStringLiteral("the window's layouts were still being polished");
        return faults;
    }
    void setLanguage(const QString &code) {
        QMetaObject::invokeMethod(controller(), "setLanguage", Q_ARG(QString, code));
        QTRY_COMPARE(controller()->property("language").toString(), code);
    }
    // The open dialog of `screen`, found as the object the opening function returned or named.
    QObject *openDialog(QQuickItem *screen, const char *function) {
        QVariant result;
        if (qstrcmp(function, "showZalvoEditLineDialog") == 0) {
            QVariantMap line;
            QMetaObject::invokeMethod(controller(), "activeExitLine",
                                      Q_RETURN_ARG(QVariantMap, line));
            QMetaObject::invokeMethod(screen, function, Q_ARG(QVariant, line));
            return screen->findChild<QObject *>(QStringLiteral("editDialog"));
        }
        if (qstrcmp(function, "showZalvoImportDialog") == 0) {
            QMetaObject::invokeMethod(screen, function);
            return screen->findChild<QObject *>(QStringLiteral("importDialog"));
        }
        QMetaObject::invokeMethod(screen, function, Q_RETURN_ARG(QVariant, result));
        return result.value<QObject *>();
    }

private Q_SLOTS:
    void initTestCase() {
        m_judged = tsfile::allTexts();
        QVERIFY(!m_judged.isEmpty());
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        QTRY_COMPARE_WITH_TIMEOUT(
            UiAppRig::field(controller()->property("user"), "email").toString(),
            QStringLiteral("demo@quorvane.test"), 15000);
    }

    void textsFit_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QSize>("size");
        for (const char *language : kLanguages)
            for (int s = 0; s < int(std::size(kScreens)); ++s)
                for (const QSize &size : kSizes)
                    QTest::addRow("%s %s %dx%d", language, kScreens[s].name, size.width(),
                                  size.height())
                        << QString::fromLatin1(language) << s << size;
    }
    void textsFit() {
        QFETCH(QString, language);
        QFETCH(int, screen);
        QFETCH(QSize, size);
        const Screen &s = kScreens[screen];
        setLanguage(language);
        m_rig.window()->resize(size);
        QTRY_COMPARE(m_rig.root()->width(), qreal(size.width()));
        m_rig.root()->setProperty("tabIndex", s.tab);
        QQuickItem *scope = m_rig.root();
        QPointer<QObject> dialog;
        if (s.tv) {
            QMetaObject::invokeMethod(controller(), "setTvMode", Q_ARG(bool, true));
            QTRY_VERIFY((scope = m_rig.item(QStringLiteral("tvScreen"))));
        } else if (*s.dialog) {
            QQuickItem *p = nullptr;
            QTRY_VERIFY((p = page(s.tab)));
            dialog = openDialog(p, s.dialog);
            QVERIFY2(dialog, s.dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            // Only the dialog's own texts: the page beneath is covered.
            scope = dialog->property("contentItem").value<QQuickItem *>();
            QVERIFY(scope);
        } else {
            QTRY_VERIFY(page(s.tab));
        }
        const QStringList faults = settledFaults(scope);

        if (s.tv) {
            QMetaObject::invokeMethod(controller(), "setTvMode", Q_ARG(bool, false));
            QTRY_VERIFY(m_rig.item(QStringLiteral("mainLayout")));
        } else if (dialog) {
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Last: signing out leaves the login screen.
    void loginTextsFit_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        for (const char *language : kLanguages)
            for (const QSize &size : kSizes)
                QTest::addRow("%s login %dx%d", language, size.width(), size.height())
                    << QString::fromLatin1(language) << size;
    }
    void loginTextsFit() {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        if (!m_rig.item(QStringLiteral("loginScreen")))
            QMetaObject::invokeMethod(controller(), "logout");
        QTRY_VERIFY(m_rig.item(QStringLiteral("loginScreen")));
        setLanguage(language);
        m_rig.window()->resize(size);
        QTRY_COMPARE(m_rig.root()->width(), qreal(size.width()));
        const QStringList faults = settledFaults(m_rig.item(QStringLiteral("loginScreen")));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() {
        if (controller())
            QMetaObject::invokeMethod(controller(), "setLanguage", Q_ARG(QString, "zh_CN"));
        m_rig.stop();
    }
};

QTEST_MAIN(TestWindowTextFit)
#include "tst_window_text_fit.moc"
