// The application's side of the desktop lifecycle channel and the profile chooser.
#include "core/tunnel_supervisor.h"
#include "version.h"

#include "engine/binary_messenger.h"
#include "support/host_test_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

using quorvane::BinaryMessenger;
using quorvane::MethodChannel;
using quorvane::MethodResult;

Q_DECLARE_METATYPE(std::optional<OvpnFilePick>)

namespace {

// Runs a task to completion inside the event loop with a bound; false when it did not finish.
template <typename T> bool finishes(QCoro::Task<T> task, int timeoutMs = 5000) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<T> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), done);
    return QTest::qWaitFor([done] { return *done; }, timeoutMs);
}

template <typename T> std::optional<T> result(QCoro::Task<T> task, int timeoutMs = 5000) {
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
        *o = co_await std::move(t);
    }(std::move(task), out);
    (void)QTest::qWaitFor([out] { return out->has_value(); }, timeoutMs);
    return *out;
}

// Both ends of the engine's pipe, the host end with a channel the test plays.
struct Pipe {
    BinaryMessenger hostEnd;
    BinaryMessenger appEnd;
    MethodChannel host{&hostEnd, QString::fromLatin1(TunnelSupervisor::lifecycleChannelName)};
    Pipe() { BinaryMessenger::connectPair(&hostEnd, &appEnd); }
};

} // namespace

