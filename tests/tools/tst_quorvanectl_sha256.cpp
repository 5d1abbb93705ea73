// `quorvanectl sha256` as a user runs it: digests of files and standard input on both paths.
#include "support/quorvanectl_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ctl_test::Result;
using ctl_test::runCtl;

class TestCtlSha256 : public QObject {
    Q_OBJECT
private slots:
    void digests_data() {
        QTest::addColumn<QStringList>("implArgs");
        QTest::addRow("default") << QStringList{};
        QTest::addRow("portable") << QStringList{"--impl", "portable"};
        QTest::addRow("native") << QStringList{"--impl=native"};
    }
    void digests() {
        QFETCH(QStringList, implArgs);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/pack age.zip");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000000, 'a'));
        f.close();

        Result r = runCtl(QStringList{"sha256"} + implArgs + QStringList{file});
        if (implArgs.contains("--impl=native") && r.exitCode == 1)
            QSKIP("no SHA instructions on this CPU");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0  " +
                            QFile::encodeName(file) + "\n");

        r = runCtl(QStringList{"sha256"} + implArgs + QStringList{"-"}, "abc");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(
            r.out,
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -\n"));

        r = runCtl(QStringList{"sha256"} + implArgs + QStringList{"-"});
        QCOMPARE(
            r.out,
            QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  -\n"));
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addRow("missing file") << QStringList{"/nonexistent/file.zip"} << 1;
        QTest::addRow("no file") << QStringList{} << 2;
        QTest::addRow("two files") << QStringList{"a", "b"} << 2;
        QTest::addRow("unknown path") << QStringList{"--impl", "fast", "a"} << 2;
        QTest::addRow("--impl without value") << QStringList{"--impl"} << 2;
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const Result r = runCtl(QStringList{"sha256"} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCtlSha256)
#include "tst_quorvanectl_sha256.moc"
