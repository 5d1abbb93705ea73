// The client log of a whole session with the real supervisor, devcore, devbackend and the
// networksetup stand-in: sign in, connect, the core killed and brought back by keep-alive, and a
// disconnect leave the lines support needs (steps with their times, the crash and the restart,
// the system proxy's restore), and none of the session's secrets anywhere in the file.

#include "services/zalvo_controller.h"
#include "support/controller_test_access.h"
#include "support/devbackend_process.h"
#include "support/e2e_support.h"
#include "support/process_probe.h"
#include "support/supervisor_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using Access = ZalvoControllerTestAccess;
using namespace std::chrono_literals;

namespace {

// The checks at the end search the log for these exact texts. Each is long and particular to this
// test, so a hit means a real leak and not a chance match with other words.
const QString kPassword = QStringLiteral("Pw-for-log-test-5b1e");
const QString kLineSecret = QStringLiteral("line-cred-for-log-test-93ad");
const QString kLineName = QStringLiteral("日志 测试 01");

// One account and one trojan line: the line's credential goes into the core's document.
QByteArray scenario() {
    // The three-value form of arg fills the markers by number in a single pass, so it does not
    // matter that %3 stands before %2 in the text, and a percent sign inside a value would not be
    // expanded again.
    return QStringLiteral(R"({
  "accounts": [{"email": "log@quorvane.test", "password": "%1",
                "user": {"email": "log@quorvane.test", "plan": "测试"}}],
  "lines": [{"id": "log_01", "name": "%3", "protocol": "Trojan", "scheme": "trojan",
             "host": "127.0.0.1", "port": 4431, "secret": "%2", "pingMs": 10,
             "params": {"sni": "localhost", "insecure": true}}]
})")
        .arg(kPassword, kLineSecret, kLineName)
        .toUtf8();
}

// Blocks the test function but runs an event loop meanwhile, so the sockets, timers and child
// processes the task depends on keep working.
template <typename T> T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

