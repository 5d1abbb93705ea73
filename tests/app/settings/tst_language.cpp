// The interface language: what the preferences file says, and what a binary without the
// translation does when asked for it.
#include "settings/language.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLanguage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Chinese unless the file plainly asks for a language the interface offers.
    void readPreference_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("expected");
        QTest::addRow("no file") << QByteArray() << "zh_CN";
        QTest::addRow("English") << QByteArray(R"({"autoUpdateEnabled":true,"language":"en"})")
                                 << "en";
        QTest::addRow("Chinese") << QByteArray(R"({"language":"zh_CN"})") << "zh_CN";
        QTest::addRow("no entry") << QByteArray(R"({"keepAliveEnabled":false})") << "zh_CN";
        QTest::addRow("language not offered") << QByteArray(R"({"language":"fr"})") << "zh_CN";
        QTest::addRow("other spelling") << QByteArray(R"({"language":"EN"})") << "zh_CN";
        QTest::addRow("not a text") << QByteArray(R"({"language":1})") << "zh_CN";
        QTest::addRow("not an object") << QByteArray(R"(["en"])") << "zh_CN";
        QTest::addRow("not JSON") << QByteArray("language=en") << "zh_CN";
        QTest::addRow("empty file") << QByteArray("") << "zh_CN";
        QTest::addRow("too deep") << QByteArray(R"({"language":"en","x":)") + QByteArray(200, '[') +
                                         QByteArray(200, ']') + "}"
                                  << "zh_CN";
        // Far larger than any preferences file: not read.
        QTest::addRow("oversized")
            << QByteArray(R"({"language":"en","pad":")") + QByteArray(100 * 1024, 'x') + "\"}"
            << "zh_CN";
    }
    void readPreference() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(language::readPreference(path), expected);
    }

    // This binary carries no translation: asking for English fails and leaves Chinese in force.
    void missingTranslationKeepsChinese() {
        QVERIFY(!language::apply(QStringLiteral("en")));
        QCOMPARE(language::current(), QStringLiteral("zh_CN"));
        QVERIFY(language::apply(QStringLiteral("zh_CN")));
        QCOMPARE(language::current(), QStringLiteral("zh_CN"));
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
