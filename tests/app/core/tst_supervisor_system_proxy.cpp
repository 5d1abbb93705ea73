// System proxy apply, save and restore through the networksetup stand-in, whose state file is
// read back after each step.

#include "support/standin_state.h"
#include "support/supervisor_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace supervisor_test;

namespace {

QJsonObject proxy(bool enabled, const QString &server = {}, int port = 0) {
    return QJsonObject{{"enabled", enabled}, {"server", server}, {"port", port}};
}

QJsonObject service(const QString &name, bool enabled, const QJsonValue &ip,
                    const QJsonObject &web = proxy(false),
                    const QJsonObject &secureWeb = proxy(false),
                    const QJsonObject &socks = proxy(false)) {
    return QJsonObject{{"name", name},
                       {"enabled", enabled},
                       {"ip", ip},
                       {"web", web},
                       {"secureWeb", secureWeb},
                       {"socks", socks},
                       {"bypass", QJsonArray{"old.example"}}};
}

const QStringList kBypass{"127.0.0.1",  "localhost",     "192.168.0.0/16",
                          "10.0.0.0/8", "172.16.0.0/12", "*.local"};

} // namespace

class TestSupervisorSystemProxy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appliesToActiveServicesAndRestores();
    void restartKeepsFirstSnapshots();
    void nextApplyFollowsChangedServices();
    void ownPortIsSwitchedOffNotRestored();
    void serviceActiveOnlyLaterIsSwitchedOff();
    void noActiveServiceChangesNothing();
    void failingToolLeavesStateConsistent_data();
    void failingToolLeavesStateConsistent();
    void stopRestoresBeforeForgettingPort();
    void restoreDuringApplyWinsOverIt();

private:
    void writeState(const QJsonArray &services);
    QJsonObject serviceState(const QString &name) const;
    QList<QStringList> calls() const;
    Settings settings() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_state;
    QString m_log;
};

void TestSupervisorSystemProxy::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_state = m_dir->filePath(QStringLiteral("state.json"));
    m_log = m_dir->filePath(QStringLiteral("calls.log"));
    qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
    qputenv("NETWORKSETUP_LOG", m_log.toUtf8());
    qunsetenv("NETWORKSETUP_FAIL_SET");
    qunsetenv("NETWORKSETUP_FAIL_LIST");
}

void TestSupervisorSystemProxy::cleanup() {
    qunsetenv("NETWORKSETUP_FAIL_SET");
    qunsetenv("NETWORKSETUP_FAIL_LIST");
}

void TestSupervisorSystemProxy::writeState(const QJsonArray &services) {
    QVERIFY(standin::writeServices(m_state, services));
}

QJsonObject TestSupervisorSystemProxy::serviceState(const QString &name) const {
    return standin::service(m_state, name);
}

QList<QStringList> TestSupervisorSystemProxy::calls() const {
    return standin::calls(m_log);
}

Settings TestSupervisorSystemProxy::settings() const {
    Settings s;
    s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
    return s;
}

