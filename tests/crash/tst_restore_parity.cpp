// The client's own restore and the guardian's crash replay hand the services back by the same
// rules: each row of journals and machine states is run through both, against the networksetup
// stand-in, and both must make the same calls and leave the same machine.

#include "support/standin_state.h"
#include "support/supervisor_support.h"

#include "crash/proxy_journal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace supervisor_test;

Q_DECLARE_METATYPE(ProxyJournal)

namespace {

const QString kNetworksetup = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");

QJsonObject endpoint(const ProxyEndpointState &e) {
    return {{"enabled", e.enabled}, {"server", e.server}, {"port", e.port}};
}

QJsonArray jsonList(const QStringList &items) {
    QJsonArray out;
    for (const QString &i : items)
        out.append(i);
    return out;
}

// One service of the stand-in's machine.
QJsonObject machineService(const QString &name, const ProxyEndpointState &web,
                           const ProxyEndpointState &secureWeb, const ProxyEndpointState &socks,
                           const QStringList &bypass = quorvaneBypassDomains()) {
    return {{"name", name},
            {"enabled", true},
            {"ip", "192.168.1.23"},
            {"web", endpoint(web)},
            {"secureWeb", endpoint(secureWeb)},
            {"socks", endpoint(socks)},
            {"bypass", jsonList(bypass)}};
}

// One service of a journal; a bypass list given means it was read before the first apply.
ProxyJournal::Service saved(const QString &name, const ProxyEndpointState &web,
                            const ProxyEndpointState &secureWeb, const ProxyEndpointState &socks,
                            std::optional<QStringList> bypass = std::nullopt) {
    ProxyJournal::Service s;
    s.saved = {name, web, secureWeb, socks};
    s.bypassKnown = bypass.has_value();
    s.bypass = bypass.value_or(QStringList());
    return s;
}

QList<QStringList> sorted(QList<QStringList> calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

QList<QStringList> changesAmong(const QList<QStringList> &calls) {
    QList<QStringList> out;
    for (const QStringList &c : calls)
        if (c.value(0).startsWith(QLatin1String("-set")))
            out << c;
    return sorted(out);
}

struct Outcome {
    QList<QStringList> calls; // every networksetup call, reads included, in any order
    QJsonArray machine;       // the stand-in's services afterwards
    bool complete = false;    // reported every read and change as done
};

} // namespace

// A loopback port that refuses every connection and that no other program can take while the
// test runs: bound, never listening. A port merely found free could be handed to a parallel suite.
class ClosedPort {
public:
    ClosedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class TestRestoreParity : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_state;
    QString m_log;
    QTcpServer m_userProxy; // a proxy the user had before; it answers
    QTcpServer m_tunnel;    // the local port the services point at; the core still listens there
    int m_live = 0;
    int m_port = 0;
    ClosedPort m_closed[3];
    int m_former = 0; // the connection's port before a restart: nobody listens there now
    int m_dead = 0;   // a saved proxy that is gone
    int m_other = 0;  // another program's local proxy

    ProxyEndpointState at(int port, const char *host = "127.0.0.1") const {
        return {true, QLatin1String(host), port};
    }
    static ProxyEndpointState off() { return {}; }

