#include "core/ovpn_profile_file.h"

#include "base/process_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

namespace {

// The chooser waits for the user; the bound only keeps a wedged tool from holding the task forever.
constexpr int kChooserBoundMs = 30 * 60 * 1000;

// Runs the chooser to completion (argument list, no shell); its output when it exited with 0.
QCoro::Task<std::optional<QByteArray>> runChooser(QString program, QStringList args) {
    const qv::ToolRun run =
        co_await qv::runTool(std::move(program), std::move(args), kChooserBoundMs);
    if (!run.succeeded())
        co_return std::nullopt;
    co_return run.standardOutput;
}

} // namespace

namespace ovpn_profile_file {

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString chooserTool(const QString &configured) {
    if (configured.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("osascript"));
    const QFileInfo info(configured);
    return info.isFile() && info.isExecutable() ? configured : QString();
}

OvpnProfileFile read(const QString &path) {
    OvpnProfileFile out;
    const QFileInfo info(path);
    if (!info.exists()) {
        out.error = QCoreApplication::translate("OvpnProfile", "找不到所选文件");
        return out;
    }
    if (!info.isFile()) {
        out.error =
            QCoreApplication::translate("OvpnProfile", "所选项目不是文件，请选择 .ovpn 证书文件");
        return out;
    }
    if (info.size() > maxBytes) {
        out.error =
            QCoreApplication::translate("OvpnProfile", "文件超过 16 MiB，不是 OpenVPN 证书");
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QCoreApplication::translate("OvpnProfile", "无法读取所选文件");
        return out;
    }
    // Read at most one byte past the limit: a file that grew after the size check is still refused.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        out.error =
            QCoreApplication::translate("OvpnProfile", "文件超过 16 MiB，不是 OpenVPN 证书");
        return out;
    }
    out.content = decodeUtf8(bytes);
    if (!out.content) {
        out.error =
            QCoreApplication::translate("OvpnProfile", "文件不是 UTF-8 文本，不是 OpenVPN 证书");
        return out;
    }
    // The name as the last segment of the path's file URI: the plain name, never percent-escaped.
    out.name = QUrl::fromLocalFile(path).fileName();
    return out;
}

QCoro::Task<std::optional<OvpnProfileFile>> choose(QString tool) {
    const QStringList args{
        QStringLiteral("-e"),
        QStringLiteral("POSIX path of (choose file with prompt \"%1\")")
            .arg(QCoreApplication::translate("OvpnProfile", "选择 OpenVPN (.ovpn) 证书文件"))};
    const std::optional<QByteArray> printed = co_await runChooser(tool, args);
    if (!printed)
        co_return std::nullopt; // cancelled, failed or not started

    const std::optional<QString> output = decodeUtf8(*printed);
    if (!output)
        co_return std::nullopt;
    const QString path = output->trimmed();
    if (path.isEmpty())
        co_return std::nullopt;

    // A file the reader refuses counts as no pick, like a cancel.
    OvpnProfileFile picked = read(path);
    if (!picked.content)
        co_return std::nullopt;
    co_return picked;
}

} // namespace ovpn_profile_file