void TestSupervisorSystemProxy::appliesToActiveServicesAndRestores() {
    QTcpServer liveProxy; // a proxy the user had before, still running
    QVERIFY(liveProxy.listen(QHostAddress::LocalHost, 0));
    const int live = liveProxy.serverPort();
    const int dead = freePort();
    writeState({service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", live),
                        proxy(false, "127.0.0.1", live), proxy(true, "localhost", live)),
                service("Ethernet", true, "10.1.2.3", proxy(true, "127.0.0.1", dead)),
                service("Thunderbolt Bridge", true, QJsonValue::Null),
                service("USB LAN", true, "0.0.0.0"),
                service("Bluetooth PAN", false, "192.168.9.9")});

    ProbeSupervisor sup(settings());
    const int port = freePort();
    sup.setActivePort(port);
    runVoid(sup.ensureDesktopSystemProxy());
    QVERIFY(sup.proxyApplied());
    QCOMPARE(sup.snapshots().size(), 2);
    QCOMPARE(sup.snapshots()[0].service, QStringLiteral("Wi-Fi"));
    QCOMPARE(sup.snapshots()[0].web, (ProxyEndpointState{true, "127.0.0.1", live}));
    QCOMPARE(sup.snapshots()[0].secureWeb, (ProxyEndpointState{false, "127.0.0.1", live}));
    QCOMPARE(sup.snapshots()[1].web, (ProxyEndpointState{true, "127.0.0.1", dead}));

    for (const char *name : {"Wi-Fi", "Ethernet"}) {
        const QJsonObject s = serviceState(QString::fromLatin1(name));
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(s[kind].toObject(), proxy(true, "127.0.0.1", port));
        QCOMPARE(s["bypass"].toArray().toVariantList(), QVariant(kBypass).toList());
    }
    for (const char *name : {"Thunderbolt Bridge", "USB LAN", "Bluetooth PAN"}) {
        const QJsonObject s = serviceState(QString::fromLatin1(name));
        QCOMPARE(s["web"].toObject(), proxy(false));
        QCOMPARE(s["bypass"].toArray(), QJsonArray{"old.example"});
    }
    // Neither the notice line nor the disabled service is asked for its addresses (the calls run
    // together, so in any order).
    QStringList infoAsked;
    for (const QStringList &c : calls()) {
        if (c.value(0) == QLatin1String("-getinfo"))
            infoAsked << c.value(1);
    }
    infoAsked.sort();
    QCOMPARE(infoAsked, (QStringList{"Ethernet", "Thunderbolt Bridge", "USB LAN", "Wi-Fi"}));

    runVoid(sup._restoreDesktopSystemProxy());
    QVERIFY(!sup.proxyApplied());
    QVERIFY(sup.snapshots().isEmpty());
    const QJsonObject wifi = serviceState("Wi-Fi");
    QCOMPARE(wifi["web"].toObject(), proxy(true, "127.0.0.1", live));
    QCOMPARE(wifi["secureWeb"].toObject()["enabled"].toBool(), false);
    QCOMPARE(wifi["socks"].toObject(), proxy(true, "localhost", live));
    // The saved proxy no longer answers: switched off rather than pointed at nothing.
    QCOMPARE(serviceState("Ethernet")["web"].toObject()["enabled"].toBool(), false);
    QCOMPARE(serviceState("Ethernet")["socks"].toObject()["enabled"].toBool(), false);

    // A second restore has nothing to do and runs no command.
    const qsizetype before = calls().size();
    runVoid(sup._restoreDesktopSystemProxy());
    QCOMPARE(calls().size(), before);
}

void TestSupervisorSystemProxy::restartKeepsFirstSnapshots() {
    QTcpServer liveProxy;
    QVERIFY(liveProxy.listen(QHostAddress::LocalHost, 0));
    writeState(
        {service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", liveProxy.serverPort()))});
    ProbeSupervisor sup(settings());
    const int first = freePort();
    runVoid(sup._applyDesktopSystemProxy(first));
    const int second = first == 65535 ? first - 1 : first + 1;
    runVoid(sup._applyDesktopSystemProxy(second));
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", second));
    QCOMPARE(sup.snapshots().size(), 1);
    QCOMPARE(sup.snapshots()[0].web.port, liveProxy.serverPort());
    // Only the first apply read the settings.
    int reads = 0;
    for (const QStringList &c : calls())
        reads += c.value(0) == QLatin1String("-getwebproxy");
    QCOMPARE(reads, 1);

    runVoid(sup._restoreDesktopSystemProxy());
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject(),
             proxy(true, "127.0.0.1", liveProxy.serverPort()));
}

// The next apply reads the services it saw last together with the listing; one that has gone
// meanwhile is not touched and a new one is read and set like the others.
void TestSupervisorSystemProxy::nextApplyFollowsChangedServices() {
    QTcpServer liveProxy;
    QVERIFY(liveProxy.listen(QHostAddress::LocalHost, 0));
    const int live = liveProxy.serverPort();
    writeState({service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", live)),
                service("Ethernet", true, "10.1.2.3")});
    ProbeSupervisor sup(settings());
    runVoid(sup._applyDesktopSystemProxy(freePort()));
    runVoid(sup._restoreDesktopSystemProxy());

    writeState({serviceState("Wi-Fi"),
                service("USB LAN", true, "10.9.8.7", proxy(true, "127.0.0.1", live))});
    const qsizetype before = calls().size();
    const int port = freePort();
    runVoid(sup._applyDesktopSystemProxy(port));
    QVERIFY(sup.proxyApplied());
    QCOMPARE(sup.snapshots().size(), 2);
    QCOMPARE(sup.snapshots()[0].service, QStringLiteral("Wi-Fi"));
    QCOMPARE(sup.snapshots()[1].service, QStringLiteral("USB LAN"));
    QCOMPARE(sup.snapshots()[1].web, (ProxyEndpointState{true, "127.0.0.1", live}));
    for (const char *name : {"Wi-Fi", "USB LAN"})
        QCOMPARE(serviceState(QString::fromLatin1(name))["web"].toObject(),
                 proxy(true, "127.0.0.1", port));
    for (const QStringList &c : calls().mid(before))
        QVERIFY2(!(c.value(0).startsWith(QLatin1String("-set")) && c.contains("Ethernet")),
                 qPrintable(c.join(u' ')));

    runVoid(sup._restoreDesktopSystemProxy());
    QCOMPARE(serviceState("USB LAN")["web"].toObject(), proxy(true, "127.0.0.1", live));
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", live));
}

void TestSupervisorSystemProxy::ownPortIsSwitchedOffNotRestored() {
    // Left over from a run that never restored: the saved setting is our own port, which listens.
    QTcpServer ours;
    QVERIFY(ours.listen(QHostAddress::LocalHost, 0));
    const int port = ours.serverPort();
    writeState({service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", port),
                        proxy(true, "localhost", port), proxy(true, "127.0.0.1", port))});
    ProbeSupervisor sup(settings());
    sup.setActivePort(port);
    runVoid(sup.ensureDesktopSystemProxy());
    runVoid(sup._restoreDesktopSystemProxy());
    for (const char *kind : {"web", "secureWeb", "socks"})
        QCOMPARE(serviceState("Wi-Fi")[kind].toObject()["enabled"].toBool(), false);
}

