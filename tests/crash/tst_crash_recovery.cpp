// The system proxy journal and its replay with the real supervisor, the development core, the
// guardian and the networksetup stand-in.
#include "support/process_probe.h"
#include "support/standin_state.h"
#include "support/supervisor_support.h"

#include "crash/crash_guard.h"
#include "crash/proxy_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace supervisor_test;

namespace {

const auto kBuild = [](int mixed, int api, bool, const QString &secret) {
    return coreDocument(mixed, api, secret);
};
const auto kRejected = [](int, int, bool, const QString &) {
    return QStringLiteral(R"({"inbounds": [{"type": "mixed", "bogus": 1}]})");
};

QJsonObject proxy(bool enabled, const QString &server = {}, int port = 0) {
    return {{"enabled", enabled}, {"server", server}, {"port", port}};
}

QJsonObject service(const QString &name, const QJsonObject &web = proxy(false)) {
    return {{"name", name},
            {"enabled", true},
            {"ip", "192.168.1.23"},
            {"web", web},
            {"secureWeb", proxy(false)},
            {"socks", proxy(false)},
            {"bypass", QJsonArray{"*.corp"}}};
}

QString lanDocument(int mixed, int api, const QString &secret) {
    return coreDocument(mixed, api, secret)
        .replace(QStringLiteral(R"("listen": "127.0.0.1")"),
                 QStringLiteral(R"("listen": "0.0.0.0")"));
}

// Runs a start or a stop to its end while the test goes on (the task owns nothing of the test's).
QCoro::Task<> startInto(ProbeSupervisor *sup, int port, std::optional<TunnelStartResult> *out) {
    const TunnelStartResult r = co_await sup->start(
        kBuild, false, QStringLiteral("line.example.test"), {}, {}, QString(), port);
    *out = r;
}

QCoro::Task<> startWithInto(ProbeSupervisor *sup, TunnelSupervisor::BuildConfig build, int port,
                            std::optional<TunnelStartResult> *out) {
    const TunnelStartResult r = co_await sup->start(
        std::move(build), false, QStringLiteral("line.example.test"), {}, {}, QString(), port);
    *out = r;
}

QCoro::Task<> stopInto(ProbeSupervisor *sup, bool *done) {
    co_await sup->stop();
    *done = true;
}

QCoro::Task<> applyInto(ProbeSupervisor *sup, int port, bool *done) {
    co_await sup->_applyDesktopSystemProxy(port);
    *done = true;
}

// The networksetup calls logged so far, each as its argument list.
QList<QStringList> loggedCalls(const QString &log) {
    QList<QStringList> out;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        QStringList args;
        for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
            args << v.toString();
        if (!args.isEmpty())
            out << args;
    }
    return out;
}

bool pointedAt(const QList<QStringList> &calls, int port) {
    return std::any_of(calls.begin(), calls.end(), [port](const QStringList &c) {
        return c.value(0).startsWith(QLatin1String("-set")) && c.value(0).endsWith("proxy") &&
               c.value(3) == QString::number(port);
    });
}

// Process ids of running guardians watching `journal`.
QList<qint64> guardiansOf(const QString &journal) {
    QList<qint64> out;
    for (const procprobe::Process &p : procprobe::all()) {
        if (p.arguments.value(0).endsWith("quorvane-guardian") &&
            p.arguments.contains(journal.toUtf8()) && crashguard::processAlive(p.pid))
            out << p.pid;
    }
    return out;
}

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;
    QString m_coreLink;
    QString m_state;
    QString m_journal;
    std::unique_ptr<CheckServer> m_check;
    QTcpServer m_userProxy; // the user's own proxy, saved before the first apply; it answers

    QJsonObject userProxy() const { return proxy(true, "127.0.0.1", m_userProxy.serverPort()); }

    std::unique_ptr<ProbeSupervisor> makeSupervisor() {
        Settings s;
        s.singBoxCandidates = QStringList{m_coreLink};
        s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
        s.connectivityCheckHttpsUrl.clear();
        s.connectivityCheckHttpUrl = m_check->url();
        s.proxyJournalPath = m_journal;
        s.guardianPath = QStringLiteral(QV_GUARDIAN);
        return std::make_unique<ProbeSupervisor>(s);
    }

    void writeState(const QJsonArray &services) {
        QVERIFY(standin::writeServices(m_state, services));
    }

    QJsonObject state(const QString &name) const { return standin::service(m_state, name); }

    // A path in the test's directory where nothing is yet.
    QString freshFile(const char *name) const {
        const QString path = m_files.filePath(QLatin1String(name));
        QFile::remove(path);
        return path;
    }

    TunnelStartResult start(ProbeSupervisor &sup) {
        return run(sup.start(kBuild, false, QStringLiteral("line.example.test"), {}, {}, QString(),
                             freePort()));
    }

