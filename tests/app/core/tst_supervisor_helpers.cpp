// The supervisor's pieces on their own: terminal-code clean-up, port allocation and waiting,
// executable lookup, the probes and the tunnel check through a real local proxy.

#include "support/supervisor_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QUdpSocket>
#include <unistd.h>

using namespace supervisor_test;

namespace {

Settings quietSettings(const QTemporaryDir &dir) {
    Settings s;
    // No system proxy tool here: every apply finds nothing to change.
    s.networksetupPath = dir.filePath(QStringLiteral("no-networksetup"));
    s.connectivityCheckHttpsUrl.clear();
    s.connectivityCheckHttpUrl.clear();
    return s;
}

} // namespace

class TestSupervisorUnits : public QObject {
    Q_OBJECT

private slots:
    void stripsTerminalCodes_data();
    void stripsTerminalCodes();

    void allocatesPreferredOrEphemeralPort();
    void waitsForLocalPort();
    void locatesBinary();
    void probesEndpointsAndLatency();

    void verifiesTunnelThroughProxy();
    void reportsTunnelFailures_data();
    void reportsTunnelFailures();
    void tunnelCheckIgnoresEnvironmentProxy();

    void sampleProfileLaunchesNothing();
    void launchesOpenVpnWithProfile();
    void hostileProfileRunsNoCommand();
    void refusesCandidatesOthersCanWrite();
    void reportsMissingCore();
    void rejectedCheckQuotesPlainLastLine();
    void coreThatDiesEarlyQuotesItsLastLine();

private:
    QTemporaryDir m_dir;
};

void TestSupervisorUnits::stripsTerminalCodes_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("plain");
    QTest::addRow("colour") << "\x1b[31mFATAL\x1b[0m[0000] decode config: bad"
                            << "FATAL[0000] decode config: bad";
    QTest::addRow("bold, multiple parameters") << "\x1b[1;36mINFO\x1b[0;39m x"
                                               << "INFO x";
    QTest::addRow("title sequence") << "\x1b]0;core\x07started"
                                    << "started";
    QTest::addRow("lone escape at the end") << "text\x1b"
                                            << "text";
    QTest::addRow("other controls") << QString::fromLatin1("a\x00"
                                                           "b\x07"
                                                           "c\tx",
                                                           7)
                                    << "abc\tx";
    QTest::addRow("chinese kept") << "错误：\x1b[1m端口\x1b[0m"
                                  << "错误：端口";
    QTest::addRow("plain") << "nothing to do"
                           << "nothing to do";
}

void TestSupervisorUnits::stripsTerminalCodes() {
    QFETCH(QString, raw);
    QFETCH(QString, plain);
    QCOMPARE(qv::stripTerminalCodes(raw), plain);
}

void TestSupervisorUnits::allocatesPreferredOrEphemeralPort() {
    const int free = freePort();
    QVERIFY(free > 0);
    QCOMPARE(ProbeSupervisor::_allocatePort(free), free);

    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const int taken = holder.serverPort();
    const int other = ProbeSupervisor::_allocatePort(taken);
    QVERIFY(other > 0);
    QVERIFY(other != taken);

    // Taken on every address, as a core of another program would hold it.
    QTcpServer wildcard;
    QVERIFY(wildcard.listen(QHostAddress::AnyIPv4, 0));
    QVERIFY(ProbeSupervisor::_allocatePort(wildcard.serverPort()) != wildcard.serverPort());

    // The port handed out is really free: it can be bound at once.
    for (int preferred : {0, -1, 70000}) {
        const int port = ProbeSupervisor::_allocatePort(preferred);
        QVERIFY(port > 0);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, quint16(port)));
    }
}

