// Who listens on the OpenVPN line's SOCKS port: the kernel's table and lsof's answer read right,
// and live listeners of this user and of another one told apart.
#include "core/socks_owner.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

namespace {

PortListener listenerOn(quint16 port) {
    return QCoro::waitFor(socks_owner::listener(port, QStringLiteral("lsof")));
}

} // namespace

class TestSocksOwner : public QObject {
    Q_OBJECT
private slots:
    void procTable() {
        // Port 11940 is 2EA4. Rows: ours on 127.0.0.1, someone's on every address, a connection
        // (not LISTEN), a listener on another address, another port.
        const QByteArray table =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
            "timeout inode\n"
            "   0: 0100007F:2EA4 00000000:0000 0A 00000000:00000000 00:00000000 00000000   501 "
            "       0 1 1 0\n"
            "   1: 00000000:2EA4 00000000:0000 0A 00000000:00000000 00:00000000 00000000   502 "
            "       0 2 1 0\n"
            "   2: 0100007F:2EA4 0100007F:D431 01 00000000:00000000 00:00000000 00000000   503 "
            "       0 3 1 0\n"
            "   3: 0A00000F:2EA4 00000000:0000 0A 00000000:00000000 00:00000000 00000000   504 "
            "       0 4 1 0\n"
            "   4: 0100007F:2EA5 00000000:0000 0A 00000000:00000000 00:00000000 00000000   505 "
            "       0 5 1 0\n";
        QCOMPARE(socks_owner::listenerUids(table, 11940), (QList<qint64>{501, 502}));
        const QByteArray table6 =
            "  sl  local_address                         remote_address                        st "
            "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
            "   0: 00000000000000000000000000000000:2EA4 00000000000000000000000000000000:0000 0A "
            "00000000:00000000 00:00000000 00000000   77        0 9 1 0\n";
        QCOMPARE(socks_owner::listenerUids(table6, 11940), (QList<qint64>{77}));
        QCOMPARE(socks_owner::listenerUids("garbage\n1 2 3\n", 11940), QList<qint64>{});
    }

    void lsofOutput() {
        QCOMPARE(socks_owner::lsofUids("p812\nu501\np900\nu0\n"), (QList<qint64>{501, 0}));
        QCOMPARE(socks_owner::lsofUids(""), QList<qint64>{});
    }

    void liveListeners() {
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost, 0));
        const quint16 freePort = free.serverPort();
        free.close();
        QCOMPARE(listenerOn(freePort).listening, false);

        QTcpServer mine;
        QVERIFY(mine.listen(QHostAddress::LocalHost, 0));
        const PortListener own = listenerOn(mine.serverPort());
        QVERIFY(own.listening);
        QVERIFY(own.sameUser);
    }

    void anotherUsersListener() {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // The system's interpreter: one under root's home would not run as another user.
        const QString python = QStringLiteral("/usr/bin/python3");
        if (::geteuid() != 0 || setpriv.isEmpty() || !QFileInfo::exists(python))
            QSKIP("needs root, setpriv and /usr/bin/python3 to listen as another user");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess other;
        other.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), python, QStringLiteral("-c"),
                              QStringLiteral("import socket,time\ns=socket.socket()\n"
                                             "s.bind(('127.0.0.1',%1))\ns.listen()\ntime.sleep(60)")
                                  .arg(port)});
        QVERIFY(other.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(listenerOn(port).listening, 15000);
        QCOMPARE(listenerOn(port).sameUser, false);
        other.kill();
        other.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSocksOwner)
#include "tst_socks_owner.moc"
