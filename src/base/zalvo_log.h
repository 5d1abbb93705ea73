#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

namespace qv {

// The client's log: its own events and the core's output, each line with its time and level, kept
// in memory (the newest `ringCapacity` lines) and appended to a rotating file. Every text passes
// the redaction below before it is kept anywhere, so no caller can leak a credential by mistake;
// callers still log no credential-bearing value on purpose.
class ZalvoLog : public QObject {
    Q_OBJECT
public:
    enum class Level { debug, info, warning, error };
    Q_ENUM(Level)

    struct Line {
        QDateTime time; // UTC
        Level level = Level::info;
        QString source; // "client" or "core"
        QString text;
        // One line of the file: "2027-01-04T15:26:40.123Z INFO  [client] text".
        QString formatted() const;
    };

    static constexpr int ringCapacity = 2000;
    static constexpr qint64 fileLimitBytes = 1024 * 1024; // per file; quorvane.log, .1, .2
    static constexpr int fileCount = 3;
    // A longer line is cut there (the core can print whole documents on one line).
    static constexpr qsizetype maxLineChars = 4096;

    // `filePath` "" : the platform's log folder (quorvaneLogFilePath()).
    explicit ZalvoLog(QString filePath = {}, QObject *parent = nullptr);
    ~ZalvoLog() override;

    QString filePath() const { return m_path; }

    void write(Level level, const QString &source, const QString &text);
    void info(const QString &text) { write(Level::info, QStringLiteral("client"), text); }
    void warning(const QString &text) { write(Level::warning, QStringLiteral("client"), text); }
    void error(const QString &text) { write(Level::error, QStringLiteral("client"), text); }
    // One line of the core's output, its level read from the line itself.
    void coreLine(const QString &text);

    // Values that must never appear (a sign-in password, the session token, line credentials,
    // the control API's secret): every later line has them replaced. Short values are ignored,
    // they would only garble ordinary words.
    void addSecret(const QString &value);

    const std::deque<Line> &lines() const { return m_ring; }
    // The newest `count` lines, formatted, oldest first.
    QStringList tail(int count) const;

    // The redaction every line goes through: URL user-info, token-like query fields, key/value
    // pairs named like credentials (JSON, "k=v", "k: v"), bearer tokens and UUIDs (the
    // credentials of VLESS/VMess lines) become "***".
    static QString redact(const QString &text);
    static QString levelName(Level level);
    // The core's level words (sing-box prints "INFO", "WARN", "ERROR", "FATAL", "DEBUG", "TRACE").
    static Level coreLevel(const QString &line);

Q_SIGNALS:
    // A line was added at the end of lines(); `dropped` lines went from its front to make room.
    void lineAdded(int dropped);

private:
    void appendToFile(const QString &formatted);
    void rotate();
    QString scrubSecrets(QString text) const;

    QString m_path;
    QFile m_file;
    bool m_fileFailed = false; // said once on standard error, not on every line
    std::deque<Line> m_ring;
    QStringList m_secrets; // in the order they were made known
    QStringList m_bySize;  // the same, longest first
};

} // namespace qv
