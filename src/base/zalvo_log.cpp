#include "base/zalvo_log.h"

#include "base/terminal_text.h"
#include "base/user_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

constexpr qsizetype kMinSecretChars = 4;
constexpr qsizetype kMaxSecrets = 4096;
const QString kMask = QStringLiteral("***");

// Names of fields that carry a credential, as the core's documents, share links and our own
// backend spell them; a prefix (obfs_password, api_secret, access_token) is matched too.
const QString kCredentialKey =
    QStringLiteral("[A-Za-z_-]*(?:password|passwd|pwd|secret|token|uuid|private_key|"
                   "pre_shared_key|psk|auth_str|api_key)");

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const QList<Rule> &rules() {
    static const QList<Rule> list = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        return QList<Rule>{
            // scheme://user:password@host (share links put the whole credential there)
            {QRegularExpression(QStringLiteral("([a-z][a-z0-9+.-]*://)[^/\\s@?#]+@"), ci),
             QStringLiteral("\\1***@")},
            // ?token=..., &key=..., &sig=...
            {QRegularExpression(
                 QStringLiteral("([?&;](?:") + kCredentialKey +
                     QStringLiteral("|key|auth|sig|signature|code|pass)=)[^&#\\s\"']*"),
                 ci),
             QStringLiteral("\\1***")},
            // "password": "x", password=x, uuid: x
            {QRegularExpression(QStringLiteral("((?<![A-Za-z0-9])\"?") + kCredentialKey +
                                    QStringLiteral("\"?\\s*[:=]\\s*)(?!\"?\\*\\*\\*)(\"(?:[^\"\\\\]"
                                                   "|\\\\.)*\"|[^\\s,;}&#\"]+)"),
                                ci),
             QStringLiteral("\\1\"***\"")},
            {QRegularExpression(QStringLiteral("\\b((?:Bearer|Basic)\\s+)[A-Za-z0-9._~+/=-]+"), ci),
             QStringLiteral("\\1***")},
            {QRegularExpression(QStringLiteral("\\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                               "[0-9a-f]{12}\\b"),
                                ci),
             kMask},
        };
    }();
    return list;
}

} // namespace

QString ZalvoLog::Line::formatted() const {
    return QStringLiteral("%1 %2 [%3] %4")
        .arg(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")),
             levelName(level).leftJustified(5), source, text);
}

ZalvoLog::ZalvoLog(QString filePath, QObject *parent)
    : QObject(parent), m_path(quorvaneLogFilePath(filePath)) {}

ZalvoLog::~ZalvoLog() = default;

QString ZalvoLog::levelName(Level level) {
    switch (level) {
    case Level::debug:
        return QStringLiteral("DEBUG");
    case Level::info:
        return QStringLiteral("INFO");
    case Level::warning:
        return QStringLiteral("WARN");
    case Level::error:
        return QStringLiteral("ERROR");
    }
    return QStringLiteral("INFO");
}

ZalvoLog::Level ZalvoLog::coreLevel(const QString &line) {
    static const QRegularExpression word(
        QStringLiteral("\\b(TRACE|DEBUG|INFO|WARN|WARNING|ERROR|FATAL|PANIC)\\b"));
    const QRegularExpressionMatch m = word.match(line.left(64));
    if (!m.hasMatch())
        return Level::info;
    const QString w = m.captured(1);
    if (w == QLatin1String("TRACE") || w == QLatin1String("DEBUG"))
        return Level::debug;
    if (w.startsWith(QLatin1String("WARN")))
        return Level::warning;
    if (w == QLatin1String("INFO"))
        return Level::info;
    return Level::error;
}

QString ZalvoLog::redact(const QString &text) {
    QString out = text;
    for (const Rule &rule : rules())
        out.replace(rule.pattern, rule.replacement);
    return out;
}

void ZalvoLog::addSecret(const QString &value) {
    const QString v = value.trimmed();
    if (v.size() < kMinSecretChars || m_secrets.contains(v))
        return;
    // Bounded: a backend that keeps sending new lines must not grow this without end. The
    // oldest go first; the credentials in use are made known again at every connect.
    if (m_secrets.size() >= kMaxSecrets)
        m_secrets.removeFirst();
    m_secrets.append(v);
    m_bySize = m_secrets;
    // Longest first, so a secret that contains another is replaced whole.
    std::sort(m_bySize.begin(), m_bySize.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString ZalvoLog::scrubSecrets(QString text) const {
    for (const QString &s : m_bySize)
        text.replace(s, kMask);
    return text;
}

void ZalvoLog::coreLine(const QString &text) {
    write(coreLevel(text), QStringLiteral("core"), text);
}

void ZalvoLog::write(Level level, const QString &source, const QString &text) {
    // One event per line, plain text: line breaks inside a message would forge lines of their own.
    QString flat = text;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat = stripTerminalCodes(flat).trimmed();
    if (flat.size() > maxLineChars)
        flat = flat.left(maxLineChars) + QStringLiteral("…");
    // The known values first: a rule could otherwise cut a secret in two and leave half of it.
    flat = redact(scrubSecrets(flat));

    Line line{QDateTime::currentDateTimeUtc(), level, source, flat};
    appendToFile(line.formatted());
    m_ring.push_back(std::move(line));
    int dropped = 0;
    while (m_ring.size() > std::size_t(ringCapacity)) {
        m_ring.pop_front();
        ++dropped;
    }
    Q_EMIT lineAdded(dropped);
}

QStringList ZalvoLog::tail(int count) const {
    QStringList out;
    const std::size_t n = std::min<std::size_t>(std::size_t(std::max(count, 0)), m_ring.size());
    for (auto it = m_ring.end() - qsizetype(n); it != m_ring.end(); ++it)
        out.append(it->formatted());
    return out;
}

void ZalvoLog::rotate() {
    m_file.close();
    // quorvane.log.2 goes; .1 becomes .2, the current file .1.
    for (int i = fileCount - 1; i >= 1; --i) {
        const QString to = m_path + QLatin1Char('.') + QString::number(i);
        const QString from = i == 1 ? m_path : m_path + QLatin1Char('.') + QString::number(i - 1);
        QFile::remove(to);
        QFile::rename(from, to);
    }
}

void ZalvoLog::appendToFile(const QString &formatted) {
    const QByteArray bytes = formatted.toUtf8() + '\n';
    if (m_file.isOpen() && m_file.size() + bytes.size() > fileLimitBytes)
        rotate();
    if (!m_file.isOpen()) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (!m_fileFailed)
                std::fprintf(stderr, "quorvane: cannot write the log file %s: %s\n",
                             qPrintable(m_path), qPrintable(m_file.errorString()));
            m_fileFailed = true;
            return;
        }
        m_fileFailed = false;
        // A file left over from an earlier run may already be full.
        if (m_file.size() > 0 && m_file.size() + bytes.size() > fileLimitBytes) {
            rotate();
            appendToFile(formatted);
            return;
        }
    }
    m_file.write(bytes);
}

} // namespace qv