void TestSupervisorSystemProxy::serviceActiveOnlyLaterIsSwitchedOff() {
    writeState({service("Wi-Fi", true, "192.168.1.23"),
                service("Ethernet", true, QJsonValue::Null, proxy(true, "127.0.0.1", 1))});
    ProbeSupervisor sup(settings());
    const int port = freePort();
    sup.setActivePort(port);
    runVoid(sup.ensureDesktopSystemProxy());
    QCOMPARE(sup.snapshots().size(), 1);

    // The machine moves to the cable: the next re-assertion points Ethernet at us too.
    QJsonObject eth = serviceState("Ethernet");
    eth["ip"] = "10.1.2.3";
    writeState({serviceState("Wi-Fi"), eth});
    runVoid(sup.ensureDesktopSystemProxy());
    QCOMPARE(serviceState("Ethernet")["socks"].toObject(), proxy(true, "127.0.0.1", port));
    QCOMPARE(sup.snapshots().size(), 1);

    runVoid(sup._restoreDesktopSystemProxy());
    for (const char *name : {"Wi-Fi", "Ethernet"}) {
        for (const char *kind : {"web", "secureWeb", "socks"})
            QCOMPARE(serviceState(QString::fromLatin1(name))[kind].toObject()["enabled"].toBool(),
                     false);
    }
}

void TestSupervisorSystemProxy::noActiveServiceChangesNothing() {
    writeState({service("Thunderbolt Bridge", true, QJsonValue::Null),
                service("Wi-Fi", false, "192.168.1.23")});
    ProbeSupervisor sup(settings());
    runVoid(sup._applyDesktopSystemProxy(freePort()));
    QVERIFY(!sup.proxyApplied());
    QVERIFY(sup.snapshots().isEmpty());
    const QList<QStringList> made = calls();
    const qsizetype before = made.size();
    // The listing, then the one listed service's address with its settings read alongside;
    // nothing is set.
    QCOMPARE(before, 6);
    for (const QStringList &c : made)
        QVERIFY2(c.value(0).startsWith(QLatin1String("-get")) ||
                     c.value(0) == QLatin1String("-listallnetworkservices"),
                 qPrintable(c.join(QLatin1Char(' '))));
    runVoid(sup.stop());
    QCOMPARE(calls().size(), before);
}

void TestSupervisorSystemProxy::failingToolLeavesStateConsistent_data() {
    QTest::addColumn<QString>("tool"); // "" = the stand-in
    QTest::addColumn<QByteArray>("failVariable");
    QTest::addColumn<bool>("applied");

    QTest::addRow("listing fails") << QString() << QByteArray("NETWORKSETUP_FAIL_LIST") << false;
    QTest::addRow("every set fails") << QString() << QByteArray("NETWORKSETUP_FAIL_SET") << true;
    QTest::addRow("tool missing") << QStringLiteral("missing") << QByteArray() << false;
    QTest::addRow("garbage output") << QStringLiteral("garbage") << QByteArray() << false;
    QTest::addRow("empty output") << QStringLiteral("empty") << QByteArray() << false;
}

