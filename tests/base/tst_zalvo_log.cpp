// The client log: the memory ring's bound, the file's rotation, the default place, and the
// redaction every line passes (credentials the core echoes, tokens in URLs, known secrets).
#include "base/user_paths.h"
#include "base/zalvo_log.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using qv::ZalvoLog;

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestZalvoLog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void ringBound_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("firstKept"); // number of the oldest line still in memory
        QTest::addRow("none") << 0 << 0 << -1;
        QTest::addRow("one") << 1 << 1 << 0;
        QTest::addRow("one short of full") << 1999 << 1999 << 0;
        QTest::addRow("exactly full") << 2000 << 2000 << 0;
        QTest::addRow("one over") << 2001 << 2000 << 1;
        QTest::addRow("far over") << 5000 << 2000 << 3000;
    }
    void ringBound() {
        QFETCH(int, written);
        QFETCH(int, kept);
        QFETCH(int, firstKept);
        ZalvoLog log(path(QStringLiteral("ring/%1.log").arg(QTest::currentDataTag())));
        QSignalSpy added(&log, &ZalvoLog::lineAdded);
        for (int i = 0; i < written; ++i)
            log.info(QStringLiteral("line %1").arg(i));
        QCOMPARE(int(log.lines().size()), kept);
        QCOMPARE(added.size(), written);
        if (kept > 0) {
            QCOMPARE(log.lines().front().text, QStringLiteral("line %1").arg(firstKept));
            QCOMPARE(log.lines().back().text, QStringLiteral("line %1").arg(written - 1));
            // The model drops from the front exactly what the ring dropped.
            int dropped = 0;
            for (const auto &call : added)
                dropped += call.at(0).toInt();
            QCOMPARE(dropped, written - kept);
        }
        const QStringList tail = log.tail(200);
        QCOMPARE(tail.size(), std::min(kept, 200));
        if (kept > 0)
            QVERIFY(tail.constLast().endsWith(QStringLiteral("[client] line %1").arg(written - 1)));
    }

    // Three files of at most 1 MiB: the current one, .1 and .2; the oldest goes. Every line is
    // whole in exactly one file, in order across them.
    void fileRotation() {
        const QString file = path(QStringLiteral("rot/quorvane.log"));
        ZalvoLog log(file);
        const QString filler(200, QLatin1Char('x'));
        // About 240 bytes a line: 5 MiB of lines, so the oldest file was dropped at least twice.
        const int total = 5 * 1024 * 1024 / 240;
        for (int i = 0; i < total; ++i)
            log.info(QStringLiteral("n=%1 %2").arg(i, 6, 10, QLatin1Char('0')).arg(filler));
        QVERIFY(!QFile::exists(file + QStringLiteral(".3")));
        QList<QByteArrayList> files;
        for (const QString &name :
             {file + QStringLiteral(".2"), file + QStringLiteral(".1"), file}) {
            const QByteArray bytes = readAll(name);
            QVERIFY2(!bytes.isEmpty(), qPrintable(name));
            QVERIFY(bytes.size() <= ZalvoLog::fileLimitBytes);
            QVERIFY(bytes.endsWith('\n'));
            files.append(bytes.chopped(1).split('\n'));
        }
        // .2 and .1 were full when they were rotated away: less than one line's room was left.
        QVERIFY(readAll(file + QStringLiteral(".1")).size() > ZalvoLog::fileLimitBytes - 300);
        int expected = -1;
        for (const QByteArrayList &lines : files) {
            for (const QByteArray &l : lines) {
                const int at = l.indexOf("n=");
                QVERIFY2(at > 0 && l.endsWith(filler.toLatin1()), l.constData());
                const int n = l.mid(at + 2, 6).toInt();
                if (expected >= 0)
                    QCOMPARE(n, expected);
                expected = n + 1;
            }
        }
        QCOMPARE(expected, total); // the newest line is the last of the current file
    }

    // A new run appends to the file the last one left, and rotates it first when it is full.
    void fileReopened() {
        const QString file = path(QStringLiteral("reopen/quorvane.log"));
        QDir().mkpath(path(QStringLiteral("reopen")));
        {
            ZalvoLog log(file);
            log.info(QStringLiteral("first run"));
        }
        {
            ZalvoLog log(file);
            log.warning(QStringLiteral("second run"));
        }
        const QByteArray both = readAll(file);
        QVERIFY(both.contains("INFO  [client] first run\n"));
        QVERIFY(both.contains("WARN  [client] second run\n"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(ZalvoLog::fileLimitBytes - 10, 'y'));
        }
        ZalvoLog log(file);
        log.info(QStringLiteral("third run"));
        QVERIFY(readAll(file + QStringLiteral(".1")).contains("second run"));
        QVERIFY(readAll(file).endsWith("[client] third run\n"));
        QVERIFY(!readAll(file).contains("second run"));
    }

    // The platform's place: under the home on macOS, the XDG state folder elsewhere; a setting
    // replaces it (tests use that, or their own HOME).
    void defaultPath() {
        QCOMPARE(quorvaneLogFilePath(QStringLiteral("/x/y.log")), QStringLiteral("/x/y.log"));
        const QByteArray home = qgetenv("HOME");
        const QByteArray state = qgetenv("XDG_STATE_HOME");
        qputenv("HOME", "/h");
#if defined(Q_OS_MACOS)
        QCOMPARE(quorvaneLogFilePath(), QStringLiteral("/h/Library/Logs/Quorvane/quorvane.log"));
#else
        qputenv("XDG_STATE_HOME", "/s");
        QCOMPARE(quorvaneLogFilePath(), QStringLiteral("/s/quorvane/quorvane.log"));
        qputenv("XDG_STATE_HOME", "relative");
        QCOMPARE(quorvaneLogFilePath(), QStringLiteral("/h/.local/state/quorvane/quorvane.log"));
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(quorvaneLogFilePath(), QStringLiteral("/h/.local/state/quorvane/quorvane.log"));
#endif
        qputenv("HOME", home);
        if (!state.isNull())
            qputenv("XDG_STATE_HOME", state);
    }

    void redaction_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret"); // must be gone
        QTest::addColumn<QString>("kept");   // must still be there
        QTest::addRow("password the core echoes as JSON")
            << "DEBUG[0000] outbound/shadowsocks[proxy]: "
               "{\"method\":\"aes-256-gcm\",\"password\":\"Hunter2-core\"}"
            << "Hunter2-core"
            << "aes-256-gcm";
        QTest::addRow("escaped quote in a JSON password")
            << "outbound: {\"password\":\"a\\\"b-Sekr1t\",\"server\":\"1.2.3.4\"}"
            << "b-Sekr1t"
            << "1.2.3.4";
        QTest::addRow("password=value") << "auth failed password=Hunter2 user=bob"
                                        << "Hunter2"
                                        << "user=bob";
        QTest::addRow("yaml-like private key") << "wireguard private_key: aGVsbG8gd29ybGQ="
                                               << "aGVsbG8gd29ybGQ="
                                               << "wireguard";
        QTest::addRow("token in a URL query")
            << "GET https://api.test/v1/bootstrap?device=mac&token=tok_9f8e7d HTTP/1.1"
            << "tok_9f8e7d"
            << "device=mac";
        QTest::addRow("access_token after other fields")
            << "fetch http://h.test/x?a=1&access_token=AT-123456#frag"
            << "AT-123456"
            << "#frag";
        QTest::addRow("user-info in a URL") << "dial socks5://alice:pa55word@10.0.0.1:1080 failed"
                                            << "pa55word"
                                            << "@10.0.0.1:1080 failed";
        QTest::addRow("share link credential")
            << "import vless://0f8c3b1e-1111-4a2b-9c3d-5e6f7a8b9c0d@edge.test:443?security=tls"
            << "0f8c3b1e-1111-4a2b-9c3d-5e6f7a8b9c0d"
            << "edge.test:443";
        QTest::addRow("bare uuid credential")
            << "outbound/vless[proxy]: uuid 0F8C3B1E-1111-4A2B-9C3D-5E6F7A8B9C0D"
            << "0F8C3B1E-1111-4A2B-9C3D-5E6F7A8B9C0D"
            << "outbound/vless[proxy]";
        QTest::addRow("uuid field") << "{\"type\":\"vmess\",\"uuid\":\"not-a-uuid-shaped-id\"}"
                                    << "not-a-uuid-shaped-id"
                                    << "vmess";
        QTest::addRow("bearer header") << "Authorization: Bearer eyJhbGciOi.J9x_y"
                                       << "eyJhbGciOi"
                                       << "Authorization";
        QTest::addRow("nothing to hide")
            << "INFO[0003] [1 0ms] inbound/mixed[mixed-in]: inbound connection to lines.test:443"
            << ""
            << "inbound connection to lines.test:443";
    }
    void redaction() {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        const QString out = ZalvoLog::redact(line);
        if (!secret.isEmpty()) {
            QVERIFY2(!out.contains(secret), qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("***")), qPrintable(out));
        } else {
            QCOMPARE(out, line);
        }
        QVERIFY2(out.contains(kept), qPrintable(out));
    }

    // Known values are replaced wherever they appear, however the line spells them; the file
    // gets only what the ring got.
    void knownSecretsNeverWritten() {
        const QString file = path(QStringLiteral("secrets/quorvane.log"));
        ZalvoLog log(file);
        log.addSecret(QStringLiteral("s3cr3t-line-pass"));
        log.addSecret(QStringLiteral("ab")); // too short to be told from ordinary text
        log.coreLine(
            QStringLiteral("ERROR[0001] outbound/trojan[proxy]: abort handshake s3cr3t-line-pass"));
        log.error(QStringLiteral("line\nforged INFO line s3cr3t-line-pass\x1b[31m"));
        QCOMPARE(log.lines().size(), std::size_t(2));
        QCOMPARE(log.lines().front().level, ZalvoLog::Level::error);
        QCOMPARE(log.lines().front().source, QStringLiteral("core"));
        QCOMPARE(log.lines().back().text, QStringLiteral("line forged INFO line ***"));
        const QByteArray bytes = readAll(file);
        QVERIFY(!bytes.contains("s3cr3t"));
        QCOMPARE(bytes.count('\n'), 2);
        QVERIFY(!bytes.contains('\x1b'));
        QVERIFY(bytes.contains("abort handshake ***"));
    }

    void coreLevels_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<ZalvoLog::Level>("level");
        QTest::addRow("devcore info") << "INFO[0003] router: match" << ZalvoLog::Level::info;
        QTest::addRow("sing-box warn")
            << "+0800 2027-01-04 15:26:40 WARN [123 0ms] dns: x" << ZalvoLog::Level::warning;
        QTest::addRow("fatal") << "FATAL[0000] start service: bind" << ZalvoLog::Level::error;
        QTest::addRow("debug") << "DEBUG[0000] x" << ZalvoLog::Level::debug;
        QTest::addRow("no level word") << "panic: runtime error" << ZalvoLog::Level::info;
        QTest::addRow("level word only later")
            << "INFO[0001] dial lines.test: ERROR-like host name" << ZalvoLog::Level::info;
    }
    void coreLevels() {
        QFETCH(QString, line);
        QFETCH(ZalvoLog::Level, level);
        QCOMPARE(ZalvoLog::coreLevel(line), level);
    }

    void longLinesCut() {
        ZalvoLog log(path(QStringLiteral("long/quorvane.log")));
        log.coreLine(QString(100000, QLatin1Char('z')));
        QCOMPARE(log.lines().back().text.size(), ZalvoLog::maxLineChars + 1);
    }

    // A log whose folder cannot be made still keeps its lines in memory.
    void unwritableFolder() {
        QFile blocker(path(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ZalvoLog log(path(QStringLiteral("blocker/sub/quorvane.log")));
        log.info(QStringLiteral("kept in memory"));
        QCOMPARE(log.lines().back().text, QStringLiteral("kept in memory"));
    }

    void initTestCase() {
        QVERIFY(m_dir.isValid());
    }
};

QTEST_GUILESS_MAIN(TestZalvoLog)
#include "tst_zalvo_log.moc"
