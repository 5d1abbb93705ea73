// Preloaded into a measured process (LD_PRELOAD): when its first Qt Quick window has swapped its
// first frame, writes "first-frame <CLOCK_MONOTONIC ns>" on the descriptor named by
// QV_PROBE_FD. The program itself is not changed.
//
// With QV_PROBE_DUMP=<file> it also writes what that first frame shows, as JSON: the window's
// size and colour, and every text item, icon and filled rectangle drawn (inside the window and
// inside every clipping ancestor), with its place in the window, and the count of items in the
// tree with the invisible ones named. bench_startup writes its reference window from it.
// QV_PROBE_GRAB=<file.png> saves that frame as an image; QV_PROBE_EXIT=1 ends the process at it.
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

void report() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *fd = std::getenv("QV_PROBE_FD");
    if (!fd)
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "first-frame %lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    [[maybe_unused]] const auto w = ::write(std::atoi(fd), line, size_t(n));
}

int g_sequence = 0; // painting order across the three lists

QJsonObject placed(const QQuickItem *item, const QRectF &inWindow) {
    return {{"order", g_sequence++},  {"x", inWindow.x()},        {"y", inWindow.y()},
            {"width", item->width()}, {"height", item->height()}, {"opacity", item->opacity()}};
}

QString colorName(const QVariant &value) {
    return value.value<QColor>().name(QColor::HexArgb);
}

int g_items = 0;       // every item in the window's tree
int g_hiddenItems = 0; // of which invisible, transparent or below an invisible one

int countTree(const QQuickItem *item) {
    int n = 1;
    for (const QQuickItem *child : item->childItems())
        n += countTree(child);
    return n;
}

void collect(const QQuickItem *item, const QRectF &clip, QJsonObject &out) {
    ++g_items;
    if (!item->isVisible() || item->opacity() <= 0.0) {
        const int below = countTree(item);
        g_items += below - 1;
        g_hiddenItems += below;
        QJsonArray hidden = out["hidden"].toArray();
        hidden.append(
            QStringLiteral("%1 %2 (%3 items)")
                .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName())
                .arg(below));
        out["hidden"] = hidden;
        return;
    }
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const bool shown = inWindow.intersects(clip) && !inWindow.isEmpty();
    const char *type = item->metaObject()->className();
    if (shown && item->inherits("QQuickText")) {
        QJsonObject o = placed(item, inWindow);
        const QFont font = item->property("font").value<QFont>();
        o["text"] = item->property("text").toString();
        o["pixelSize"] = font.pixelSize();
        o["weight"] = font.weight();
        o["family"] = font.family();
        o["color"] = colorName(item->property("color"));
        o["wrapMode"] = item->property("wrapMode").toInt();
        o["elide"] = item->property("elide").toInt();
        o["hAlign"] = item->property("horizontalAlignment").toInt();
        o["vAlign"] = item->property("verticalAlignment").toInt();
        o["maximumLineCount"] = item->property("maximumLineCount").toInt();
        o["lineHeight"] = item->property("lineHeight").toDouble();
        QJsonArray texts = out["texts"].toArray();
        texts.append(o);
        out["texts"] = texts;
    } else if (shown && item->inherits("QQuickImage")) {
        QJsonObject o = placed(item, inWindow);
        o["source"] = item->property("source").toUrl().toString();
        o["sourceSize"] = item->property("sourceSize").toSize().width();
        o["tinted"] = item->inherits("QQuickIconImage");
        o["color"] = colorName(item->property("color")); // a tinted icon's colour
        QJsonArray icons = out["icons"].toArray();
        icons.append(o);
        out["icons"] = icons;
    } else if (shown && qstrcmp(type, "QQuickRectangle") == 0) {
        const QColor fill = item->property("color").value<QColor>();
        const QObject *border = item->property("border").value<QObject *>();
        QColor line = border ? border->property("color").value<QColor>() : QColor();
        double lineWidth = border ? border->property("width").toDouble() : 0.0;
        // The pen's untouched default (black, 1 px) draws nothing; the theme has no black border.
        if (line == QColor(Qt::black) && lineWidth == 1.0)
            lineWidth = 0.0;
        if (fill.alpha() > 0 || (lineWidth > 0 && line.alpha() > 0)) {
            QJsonObject o = placed(item, inWindow);
            o["color"] = fill.name(QColor::HexArgb);
            o["radius"] = item->property("radius").toDouble();
            o["borderColor"] = line.name(QColor::HexArgb);
            o["borderWidth"] = lineWidth;
            QJsonArray rects = out["rects"].toArray();
            rects.append(o);
            out["rects"] = rects;
        }
    }
    const QRectF inner = item->clip() ? clip.intersected(inWindow) : clip;
    // Children in painting order: z first, then declaration order.
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (const QQuickItem *child : children)
        collect(child, inner, out);
}

void dump(QQuickWindow *window) {
    // QV_PROBE_GRAB=<file.png>: that frame as an image, to set the reference beside the client.
    if (const QByteArray grab = qgetenv("QV_PROBE_GRAB"); !grab.isEmpty())
        window->grabWindow().save(QString::fromLocal8Bit(grab));
    const QByteArray path = qgetenv("QV_PROBE_DUMP");
    if (path.isEmpty())
        return;
    QJsonObject out{{"width", window->width()},
                    {"height", window->height()},
                    {"color", window->color().name(QColor::HexArgb)},
                    {"texts", QJsonArray()},
                    {"icons", QJsonArray()},
                    {"rects", QJsonArray()}};
    collect(window->contentItem(), QRectF(0, 0, window->width(), window->height()), out);
    out["items"] = g_items;
    out["hiddenItems"] = g_hiddenItems;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(out).toJson());
}

// Watches the application's events until the first Qt Quick window is exposed, then listens for
// that window's first swapped frame (directly, on whichever thread renders).
class Probe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Show) {
            if (auto *quick = qobject_cast<QQuickWindow *>(watched)) {
                QObject::connect(
                    quick, &QQuickWindow::frameSwapped, quick,
                    [quick] {
                        report();
                        // QV_PROBE_EXIT=1: end at the first frame (to profile exec -> frame).
                        if (qEnvironmentVariableIsSet("QV_PROBE_EXIT") &&
                            qgetenv("QV_PROBE_DUMP").isEmpty())
                            ::_exit(0);
                        // The item tree belongs to the GUI thread, whichever thread swapped.
                        QMetaObject::invokeMethod(
                            quick, [quick] { dump(quick); }, Qt::QueuedConnection);
                    },
                    Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
                QCoreApplication::instance()->removeEventFilter(this);
            }
        }
        return false;
    }
};

void start() {
    auto *probe = new Probe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
