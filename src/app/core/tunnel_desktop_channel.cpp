#include "core/tunnel_desktop_channel.h"

#include "engine/desktop_channel.h"
#include "engine/method_channel.h"

#include <QVariantMap>

namespace {

using quorvane::MethodChannel;
using quorvane::MethodResult;

// Sends one call and waits for its reply, which is not needed: a missing host, the
// not-implemented answer and errors all end the call normally.
QCoro::Task<> sendIgnoringReply(QPointer<MethodChannel> channel, QString method,
                                QVariant arguments) {
    if (!channel)
        co_return;
    try {
        co_await channel->invoke(std::move(method), std::move(arguments));
    } catch (...) {
    }
}

// Runs a menu command and answers the host once it has completed.
QCoro::Task<> runMenuCommand(TunnelDesktopChannel::AsyncAction action,
                             MethodChannel::ResultReply reply) {
    bool failed = false;
    try {
        if (action)
            co_await action();
    } catch (...) {
        failed = true;
    }
    reply(failed ? MethodResult::error(QStringLiteral("failed")) : MethodResult::success(true));
}

} // namespace

TunnelDesktopChannel::TunnelDesktopChannel(quorvane::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), m_messenger(messenger) {}

quorvane::MethodChannel *TunnelDesktopChannel::_desktopChannel() {
    if (!m_lifecycleChannel && m_messenger)
        m_lifecycleChannel = new MethodChannel(
            m_messenger, QString::fromLatin1(quorvane::desktopchannel::name), this);
    return m_lifecycleChannel;
}

void TunnelDesktopChannel::bindMenuHandlers(AsyncAction onCheckUpdate, AsyncAction onCleanQuit,
                                            AsyncAction onToggleTunnel) {
    MethodChannel *channel = _desktopChannel();
    if (!channel)
        return;
    // The arguments of a call are not read.
    channel->setMethodCallHandler(
        [onCheckUpdate, onCleanQuit, onToggleTunnel](const quorvane::MethodCall &call,
                                                     MethodChannel::ResultReply reply) {
            if (call.method == QLatin1String(quorvane::desktopchannel::menuToggleTunnel))
                runMenuCommand(onToggleTunnel, std::move(reply));
            else if (call.method == QLatin1String(quorvane::desktopchannel::menuCheckUpdate))
                runMenuCommand(onCheckUpdate, std::move(reply));
            else if (call.method == QLatin1String(quorvane::desktopchannel::menuCleanQuit))
                // In practice the process ends inside the command, before this reply.
                runMenuCommand(onCleanQuit, std::move(reply));
            else
                reply(MethodResult::success());
        });
}

QCoro::Task<> TunnelDesktopChannel::updateTrayState(bool connected, bool keepAlive,
                                                    QString summary) {
    const QVariantMap state{
        {QString::fromLatin1(quorvane::desktopchannel::keyConnected), connected},
        {QString::fromLatin1(quorvane::desktopchannel::keySummary), summary},
        {QString::fromLatin1(quorvane::desktopchannel::keyKeepAlive), keepAlive}};
    co_await sendIgnoringReply(
        _desktopChannel(), QString::fromLatin1(quorvane::desktopchannel::updateTrayState), state);
}

QCoro::Task<> TunnelDesktopChannel::hideToTray() {
    co_await sendIgnoringReply(
        _desktopChannel(), QString::fromLatin1(quorvane::desktopchannel::hideToTray), QVariant());
}

QCoro::Task<> TunnelDesktopChannel::minimizeWindow() {
    co_await sendIgnoringReply(_desktopChannel(),
                               QString::fromLatin1(quorvane::desktopchannel::minimizeWindow),
                               QVariant());
}
