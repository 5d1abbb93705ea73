// The real-latency test through the controller, with devcore as the throw-away core and a
// stand-in server per line: what the user sees for a line that answers, one that answers too
// late, one whose server is down and one whose server refuses the request; that the instance
// leaves no process, port or directory behind, on success and on cancel; and how hostile answers
// of the delay route are read.

#include "core/real_latency_probe.h"
#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "support/line_server.h"
#include "support/process_probe.h"
#include "support/standin_state.h"
#include "support/supervisor_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Access = ZalvoControllerTestAccess;
using namespace std::chrono_literals;

namespace {

// Listening on port 0 lets the system pick a free port. The server is destroyed on return, so a
// later connection to that number is refused at once instead of hanging. Nothing holds the number
// afterwards.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The id doubles as the name, and the default secret is non-blank, so the line counts as testable.
// Pass a blank secret to get a line without credentials.
VpnLinePtr line(const QString &id, quint16 port, const QString &secret = QStringLiteral("pw")) {
    auto l = std::make_shared<VpnLine>();
    l->id = id;
    l->name = id;
    l->protocol = QStringLiteral("Trojan");
    l->scheme = QStringLiteral("trojan");
    l->host = QStringLiteral("127.0.0.1");
    l->port = port;
    l->secret = secret;
    // A fixed figure that fourResultsAsTheUserSeesThem() reads back as 77 after a run, which shows
    // that the real-latency result did not overwrite it.
    l->pingMs = 77;
    return l;
}

// Takes a Trojan line and overrides its protocol fields. The secret is non-blank, so when this
// line is left out of a run, missing credentials cannot be the reason.
VpnLinePtr ovpnLine() {
    auto l = line(QStringLiteral("ovpn"), 1194, QStringLiteral("cert"));
    l->protocol = QStringLiteral("OpenVPN");
    l->scheme = QStringLiteral("openvpn");
    l->ovpnContent = QStringLiteral("client\nremote 127.0.0.1 1194\n");
    return l;
}

// The throw-away instance as seen from outside while it runs.
struct Instance {
    QString dir;
    // Zero here or in pid means "not found"; running() hands out no instance in that state.
    int apiPort = 0;
    qint64 pid = 0;
};

// Blocks for up to 300 ms. A refused connection and one that gets no reply in that time both count
// as closed.
bool portOpen(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool open = s.waitForConnected(300);
    s.abort();
    return open;
}

} // namespace