void TestSupervisorUnits::waitsForLocalPort() {
    ProbeSupervisor sup(quietSettings(m_dir));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QVERIFY(run(sup._waitForLocalPort(listener.serverPort(), [] { return false; })));

    const int closed = freePort();
    QElapsedTimer watch;
    watch.start();
    QVERIFY(!run(sup._waitForLocalPort(closed, [] { return true; })));
    QVERIFY2(watch.elapsed() < 1000, "an exited core must end the wait at once");

    // A port that opens while we wait is found.
    QTcpServer late;
    QTimer::singleShot(300, &late,
                       [&late, closed] { late.listen(QHostAddress::LocalHost, quint16(closed)); });
    QVERIFY(run(sup._waitForLocalPort(closed, [] { return false; })));

    QVERIFY(!run(sup._waitForLocalPort(freePort(), [] { return false; })));
}

void TestSupervisorUnits::locatesBinary() {
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("tool"));
    {
        QFile f(present);
        QVERIFY(f.open(QIODevice::WriteOnly)); // existence is all that counts, not the mode
    }
    const QString absent = dir.filePath(QStringLiteral("absent"));
    Settings settings = quietSettings(m_dir);
    ProbeSupervisor sup(settings);

    QCOMPARE(run(sup._locateBinary({absent, present, QStringLiteral("sh")})), present);
    // A directory is no executable.
    QCOMPARE(run(sup._locateBinary({dir.path(), present})), present);
    // Bare names are skipped in the first pass; the last one goes to `which`.
    const std::optional<QString> sh = run(sup._locateBinary({absent, QStringLiteral("sh")}));
    QVERIFY(sh.has_value());
    QVERIFY(QFileInfo(*sh).isAbsolute());
    QVERIFY(!run(sup._locateBinary({absent, QStringLiteral("quorvane-no-such-tool-7f3a")})));
    QVERIFY(!run(sup._locateBinary({})));

    // `which` that cannot be started or prints junk: nothing found, no hang.
    settings.whichPath = dir.filePath(QStringLiteral("no-which"));
    ProbeSupervisor noWhich(settings);
    QVERIFY(!run(noWhich._locateBinary({absent, QStringLiteral("sh")})));
    const QString junkWhich = dir.filePath(QStringLiteral("junk-which"));
    {
        QFile f(junkWhich);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '\\001\\002 not a path\\n/also/not\\n'\n");
    }
    QFile::setPermissions(junkWhich, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    settings.whichPath = junkWhich;
    ProbeSupervisor badWhich(settings);
    QVERIFY(!run(badWhich._locateBinary({absent, QStringLiteral("sh")})));

    // The built-in list is replaced by the settings' list.
    settings.singBoxCandidates = QStringList{absent, present};
    ProbeSupervisor custom(settings);
    QCOMPARE(run(custom._locateSingBox()), present);
}

void TestSupervisorUnits::probesEndpointsAndLatency() {
    ProbeSupervisor sup(quietSettings(m_dir));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const int port = listener.serverPort();
    const int closed = freePort();

    QVERIFY(run(sup._isProxyEndpointAlive(QStringLiteral("127.0.0.1"), port)));
    QVERIFY(run(sup._isProxyEndpointAlive(QStringLiteral("localhost"), port)));
    QVERIFY(!run(sup._isProxyEndpointAlive(QStringLiteral("127.0.0.1"), closed)));
    QVERIFY(!run(sup._isProxyEndpointAlive(QString(), port)));
    QVERIFY(!run(sup._isProxyEndpointAlive(QStringLiteral("127.0.0.1"), 0)));

    // Our own port: false without even trying.
    sup.setActivePort(port);
    QSignalSpy accepted(&listener, &QTcpServer::newConnection);
    QVERIFY(!run(sup._isProxyEndpointAlive(QStringLiteral("localhost"), port)));
    QVERIFY(!run(sup._isProxyEndpointAlive(QStringLiteral("127.0.0.1"), port)));

    const int latency = run(sup.measureTcpLatency(QStringLiteral("127.0.0.1"), port));
    QVERIFY2(latency >= 8 && latency < 999, qPrintable(QString::number(latency)));
    // The latency probe's connection is the only one: the checks above never dialled.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 10000);
    QCOMPARE(run(sup.measureTcpLatency(QStringLiteral("127.0.0.1"), closed)), 999);
    QCOMPARE(run(sup.measureTcpLatency(QStringLiteral("no-such-host.invalid"), 443)), 999);
    QCOMPARE(run(sup.measureTcpLatency(QStringLiteral("127.0.0.1"), 0)), 999);
}