    void writeMachine(const QJsonArray &services) {
        QVERIFY(standin::writeServices(m_state, services));
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    Outcome observed() const {
        Outcome o;
        for (const QStringList &args : standin::calls(m_log))
            if (!args.isEmpty())
                o.calls << args;
        o.calls = sorted(o.calls);
        o.machine = standin::services(m_state);
        return o;
    }

    Outcome viaGuardian(const ProxyJournal &journal, const QJsonArray &machine) {
        writeMachine(machine);
        const QString path = m_dir.filePath(QStringLiteral("guardian/proxy_journal.json"));
        ProxyJournal j = journal;
        j.clientPid = 999999; // a client that is gone
        if (!j.write(path))
            qFatal("cannot write the journal");
        QProcess g;
        g.start(QStringLiteral(QV_GUARDIAN),
                {"recover", "--journal", path, "--networksetup", kNetworksetup});
        const bool finished = g.waitForFinished(30000);
        Outcome o = observed();
        o.complete = finished && g.exitCode() == 0 && !QFile::exists(path);
        return o;
    }

    Outcome viaClient(const ProxyJournal &journal, const QJsonArray &machine) {
        writeMachine(machine);
        Settings s;
        s.networksetupPath = kNetworksetup;
        s.proxyJournalPath = m_dir.filePath(QStringLiteral("client/proxy_journal.json"));
        s.guardianPath = m_dir.filePath(QStringLiteral("no-guardian"));
        ProbeSupervisor sup(s);
        sup.adoptJournal(journal);
        runVoid(sup._restoreDesktopSystemProxy());
        Outcome o = observed();
        o.complete = sup.journalServices().isEmpty();
        return o;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_state = m_dir.filePath(QStringLiteral("networksetup.json"));
        m_log = m_dir.filePath(QStringLiteral("networksetup.log"));
        qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
        qputenv("NETWORKSETUP_LOG", m_log.toUtf8());
        QVERIFY(m_userProxy.listen(QHostAddress::LocalHost, 0));
        QVERIFY(m_tunnel.listen(QHostAddress::LocalHost, 0));
        m_live = m_userProxy.serverPort();
        m_port = m_tunnel.serverPort();
        m_former = m_closed[0].port();
        m_dead = m_closed[1].port();
        m_other = m_closed[2].port();
        QVERIFY(m_former > 0 && m_dead > 0 && m_other > 0);
    }

    void bothMakeTheSameCalls_data() {
        QTest::addColumn<ProxyJournal>("journal");
        QTest::addColumn<QJsonArray>("machine"); // as the restore finds it
        QTest::addColumn<QList<QStringList>>("changes");

        const QString wifi = QStringLiteral("Wi-Fi");
        const QString live = QString::number(m_live);
        const QStringList bypass = quorvaneBypassDomains();
        const auto journal = [this](QList<ProxyJournal::Service> services,
                                    QList<int> formerPorts = {}) {
            ProxyJournal j;
            j.port = m_port;
            j.formerPorts = formerPorts;
            j.services = services;
            return j;
        };
        const QJsonArray allOurs{machineService(wifi, at(m_port), at(m_port), at(m_port))};
        const QList<QStringList> allOff{{"-setwebproxystate", wifi, "off"},
                                        {"-setsecurewebproxystate", wifi, "off"},
                                        {"-setsocksfirewallproxystate", wifi, "off"}};

        QTest::addRow("still ours: a saved proxy that answers is put back, one that was off "
                      "stays off")
            << journal({saved(wifi, at(m_live), off(), at(m_live, "localhost"))}) << allOurs
            << QList<QStringList>{{"-setsecurewebproxystate", wifi, "off"},
                                  {"-setsocksfirewallproxy", wifi, "localhost", live},
                                  {"-setwebproxy", wifi, "127.0.0.1", live}};
        QTest::addRow("saved proxy gone: switched off")
            << journal({saved(wifi, at(m_dead), at(m_dead), at(m_dead, "localhost"))}) << allOurs
            << allOff;
        QTest::addRow("saved proxy on our own port: switched off, though it answers")
            << journal({saved(wifi, at(m_port), at(m_port, "localhost"), off())}) << allOurs
            << allOff;
        QTest::addRow("changed by the user meanwhile: left alone")
            << journal({saved(wifi, at(m_live), at(m_live), at(m_live))})
            << QJsonArray{machineService(wifi, {true, "10.1.1.1", 3128},
                                         {false, "127.0.0.1", m_port}, at(m_port))}
            << QList<QStringList>{{"-setsocksfirewallproxy", wifi, "127.0.0.1", live}};
        QTest::addRow("earlier port of a restarted connection is ours too")
            << journal({saved(wifi, off(), at(m_dead), at(m_live))}, {m_former})
            << QJsonArray{machineService(wifi, at(m_former), at(m_port), at(m_other))}
            << QList<QStringList>{{"-setsecurewebproxystate", wifi, "off"},
                                  {"-setwebproxystate", wifi, "off"}};
        ProxyJournal::Service late = saved(wifi, at(m_live), at(m_live), at(m_live));
        late.hasSnapshot = false; // active only after the first apply
        QTest::addRow("service without a snapshot: switched off")
            << journal({late}) << allOurs << allOff;
        QTest::addRow("bypass list still ours: put back")
            << journal(
                   {saved(wifi, off(), off(), off(), QStringList{"*.corp.example", "10.0.0.0/16"})})
            << allOurs
            << allOff + QList<QStringList>{
                            {"-setproxybypassdomains", wifi, "*.corp.example", "10.0.0.0/16"}};
        QTest::addRow("bypass list the user set since: kept")
            << journal({saved(wifi, off(), off(), off(), QStringList{"*.corp.example"})})
            << QJsonArray{machineService(wifi, at(m_port), at(m_port), at(m_port),
                                         {"user.example"})}
            << allOff;
        QTest::addRow("bypass list never read: left alone")
            << journal({saved(wifi, off(), off(), off())}) << allOurs << allOff;
        QTest::addRow("empty saved bypass list: cleared with Empty")
            << journal({saved(wifi, off(), off(), off(), QStringList{})}) << allOurs
            << allOff + QList<QStringList>{{"-setproxybypassdomains", wifi, "Empty"}};
        QTest::addRow("several services, each by its own rule")
            << journal({saved(QStringLiteral("Ethernet"), at(m_live), at(m_live), at(m_live),
                              QStringList{"*.lan"}),
                        saved(wifi, at(m_live), off(), off(), QStringList{"*.corp"})})
            << QJsonArray{machineService(QStringLiteral("Ethernet"), {true, "10.1.1.1", 3128},
                                         off(), off(), {"user.example"}),
                          machineService(wifi, at(m_port), at(m_port), {true, "10.1.1.1", 1080})}
            << QList<QStringList>{{"-setproxybypassdomains", wifi, "*.corp"},
                                  {"-setsecurewebproxystate", wifi, "off"},
                                  {"-setwebproxy", wifi, "127.0.0.1", live}};
    }

    void bothMakeTheSameCalls() {
        QFETCH(ProxyJournal, journal);
        QFETCH(QJsonArray, machine);
        QFETCH(QList<QStringList>, changes);

        const Outcome guardian = viaGuardian(journal, machine);
        const Outcome client = viaClient(journal, machine);
        QCOMPARE(changesAmong(guardian.calls), sorted(changes));
        QCOMPARE(client.calls, guardian.calls);
        QCOMPARE(client.machine, guardian.machine);
        QVERIFY(guardian.complete);
        QVERIFY(client.complete);
    }
};

QTEST_GUILESS_MAIN(TestRestoreParity)
#include "tst_restore_parity.moc"