// Each test builds its own controller, but they all share m_tmp as the temporary directory. A test
// must therefore end with no instance directory left, or running() in a later one would see two
// and find nothing.
class TestRealLatency : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp; // the instances' working directories go here

    // The lines are put straight into the controller's policy, so they are in place before the
    // caller starts a run. The timeout decides how long a silent server can hold that run open.
    std::unique_ptr<ZalvoController> make(VpnLineList lines, std::chrono::milliseconds timeout) {
        Settings s = Settings::defaults();
        s.singBoxCandidates = QStringList{QStringLiteral(QV_BIN_DIR "/devcore")};
        // Never dialled: each line's stand-in server answers in its place.
        s.connectivityCheckHttpUrl = QStringLiteral("http://check.test/generate_204");
        s.realLatencyTimeout = timeout;
        // With both periods at an hour, neither falls due during a test that lasts seconds.
        s.heartbeatPeriod = 1h;
        s.keepAlivePeriod = 1h;
        auto c = std::make_unique<ZalvoController>(s);
        Access::policy(c).lines = std::move(lines);
        return c;
    }

    // Builds a new QDir on each call, so polling callers see the disk as it is now and not a
    // cached listing.
    QStringList instanceDirs() const {
        return QDir(m_tmp.path())
            .entryList({QStringLiteral("quorvane_latency_*")}, QDir::Dirs | QDir::Hidden);
    }

    // The running instance: its directory, the control port its document names, and the core
    // process started with that document.
    std::optional<Instance> running() const {
        // No directory means the run has not got that far. More than one means the instance cannot
        // be told apart, so both cases give nothing and the caller polls again.
        const QStringList dirs = instanceDirs();
        if (dirs.size() != 1)
            return std::nullopt;
        Instance i;
        i.dir = QDir(m_tmp.path()).filePath(dirs.first());
        const QString config = QDir(i.dir).filePath(QStringLiteral("singbox.json"));
        QFile f(config);
        // The directory can be seen before the document is in it, so a failed open means "not
        // yet", not an error.
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // A half-written document parses to an empty object. The address is then an empty string,
        // the port becomes 0, and the check at the end turns it down.
        const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        const QString controller = doc[QStringLiteral("experimental")][QStringLiteral("clash_api")]
                                      [QStringLiteral("external_controller")]
                                          .toString();
        i.apiPort = controller.section(QLatin1Char(':'), -1).toInt();
        // Looks only at children of this test process. The document's path ties a process to this
        // instance, which keeps a tunnel's core out, and "run" leaves out a call of the core with
        // another subcommand. Zombies are skipped because they have already ended.
        for (qint64 pid : procprobe::childrenOf(::getpid())) {
            const auto p = procprobe::read(pid);
            if (p && !p->zombie && p->arguments.contains(config.toUtf8()) &&
                p->arguments.contains("run"))
                i.pid = pid;
        }
        // The port is tried last, since that can block; the cheap checks cut it short. An instance
        // is thus reported only once its control port accepts connections.
        if (i.apiPort <= 0 || i.pid == 0 || !portOpen(i.apiPort))
            return std::nullopt;
        return i;
    }

    // Only the process's end is waited for. Port and directory are checked once after it, so they
    // must be gone by then. A failed check returns from this helper alone: the test is marked
    // failed, but the calling slot carries on.
    void verifyGone(const Instance &i) const {
        QTRY_VERIFY(!procprobe::alive(i.pid));
        QVERIFY(!portOpen(i.apiPort));
        QVERIFY(!QFileInfo::exists(i.dir));
        QVERIFY(instanceDirs().isEmpty());
    }

    // Reads the line through the same map the QML side gets. The id must belong to a current line,
    // because the result of findLine() is dereferenced unchecked.
    static QVariantMap seen(ZalvoController &c, const QString &id) {
        return ZalvoQml::lineMap(*c.findLine(id), c.lineContext());
    }