void TestSupervisorUnits::verifiesTunnelThroughProxy() {
    CheckServer plain;
    CheckServer notTls; // a plain HTTP server behind an https URL: the handshake fails
    LoopbackProxy proxy;
    Settings settings = quietSettings(m_dir);
    settings.connectivityCheckHttpsUrl =
        QStringLiteral("https://127.0.0.1:%1/generate_204").arg(notTls.port());
    settings.connectivityCheckHttpUrl = plain.url();
    ProbeSupervisor sup(settings);

    const TunnelCheckResult result = run(sup.verifyProxyTunnel(proxy.port()));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.error, QString());
    QVERIFY(result.latencyMs >= 12 && result.latencyMs <= 9999);
    QCOMPARE(plain.hits, 1);
    // The HTTPS endpoint through a CONNECT tunnel, the plain one as an absolute-URI request.
    QCOMPARE(proxy.requestLines,
             (QStringList{QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(notTls.port()),
                          QStringLiteral("GET %1 HTTP/1.1").arg(plain.url())}));

    // The first endpoint answering is enough; a redirect counts as an answer and is not followed.
    settings.connectivityCheckHttpsUrl = plain.url();
    ProbeSupervisor first(settings);
    plain.status = 302;
    proxy.requestLines.clear();
    const TunnelCheckResult redirected = run(first.verifyProxyTunnel(proxy.port()));
    QVERIFY(redirected.ok);
    QCOMPARE(proxy.requestLines.size(), 1);
}

void TestSupervisorUnits::reportsTunnelFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("proxyUp");
    QTest::addColumn<QString>("error");

    QTest::addRow("both 503") << 503 << int(LoopbackProxy::Mode::Forward) << true << "HTTP 503";
    QTest::addRow("404") << 404 << int(LoopbackProxy::Mode::Forward) << true << "HTTP 404";
    QTest::addRow("proxy hangs up")
        << 204 << int(LoopbackProxy::Mode::HangUp) << true << "连接被重置";
    QTest::addRow("no proxy listening")
        << 204 << int(LoopbackProxy::Mode::Forward) << false << QString();
    // CONNECT-style and plain requests that are never answered: both time limits end them.
    QTest::addRow("proxy never answers")
        << 204 << int(LoopbackProxy::Mode::Silent) << true << "远端响应超时";
}

void TestSupervisorUnits::reportsTunnelFailures() {
    QFETCH(int, status);
    QFETCH(int, mode);
    QFETCH(bool, proxyUp);
    QFETCH(QString, error);

    CheckServer first;
    CheckServer second;
    first.status = status;
    second.status = status;
    LoopbackProxy proxy;
    proxy.mode = LoopbackProxy::Mode(mode);
    Settings settings = quietSettings(m_dir);
    settings.connectivityCheckHttpsUrl = first.url();
    settings.connectivityCheckHttpUrl = second.url();
    ProbeSupervisor sup(settings);

    const int port = proxyUp ? proxy.port() : freePort();
    const TunnelCheckResult result = run(sup.verifyProxyTunnel(port));
    QVERIFY(!result.ok);
    QCOMPARE(result.latencyMs, 0);
    if (error.isEmpty()) {
        QVERIFY(!result.error.isEmpty()); // the system's text for the refusal
        QVERIFY(!result.error.contains(QLatin1Char('\n')));
    } else {
        QCOMPARE(result.error, error);
    }
    if (proxyUp) { // both endpoints were tried (a hang-up makes the client retry a GET)
        QVERIFY(proxy.requestLines.size() >= 2);
        QVERIFY(proxy.requestLines.first().contains(first.url()));
        QVERIFY(proxy.requestLines.last().contains(second.url()));
    }
}

