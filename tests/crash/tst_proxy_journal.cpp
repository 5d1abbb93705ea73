#include "crash/proxy_journal.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
ProxyJournal sample(int port) {
    ProxyJournal j;
    j.port = port;
    j.clientPid = 4242;
    j.corePid = 4343;
    j.corePath = QStringLiteral("/Applications/Quorvane.app/Contents/MacOS/sing-box");
    j.runtimeDir = QStringLiteral("/tmp/quorvane_rt_abc");
    ProxyJournal::Service s;
    s.saved.service = QStringLiteral("Wi-Fi 名字 with blanks");
    s.saved.web = {true, QStringLiteral("10.0.0.2"), 8080};
    s.saved.socks = {false, QString(), 0};
    s.bypassKnown = true;
    s.bypass = {QStringLiteral("*.corp")};
    j.services << s;
    ProxyJournal::Service late;
    late.saved.service = QStringLiteral("USB LAN");
    late.hasSnapshot = false;
    j.services << late;
    return j;
}
} // namespace

class TestProxyJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripIsPrivate() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/proxy_journal.json"));
        QVERIFY(sample(7890).write(path));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        const auto back = ProxyJournal::read(path);
        QVERIFY(back);
        QCOMPARE(back->port, 7890);
        QCOMPARE(back->corePid, 4343);
        QCOMPARE(back->services.size(), 2);
        QCOMPARE(back->services[0].saved, sample(7890).services[0].saved);
        QCOMPARE(back->services[0].bypass, QStringList{"*.corp"});
        QVERIFY(!back->services[1].hasSnapshot);
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
    }

    // Power lost while the new journal was being written: the temporary file is torn, the rename
    // never happened, and the old journal is what the next start finds.
    void tornWriteLeavesTheOldJournal() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("proxy_journal.json"));
        QVERIFY(sample(7890).write(path));
        const QByteArray full = sample(17890).toJson();
        QFile tmp(path + ".tmp");
        QVERIFY(tmp.open(QIODevice::WriteOnly));
        tmp.write(full.left(full.size() / 2));
        tmp.close();
        auto back = ProxyJournal::read(path);
        QVERIFY(back);
        QCOMPARE(back->port, 7890);
        // The next complete write replaces both.
        QVERIFY(sample(17890).write(path));
        back = ProxyJournal::read(path);
        QVERIFY(back);
        QCOMPARE(back->port, 17890);
    }

    void damagedJournalsReadAsNone_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("half a document") << sample(1).toJson().left(40);
        QTest::addRow("not json") << QByteArray("\x00\x01garbage", 9);
        QTest::addRow("other version") << QByteArray(R"({"version":2,"services":[]})");
        QTest::addRow("services not a list") << QByteArray(R"({"version":1,"services":{}})");
        QTest::addRow("wrong kinds") << QByteArray(R"({"version":1,"port":"x","services":[]})");
    }
    void damagedJournalsReadAsNone() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("j.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QVERIFY(!ProxyJournal::read(path));
    }

    void missingJournal() {
        QVERIFY(!ProxyJournal::read(QStringLiteral("/nonexistent/dir/j.json")));
        QVERIFY(ProxyJournal::remove(QStringLiteral("/nonexistent/dir/j.json")));
    }
};

QTEST_GUILESS_MAIN(TestProxyJournal)
#include "tst_proxy_journal.moc"
