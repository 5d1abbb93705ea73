// `make run` (scripts/dev-run) for a newcomer: without a display it says how to get one, and with
// the backend's port taken (another run) it stops, in both cases before starting anything. A run
// drives the networksetup stand-in (never claiming a system proxy that nobody set) while keeping
// the HTTPS check's trust in the run's certificate, and keeps its logs when the app fails. The
// Makefile configures only when it has to.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

class TestDevRun : public QObject {
    Q_OBJECT

    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static Outcome run(const QProcessEnvironment &env,
                       const QString &build = QStringLiteral("no-such-build")) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/dev-run"), build});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    static QProcessEnvironment baseEnv() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME"));
        // The sanitizer build's settings reach the client the script starts.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        return env;
    }

    // A run of the whole stack on ports of its own (the backend's and the next one), in a home
    // and a temporary directory of this test.
    QProcessEnvironment stackEnv(const QByteArray &callerSettings) {
        QProcessEnvironment env = baseEnv();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
        env.insert(QStringLiteral("QUORVANE_DEV_PORT"), QString::number(freePortPair()));
        const QString settings = m_home.filePath(QStringLiteral("mine.json"));
        QFile f(settings);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(callerSettings);
        env.insert(QStringLiteral("QUORVANE_DEV_SETTINGS"), settings);
        return env;
    }

    static int freePortPair() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            QTcpServer a;
            QTcpServer b;
            if (a.listen(QHostAddress::LocalHost, 0) &&
                b.listen(QHostAddress::LocalHost, quint16(a.serverPort() + 1)))
                return a.serverPort();
        }
        return 0;
    }

    static QString after(const QString &text, const QString &label) {
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("(\\S+)"))
                .match(text);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    static QJsonObject wifiWebProxy(const QString &statePath) {
        QFile f(statePath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QJsonValue &s : QJsonDocument::fromJson(f.readAll())["services"].toArray())
            if (s["name"].toString() == QLatin1String("Wi-Fi"))
                return s["web"].toObject();
        return {};
    }

    QTemporaryDir m_home;
    QTemporaryDir m_tmp;

