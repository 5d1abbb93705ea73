#include "core/tunnel_supervisor.h"

#include "core/ovpn_profile_file.h"

#include "engine/desktop_channel.h"
#include "engine/method_channel.h"

#include <QVariantMap>

namespace {

using quorvane::MethodChannel;
using quorvane::MethodResult;

const QString kOvpnPrompt = QStringLiteral("选择 OpenVPN (.ovpn) 证书文件");

// The chooser waits for the user; the bound only keeps a wedged tool from holding the task forever.
constexpr int kChooserBoundMs = 30 * 60 * 1000;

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
QCoro::Task<> runMenuCommand(TunnelSupervisor::AsyncAction action,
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

// Runs the chooser to completion (argument list, no shell); its output when it exited with 0.
QCoro::Task<std::optional<QByteArray>> runChooser(QString program, QStringList args) {
    const qv::ToolRun run =
        co_await qv::runTool(std::move(program), std::move(args), kChooserBoundMs);
    if (!run.succeeded())
        co_return std::nullopt;
    co_return run.standardOutput;
}

} // namespace

quorvane::MethodChannel *TunnelSupervisor::_desktopChannel() {
    if (!m_lifecycleChannel && m_messenger)
        m_lifecycleChannel = new MethodChannel(
            m_messenger, QString::fromLatin1(quorvane::desktopchannel::name), this);
    return m_lifecycleChannel;
}

void TunnelSupervisor::bindDesktopLifecycleHandlers(AsyncAction onCheckUpdate,
                                                    AsyncAction onCleanQuit,
                                                    AsyncAction onToggleTunnel) {
    MethodChannel *channel = _desktopChannel();
    if (!channel)
        return;
    // Installing again replaces the previous handler. The arguments of a call are not read.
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

QCoro::Task<> TunnelSupervisor::syncDesktopTrayState(bool connected, bool keepAlive,
                                                     QString summary) {
    const QVariantMap state{
        {QString::fromLatin1(quorvane::desktopchannel::keyConnected), connected},
        {QString::fromLatin1(quorvane::desktopchannel::keySummary), summary},
        {QString::fromLatin1(quorvane::desktopchannel::keyKeepAlive), keepAlive}};
    co_await sendIgnoringReply(
        _desktopChannel(), QString::fromLatin1(quorvane::desktopchannel::updateTrayState), state);
}

QCoro::Task<> TunnelSupervisor::hideDesktopToStatusBar() {
    co_await sendIgnoringReply(
        _desktopChannel(), QString::fromLatin1(quorvane::desktopchannel::hideToTray), QVariant());
}

QCoro::Task<> TunnelSupervisor::minimizeDesktopWindow() {
    co_await sendIgnoringReply(_desktopChannel(),
                               QString::fromLatin1(quorvane::desktopchannel::minimizeWindow),
                               QVariant());
}

QCoro::Task<bool> TunnelSupervisor::detectAndroidTv() {
    // A desktop build is never a television; that layout is reached through the controller's flag.
    co_return false;
}

QCoro::Task<std::optional<OvpnFilePick>> TunnelSupervisor::pickOvpnFile() {
    // Without the tool (every platform but macOS) there is no chooser to show from here; the import
    // dialog then opens the toolkit's file dialog and reads the file with the same reader.
    const QString tool = ovpn_profile_file::chooserTool(m_settings.osascriptPath);
    if (tool.isEmpty())
        co_return std::nullopt;

    const QStringList args{
        QStringLiteral("-e"),
        QStringLiteral("POSIX path of (choose file with prompt \"%1\")").arg(kOvpnPrompt)};
    const std::optional<QByteArray> printed = co_await runChooser(tool, args);
    if (!printed)
        co_return std::nullopt; // cancelled, failed or not started

    const std::optional<QString> output = ovpn_profile_file::decodeUtf8(*printed);
    if (!output)
        co_return std::nullopt;
    const QString path = output->trimmed();
    if (path.isEmpty())
        co_return std::nullopt;

    // A file the reader refuses counts as no pick, like a cancel.
    const OvpnProfileFile read = ovpn_profile_file::read(path);
    if (!read.content)
        co_return std::nullopt;
    co_return OvpnFilePick{*read.content, read.name};
}