void TestSupervisorSystemProxy::failingToolLeavesStateConsistent() {
    QFETCH(QString, tool);
    QFETCH(QByteArray, failVariable);
    QFETCH(bool, applied);

    writeState({service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", 1))});
    Settings s = settings();
    if (tool == QLatin1String("missing")) {
        s.networksetupPath = m_dir->filePath(QStringLiteral("no-such-tool"));
    } else if (!tool.isEmpty()) {
        s.networksetupPath = m_dir->filePath(tool);
        QFile f(s.networksetupPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(tool == QLatin1String("garbage")
                    ? "#!/bin/sh\nhead -c 2000 /dev/urandom\nprintf '\\nIP address: \\n*\\n'\n"
                    : "#!/bin/sh\nexit 0\n");
        f.close();
        QFile::setPermissions(s.networksetupPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    if (!failVariable.isEmpty())
        qputenv(failVariable.constData(), "1");

    ProbeSupervisor sup(s);
    runVoid(sup._applyDesktopSystemProxy(freePort()));
    QCOMPARE(sup.proxyApplied(), applied);
    runVoid(sup._restoreDesktopSystemProxy());
    QVERIFY(!sup.proxyApplied());
    QVERIFY(sup.snapshots().isEmpty());
    if (!applied) // nothing was ever changed
        QCOMPARE(serviceState("Wi-Fi")["web"].toObject(), proxy(true, "127.0.0.1", 1));
}

void TestSupervisorSystemProxy::stopRestoresBeforeForgettingPort() {
    QTcpServer ours;
    QVERIFY(ours.listen(QHostAddress::LocalHost, 0));
    const int port = ours.serverPort();
    writeState({service("Wi-Fi", true, "192.168.1.23", proxy(true, "127.0.0.1", port))});
    ProbeSupervisor sup(settings());
    sup.setActivePort(port);
    runVoid(sup.ensureDesktopSystemProxy());
    runVoid(sup.stop());
    QCOMPARE(sup.activePort(), 0);
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject()["enabled"].toBool(), false);
    // Nothing to re-assert once stopped.
    const qsizetype before = calls().size();
    runVoid(sup.ensureDesktopSystemProxy());
    QCOMPARE(calls().size(), before);
}

// A stop while the (slow) tool is still pointing the services at the port: the restore waits for
// the call under way, then puts back the saved settings, and nothing is pointed at the port after.
void TestSupervisorSystemProxy::restoreDuringApplyWinsOverIt() {
    QTcpServer liveProxy;
    QVERIFY(liveProxy.listen(QHostAddress::LocalHost, 0));
    const QJsonObject users = proxy(true, "127.0.0.1", liveProxy.serverPort());
    writeState({service("Wi-Fi", true, "192.168.1.23", users),
                service("Ethernet", true, "10.1.2.3", proxy(false), users)});
    Settings s = settings();
    s.networksetupPath = m_dir->filePath(QStringLiteral("slow-networksetup"));
    QFile script(s.networksetupPath);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n\"" QV_FIXTURES_DIR "/bin/networksetup\" \"$@\"\nrc=$?\n"
                 "case \"$1\" in -set*) sleep 0.3;; esac\nexit $rc\n");
    script.close();
    QFile::setPermissions(s.networksetupPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    ProbeSupervisor sup(s);
    const int port = freePort();
    sup.setActivePort(port);
    std::exception_ptr applyError;
    QCoro::Task<> applying = catchingVoid(sup._applyDesktopSystemProxy(port), &applyError);
    const auto pointing = [this] {
        const QList<QStringList> made = calls();
        return std::any_of(made.cbegin(), made.cend(), [](const QStringList &c) {
            return c.value(0) == QLatin1String("-setwebproxy");
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(pointing(), 10000);
    runVoid(sup._restoreDesktopSystemProxy());
    QCoro::waitFor(std::move(applying));
    QVERIFY(!applyError);

    QVERIFY(!sup.proxyApplied());
    QCOMPARE(serviceState("Wi-Fi")["web"].toObject(), users);
    QCOMPARE(serviceState("Ethernet")["secureWeb"].toObject(), users);
    for (const char *name : {"Wi-Fi", "Ethernet"}) {
        for (const char *kind : {"web", "secureWeb", "socks"}) {
            const QJsonObject now = serviceState(QString::fromLatin1(name))[kind].toObject();
            QVERIFY2(!now["enabled"].toBool() || now["port"].toInt() != port,
                     qPrintable(QStringLiteral("%1 %2").arg(name, kind)));
        }
    }
}

QTEST_GUILESS_MAIN(TestSupervisorSystemProxy)
#include "tst_supervisor_system_proxy.moc"
