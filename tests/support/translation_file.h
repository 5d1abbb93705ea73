#pragma once

// The English translation file as the tests read it: what a source text becomes, so a test names
// the Chinese text and follows whatever wording the file gives it.

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace tsfile {

struct Entry {
    QString context;
    QString source;
    QString translation; // empty unless finished
};

inline QList<Entry> entries(const QString &path = QStringLiteral(QV_SOURCE_DIR
                                                                 "/translations/quorvane_en.ts")) {
    QList<Entry> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            entry = Entry{context, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (finished)
                entry.translation = text;
            out << entry;
        }
    }
    return out;
}

// The finished translations of `source` in any context (C++ contexts are class names, which may
// move; QML contexts are file names).
inline QStringList translations(const QString &source) {
    QStringList out;
    for (const Entry &e : entries())
        if (e.source == source && !e.translation.isEmpty() && !out.contains(e.translation))
            out << e.translation;
    return out;
}

// The finished translation of `source` in `context`, or "" when there is none.
inline QString translation(const QString &context, const QString &source) {
    for (const Entry &e : entries())
        if (e.context == context && e.source == source)
            return e.translation;
    return {};
}

// Every source text and every finished translation.
inline QSet<QString> allTexts() {
    QSet<QString> out;
    for (const Entry &e : entries()) {
        out.insert(e.source);
        if (!e.translation.isEmpty())
            out.insert(e.translation);
    }
    return out;
}

} // namespace tsfile
