#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace quorvane {
class BinaryMessenger;
class MethodChannel;
} // namespace quorvane

// The application's end of the desktop lifecycle channel: answers the host's status bar menu
// commands and sends it the tray state and the window requests (channel and method names in
// engine/desktop_channel.h). Without a messenger, or without a host listening, every call
// completes normally and does nothing.
class TunnelDesktopChannel : public QObject {
    Q_OBJECT
public:
    using AsyncAction = std::function<QCoro::Task<>()>;

    explicit TunnelDesktopChannel(quorvane::BinaryMessenger *messenger, QObject *parent = nullptr);

    // Installs the handler of the menu commands; each is answered once its action has completed
    // (true, or an error when it raised). Installing again replaces the previous handler.
    void bindMenuHandlers(AsyncAction onCheckUpdate, AsyncAction onCleanQuit,
                          AsyncAction onToggleTunnel);
    // Host calls whose answers are not needed: they never fail.
    QCoro::Task<> updateTrayState(bool connected, bool keepAlive, QString summary);
    QCoro::Task<> hideToTray();
    QCoro::Task<> minimizeWindow();

private:
    QPointer<quorvane::BinaryMessenger> m_messenger;
    quorvane::MethodChannel *m_lifecycleChannel = nullptr;
    // The lifecycle channel on m_messenger, created on first use; null without a messenger.
    quorvane::MethodChannel *_desktopChannel();
};
