#pragma once

// How much the client takes from outside: the backend's answers, the update feed and the texts
// inside them. A hostile or broken server must not be able to spend the client's memory or its
// UI thread, so every cap lives here and texts beyond their cap are cut with "…".

#include <QString>

#include <QtGlobal>

namespace qv::limits {

// Whole answers, in bytes.
inline constexpr qint64 backendAnswerBytes =
    qint64(4) * 1024 * 1024;                                        // sign-in, bootstrap, heartbeat
inline constexpr qint64 updateFeedBytes = qint64(64) * 1024 * 1024; // the update check and feed
// The core's snapshot of open connections (about 600 bytes a connection).
inline constexpr qint64 connectionsAnswerBytes = qint64(4) * 1024 * 1024;

// Texts, in UTF-16 characters.
inline constexpr int nameChars = 256; // line, device and rule group names, the plan
inline constexpr int emailChars = 256;
inline constexpr int noteChars = 1024;
inline constexpr int warningChars = 1024; // a line's warning, a sign-in error
inline constexpr int updateNotesChars = 16 * 1024;

// Lists.
inline constexpr int maxLines = 1000;
inline constexpr int maxDevices = 1000;
inline constexpr int maxConnections = 2000; // rows the connections page keeps

// `text` when it fits `maxChars`, else its start with "…" in the last place, never splitting a
// surrogate pair.
inline QString capped(QString text, int maxChars) {
    if (text.size() <= maxChars || maxChars <= 0)
        return text;
    qsizetype keep = maxChars - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    text.append(QChar(0x2026));
    return text;
}

} // namespace qv::limits