void TestSupervisorUnits::tunnelCheckIgnoresEnvironmentProxy() {
    // A proxy named in the environment must never see the check.
    LoopbackProxy envProxy;
    LoopbackProxy tunnel;
    CheckServer server;
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(envProxy.port()));
    qputenv("https_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(envProxy.port()));
    Settings settings = quietSettings(m_dir);
    settings.connectivityCheckHttpUrl = server.url();
    ProbeSupervisor sup(settings);
    const TunnelCheckResult result = run(sup.verifyProxyTunnel(tunnel.port()));
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    QVERIFY(result.ok);
    QCOMPARE(tunnel.requestLines.size(), 1);
    QCOMPARE(envProxy.requestLines.size(), 0);
}

void TestSupervisorUnits::sampleProfileLaunchesNothing() {
    // A stand-in core and OpenVPN that leave a mark when they run.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString tool = dir.filePath(QStringLiteral("tool"));
    {
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$@\" >> '" + marker.toUtf8() + "'\n");
    }
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Settings settings = quietSettings(m_dir);
    settings.singBoxCandidates = QStringList{tool};
    settings.openVpnCandidates = QStringList{tool};
    settings.sampleProfileHost = QStringLiteral("vpn.sample-template.invalid");
    ProbeSupervisor sup(settings);
    int builds = 0;
    const auto build = [&builds](int, int, bool) {
        ++builds;
        return QString();
    };
    const QString expected = QStringLiteral(
        "当前为示例证书模板，请点击右上角「+ 导入线路 / 证书」导入您的真实 .ovpn 文件");

    for (const auto &[server, profile] :
         {std::pair{QStringLiteral("ovpn.example.test"), QStringLiteral("  \n\t ")},
          std::pair{QStringLiteral("vpn.sample-template.invalid"), QStringLiteral("client\n")}}) {
        const TunnelStartResult r =
            run(sup.start(build, true, server, {}, {}, profile, freePort()));
        QVERIFY(!r.ok);
        QCOMPARE(r.message, expected);
        QCOMPARE(r.port, 0);
        QCOMPARE(r.latencyMs, 0);
    }
    QCOMPARE(builds, 0);
    // A window: a core that was never launched leaves no event to wait for.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(marker));
    QVERIFY(!sup.hasCore());
}

namespace {
// A static key made by OpenVPN itself: a profile with it runs without any peer certificate.
QString openVpnStaticKey(const QString &openvpn, const QTemporaryDir &dir) {
    const QString keyFile = dir.filePath(QStringLiteral("static.key"));
    QProcess genkey;
    genkey.start(openvpn, {QStringLiteral("--genkey"), QStringLiteral("secret"), keyFile});
    genkey.waitForFinished(10000);
    QFile key(keyFile);
    return key.open(QIODevice::ReadOnly) ? QString::fromLatin1(key.readAll()) : QString();
}
} // namespace

