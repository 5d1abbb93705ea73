#pragma once

// Shared by the tests that start the real executable against the development stand-ins.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace e2e {

// The processes whose parent is `pid`.
inline QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 candidate = e.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            out.append(candidate);
    }
    return out;
}

// The built-in catalog with every server on this machine, so nothing leaves loopback.
inline QString loopbackCatalog()
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/src/app/settings/catalog.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonArray lines = QJsonDocument::fromJson(f.readAll()).array();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        QJsonObject line = it->toObject();
        line[QStringLiteral("host")] = QStringLiteral("127.0.0.1");
        *it = line;
    }
    return QString::fromLatin1(QJsonDocument(lines).toJson(QJsonDocument::Compact).toBase64());
}

} // namespace e2e
