// quorvanectl logs [-n N] [-f] [--file PATH]: the client log's path on the first line, then its
// last N lines (across the rotated files), and with -f every line as it is written, through
// rotations, until interrupted.

#include "subcommand.h"

#include "base/user_paths.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr int kDefaultLines = 50;
constexpr int kMaxLines = 1000000;
constexpr int kPollMs = 200;
constexpr qint64 kReadChunk = 64 * 1024;

// The last `count` lines of the file (its first `currentBytes` only, where following starts) and
// of the ones rotated before it (.1, .2), oldest first.
QByteArrayList lastLines(const QString &path, int count, qint64 currentBytes) {
    QByteArrayList lines;
    for (const QString &name : {path, path + QStringLiteral(".1"), path + QStringLiteral(".2")}) {
        if (lines.size() >= count)
            break;
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            break; // nothing older without this one
        // A file is at most one rotation's size.
        QByteArray bytes = name == path ? f.read(currentBytes) : f.readAll();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.isEmpty())
            continue;
        QByteArrayList fileLines = bytes.split('\n');
        const qsizetype take = std::min<qsizetype>(count - lines.size(), fileLines.size());
        lines = fileLines.mid(fileLines.size() - take) + lines;
    }
    return lines;
}

qint64 inodeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

// Follows the file: what is appended is printed; when the file is rotated away, the rest of the
// old one is read out and the new one followed from its start.
class Follower : public QObject {
public:
    Follower(QString path, qint64 from) : m_path(std::move(path)) {
        open(from);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(kPollMs);
    }

private:
    void open(qint64 from) {
        m_file = std::make_unique<QFile>(m_path);
        if (!m_file->open(QIODevice::ReadOnly)) {
            m_file.reset();
            return;
        }
        m_inode = inodeOf(m_path);
        m_file->seek(std::min(from, m_file->size()));
    }
    void drain() {
        for (;;) {
            const QByteArray bytes = m_file->read(kReadChunk);
            if (bytes.isEmpty())
                return;
            Ctl::writeOut(bytes);
        }
    }
    void poll() {
        if (!m_file) {
            open(0); // not there yet
            if (!m_file)
                return;
        }
        // Cut short in place (not by us): start again from its start.
        if (m_file->size() < m_file->pos())
            m_file->seek(0);
        drain();
        const qint64 now = inodeOf(m_path);
        if (now != m_inode && now != -1) {
            drain();
            open(0);
            if (m_file)
                drain();
        }
    }

    QString m_path;
    std::unique_ptr<QFile> m_file;
    qint64 m_inode = -1;
    QTimer m_timer;
};

int run(const QStringList &args) {
    int count = kDefaultLines;
    bool follow = false;
    QString path;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("-f") || a == QLatin1String("--follow")) {
            follow = true;
        } else if (a == QLatin1String("-n") || a == QLatin1String("--file")) {
            if (i + 1 >= args.size())
                return Ctl::usage(QStringLiteral("logs"));
            const QString value = args[++i];
            if (a == QLatin1String("--file")) {
                path = value;
                continue;
            }
            bool ok = false;
            count = value.toInt(&ok);
            if (!ok || count < 0 || count > kMaxLines)
                return Ctl::usage(QStringLiteral("logs"));
        } else {
            return Ctl::usage(QStringLiteral("logs"));
        }
    }
    path = quorvaneLogFilePath(path);
    Ctl::writeOut(QFile::encodeName(path) + '\n');

    QFile current(path);
    const bool exists = current.open(QIODevice::ReadOnly);
    if (!exists && !follow) {
        Ctl::writeErr(QCoreApplication::translate("quorvanectl", "无法读取日志文件 %1: %2")
                          .arg(path, current.errorString()));
        return Ctl::Exit::Failed;
    }
    // Following starts where the lines printed end, so none is printed twice or skipped.
    const qint64 end = exists ? current.size() : 0;
    current.close();
    if (count > 0 && exists) {
        const QByteArrayList lines = lastLines(path, count, end);
        if (!lines.isEmpty())
            Ctl::writeOut(lines.join('\n') + '\n');
    }
    if (!follow)
        return Ctl::Exit::Ok;
    Follower follower(path, end);
    return QCoreApplication::exec();
}

const Ctl::SubcommandRegistration registration(
    "logs", "[-n N] [-f] [--file PATH]",
    QT_TRANSLATE_NOOP(
        "quorvanectl",
        "先打印客户端日志文件的路径，再打印最后 N 行（默认 50）；-f 持续输出新写入的行"),
    &run);

} // namespace