void TestSupervisorUnits::launchesOpenVpnWithProfile() {
    const QString openvpn = QStandardPaths::findExecutable(QStringLiteral("openvpn"));
    if (openvpn.isEmpty())
        QSKIP("openvpn is not installed");
    QTemporaryDir dir;
    const QString key = openVpnStaticKey(openvpn, dir);
    QVERIFY(!key.isEmpty());

    // Its first packet proves it runs with our profile; no tunnel device is created (dev null).
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
    const QString profile =
        QStringLiteral("dev null\nremote 127.0.0.1 %1\nproto udp\nnobind\n"
                       "cipher AES-256-CBC\nping 1\nverb 0\n<secret>\n%2</secret>\n")
            .arg(peer.localPort())
            .arg(key);

    // The core rejects the document, so the start ends after OpenVPN was launched.
    const QString core = writeScript(dir, QStringLiteral("sing-box"),
                                     "sleep 2\necho 'FATAL[0000] no' >&2\nexit 1\n");
    Settings settings = quietSettings(m_dir);
    settings.singBoxCandidates = QStringList{core};
    settings.openVpnCandidates = QStringList{dir.filePath(QStringLiteral("absent")), openvpn};
    ProbeSupervisor sup(settings);
    QTimer keepAlive; // the nested loop must keep spinning while the start runs
    keepAlive.start(10);
    const TunnelStartResult r =
        run(sup.start([](int, int, bool) { return QStringLiteral("{}"); }, true,
                      QStringLiteral("ovpn.example.test"), {}, {}, profile, 0));
    QCOMPARE(r.message, QStringLiteral("路由配置校验未通过：FATAL[0000] no"));
    QVERIFY(peer.hasPendingDatagrams());
    QVERIFY(sup.runtimeDirPath().isEmpty()); // profile.ovpn went with the directory
}

