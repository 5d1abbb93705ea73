#include "settings/language.h"

#include "base/json_read.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <memory>

#include <nlohmann/json.hpp>

namespace language {

namespace {

// The preferences file holds a few flags; anything much larger is not ours.
constexpr qint64 kMaxPrefsBytes = 64 * 1024;

QString &currentCode() {
    static QString code = QString::fromLatin1(chinese);
    return code;
}

QTranslator *&installed() {
    static QTranslator *translator = nullptr;
    return translator;
}

} // namespace

QString normalized(const QString &code) {
    if (code == QLatin1String(english))
        return QString::fromLatin1(english);
    return QString::fromLatin1(chinese);
}

QString readPreference(const QString &prefsFile) {
    QFile file(prefsFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPrefsBytes)
        return QString::fromLatin1(chinese);
    const QByteArray bytes = file.read(kMaxPrefsBytes);
    const auto parsed = qv::json::parse<nlohmann::json>(bytes.begin(), bytes.end());
    if (!parsed || !parsed->is_object())
        return QString::fromLatin1(chinese);
    const auto it = parsed->find("language");
    if (it == parsed->end() || !it->is_string())
        return QString::fromLatin1(chinese);
    return normalized(QString::fromStdString(it->get<std::string>()));
}

QString fromLocaleEnvironment() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        return value.startsWith(QLatin1String("en")) ? QString::fromLatin1(english)
                                                     : QString::fromLatin1(chinese);
    }
    return QString::fromLatin1(chinese);
}

bool apply(const QString &code) {
    const QString wanted = normalized(code);
    if (wanted == currentCode())
        return true;
    QTranslator *&translator = installed();
    if (wanted == QLatin1String(chinese)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
        currentCode() = wanted;
        return true;
    }
    auto next = std::make_unique<QTranslator>();
    if (!next->load(QStringLiteral(":/i18n/quorvane_%1.qm").arg(wanted)))
        return false;
    // The new one goes in before the old one comes out, so no text is looked up in between
    // without a translation.
    QCoreApplication::installTranslator(next.get());
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    translator = next.release();
    currentCode() = wanted;
    return true;
}

QString current() {
    return currentCode();
}

} // namespace language
