#pragma once

#include "engine/binary_messenger.h"
#include "engine/quorvane_engine_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QQmlEngine;
#include <QQuickItem>
#include <QQuickWindow>
class QLibrary;

namespace quorvane {

// The view that hosts the UI engine inside a Qt Quick window: it owns the QML engine and the two
// ends of the engine's message pipe, loads the application library and calls its one entry point.
class QUORVANE_ENGINE_EXPORT EngineView : public QObject {
    Q_OBJECT
public:
    // Name of the entry point every application library exports:
    // extern "C" int quorvane_app_main(quorvane::EngineView *view)
    static constexpr const char *entryPointName = "quorvane_app_main";
    using EntryPoint = int (*)(EngineView *);

    explicit EngineView(QQuickWindow *window, QObject *parent = nullptr);
    ~EngineView() override;

    QQmlEngine *qmlEngine() const { return m_engine; }
    QQuickWindow *window() const { return m_window; }
    // The host's end of the pipe and the application's end.
    BinaryMessenger *hostMessenger() const { return m_hostMessenger; }
    BinaryMessenger *appMessenger() const { return m_appMessenger; }

    // Loads the library and runs its entry point. False (with errorString()) when the library or
    // its entry point cannot be found or the entry point reports failure.
    bool loadApplication(const QString &libraryPath);
    QString errorString() const { return m_error; }

    // Called by the application to show its root interface in the window.
    void setRootItem(QQuickItem *item);
    QQuickItem *rootItem() const { return m_root; }

private:
    QPointer<QQuickWindow> m_window;
    QQmlEngine *m_engine = nullptr;
    BinaryMessenger *m_hostMessenger = nullptr;
    BinaryMessenger *m_appMessenger = nullptr;
    QLibrary *m_library = nullptr;
    QPointer<QQuickItem> m_root;
    QString m_error;
};

} // namespace quorvane