// A profile that raises the script level and names an `up` command: run by OpenVPN as written, the
// command runs; started by the supervisor (`--script-security 0` after `--config`), it does not.
void TestSupervisorUnits::hostileProfileRunsNoCommand() {
    const QString openvpn = QStandardPaths::findExecutable(QStringLiteral("openvpn"));
    if (openvpn.isEmpty())
        QSKIP("openvpn is not installed");
    QTemporaryDir dir;
    const QString key = openVpnStaticKey(openvpn, dir);
    QVERIFY(!key.isEmpty());
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const auto profileFor = [&](quint16 port) {
        return QStringLiteral("dev null\nremote 127.0.0.1 %1\nproto udp\nnobind\n"
                              "cipher AES-256-CBC\nping 1\nverb 0\nscript-security 2\n"
                              "up \"/bin/sh -c 'touch %2'\"\n<secret>\n%3</secret>\n")
            .arg(port)
            .arg(marker, key);
    };

    // The fixture is hostile: as written, OpenVPN runs the command before its first packet.
    {
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        const QString path = dir.filePath(QStringLiteral("as-written.ovpn"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(profileFor(peer.localPort()).toUtf8());
        f.close();
        QProcess plain;
        plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        plain.setStandardOutputFile(QProcess::nullDevice());
        plain.start(openvpn, {QStringLiteral("--config"), path});
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 15000);
        plain.kill();
        plain.waitForFinished();
        QFile::remove(marker);
    }

    // The supervisor starts OpenVPN with "--script-security 0" after "--config" (a wrapper notes
    // the arguments, then runs the real one) ...
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
    const QString profile = profileFor(peer.localPort());
    const QString argsLog = dir.filePath(QStringLiteral("args"));
    const QString wrapper = writeScript(dir, QStringLiteral("openvpn"),
                                        "printf '%s\\n' \"$@\" > '" + argsLog.toUtf8() +
                                            "'\nexec '" + openvpn.toUtf8() + "' \"$@\"\n");
    const QString core = writeScript(dir, QStringLiteral("sing-box"),
                                     "sleep 2\necho 'FATAL[0000] no' >&2\nexit 1\n");
    Settings settings = quietSettings(m_dir);
    settings.singBoxCandidates = QStringList{core};
    settings.openVpnCandidates = QStringList{wrapper};
    ProbeSupervisor sup(settings);
    QTimer keepAlive;
    keepAlive.start(10);
    const TunnelStartResult r =
        run(sup.start([](int, int, bool) { return QStringLiteral("{}"); }, true,
                      QStringLiteral("ovpn.example.test"), {}, {}, profile, 0));
    QCOMPARE(r.message, QStringLiteral("路由配置校验未通过：FATAL[0000] no"));
    QFile args(argsLog);
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList given = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(given.size(), 4);
    QCOMPARE(given[0], QStringLiteral("--config"));
    QCOMPARE(given.mid(2), (QStringList{QStringLiteral("--script-security"), QStringLiteral("0")}));

    // ... and so started, OpenVPN gives up on the profile without running the command.
    const QString path = dir.filePath(QStringLiteral("again.ovpn"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(profile.toUtf8());
    f.close();
    QProcess locked;
    locked.setStandardOutputFile(QProcess::nullDevice());
    locked.setStandardErrorFile(QProcess::nullDevice());
    locked.start(openvpn, {QStringLiteral("--config"), path, QStringLiteral("--script-security"),
                           QStringLiteral("0")});
    QVERIFY(locked.waitForFinished(30000));
    QVERIFY(locked.exitCode() != 0);
    QVERIFY(!QFile::exists(marker));
}

// A core or OpenVPN that another user can replace (the file or its folder writable by them) is
// passed over; the first one only its owner can write is taken.
void TestSupervisorUnits::refusesCandidatesOthersCanWrite() {
    QTemporaryDir dir;
    const auto tool = [&dir](const QString &folder, QFileDevice::Permissions filePerms) {
        QDir().mkpath(dir.filePath(folder));
        const QString path = dir.filePath(folder + QStringLiteral("/tool"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        QFile::setPermissions(path, filePerms);
        return path;
    };
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString groupWritable =
        tool(QStringLiteral("a"), ownerOnly | QFileDevice::WriteGroup | QFileDevice::ReadGroup);
    const QString inOpenFolder = tool(QStringLiteral("b"), ownerOnly);
    QFile::setPermissions(dir.filePath(QStringLiteral("b")), ownerOnly | QFileDevice::ReadOther |
                                                                 QFileDevice::WriteOther |
                                                                 QFileDevice::ExeOther);
    const QString linkToOpen = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(inOpenFolder, linkToOpen));
    QStringList candidates{groupWritable, inOpenFolder, linkToOpen};
    if (::geteuid() == 0) {
        const QString othersFile = tool(QStringLiteral("c"), ownerOnly);
        QCOMPARE(::chown(QFile::encodeName(othersFile).constData(), 65534, 65534), 0);
        candidates << othersFile;
    }
    const QString good = tool(QStringLiteral("d"), ownerOnly);
    Settings settings = quietSettings(m_dir);
    ProbeSupervisor sup(settings);
    QCOMPARE(run(sup._locateBinary(candidates)), std::optional<QString>());
    QCOMPARE(run(sup._locateBinary(candidates + QStringList{good})), good);
}

void TestSupervisorUnits::reportsMissingCore() {
    Settings settings = quietSettings(m_dir);
    settings.singBoxCandidates = QStringList{m_dir.filePath(QStringLiteral("nowhere/sing-box")),
                                             QStringLiteral("quorvane-no-such-core-7f3a")};
    ProbeSupervisor sup(settings);
    const TunnelStartResult r = run(sup.start([](int, int, bool) { return QString(); }, false,
                                              QStringLiteral("h"), {}, {}, QString(), 0));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包"));
    QCOMPARE(r.port, 0);
}

void TestSupervisorUnits::rejectedCheckQuotesPlainLastLine() {
    QTemporaryDir dir;
    // Writes down where its configuration lives, then rejects it the way the real core does.
    const QByteArray seen = dir.filePath(QStringLiteral("seen")).toUtf8();
    const QString core =
        writeScript(dir, QStringLiteral("sing-box"),
                    "[ \"$1\" = check ] || exit 9\n"
                    "stat -c %a \"$3\" > '" +
                        seen +
                        "'\n"
                        "stat -c %a \"$(dirname \"$3\")\" >> '" +
                        seen +
                        "'\n"
                        "cat \"$3\" >> '" +
                        seen +
                        "'\n"
                        "printf 'WARN[0000] first\\n\\033[31mFATAL\\033[0m[0000] decode config: "
                        "outbounds[0]: unknown field \"x\"\\n\\n' >&2\nexit 1\n");
    Settings settings = quietSettings(m_dir);
    settings.singBoxCandidates = QStringList{core};
    ProbeSupervisor sup(settings);
    QString secretSeen;
    const auto build = [&secretSeen](int mixed, int api, bool flag, const QString &secret) {
        secretSeen = secret;
        return QStringLiteral("{\"mixed\":%1,\"api\":%2,\"flag\":%3,\"secret\":\"%4\"}")
            .arg(mixed)
            .arg(api)
            .arg(flag ? "true" : "false")
            .arg(secret);
    };
    const TunnelStartResult r =
        run(sup.start(build, false, QStringLiteral("h"), {}, {}, QString(), 0));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("路由配置校验未通过：FATAL[0000] decode config: "
                                       "outbounds[0]: unknown field \"x\""));
    QVERIFY(sup.runtimeDirPath().isEmpty());

    QFile f(QString::fromUtf8(seen));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("600")); // singbox.json
    QCOMPARE(lines.value(1), QByteArray("700")); // its directory
    QVERIFY(lines.value(2).contains("\"flag\":false"));
    // A fresh, long random secret per start, handed to the builder.
    QCOMPARE(secretSeen.size(), 48);
    QVERIFY(lines.value(2).contains(secretSeen.toUtf8()));
    const QString firstSecret = secretSeen;
    run(sup.start(build, false, QStringLiteral("h"), {}, {}, QString(), 0));
    QVERIFY(secretSeen != firstSecret);
}

void TestSupervisorUnits::coreThatDiesEarlyQuotesItsLastLine() {
    QTemporaryDir dir;
    // Passes the check, then prints binary junk and more than twelve lines and exits.
    const QString core = writeScript(
        dir, QStringLiteral("sing-box"),
        "[ \"$1\" = check ] && exit 0\n"
        "head -c 300 /dev/urandom >&2\nprintf '\\n' >&2\n"
        "i=0; while [ $i -lt 20 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n"
        "printf '\\033[1;31mERROR\\033[0m start service: listen tcp: bind: address in use' >&2\n"
        "exit 1\n");
    Settings settings = quietSettings(m_dir);
    settings.singBoxCandidates = QStringList{core};
    ProbeSupervisor sup(settings);
    int exits = 0;
    const TunnelStartResult r =
        run(sup.start([](int, int, bool) { return QStringLiteral("{}"); }, false,
                      QStringLiteral("h"), {}, [&exits] { ++exits; }, QString(), 0));
    QVERIFY(!r.ok);
    QCOMPARE(r.message,
             QStringLiteral("核心启动失败：ERROR start service: listen tcp: bind: address in use"));
    QVERIFY(sup.runtimeDirPath().isEmpty());
    // It exited on its own before start gave up on it: reported once (the controller ignores it
    // while its connection attempt runs), and not again for the clean-up.
    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 10000);
    // A window: a second report would have no later event to wait for.
    QTest::qWait(50);
    QCOMPARE(exits, 1);

    // A core that neither listens nor says anything.
    const QString mute =
        writeScript(dir, QStringLiteral("mute"), "[ \"$1\" = check ] && exit 0\nexit 3\n");
    settings.singBoxCandidates = QStringList{mute};
    ProbeSupervisor sup2(settings);
    const TunnelStartResult r2 = run(sup2.start([](int, int, bool) { return QStringLiteral("{}"); },
                                                false, QStringLiteral("h"), {}, {}, QString(), 0));
    QCOMPARE(r2.message, QStringLiteral("核心启动失败：核心进程未能绑定本地端口"));
}

QTEST_GUILESS_MAIN(TestSupervisorUnits)
#include "tst_supervisor_helpers.moc"