private Q_SLOTS:
    void initTestCase() {
        m_coreLink = m_files.filePath(QStringLiteral("sing-box"));
        QVERIFY(QFile::link(QStringLiteral(QV_BIN_DIR "/devcore"), m_coreLink));
        m_state = m_files.filePath(QStringLiteral("networksetup.json"));
        m_journal = m_files.filePath(QStringLiteral("home/.quorvane/proxy_journal.json"));
        qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
        m_check = std::make_unique<CheckServer>();
        QVERIFY(m_userProxy.listen(QHostAddress::LocalHost, 0));
    }

    void init() {
        ProxyJournal::remove(m_journal);
        writeState({service("Wi-Fi"), service("Ethernet", userProxy())});
    }

    void journalLivesExactlyAsLongAsTheChange() {
        auto sup = makeSupervisor();
        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(QFileInfo::exists(m_journal));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_journal).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        const auto j = ProxyJournal::read(m_journal);
        QVERIFY(j);
        QCOMPARE(j->port, r.port);
        QCOMPARE(j->clientPid, qint64(::getpid()));
        QCOMPARE(j->corePid, sup->corePid());
        QCOMPARE(j->services.size(), 2);
        QCOMPARE(j->services[1].saved.web,
                 (ProxyEndpointState{true, "127.0.0.1", m_userProxy.serverPort()}));
        QVERIFY(j->services[1].bypassKnown);
        QCOMPARE(j->services[1].bypass, QStringList{"*.corp"});
        QVERIFY(!j->toJson().contains("secret")); // the journal carries no credential
        QTRY_COMPARE(guardiansOf(m_journal).size(), 1);
        // The working directory names its owner, so a later run can tell an orphan.
        crashguard::OwnerRecord owner;
        QVERIFY(crashguard::readOwnerRecord(sup->runtimeDirPath(), &owner));
        QCOMPARE(owner.clientPid, qint64(::getpid()));
        QCOMPARE(owner.corePid, sup->corePid());

        runVoid(sup->stop());
        QVERIFY(!QFileInfo::exists(m_journal));
        QTRY_VERIFY(guardiansOf(m_journal).isEmpty()); // a clean stop ends the guardian
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
    }

    void refusedChangeIsNotReportedAsSet() {
        ScopedEnv refuse("NETWORKSETUP_FAIL_SET", "14");
        auto sup = makeSupervisor();
        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("系统代理未能设置")), qPrintable(r.message));
        QVERIFY(r.message.endsWith(QStringLiteral("127.0.0.1:%1").arg(r.port)));
        QVERIFY(!r.message.contains(QStringLiteral("系统代理 127.0.0.1")));
        const auto j = ProxyJournal::read(m_journal);
        QVERIFY(j);
        QVERIFY(j->services.isEmpty()); // nothing changed: only the running core is recorded
        QCOMPARE(j->corePid, sup->corePid());
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
        runVoid(sup->stop());
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // The tool goes away right after it pointed Wi-Fi's web proxy at the port (the other changes
    // run at the same time and may or may not get through): every service changed stays covered
    // by the journal (a restore cannot run either now).
    void toolVanishingMidServiceKeepsItJournalled() {
        const QString tool = m_files.filePath(QStringLiteral("vanishing-networksetup"));
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n\"" QV_FIXTURES_DIR "/bin/networksetup\" \"$@\"\nrc=$?\n"
                     "[ \"$1\" = -setwebproxy ] && rm -f \"$0\"\nexit $rc\n");
        script.close();
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        auto sup = makeSupervisor();
        sup->mutableSettings().networksetupPath = tool;
        const int port = freePort();
        runVoid(sup->_applyDesktopSystemProxy(port));
        QCOMPARE(state("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", port));
        auto j = ProxyJournal::read(m_journal);
        QVERIFY(j);
        QStringList covered;
        for (const ProxyJournal::Service &s : j->services)
            covered << s.saved.service;
        for (const char *name : {"Wi-Fi", "Ethernet"}) {
            bool changed = false;
            for (const char *kind : {"web", "secureWeb", "socks"})
                changed = changed || state(name)[kind].toObject()["port"].toInt() == port;
            QCOMPARE(covered.contains(QLatin1String(name)), changed);
        }
        runVoid(sup->_restoreDesktopSystemProxy());
        QVERIFY(QFileInfo::exists(m_journal)); // kept for a replay
        ProxyJournal::remove(m_journal);
        QTRY_VERIFY(guardiansOf(m_journal).isEmpty());
    }

    // A client that dies while the core checks its document must leave a directory that the next
    // run recognises as an orphan: the owner is recorded before the core is first run.
    void workingDirectoryIsOwnedBeforeTheCheck() {
        const QString core = m_files.filePath(QStringLiteral("owner-echo/sing-box"));
        QVERIFY(QDir().mkpath(QFileInfo(core).path()));
        QFile script(core);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\ntr -d '\\n' < \"$(dirname \"$3\")/owner.json\" >&2\nexit 1\n");
        script.close();
        QFile::setPermissions(core, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        auto sup = makeSupervisor();
        sup->mutableSettings().singBoxCandidates = QStringList{core};
        const TunnelStartResult r = start(*sup);
        QVERIFY(!r.ok);
        const QString prefix = QStringLiteral("路由配置校验未通过：");
        QVERIFY2(r.message.startsWith(prefix), qPrintable(r.message));
        const QJsonObject owner =
            QJsonDocument::fromJson(r.message.mid(prefix.size()).toUtf8()).object();
        QCOMPARE(owner["clientPid"].toInteger(), qint64(::getpid()));
        QCOMPARE(owner["corePid"].toInteger(), 0);
    }

    // A restart re-points the services one call at a time, and a service may have gone inactive
    // meanwhile: a replay must also switch off what still points at the connection's earlier port.
    void replayCoversTheEarlierPortOfARestart() {
        auto sup = makeSupervisor();
        const int first = freePort();
        runVoid(sup->_applyDesktopSystemProxy(first));
        int second = freePort();
        while (second == first)
            second = freePort();
        runVoid(sup->_applyDesktopSystemProxy(second));
        const auto j = ProxyJournal::read(m_journal);
        QVERIFY(j);
        QCOMPARE(j->port, second);
        QCOMPARE(j->formerPorts, QList<int>{first});
        // The client dies with Wi-Fi's secure web proxy not yet moved to the new port.
        QJsonObject wifi = state("Wi-Fi");
        wifi["secureWeb"] = proxy(true, "127.0.0.1", first);
        writeState({wifi, state("Ethernet")});

        auto next = makeSupervisor(); // the next run of this client
        runVoid(next->recoverFromPreviousRun());
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(state("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
        QVERIFY(!QFileInfo::exists(m_journal));
        QTRY_VERIFY(guardiansOf(m_journal).isEmpty());
    }

    void leftJournalIsReplayedAtStart() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const int dead = probe.serverPort();
        probe.close();
        // A run that died (its guardian too) left Wi-Fi and Ethernet on its port; since then the
        // user pointed Ethernet's web proxy somewhere else.
        QJsonObject wifi = service("Wi-Fi", proxy(true, "127.0.0.1", dead));
        wifi["socks"] = proxy(true, "127.0.0.1", dead);
        QJsonObject eth = service("Ethernet", proxy(true, "10.7.7.7", 8080));
        eth["socks"] = proxy(true, "127.0.0.1", dead);
        writeState({wifi, eth});
        ProxyJournal j;
        j.port = dead;
        j.clientPid = 999999;
        for (const char *name : {"Wi-Fi", "Ethernet"}) {
            ProxyJournal::Service s;
            s.saved.service = QLatin1String(name);
            j.services << s;
        }
        QVERIFY(j.write(m_journal));

        auto sup = makeSupervisor();
        runVoid(sup->recoverFromPreviousRun());
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Wi-Fi")["socks"].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), proxy(true, "10.7.7.7", 8080));
        QCOMPARE(state("Ethernet")["socks"].toObject()["enabled"].toBool(), false);
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // A live client's journal is left alone; a pid that now names a process started after the
    // journal was written (pid reuse after a reboot) is a dead client's, and replayed.
    void journalOfALivePidIsReplayedOnlyWhenItIsAnotherProcess_data() {
        QTest::addColumn<int>(
            "startTime"); // of the client, as recorded: 0 unknown, 1 same, 2 later
        QTest::addColumn<bool>("replayed");
        QTest::addRow("same client") << 1 << false;
        QTest::addRow("start time not recorded") << 0 << false;
        QTest::addRow("pid reused by a later process") << 2 << true;
    }

    void journalOfALivePidIsReplayedOnlyWhenItIsAnotherProcess() {
        QFETCH(int, startTime);
        QFETCH(bool, replayed);
        QProcess other; // a process that is still running under the journal's pid
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        writeState({service("Wi-Fi", proxy(true, "127.0.0.1", 40001))});
        ProxyJournal j;
        j.port = 40001;
        j.clientPid = other.processId();
        const qint64 started = crashguard::processStartTime(other.processId());
        QVERIFY(started > 0);
        j.clientStartTime = startTime == 0 ? 0 : startTime == 1 ? started : started - 1;
        ProxyJournal::Service s;
        s.saved.service = QStringLiteral("Wi-Fi");
        j.services << s;
        QVERIFY(j.write(m_journal));

        auto sup = makeSupervisor();
        runVoid(sup->recoverFromPreviousRun());
        QCOMPARE(!QFileInfo::exists(m_journal), replayed);
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), !replayed);
        other.kill();
        other.waitForFinished();
        ProxyJournal::remove(m_journal);
    }

    // A stop that arrives while the start points the services at the port wins: the start reports
    // failure and nothing stays applied.
    void stopDuringTheSystemProxyStepWins() {
        const QString log = freshFile("stop-during-apply.log");
        ScopedEnv logging("NETWORKSETUP_LOG", log.toUtf8());
        ScopedEnv slow("NETWORKSETUP_DELAY_MS", "100");
        auto sup = makeSupervisor();
        std::optional<TunnelStartResult> started;
        startInto(sup.get(), freePort(), &started);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<QStringList> calls = loggedCalls(log);
                return started || std::any_of(calls.begin(), calls.end(), [](const QStringList &c) {
                           return c.value(0) == QLatin1String("-setwebproxy");
                       });
            },
            30000));
        QVERIFY(!started);
        bool stopped = false;
        stopInto(sup.get(), &stopped);
        QVERIFY(QTest::qWaitFor([&] { return started && stopped; }, 30000));
        QVERIFY2(!started->ok, qPrintable(started->message));
        QCOMPARE(started->port, 0);
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(state("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
        QVERIFY(!sup->hasCore());
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // Another program takes the port between the probe and the core's bind: the start never
    // points the system proxy at it, and fails cleanly (our core cannot bind) or runs on a port
    // our core serves.
    void foreignListenerIsNeverTakenForTheCore() {
        const QString log = freshFile("foreign.log");
        ScopedEnv logging("NETWORKSETUP_LOG", log.toUtf8());
        ScopedEnv late("DEVCORE_BIND_DELAY_MS", "700");
        auto sup = makeSupervisor();
        const int port = freePort();
        std::optional<TunnelStartResult> started;
        startInto(sup.get(), port, &started);
        QVERIFY(QTest::qWaitFor([&] { return started || sup->hasCore(); }, 20000));
        QVERIFY(!started);
        LoopbackProxy foreign(port); // a working proxy, so a tunnel check through it passes
        QVERIFY(foreign.listening());
        QVERIFY(QTest::qWaitFor([&] { return started.has_value(); }, 30000));

        QVERIFY(!pointedAt(loggedCalls(log), port));
        QVERIFY(foreign.requestLines.isEmpty()); // not even the tunnel check went to it
        if (started->ok) {
            QVERIFY(started->port != port);
            QVERIFY(sup->coreServing());
            runVoid(sup->stop());
        } else {
            QVERIFY2(started->message.startsWith(QStringLiteral("核心启动失败：")),
                     qPrintable(started->message));
            QVERIFY(!sup->coreServing());
            QVERIFY(!sup->hasCore());
            QVERIFY(sup->runtimeDirPath().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // The preferred port is busy, so the system hands out another; a program takes that one
    // too before the core binds it: the start goes on once more on a new port instead of failing.
    void fallbackPortTakenBeforeTheBindIsRetried() {
        const QString log = freshFile("fallback.log");
        ScopedEnv logging("NETWORKSETUP_LOG", log.toUtf8());
        ScopedEnv late("DEVCORE_BIND_DELAY_MS", "700");
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
        const int preferred = busy.serverPort();
        QList<int> mixedPorts; // one per attempt
        const auto build = [&mixedPorts](int mixed, int api, bool, const QString &secret) {
            mixedPorts << mixed;
            return coreDocument(mixed, api, secret);
        };
        auto sup = makeSupervisor();
        std::optional<TunnelStartResult> started;
        startWithInto(sup.get(), build, preferred, &started);
        QVERIFY(QTest::qWaitFor([&] { return started || sup->hasCore(); }, 20000));
        QVERIFY(!started);
        QCOMPARE(mixedPorts.size(), 1);
        const int fallback = mixedPorts[0];
        QVERIFY(fallback != preferred);
        LoopbackProxy foreign(fallback);
        QVERIFY(foreign.listening());
        QVERIFY(QTest::qWaitFor([&] { return started.has_value(); }, 30000));

        QVERIFY2(started->ok, qPrintable(started->message));
        QCOMPARE(mixedPorts.size(), 2);
        QCOMPARE(started->port, mixedPorts[1]);
        QVERIFY(started->port != fallback && started->port != preferred);
        QVERIFY(sup->coreServing());
        QVERIFY(!pointedAt(loggedCalls(log), fallback));
        QVERIFY(foreign.requestLines.isEmpty());
        QCOMPARE(state("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", started->port));
        runVoid(sup->stop());
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // Sharing with the LAN, the core listens on every address: a port taken on another local
    // address is busy for it, so another port is chosen instead of a start that fails.
    void preferredPortIsProbedWhereTheCoreListens() {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const int taken = other.serverPort();
        auto sup = makeSupervisor();
        sup->setMixedListenAddress(QStringLiteral("0.0.0.0"));
        const auto lan = [](int mixed, int api, bool, const QString &secret) {
            return lanDocument(mixed, api, secret);
        };
        const TunnelStartResult r = run(
            sup->start(lan, false, QStringLiteral("line.example.test"), {}, {}, QString(), taken));
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(r.port != taken);
        runVoid(sup->stop());
    }

    // networksetup refuses the restore's changes: the services still point at the port, so the
    // journal stays, and the next start replays it.
    void refusedRestoreKeepsTheJournalForTheNextStart() {
        auto sup = makeSupervisor();
        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        {
            ScopedEnv refuse("NETWORKSETUP_FAIL_SET", "14");
            runVoid(sup->stop());
        }
        QVERIFY(QFileInfo::exists(m_journal));
        QCOMPARE(state("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", r.port));
        const auto j = ProxyJournal::read(m_journal);
        QVERIFY(j);
        QCOMPARE(j->services.size(), 2);
        QCOMPARE(j->corePid, 0); // the core is gone all the same

        auto next = makeSupervisor();
        runVoid(next->recoverFromPreviousRun());
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
        QVERIFY(!QFileInfo::exists(m_journal));
        QTRY_VERIFY(guardiansOf(m_journal).isEmpty());
    }

    // A journal that cannot be replayed is kept for every later start, and the user is told
    // once, at the third start that fails.
    void journalThatKeepsFailingIsReportedOnce() {
        ScopedEnv refuse("NETWORKSETUP_FAIL_SET", "14");
        writeState({service("Wi-Fi", proxy(true, "127.0.0.1", 40002))});
        ProxyJournal j;
        j.port = 40002;
        j.clientPid = 999999;
        ProxyJournal::Service s;
        s.saved.service = QStringLiteral("Wi-Fi");
        j.services << s;
        QVERIFY(j.write(m_journal));
        QStringList notices;
        for (int i = 0; i < 4; ++i) {
            auto sup = makeSupervisor();
            runVoid(sup->recoverFromPreviousRun());
            notices << sup->takeRecoveryNotice();
            QVERIFY(QFileInfo::exists(m_journal));
        }
        QVERIFY(notices[0].isEmpty());
        QVERIFY(notices[1].isEmpty());
        QVERIFY(notices[2].contains(QStringLiteral("未能恢复系统代理设置")));
        QVERIFY(notices[3].isEmpty());
        QCOMPARE(ProxyJournal::read(m_journal)->replayFailures, 4);
    }

    // A dead run's journal that could not be replayed (three start-ups in a row were refused)
    // still holds what the user had: the next connect carries it over instead of taking the dead
    // run's proxy for the user's own, and its disconnect hands back exactly the user's settings,
    // also on a service that is inactive now.
    void staleJournalIsCarriedOverByTheNextConnect() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const int dead = probe.serverPort();
        probe.close();
        QJsonObject wifi = service("Wi-Fi", proxy(true, "127.0.0.1", dead));
        wifi["secureWeb"] = proxy(true, "127.0.0.1", dead);
        wifi["socks"] = proxy(true, "127.0.0.1", dead);
        wifi["bypass"] = QJsonArray::fromStringList(quorvaneBypassDomains());
        QJsonObject usb = service("USB LAN", proxy(true, "127.0.0.1", dead));
        usb["ip"] = QJsonValue::Null;
        writeState({wifi, usb});
        ProxyJournal j;
        j.port = dead;
        j.clientPid = 999999;
        ProxyJournal::Service savedWifi;
        savedWifi.saved.service = QStringLiteral("Wi-Fi");
        savedWifi.saved.web = {true, QStringLiteral("127.0.0.1"), int(m_userProxy.serverPort())};
        savedWifi.bypassKnown = true;
        savedWifi.bypass = QStringList{QStringLiteral("*.corp")};
        ProxyJournal::Service savedUsb;
        savedUsb.saved.service = QStringLiteral("USB LAN");
        j.services << savedWifi << savedUsb;
        QVERIFY(j.write(m_journal));

        auto sup = makeSupervisor();
        {
            ScopedEnv refuse("NETWORKSETUP_FAIL_SET", "14");
            for (int i = 0; i < 2; ++i)
                runVoid(makeSupervisor()->recoverFromPreviousRun());
            runVoid(sup->recoverFromPreviousRun());
        }
        QCOMPARE(ProxyJournal::read(m_journal)->replayFailures, 3);
        QVERIFY(!sup->takeRecoveryNotice().isEmpty());

        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(state("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", r.port));
        runVoid(sup->stop());

        QCOMPARE(state("Wi-Fi")["web"].toObject(), userProxy());
        for (const char *kind : {"secureWeb", "socks"})
            QCOMPARE(state("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Wi-Fi")["bypass"].toArray(), QJsonArray{"*.corp"});
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(state("USB LAN")[kind].toObject()["enabled"].toBool(), false);
        QVERIFY(!QFileInfo::exists(m_journal));
        QTRY_VERIFY(guardiansOf(m_journal).isEmpty());
    }

    // The stop's changes are started together (a clean quit must fit the host's fallback with
    // several services, each call taking a while): a stand-in lets its switch-off calls through
    // only once all five of them are running at once, and fails them otherwise.
    void restoreStartsItsChangesTogether() {
        auto sup = makeSupervisor();
        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        const QString barrier = freshFile("barrier");
        QVERIFY(QDir().mkpath(barrier));
        const QString tool = freshFile("together-networksetup");
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "case \"$1\" in -set*state)\n"
                     "  : > \"$BARRIER/$$\"; i=0\n"
                     "  while [ \"$(ls \"$BARRIER\" | wc -l)\" -lt 5 ]; do\n"
                     "    i=$((i+1)); [ $i -gt 100 ] && exit 1; sleep 0.05\n"
                     "  done;;\n"
                     "esac\n"
                     "exec \"" QV_FIXTURES_DIR "/bin/networksetup\" \"$@\"\n");
        script.close();
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        sup->mutableSettings().networksetupPath = tool;
        {
            ScopedEnv gate("BARRIER", barrier.toUtf8());
            runVoid(sup->stop());
        }
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(state("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // The keep-alive's pass runs one read-only process when the proxies in force are ours, and
    // repairs them when another program switched them off.
    void keepAlivePassChangesNothingUnlessNeeded() {
        auto sup = makeSupervisor();
        sup->mutableSettings().scutilPath = QStringLiteral(QV_FIXTURES_DIR "/bin/scutil");
        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        const QString tools = freshFile("keep-alive-networksetup.log");
        const QString reads = freshFile("keep-alive-scutil.log");
        ScopedEnv logTools("NETWORKSETUP_LOG", tools.toUtf8());
        ScopedEnv logReads("SCUTIL_LOG", reads.toUtf8());
        runVoid(sup->ensureDesktopSystemProxy());
        QVERIFY(loggedCalls(tools).isEmpty());
        QCOMPARE(loggedCalls(reads), (QList<QStringList>{{QStringLiteral("--proxy")}}));

        QJsonObject wifi = state("Wi-Fi");
        wifi["web"] = proxy(false, "127.0.0.1", r.port);
        writeState({wifi, state("Ethernet")});
        runVoid(sup->ensureDesktopSystemProxy());
        QCOMPARE(state("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", r.port));
        runVoid(sup->stop());
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
    }

    // A keep-alive re-apply overlapping a connection's apply: the restore after them waits for
    // both and puts the user's saved proxies back.
    void overlappingAppliesAreRestoredAsOne() {
        ScopedEnv slow("NETWORKSETUP_DELAY_MS", "40");
        auto sup = makeSupervisor();
        const int port = freePort();
        bool first = false;
        bool second = false;
        applyInto(sup.get(), port, &first);
        applyInto(sup.get(), port, &second);
        QVERIFY(QTest::qWaitFor([&] { return first; }, 30000));
        runVoid(sup->_restoreDesktopSystemProxy());
        QVERIFY(QTest::qWaitFor([&] { return second; }, 30000));
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(state("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
        QVERIFY(!QFileInfo::exists(m_journal));
    }

    // A restart that fails leaves no core on the old port; the keep-alive's re-apply must not
    // point the services back at that dead port.
    void failedRestartIsNotReappliedToTheDeadPort_data() {
        QTest::addColumn<QString>("failure");
        QTest::addRow("check rejects") << QStringLiteral("rejected");
        QTest::addRow("core missing") << QStringLiteral("missing");
        QTest::addRow("sample profile") << QStringLiteral("sample");
    }

    void failedRestartIsNotReappliedToTheDeadPort() {
        QFETCH(QString, failure);
        auto sup = makeSupervisor();
        const TunnelStartResult r = start(*sup);
        QVERIFY2(r.ok, qPrintable(r.message));
        if (failure == QLatin1String("missing"))
            sup->mutableSettings().singBoxCandidates =
                QStringList{m_files.filePath(QStringLiteral("nowhere/sing-box"))};
        const bool sample = failure == QLatin1String("sample");
        const TunnelStartResult again =
            run(sup->start(failure == QLatin1String("rejected") ? kRejected : kBuild, sample,
                           QStringLiteral("x.test"), {}, {}, QString(), freePort()));
        QVERIFY(!again.ok);
        QCOMPARE(sup->activePort(), 0);
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
        runVoid(sup->ensureDesktopSystemProxy());
        QCOMPARE(state("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
        QCOMPARE(state("Ethernet")["web"].toObject(), userProxy());
        QVERIFY(!QFileInfo::exists(m_journal));
        runVoid(sup->stop());
    }
};

QTEST_GUILESS_MAIN(TestCrashRecovery)
#include "tst_crash_recovery.moc"
