#include "crash/crash_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
std::unique_ptr<QProcess> sleeper() {
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral("sleep"), {QStringLiteral("60")});
    p->waitForStarted();
    return p;
}

QString exeOf(const QProcess &p) {
    return crashguard::executableOf(p.processId());
}

qint64 deadPid() {
    QProcess p;
    p.start(QStringLiteral("true"));
    p.waitForFinished();
    return p.processId();
}
} // namespace

class TestCrashGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orphansAreCleanedLiveClientsAreNot() {
        QTemporaryDir tmp;
        QDir base(tmp.path());
        auto orphanCore = sleeper();
        auto liveClient = sleeper();
        auto liveCore = sleeper();
        const qint64 gone = deadPid();

        QVERIFY(base.mkdir("quorvane_rt_orphan"));
        QVERIFY(crashguard::writeOwnerRecord(base.filePath("quorvane_rt_orphan"),
                                             {gone, orphanCore->processId(), exeOf(*orphanCore)}));
        QVERIFY(base.mkdir("quorvane_rt_live"));
        QVERIFY(crashguard::writeOwnerRecord(
            base.filePath("quorvane_rt_live"),
            {liveClient->processId(), liveCore->processId(), exeOf(*liveCore)}));
        QVERIFY(base.mkdir("quorvane_rt_norecord")); // a start still in progress
        QVERIFY(base.mkdir("other_dir"));
        QVERIFY(crashguard::writeOwnerRecord(base.filePath("other_dir"), {gone, 0, {}}));

        QCOMPARE(crashguard::cleanOrphanRuntimeDirs(tmp.path()), 1);
        QVERIFY(!QFileInfo::exists(base.filePath("quorvane_rt_orphan")));
        QVERIFY(orphanCore->waitForFinished(2000));
        QVERIFY(QFileInfo::exists(base.filePath("quorvane_rt_live")));
        QVERIFY(crashguard::processAlive(liveCore->processId()));
        QVERIFY(QFileInfo::exists(base.filePath("quorvane_rt_norecord")));
        QVERIFY(QFileInfo::exists(base.filePath("other_dir")));
        liveClient->kill();
        liveCore->kill();
        liveClient->waitForFinished();
        liveCore->waitForFinished();
    }

    void identityIsCheckedBeforeSignalling() {
        auto p = sleeper();
        // Recorded as another program: never signalled.
        QVERIFY(!crashguard::stopProcessIfRunning(p->processId(),
                                                  QStringLiteral(QV_BIN_DIR "/nothing")));
        QVERIFY(!crashguard::stopProcessIfRunning(p->processId(), QString()));
        QVERIFY(crashguard::processAlive(p->processId()));
        QVERIFY(crashguard::stopProcessIfRunning(p->processId(), exeOf(*p)));
        QVERIFY(p->waitForFinished(2000));
        QVERIFY(!crashguard::processAlive(p->processId()));
    }

    void onlyOurDirectoriesAreRemoved() {
        QTemporaryDir tmp;
        QDir base(tmp.path());
        QVERIFY(base.mkdir("keep"));
        crashguard::removeRuntimeDir(base.filePath("keep"));
        crashguard::removeRuntimeDir(QString());
        QVERIFY(QFileInfo::exists(base.filePath("keep")));
        QVERIFY(base.mkdir("quorvane_rt_x"));
        crashguard::removeRuntimeDir(base.filePath("quorvane_rt_x"));
        QVERIFY(!QFileInfo::exists(base.filePath("quorvane_rt_x")));
    }
};

QTEST_GUILESS_MAIN(TestCrashGuard)
#include "tst_crash_guard.moc"