class TestSupervisorDesktop : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_tool;

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Stands in for osascript: records its arguments, prints OSASCRIPT_RESULT, or exits 1 like
        // a cancelled chooser when that is unset.
        m_tool =
            writeFile(QStringLiteral("osascript"), "#!/bin/sh\n"
                                                   "printf '%s\\n' \"$@\" > \"$QV_ARGS_FILE\"\n"
                                                   "[ -n \"${OSASCRIPT_RESULT+x}\" ] || exit 1\n"
                                                   "printf '%s\\n' \"$OSASCRIPT_RESULT\"\n");
        QFile::setPermissions(m_tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("QV_ARGS_FILE", m_dir.filePath(QStringLiteral("args.txt")).toLocal8Bit());
    }

    void callsToTheHost() {
        Pipe pipe;
        hosttest::CallRecorder host;
        host.attach(pipe.host);
        TunnelSupervisor supervisor(Settings{}, &pipe.appEnd);

        QVERIFY(finishes(supervisor.syncDesktopTrayState(
            true, false, QStringLiteral("Quorvane v" QUORVANE_VERSION " · 已连接"))));
        QVERIFY(finishes(supervisor.hideDesktopToStatusBar()));
        QVERIFY(finishes(supervisor.minimizeDesktopWindow()));
        QCOMPARE(host.methods(), QStringList({"updateTrayState", "hideToTray", "minimizeWindow"}));

        const QVariant state = host.calls.at(0).arguments;
        QCOMPARE(state.metaType().id(), QMetaType::QVariantMap);
        const QVariantMap map = state.toMap();
        QCOMPARE(map.keys(), QStringList({"connected", "keepAlive", "summary"}));
        QCOMPARE(map.value("connected"), QVariant(true));
        QCOMPARE(map.value("keepAlive"), QVariant(false));
        QCOMPARE(map.value("summary"),
                 QVariant(QStringLiteral("Quorvane v" QUORVANE_VERSION " · 已连接")));
        QVERIFY(host.calls.at(1).arguments.isNull());
        QVERIFY(host.calls.at(2).arguments.isNull());
    }

    void callsCompleteWhateverTheHostAnswers_data() {
        QTest::addColumn<int>(
            "hostKind"); // 0 no messenger, 1 no handler, 2 not implemented, 3 error
        QTest::addRow("no messenger") << 0;
        QTest::addRow("no host handler") << 1;
        QTest::addRow("not implemented") << 2;
        QTest::addRow("error") << 3;
    }

    void callsCompleteWhateverTheHostAnswers() {
        QFETCH(int, hostKind);
        Pipe pipe;
        hosttest::CallRecorder host;
        if (hostKind == 2)
            host.answer = MethodResult::notImplemented();
        if (hostKind == 3)
            host.answer =
                MethodResult::error(QStringLiteral("boom"), QStringLiteral("host failed"));
        if (hostKind >= 2)
            host.attach(pipe.host);
        TunnelSupervisor supervisor(Settings{}, hostKind == 0 ? nullptr : &pipe.appEnd);
        QVERIFY(finishes(supervisor.syncDesktopTrayState(false, true, QStringLiteral("s"))));
        QVERIFY(finishes(supervisor.hideDesktopToStatusBar()));
        QVERIFY(finishes(supervisor.minimizeDesktopWindow()));
        QCOMPARE(host.calls.size(), hostKind >= 2 ? 3 : 0);
        // binding without a messenger is harmless too
        supervisor.bindDesktopLifecycleHandlers({}, {}, {});
    }

    void menuCommands_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("ran");
        QTest::addRow("toggle") << "menuToggleTunnel"
                                << "toggle";
        QTest::addRow("check update") << "menuCheckUpdate"
                                      << "update";
        QTest::addRow("clean quit") << "menuCleanQuit"
                                    << "quit";
        QTest::addRow("unknown") << "menuOpenSettings"
                                 << "";
    }

    void menuCommands() {
        QFETCH(QString, method);
        QFETCH(QString, ran);
        Pipe pipe;
        TunnelSupervisor supervisor(Settings{}, &pipe.appEnd);
        QStringList started, finished;
        auto action = [&](QString name) -> TunnelSupervisor::AsyncAction {
            return [&, name]() -> QCoro::Task<> {
                started.append(name);
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(150);
                co_await timer;
                finished.append(name);
            };
        };
        supervisor.bindDesktopLifecycleHandlers(action("update"), action("quit"), action("toggle"));

        bool finishedBeforeReply = false;
        auto out = std::make_shared<std::optional<MethodResult>>();
        pipe.host.invokeMethod(method, QVariantMap{{"ignored", 1}},
                               [&, out](const MethodResult &r) {
                                   finishedBeforeReply = finished == started;
                                   *out = r;
                               });
        QTRY_VERIFY(out->has_value());
        QVERIFY((*out)->isSuccess());
        if (ran.isEmpty()) {
            // success with no value, distinct from the not-implemented answer
            QVERIFY((*out)->value.isNull());
            QVERIFY(started.isEmpty());
            return;
        }
        QCOMPARE((*out)->value, QVariant(true));
        QCOMPARE(started, QStringList{ran});
        QVERIFY(finishedBeforeReply);
    }

    void rebindingReplacesAndFailuresAnswer() {
        Pipe pipe;
        TunnelSupervisor supervisor(Settings{}, &pipe.appEnd);
        int first = 0, second = 0;
        supervisor.bindDesktopLifecycleHandlers({}, {}, [&]() -> QCoro::Task<> {
            ++first;
            co_return;
        });
        supervisor.bindDesktopLifecycleHandlers({}, {}, [&]() -> QCoro::Task<> {
            ++second;
            throw std::runtime_error("toggle failed");
            co_return;
        });
        const auto r = hosttest::call(pipe.host, QStringLiteral("menuToggleTunnel"));
        QVERIFY(r);
        QCOMPARE(r->kind, MethodResult::Kind::Error);
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
    }

    void pickOvpnFile_data() {
        QTest::addColumn<std::optional<QByteArray>>("toolOutput"); // none: the chooser is cancelled
        QTest::addColumn<std::optional<OvpnFilePick>>("expected");
        const QByteArray profile = "client\nremote vpn.example.test 1194\n# 证书\n";
        const QString spaced = writeFile(QStringLiteral("my profile 1.ovpn"), profile);
        const QString binary = writeFile(QStringLiteral("binary.ovpn"),
                                         QByteArray("\x89PNG\r\n\x1a\n\xff\xfe\x00", 11));
        const QString truncated =
            writeFile(QStringLiteral("truncated.ovpn"), QByteArray("client \xe8\xaf", 9));
        const QString empty = writeFile(QStringLiteral("empty.ovpn"), QByteArray());

        QTest::addRow("name with spaces") << std::optional<QByteArray>(spaced.toUtf8())
                                          << std::optional<OvpnFilePick>(OvpnFilePick{
                                                 QString::fromUtf8(profile), "my profile 1.ovpn"});
        QTest::addRow("surrounding white space")
            << std::optional<QByteArray>("  " + spaced.toUtf8() + "\n")
            << std::optional<OvpnFilePick>(
                   OvpnFilePick{QString::fromUtf8(profile), "my profile 1.ovpn"});
        QTest::addRow("empty file")
            << std::optional<QByteArray>(empty.toUtf8())
            << std::optional<OvpnFilePick>(OvpnFilePick{QString(), "empty.ovpn"});
        QTest::addRow("cancelled") << std::optional<QByteArray>() << std::optional<OvpnFilePick>();
        QTest::addRow("empty output")
            << std::optional<QByteArray>("") << std::optional<OvpnFilePick>();
        QTest::addRow("binary file")
            << std::optional<QByteArray>(binary.toUtf8()) << std::optional<OvpnFilePick>();
        QTest::addRow("truncated UTF-8")
            << std::optional<QByteArray>(truncated.toUtf8()) << std::optional<OvpnFilePick>();
        QTest::addRow("path not UTF-8")
            << std::optional<QByteArray>(m_dir.path().toUtf8() + "/\xff\xfe.ovpn")
            << std::optional<OvpnFilePick>();
        QTest::addRow("missing file")
            << std::optional<QByteArray>(m_dir.filePath("gone.ovpn").toUtf8())
            << std::optional<OvpnFilePick>();
        QTest::addRow("a directory")
            << std::optional<QByteArray>(m_dir.path().toUtf8()) << std::optional<OvpnFilePick>();
    }

    void pickOvpnFile() {
        QFETCH(std::optional<QByteArray>, toolOutput);
        QFETCH(std::optional<OvpnFilePick>, expected);
        if (toolOutput)
            qputenv("OSASCRIPT_RESULT", *toolOutput);
        else
            qunsetenv("OSASCRIPT_RESULT");
        Settings settings;
        settings.osascriptPath = m_tool;
        TunnelSupervisor supervisor(settings);
        const auto picked = result(supervisor.pickOvpnFile());
        QVERIFY(picked);
        QCOMPARE(picked->has_value(), expected.has_value());
        if (expected) {
            QCOMPARE((*picked)->name, expected->name);
            QCOMPARE((*picked)->content, expected->content);
        }
        // The chooser is asked with exactly these two arguments.
        QFile args(m_dir.filePath(QStringLiteral("args.txt")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(
            QString::fromUtf8(args.readAll()),
            QStringLiteral(
                "-e\nPOSIX path of (choose file with prompt \"选择 OpenVPN (.ovpn) 证书文件\")\n"));
    }

    void pickWithoutAWorkingTool_data() {
        QTest::addColumn<QString>("tool");
        const QString plain = writeFile(QStringLiteral("not-executable"), "#!/bin/sh\necho x\n");
        const QString badInterpreter =
            writeFile(QStringLiteral("bad-interpreter"), "#!/no/such/shell\n");
        QFile::setPermissions(badInterpreter, QFile::ReadOwner | QFile::ExeOwner);
        QTest::addRow("missing") << m_dir.filePath(QStringLiteral("no-such-tool"));
        QTest::addRow("not executable") << plain;
        QTest::addRow("cannot start") << badInterpreter;
    }

    void pickWithoutAWorkingTool() {
        QFETCH(QString, tool);
        qputenv("OSASCRIPT_RESULT", writeFile(QStringLiteral("p.ovpn"), "client\n").toUtf8());
        Settings settings;
        settings.osascriptPath = tool;
        TunnelSupervisor supervisor(settings);
        const auto picked = result(supervisor.pickOvpnFile());
        QVERIFY(picked);
        QVERIFY(!picked->has_value());
    }
};

QTEST_MAIN(TestSupervisorDesktop)
#include "tst_supervisor_desktop.moc"
