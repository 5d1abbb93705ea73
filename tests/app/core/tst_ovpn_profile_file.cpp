// The reader behind both ways of choosing an OpenVPN profile file.

#include "core/ovpn_profile_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestOvpnProfileFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes) const {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void read_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content"); // compared when the read succeeds
        QTest::addColumn<QString>("error");
        const QString profile = QStringLiteral("client\ndev tun\nremote 东京.example.test 1194\n");
        QTest::addRow("profile") << write("office.ovpn", profile.toUtf8()) << "office.ovpn"
                                 << profile << "";
        QTest::addRow("name with spaces, not percent-escaped")
            << write("东京 公司 内网.ovpn", "client\n") << "东京 公司 内网.ovpn"
            << "client\n"
            << "";
        QTest::addRow("empty file reads as empty text") << write("empty.ovpn", {}) << "empty.ovpn"
                                                        << ""
                                                        << "";
        QTest::addRow("exactly the limit")
            << write("big.ovpn", QByteArray(ovpn_profile_file::maxBytes, 'a')) << "big.ovpn"
            << QString(ovpn_profile_file::maxBytes, QLatin1Char('a')) << "";
        const QString tooBig = QStringLiteral("文件超过 16 MiB，不是 OpenVPN 证书");
        QTest::addRow("one byte over the limit")
            << write("huge.ovpn", QByteArray(ovpn_profile_file::maxBytes + 1, 'a')) << ""
            << "" << tooBig;
        QTest::addRow("invalid UTF-8")
            << write("binary.ovpn", QByteArray("client\n\xff\xfe", 9)) << ""
            << ""
            << "文件不是 UTF-8 文本，不是 OpenVPN 证书";
        QTest::addRow("truncated UTF-8 sequence")
            << write("cut.ovpn", QByteArray("remote \xe4\xb8", 9)) << ""
            << ""
            << "文件不是 UTF-8 文本，不是 OpenVPN 证书";
        QTest::addRow("a directory") << m_dir.path() << ""
                                     << ""
                                     << "所选项目不是文件，请选择 .ovpn 证书文件";
        QTest::addRow("missing") << m_dir.filePath("gone.ovpn") << ""
                                 << ""
                                 << "找不到所选文件";
    }
    void read() {
        QFETCH(QString, path);
        QFETCH(QString, error);
        const OvpnProfileFile got = ovpn_profile_file::read(path);
        QCOMPARE(got.error, error);
        QCOMPARE(got.content.has_value(), error.isEmpty());
        QTEST(got.name, "name");
        if (got.content)
            QTEST(*got.content, "content");
    }

    void unreadable() {
        if (geteuid() == 0)
            QSKIP("root reads files whatever their mode");
        const QString path = write("locked.ovpn", "client\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const OvpnProfileFile got = ovpn_profile_file::read(path);
        QCOMPARE(got.error, QStringLiteral("无法读取所选文件"));
        QVERIFY(!got.content);
    }
};

QTEST_GUILESS_MAIN(TestOvpnProfileFile)
#include "tst_ovpn_profile_file.moc"