private Q_SLOTS:
    // Both variables must be set before a controller starts a core: TMPDIR steers Qt's temporary
    // path into m_tmp, and child processes inherit the environment.
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        qputenv("DEVCORE_DIAL_LINE_SERVERS", "1");
    }

    void fourResultsAsTheUserSeesThem() {
        LineServer answers(LineServer::Mode::Answers);
        LineServer silent(LineServer::Mode::Silent);
        LineServer hangsUp(LineServer::Mode::HangsUp);
        auto c =
            make({line(QStringLiteral("fast"), answers.port()),
                  line(QStringLiteral("slow"), silent.port()),
                  line(QStringLiteral("down"), closedPort()),
                  line(QStringLiteral("refuses"), hangsUp.port()),
                  line(QStringLiteral("bare"), answers.port(), QStringLiteral("  ")), ovpnLine()},
                 1500ms);
        // Progress moves as single lines answer, before the slowest one is in.
        int doneWhileRunning = 0;
        // Counts only signals that arrive while the run is still on, so the update that ends it
        // cannot lift the figure.
        QObject::connect(c.get(), &ZalvoController::changed, c.get(), [&] {
            if (c->realLatencyRunning())
                doneWhileRunning = std::max(doneWhileRunning, c->realLatencyDone());
        });

        // The running flag, the total and the pending mark are checked before the event loop turns
        // again, so the start must set them synchronously.
        c->startRealLatencyTest();
        QVERIFY(c->realLatencyRunning());
        // Six lines go in. The one with a blank secret and the OpenVPN one are not tested, which
        // leaves four.
        QCOMPARE(c->realLatencyTotal(), 4);
        QCOMPARE(seen(*c, QStringLiteral("fast"))[QStringLiteral("realDelayKind")],
                 QStringLiteral("pending"));
        std::optional<Instance> instance;
        // The silent server keeps the run open until its 1500 ms time-out, and that is the window
        // in which the instance can be caught.
        QTRY_VERIFY((instance = running()).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!c->realLatencyRunning(), 15000);

        QCOMPARE(c->realLatencyDone(), 4);
        // "fast", "down" and "refuses" finish early while "slow" waits for its time-out, so three
        // must have been counted before the end.
        QVERIFY(doneWhileRunning >= 3);
        QCOMPARE(c->realLatencyMessage(), QString());
        const QVariantMap fast = seen(*c, QStringLiteral("fast"));
        QVERIFY2(fast[QStringLiteral("realDelayKind")] == QStringLiteral("delay"),
                 qPrintable(fast[QStringLiteral("realDelayText")].toString()));
        QVERIFY(fast[QStringLiteral("realDelayMs")].toInt() >= 0);
        QVERIFY(fast[QStringLiteral("realDelayText")].toString().endsWith(QStringLiteral(" ms")));
        const QVariantMap slow = seen(*c, QStringLiteral("slow"));
        QCOMPARE(slow[QStringLiteral("realDelayKind")], QStringLiteral("timeout"));
        QCOMPARE(slow[QStringLiteral("realDelayText")], QStringLiteral("超时"));
        // A refused connection and a server that hangs up end in the same message, so one set of
        // checks covers both.
        for (const QString &id : {QStringLiteral("down"), QStringLiteral("refuses")}) {
            const QVariantMap failed = seen(*c, id);
            QCOMPARE(failed[QStringLiteral("realDelayKind")], QStringLiteral("failed"));
            // The core's own message, as it said it.
            QCOMPARE(failed[QStringLiteral("realDelayText")],
                     QStringLiteral("An error occurred in the delay test"));
        }
        // Two spaces count as no credentials. The line still gets a text that says why it has no
        // figure, whereas the OpenVPN line below gets nothing at all.
        QCOMPARE(seen(*c, QStringLiteral("bare"))[QStringLiteral("realDelayText")],
                 QStringLiteral("未测试（无凭据）"));
        QCOMPARE(seen(*c, QStringLiteral("ovpn"))[QStringLiteral("realDelayKind")], QString());
        // The TCP figure is a figure of its own.
        QCOMPARE(fast[QStringLiteral("pingMs")].toLongLong(), 77);
        verifyGone(*instance);
    }

    // The 20 s time-out is longer than the 5 s QTRY_VERIFY waits by default, so a run that ends in
    // time was ended by the cancel and not by its lines timing out.
    void cancelMidRunLeavesNothing() {
        LineServer silent(LineServer::Mode::Silent);
        LineServer answers(LineServer::Mode::Answers);
        auto c = make(
            {line(QStringLiteral("a"), silent.port()), line(QStringLiteral("b"), silent.port())},
            20000ms);
        c->startRealLatencyTest();
        std::optional<Instance> instance;
        // Cancelling waits until the core is up and listening, so there is a real process, port
        // and directory to clear away.
        QTRY_VERIFY((instance = running()).has_value());
        c->cancelRealLatencyTest();
        QTRY_VERIFY(!c->realLatencyRunning());
        QCOMPARE(c->realLatencyMessage(), QString());
        // A cancelled line drops its pending mark and goes back to having no result; it is not
        // shown as failed.
        QCOMPARE(seen(*c, QStringLiteral("a"))[QStringLiteral("realDelayKind")], QString());
        verifyGone(*instance);

        // The probe is ready for the next run.
        Access::policy(c).lines = {line(QStringLiteral("c"), answers.port())};
        c->startRealLatencyTest();
        QTRY_VERIFY_WITH_TIMEOUT(!c->realLatencyRunning(), 15000);
        QCOMPARE(seen(*c, QStringLiteral("c"))[QStringLiteral("realDelayKind")],
                 QStringLiteral("delay"));
        QVERIFY(instanceDirs().isEmpty());
    }

    // With the tunnel up: the test's core is another process on other ports; the user's core,
    // its port and the system proxy stay as they were.
    void runsBesideTheTunnel() {
        LineServer answers(LineServer::Mode::Answers);
        LineServer silent(LineServer::Mode::Silent); // keeps the run up while it is looked at
        const QString state = m_tmp.filePath(QStringLiteral("networksetup.json"));
        qputenv("NETWORKSETUP_STATE", state.toUtf8());
        qputenv("NETWORKSETUP_LOG", m_tmp.filePath(QStringLiteral("networksetup.log")).toUtf8());
        QVERIFY(standin::writeIdleWifi(state));
        Settings s = Settings::defaults();
        s.singBoxCandidates = QStringList{QStringLiteral(QV_BIN_DIR "/devcore")};
        s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
        // The tunnel check goes through the exit line, whose stand-in server answers it.
        s.connectivityCheckHttpsUrl.clear();
        s.connectivityCheckHttpUrl = QStringLiteral("http://check.test/generate_204");
        s.realLatencyTimeout = 1500ms;
        s.heartbeatPeriod = 1h;
        s.keepAlivePeriod = 1h;
        auto owned = std::make_unique<ProbeSupervisor>(s);
        // Ownership moves into the controller below. This pointer stays for reading the core's pid
        // and is valid as long as the controller lives.
        ProbeSupervisor *sup = owned.get();
        auto c = std::make_unique<ZalvoController>(s, nullptr, std::move(owned));
        c->setBridgeEnabled(false);
        Access::policy(c).bridge.lanPort = closedPort();
        Access::policy(c).lines = {line(QStringLiteral("exit"), answers.port()),
                                   line(QStringLiteral("down"), closedPort()),
                                   line(QStringLiteral("slow"), silent.port())};
        Access::policy(c).activeLineId = QStringLiteral("exit");
        QVERIFY2(QCoro::waitFor(c->connect()), qPrintable(c->lastMessage()));
        // Pid, port and proxy services are recorded once the tunnel is up and before the test
        // starts; the checks at the end compare against them.
        const qint64 tunnelPid = sup->corePid();
        const qint64 port = c->localPort();
        const QJsonArray proxied = standin::services(state);

        c->startRealLatencyTest();
        std::optional<Instance> instance;
        QTRY_VERIFY((instance = running()).has_value());
        QVERIFY(instance->pid != tunnelPid);
        QVERIFY(instance->apiPort != port);
        QTRY_VERIFY_WITH_TIMEOUT(!c->realLatencyRunning(), 15000);
        // The line the tunnel is using can be tested like the others while it carries the tunnel.
        QCOMPARE(seen(*c, QStringLiteral("exit"))[QStringLiteral("realDelayKind")],
                 QStringLiteral("delay"));
        QCOMPARE(seen(*c, QStringLiteral("down"))[QStringLiteral("realDelayKind")],
                 QStringLiteral("failed"));
        verifyGone(*instance);

        QCOMPARE(c->tunnelState(), TunnelState::connected);
        // An unchanged pid shows that the tunnel's core was not restarted, which the connected
        // state alone would not reveal.
        QCOMPARE(sup->corePid(), tunnelPid);
        QVERIFY(procprobe::alive(tunnelPid));
        QCOMPARE(c->localPort(), port);
        QCOMPARE(standin::services(state), proxied);
        QCoro::waitFor(c->disconnect());
    }

    void noCoreSaysSo() {
        // This first controller only supplies the prepared settings. Its replacement gets a core
        // path that does not exist, and the lines are set again because they do not carry over.
        auto c = make({line(QStringLiteral("a"), closedPort())}, 1000ms);
        Settings s = c->settings();
        s.singBoxCandidates = QStringList{m_tmp.filePath(QStringLiteral("no-such-core"))};
        c = std::make_unique<ZalvoController>(s);
        Access::policy(c).lines = {line(QStringLiteral("a"), closedPort())};
        c->startRealLatencyTest();
        QTRY_VERIFY(!c->realLatencyRunning());
        QVERIFY(c->realLatencyMessage().startsWith(QStringLiteral("未找到内置 sing-box")));
        // The failure belongs to the run, so it appears in the run's message, and the line is left
        // neither pending nor failed.
        QCOMPARE(seen(*c, QStringLiteral("a"))[QStringLiteral("realDelayKind")], QString());
    }

    // The rows feed readAnswer() directly, without a core. Where a body yields neither a usable
    // delay nor a usable message, the error falls back to the status, as in "HTTP 200".
    void hostileAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("transportTimedOut");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text"); // delay in ms for a delay, else the error
        using K = RealLatencyResult::Kind;
        QTest::addRow("delay") << 200 << QByteArray("{\"delay\":123}") << false << int(K::delay)
                               << "123";
        QTest::addRow("negative delay")
            << 200 << QByteArray("{\"delay\":-5}") << false << int(K::failed) << "HTTP 200";
        QTest::addRow("delay as text")
            << 200 << QByteArray("{\"delay\":\"12\"}") << false << int(K::failed) << "HTTP 200";
        // 1e300 fits no int. It still counts as a delay, but is capped at 99999.
        QTest::addRow("huge delay")
            << 200 << QByteArray("{\"delay\":1e300}") << false << int(K::delay) << "99999";
        QTest::addRow("not json") << 200 << QByteArray("<html>") << false << int(K::failed)
                                  << "HTTP 200";
        // 2000 opening brackets exceed the nesting Qt's JSON parser accepts, so parsing fails and
        // the status is shown.
        QTest::addRow("too deep") << 503 << QByteArray(2000, '[') << false << int(K::failed)
                                  << "HTTP 503";
        QTest::addRow("core's time-out")
            << 504 << QByteArray("{\"message\":\"Timeout\"}") << false << int(K::timedOut) << "";
        // Status 0 with an empty body stands for no HTTP answer. The flag alone separates our
        // time-out from a core that has gone, the next row.
        QTest::addRow("our own time-out") << 0 << QByteArray() << true << int(K::timedOut) << "";
        QTest::addRow("core gone")
            << 0 << QByteArray() << false << int(K::failed) << "测速核心无应答";
        // The line break inside the message becomes a space, so the text stays on one line. The
        // markup is passed on as plain characters, not stripped.
        QTest::addRow("message on lines")
            << 503 << QByteArray("{\"message\":\"dial tcp:\\n<b>refused</b>\"}") << false
            << int(K::failed) << "dial tcp: <b>refused</b>";
        QTest::addRow("message not a text") << 503 << QByteArray("{\"message\":{\"a\":1}}") << false
                                            << int(K::failed) << "HTTP 503";
    }

    void hostileAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, transportTimedOut);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const RealLatencyResult r =
            RealLatencyProbe::readAnswer(status, body, transportTimedOut, QString());
        QCOMPARE(int(r.kind), kind);
        // The text column holds the number for a delay and the error otherwise, so the kind is
        // compared first to know which field to read.
        if (r.kind == RealLatencyResult::Kind::delay)
            QCOMPARE(QString::number(r.delayMs), text);
        else
            QCOMPARE(r.error, text);
    }

    // The length must equal the limit exactly, so anything added to mark the cut would have to fit
    // inside it.
    void longMessageIsCapped() {
        const QByteArray body = "{\"message\":\"" + QByteArray(100000, 'x') + "\"}";
        const RealLatencyResult r = RealLatencyProbe::readAnswer(503, body, false, QString());
        QCOMPARE(r.error.size(), qv::limits::warningChars);
    }
};

// Runs on a QCoreApplication: the polling and the sockets need an event loop, but no display.
QTEST_GUILESS_MAIN(TestRealLatency)
#include "tst_real_latency.moc"
