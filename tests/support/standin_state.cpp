#include "standin_state.h"

#include <QFile>
#include <QJsonDocument>

namespace standin {

QJsonArray services(const QString &statePath) {
    QFile f(statePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll())
        .object()
        .value(QStringLiteral("services"))
        .toArray();
}

QJsonObject service(const QString &statePath, const QString &name) {
    for (const QJsonValue &v : services(statePath))
        if (v[QStringLiteral("name")].toString() == name)
            return v.toObject();
    return {};
}

bool writeServices(const QString &statePath, const QJsonArray &services) {
    QFile f(statePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(QJsonDocument(QJsonObject{{QStringLiteral("services"), services}}).toJson()) >=
           0;
}

bool writeIdleWifi(const QString &statePath) {
    const QJsonObject off{{"enabled", false}, {"server", ""}, {"port", 0}};
    return writeServices(statePath, QJsonArray{QJsonObject{{"name", "Wi-Fi"},
                                                           {"enabled", true},
                                                           {"ip", "192.168.1.23"},
                                                           {"web", off},
                                                           {"secureWeb", off},
                                                           {"socks", off},
                                                           {"bypass", QJsonArray{}}}});
}

QList<bool> proxiesOn(const QString &statePath, const QString &name) {
    const QJsonObject s = service(statePath, name);
    QList<bool> out;
    for (const char *kind : {"web", "secureWeb", "socks"})
        out << s[QLatin1String(kind)].toObject()[QStringLiteral("enabled")].toBool();
    return out;
}

QList<QStringList> calls(const QString &logPath) {
    QList<QStringList> out;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QStringList args;
        for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
            args << v.toString();
        out << args;
    }
    return out;
}

} // namespace standin
