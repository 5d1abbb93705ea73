#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// Reading a chosen OpenVPN profile file: what the macOS chooser and the toolkit's file dialog
// hand over goes through this one reader, so both accept and refuse the same files.
struct OvpnProfileFile {
    // Set when the file was read: its whole text and its plain name (the last path segment).
    std::optional<QString> content;
    QString name;
    // Why the file was refused, as the import dialog shows it; empty on success.
    QString error;
};

namespace ovpn_profile_file {

// A profile is a few kilobytes; a file far larger than any profile is not read into memory.
inline constexpr qint64 maxBytes = 16 * 1024 * 1024;

// Accepts a regular file of at most `maxBytes` whose bytes are valid UTF-8.
OvpnProfileFile read(const QString &path);

// The chooser tool to run: `configured` when it is an executable file, or, when nothing is
// configured, `osascript` found on PATH; empty when there is none.
QString chooserTool(const QString &configured);

// Shows the system's file chooser by running `tool` (osascript: argument list, no shell) and
// reads the file picked with `read`; none when the user cancels, the tool fails or the reader
// refuses the file.
QCoro::Task<std::optional<OvpnProfileFile>> choose(QString tool);

// Strict UTF-8: invalid or truncated sequences make the whole text unusable.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

} // namespace ovpn_profile_file