private Q_SLOTS:
    void noDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addRow("DISPLAY unset") << QString();
        QTest::addRow("no server on :4711") << QStringLiteral(":4711");
    }
    void noDisplay() {
        QFETCH(QString, display);
        QProcessEnvironment env = baseEnv();
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        const Outcome o = run(env);
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.err.contains(QStringLiteral("Xvfb :99")), qPrintable(o.err));
        QVERIFY(o.err.contains(QStringLiteral("DISPLAY=:99 make run")));
        QVERIFY(o.err.contains(QStringLiteral("x11vnc -display :99")));
        QVERIFY(!o.err.contains(QStringLiteral("could not connect to display")));
    }

    void backendPortTaken() {
        QTcpServer holder;
        // Taken either by this test or by someone else: both are the case under test.
        (void)holder.listen(QHostAddress::LocalHost, 8787);
        QProcessEnvironment env = baseEnv();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Outcome o = run(env);
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(o.err.contains(QStringLiteral("port 8787")), qPrintable(o.err));
        QVERIFY(!o.out.contains(QStringLiteral("devbackend on")));
    }

    // The caller's own settings connect at start and allow the HTTPS check only: the connect
    // succeeds only if the run's certificate is still trusted, and the system proxy it sets shows
    // in the networksetup stand-in's state file in the run directory.
    void runDrivesTheStandIns() {
        QVERIFY(m_home.isValid() && m_tmp.isValid());
        QProcessEnvironment env =
            stackEnv(R"({"connectAtStart": true, "connectivityCheckHttpUrl": ""})");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"),
                {QStringLiteral(QV_SOURCE_DIR "/scripts/dev-run"), QStringLiteral(QV_BUILD_DIR)});
        QString out;
        QString err;
        const auto read = [&] {
            out += QString::fromUtf8(p.readAllStandardOutput());
            err += QString::fromUtf8(p.readAllStandardError());
        };
        QTRY_VERIFY_WITH_TIMEOUT((read(), out.contains(QStringLiteral("app log: "))), 30000);
        const QString state = after(out, QStringLiteral("system proxy state: "));
        QVERIFY2(!state.isEmpty(), qPrintable(out + err));
        const QString runDir = QFileInfo(state).path();
        QVERIFY(runDir.startsWith(m_tmp.path()));
        QVERIFY(QFileInfo(after(out, QStringLiteral("devbackend log: "))).isFile());

        QTRY_VERIFY2_WITH_TIMEOUT((read(), wifiWebProxy(state)[QLatin1String("enabled")].toBool()),
                                  qPrintable(out + err), 60000);
        QCOMPARE(wifiWebProxy(state)[QLatin1String("server")].toString(),
                 QStringLiteral("127.0.0.1"));
        // Qt's runtime directory came from the script, not from Qt's warning.
        QVERIFY2(!err.contains(QStringLiteral("XDG_RUNTIME_DIR not set")), qPrintable(err));

        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        read();
        // Stopped by the user, nothing failed: the run directory goes.
        QVERIFY2(!QFileInfo::exists(runDir), qPrintable(err));
    }

    void failedAppKeepsTheLogs() {
        QVERIFY(m_home.isValid() && m_tmp.isValid());
        const Outcome o = run(stackEnv(R"({"noSuchSetting": 1})"), QStringLiteral(QV_BUILD_DIR));
        QVERIFY2(o.exitCode != 0, qPrintable(o.out + o.err));
        const QString runDir = after(o.err, QStringLiteral("the logs are kept in "));
        QVERIFY2(!runDir.isEmpty(), qPrintable(o.err));
        QFile app(runDir + QStringLiteral("/app.log"));
        QVERIFY(app.open(QIODevice::ReadOnly));
        QVERIFY(app.readAll().contains("unknown setting noSuchSetting"));
        QVERIFY(QFileInfo(runDir + QStringLiteral("/devbackend.log")).isFile());
        QVERIFY(QDir(runDir).removeRecursively());
    }

    // The Makefile of a copy of the tree, with cmake and the dependency check as recorders: the
    // first build configures, later ones only build, until an input of the configure changes.
    void makeConfiguresOnlyWhenNeeded() {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QDir dir(tree.path());
        QVERIFY(dir.mkpath(QStringLiteral("scripts")) && dir.mkpath(QStringLiteral("tools")));
        QVERIFY(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/Makefile"),
                            dir.filePath(QStringLiteral("Makefile"))));
        const QString log = dir.filePath(QStringLiteral("calls.log"));
        const auto write = [](const QString &path, const QByteArray &text) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            f.write(text);
            f.close();
            return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        };
        QVERIFY(write(dir.filePath(QStringLiteral("CMakePresets.json")), "{}\n"));
        QVERIFY(write(dir.filePath(QStringLiteral("CMakeLists.txt")), "\n"));
        QVERIFY(write(dir.filePath(QStringLiteral("scripts/install-deps")),
                      "echo deps >>\"$CALLS\"\n"));
        QVERIFY(write(dir.filePath(QStringLiteral("tools/cmake")),
                      "#!/bin/sh\necho \"cmake $1\" >>\"$CALLS\"\n"
                      "if [ \"$1\" = --preset ]; then mkdir -p build/$2 && touch "
                      "build/$2/CMakeCache.txt; fi\n"));

        const auto make = [&](const QStringList &extra = {}) {
            QFile::remove(log);
            QProcess p;
            QProcessEnvironment env = baseEnv();
            env.insert(QStringLiteral("PATH"),
                       dir.filePath(QStringLiteral("tools")) + u':' + qEnvironmentVariable("PATH"));
            env.insert(QStringLiteral("CALLS"), log);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(dir.path());
            p.start(QStringLiteral("make"), QStringList{QStringLiteral("build")} + extra);
            p.waitForFinished(30000);
            QFile f(log);
            const QString calls =
                f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            return p.exitCode() == 0 ? calls.split(u'\n', Qt::SkipEmptyParts)
                                     : QStringList{"failed"};
        };
        const QStringList configured{"deps", "cmake --preset", "cmake --build"};
        const QStringList builtOnly{"cmake --build"};

        QCOMPARE(make(), configured);
        QCOMPARE(make(), builtOnly);
        // The presets changed after the configure (the stamp is made older than them).
        QFile stamp(dir.filePath(QStringLiteral("build/dev/.make-configured")));
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        QVERIFY(stamp.setFileTime(QDateTime::currentDateTime().addSecs(-10),
                                  QFileDevice::FileModificationTime));
        stamp.close();
        QCOMPARE(make(), configured);
        QCOMPARE(make(), builtOnly);
        // Other arguments for CMake.
        QCOMPARE(make({QStringLiteral("CMAKE_ARGS=-DX=1")}), configured);
        QCOMPARE(make({QStringLiteral("CMAKE_ARGS=-DX=1")}), builtOnly);
        // The cache went away (a half-deleted build directory).
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("build/dev/CMakeCache.txt"))));
        QCOMPARE(make({QStringLiteral("CMAKE_ARGS=-DX=1")}), configured);
    }
};

QTEST_GUILESS_MAIN(TestDevRun)
#include "tst_dev_run.moc"
