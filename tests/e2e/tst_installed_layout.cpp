// `cmake --install` into a fresh prefix, then the installed client on its own: it must find App
// and the engine in ../lib (../Frameworks in the bundle), the core and the guardian next to
// itself, connect through them and quit cleanly. Nothing of the build tree may be used.
#include "crash/crash_guard.h"
#include "support/e2e_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

#if defined(__APPLE__)
const QString kBin = QStringLiteral("Quorvane.app/Contents/MacOS");
const QString kLib = QStringLiteral("Quorvane.app/Contents/Frameworks");
const QString kLibSuffix = QStringLiteral(".dylib");
#else
const QString kBin = QStringLiteral("bin");
const QString kLib = QStringLiteral("lib");
const QString kLibSuffix = QStringLiteral(".so");
#endif

} // namespace

class TestInstalledLayout : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    e2e::StandIns m_standIns;
    QString m_prefix;

    QString installed(const QString &relative) const {
        return QFileInfo(QDir(m_prefix).filePath(relative)).canonicalFilePath();
    }
    QString statePath() const { return m_dir.filePath(QStringLiteral("networksetup.json")); }

    QList<bool> wifiProxiesOn() const { return e2e::wifiProxiesOn(statePath()); }

    // Running processes started from `program` (an installed file).
    static QList<qint64> runningFrom(const QString &program, const QList<qint64> &among) {
        QList<qint64> out;
        for (qint64 pid : among)
            if (procprobe::alive(pid) && crashguard::executableOf(pid) == program)
                out << pid;
        return out;
    }
    static QList<qint64> allPids() {
        QList<qint64> out;
        for (const procprobe::Process &p : procprobe::all())
            out << p.pid;
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_standIns.ready());
        m_prefix = m_dir.filePath(QStringLiteral("prefix"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QV_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QV_BUILD_DIR),
                       QStringLiteral("--prefix"), m_prefix});
        QVERIFY(install.waitForFinished(300000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
    }

    void layoutHoldsTheDeliverablesOnly() {
        const QStringList required{
            kBin + QStringLiteral("/Quorvane"),
            kBin + QStringLiteral("/quorvane-guardian"),
            kBin + QStringLiteral("/sing-box"),
            kLib + QStringLiteral("/libApp") + kLibSuffix,
            kLib + QStringLiteral("/libQuorvaneEngine") + kLibSuffix,
        };
        QStringList found;
        QDirIterator it(m_prefix, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(m_prefix).relativeFilePath(it.next());
        found.sort();
        for (const QString &file : required) {
            QVERIFY2(found.contains(file), qPrintable(file));
            QVERIFY2(QFileInfo(QDir(m_prefix).filePath(file)).isExecutable() ||
                         file.startsWith(kLib),
                     qPrintable(file));
        }
#if !defined(__APPLE__)
        // Outside the bundle nothing else is installed: no stand-in under its own name, no tool.
        QStringList expected = required;
        expected.sort();
        QCOMPARE(found, expected);
#endif
    }

    void installedClientConnectsAndQuits() {
        // No tool paths for the core or the guardian: the installed client finds its own.
        QJsonObject settings = e2e::devSettings(m_standIns);
        settings.insert(QStringLiteral("connectAtStart"), true);
        QProcess app;
        QVERIFY(e2e::startClient(app, installed(kBin + QStringLiteral("/Quorvane")), settings,
                                 QDir(m_dir.path())));
        const qint64 pid = app.processId();

        QVERIFY(e2e::waitUntilConnected(app, statePath()));

        // The core and the guardian run from the prefix.
        const QList<qint64> cores =
            runningFrom(installed(kBin + QStringLiteral("/sing-box")), procprobe::childrenOf(pid));
        QCOMPARE(cores.size(), 1);
        QTRY_VERIFY(!runningFrom(installed(kBin + QStringLiteral("/quorvane-guardian")), allPids())
                         .isEmpty());
#if defined(__linux__)
        // App and the engine are the installed copies, and nothing comes from the build tree.
        const auto libraries = procprobe::loadedLibraries(pid);
        QVERIFY(libraries.has_value());
        QVERIFY2(libraries->contains(installed(kLib + QStringLiteral("/libApp.so"))),
                 qPrintable(libraries->join(QLatin1Char('\n'))));
        QVERIFY(libraries->contains(installed(kLib + QStringLiteral("/libQuorvaneEngine.so"))));
        const QString buildTree = QFileInfo(QStringLiteral(QV_BUILD_DIR)).canonicalFilePath();
        for (const QString &library : *libraries)
            QVERIFY2(!library.startsWith(buildTree + QLatin1Char('/')), qPrintable(library));
#endif

        QVERIFY(e2e::terminateAndWait(app));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // Put back by the clean quit, or, when a loaded machine made the host cut it off at 1.2 s,
        // by the installed guardian.
        QTRY_COMPARE_WITH_TIMEOUT(wifiProxiesOn(), (QList<bool>{false, false, false}), 10000);
        for (qint64 core : cores)
            QTRY_VERIFY(!procprobe::alive(core));
        QTRY_VERIFY(runningFrom(installed(kBin + QStringLiteral("/quorvane-guardian")), allPids())
                        .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInstalledLayout)
#include "tst_installed_layout.moc"
