#include "engine/engine_view.h"

#include "engine/offline_network.h"

#include <QLibrary>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quorvane {

EngineView::EngineView(QQuickWindow *window, QObject *parent)
    : QObject(parent), m_window(window), m_engine(new QQmlEngine(this)),
      m_hostMessenger(new BinaryMessenger(this)), m_appMessenger(new BinaryMessenger(this)),
      m_library(new QLibrary(this)) {
    BinaryMessenger::connectPair(m_hostMessenger, m_appMessenger);
    // QML modules compiled into the application library live under qrc:/<URI as path>/.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // The interface needs no remote resource: the engine's network requests are all refused.
    static OfflineNetworkAccessFactory offline;
    m_engine->setNetworkAccessManagerFactory(&offline);
}

EngineView::~EngineView() {
    if (m_root)
        m_root->setParentItem(nullptr);
}

bool EngineView::loadApplication(const QString &libraryPath) {
    m_library->setFileName(libraryPath);
    if (!m_library->load()) {
        m_error = m_library->errorString();
        return false;
    }
    auto entry = reinterpret_cast<EntryPoint>(m_library->resolve(entryPointName));
    if (!entry) {
        m_error = QStringLiteral("entry point %1 not found in %2")
                      .arg(QLatin1String(entryPointName), libraryPath);
        return false;
    }
    const int rc = entry(this);
    if (rc != 0) {
        m_error = QStringLiteral("application entry point failed (%1)").arg(rc);
        return false;
    }
    return true;
}

void EngineView::setRootItem(QQuickItem *item) {
    m_root = item;
    if (!item || !m_window)
        return;
    QQuickItem *content = m_window->contentItem();
    item->setParentItem(content);
    item->setSize(content->size());
    connect(content, &QQuickItem::widthChanged, item,
            [item, content] { item->setWidth(content->width()); });
    connect(content, &QQuickItem::heightChanged, item,
            [item, content] { item->setHeight(content->height()); });
}

} // namespace quorvane