// A file that cannot be opened gives the same empty result as an empty one; the caller's check for
// empty text covers both.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestControllerLog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_state;
    DevBackendProcess m_backend;
    std::unique_ptr<supervisor_test::CheckServer> m_check;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_state = m_dir.filePath(QStringLiteral("networksetup.json"));
        // Set on the test process itself, so child processes started later inherit both paths.
        qputenv("NETWORKSETUP_STATE", m_state.toUtf8());
        qputenv("NETWORKSETUP_LOG", m_dir.filePath(QStringLiteral("networksetup.log")).toUtf8());
        QVERIFY(standin::writeIdleWifi(m_state));
        QVERIFY2(m_backend.start(scenario()), qPrintable(m_backend.error()));
        m_check = std::make_unique<supervisor_test::CheckServer>();
        QVERIFY(m_check->port() > 0);
    }

    void sessionLeavesWhatSupportNeedsAndNoSecret() {
        const QString logFile = m_dir.filePath(QStringLiteral("logs/quorvane.log"));
        Settings s = Settings::defaults();
        s.apiBaseUrl = m_backend.baseUrl();
        s.plainHttpServers = true;
        s.connectivityCheckHttpsUrl = m_check->url();
        s.connectivityCheckHttpUrl = m_check->url();
        s.singBoxCandidates = QStringList{QStringLiteral(QV_DEVCORE)};
        s.networksetupPath = QStringLiteral(QV_FIXTURES_DIR "/bin/networksetup");
        // Both periods are far longer than the test, so no periodic tick falls inside the session.
        // The restart seen below must then come from noticing the core's exit.
        s.heartbeatPeriod = 1h;
        s.keepAlivePeriod = 1h;
        s.logFilePath = logFile;
        auto sup = std::make_unique<ProbeSupervisor>(s);
        // Taken before the move, because the controller owns the supervisor afterwards. The
        // pointer is good only as long as c lives.
        ProbeSupervisor *probe = sup.get();
        ZalvoController c(s, nullptr, std::move(sup));
        c.setBridgeEnabled(false);
        Access::policy(c).bridge.lanPort = supervisor_test::freePort();

        // The login result is an error text, empty on success. The refused try has to come first,
        // as the expected log lines are matched in that order.
        const QString refused = await(c.login(QStringLiteral("log@quorvane.test"),
                                              QStringLiteral("wrong-password"), QString()));
        QVERIFY(!refused.isEmpty());
        const QString signedIn =
            await(c.login(QStringLiteral("log@quorvane.test"), kPassword, QString()));
        QVERIFY2(signedIn.isEmpty(), qPrintable(signedIn));
        const QString token = c.token();
        // An empty token would be found in every text and a very short one could turn up by
        // chance, so the leak check below needs a token of some length.
        QVERIFY(token.size() >= 8);
        // Shows that the credential really reached the controller; otherwise its absence from the
        // log would prove nothing.
        QCOMPARE(c.activeExitLine()->secret, kLineSecret);

        QVERIFY2(await(c.connect()), qPrintable(c.lastMessage()));
        const qint64 pid = probe->corePid();
        QVERIFY(procprobe::alive(pid));
        // SIGKILL cannot be caught, so the core has no chance to shut down in an orderly way. This
        // is the signal 9 the expected log names.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(c.selfHealCount() == 1, 5000);
        // The heal count alone only says that a restart was begun. The pid must be a new one and
        // above zero, and no connect may be in flight, so that the disconnect below meets a
        // finished connection.
        QTRY_VERIFY_WITH_TIMEOUT(c.tunnelState() == TunnelState::connected &&
                                     !Access::connection(c).connectInFlight &&
                                     probe->corePid() != pid && probe->corePid() > 0,
                                 15000);
        await(c.disconnect());
        QCOMPARE(c.tunnelState(), TunnelState::disconnected);

        const QString text = QString::fromUtf8(readFile(logFile));
        QVERIFY(!text.isEmpty());
        // In order: what a support engineer reads to follow the session.
        const QStringList expected{
            QStringLiteral("WARN  [client] sign-in: refused by 127.0.0.1 (HTTP 401)"),
            QStringLiteral("INFO  [client] sign-in: accepted by 127.0.0.1"),
            QStringLiteral("INFO  [client] bootstrap: read (now 1 lines"),
            QStringLiteral("INFO  [client] connect: ") + kLineName + QStringLiteral(" (Trojan)"),
            QStringLiteral("INFO  [client] start: step check done in "),
            QStringLiteral("INFO  [client] start: step portWait done in "),
            QStringLiteral("INFO  [client] start: done in "),
            QStringLiteral("INFO  [client] connect: up after "),
            QStringLiteral("ERROR [client] core: ended on its own, killed by signal 9"),
            QStringLiteral("WARN  [client] keep-alive: the core ended on its own; restarting"),
            QStringLiteral("INFO  [client] start: done in "),
            QStringLiteral("INFO  [client] connect: up after "),
            QStringLiteral("INFO  [client] disconnect: asked for"),
            QStringLiteral("INFO  [client] stop: core stopped, system proxy restored"),
            QStringLiteral("INFO  [client] disconnect: done in "),
        };
        // Each search starts where the last match ended, so other lines may stand between the
        // expected ones but the order must hold. It also makes the repeated entries count twice:
        // the second "start: done in" has to come after the crash line.
        qsizetype at = 0;
        for (const QString &want : expected) {
            const qsizetype found = text.indexOf(want, at);
            // The offset fills %1 first, then the wanted line and the whole log go in together, so
            // percent signs in the log are not taken for markers.
            QVERIFY2(
                found >= 0,
                qPrintable(
                    QStringLiteral("missing after offset %1: %2\n%3").arg(at).arg(want, text)));
            at = found + want.size();
        }
        // Step times are figures, the core's own lines are there with their source.
        QVERIFY(QRegularExpression(QStringLiteral("step launch done in \\d+ ms"))
                    .match(text)
                    .hasMatch());
        QVERIFY2(text.contains(QStringLiteral("[core] ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("系统网络已恢复")));

        // No secret of the session, in the file or in what the page would copy.
        const QString report = c.diagnosticReport();
        QVERIFY(report.contains(QStringLiteral("stop: core stopped")));
        // The report is checked next to the file because it is a second way out for the same
        // lines.
        for (const QString &secret : {kPassword, kLineSecret, token}) {
            QVERIFY2(!text.contains(secret), qPrintable(secret));
            QVERIFY2(!report.contains(secret), qPrintable(secret));
        }
        // The memory ring holds what the file holds.
        QCOMPARE(c.logModel()->rowCount(), int(c.clientLog().lines().size()));
    }
};

QTEST_GUILESS_MAIN(TestControllerLog)
#include "tst_controller_log.moc"
