// The lines screen's filter: protocol tabs, search text, enabled-only, and rows kept in place.

#include "models/line_filter_model.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

enum Role { Name = Qt::UserRole + 1, Note, Host, Protocol, Scheme, IsOvpn, Enabled, PingMs };

struct Line {
    QString name, note, host, protocol, scheme;
    bool enabled = true;
};

// A source shaped like the controller's lines model: one row per line, roles by key.
std::unique_ptr<QStandardItemModel> source(const QList<Line> &lines) {
    auto m = std::make_unique<QStandardItemModel>();
    m->setItemRoleNames({{Name, "name"},
                         {Note, "note"},
                         {Host, "host"},
                         {Protocol, "protocol"},
                         {Scheme, "scheme"},
                         {IsOvpn, "isOvpn"},
                         {Enabled, "enabled"},
                         {PingMs, "pingMs"}});
    for (const Line &l : lines) {
        auto *item = new QStandardItem;
        item->setData(l.name, Name);
        item->setData(l.note, Note);
        item->setData(l.host, Host);
        item->setData(l.protocol, Protocol);
        item->setData(l.scheme, Scheme);
        item->setData(l.scheme == QLatin1String("openvpn") ||
                          l.protocol.toLower() == QLatin1String("openvpn"),
                      IsOvpn);
        item->setData(l.enabled, Enabled);
        item->setData(45, PingMs);
        m->appendRow(item);
    }
    return m;
}

const QList<Line> kLines{
    {"洛杉矶 原生住宅 01", "美国原生住宅", "la1.example.test", "AnyTLS", "anytls"},
    {"香港 高速中转 03", "低延迟高速中转", "hk3.example.test", "Hysteria2", "hysteria2"},
    {"东京 游戏 04", "游戏/语音低延迟", "tyo4.example.test", "TUIC", "tuic"},
    {"新加坡 05", "高稳定直连", "sg5.example.test", "VLESS", "vless"},
    {"备用 01", "备用通用线路", "spare.example.test", "Trojan", "trojan", false},
    {"东京公司内网.ovpn", "OpenVPN 证书", "vpn.corp.example.test", "OpenVPN", "openvpn"},
    {"标签写错的证书", "", "odd.example.test", "openvpn", "vless"},
    {"自定义 TUIC v5", "", "t5.example.test", "TUIC v5", "tuic"},
};

QStringList shownNames(const LineFilterModel &m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.index(i, 0).data(Name).toString();
    return out;
}

} // namespace

class TestLineFilterModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filters_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("enabledOnly");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = [] {
            QStringList n;
            for (const Line &l : kLines)
                n << l.name;
            return n;
        }();
        QTest::addRow("all, disabled lines included") << "all"
                                                      << "" << false << all;
        QTest::addRow("AnyTLS") << "AnyTLS"
                                << "" << false << QStringList{kLines[0].name};
        QTest::addRow("QUIC: Hysteria2 and anything with TUIC")
            << "QUIC"
            << "" << false << QStringList{kLines[1].name, kLines[2].name, kLines[7].name};
        QTest::addRow("CLASSIC") << "CLASSIC"
                                 << "" << false << QStringList{kLines[3].name, kLines[4].name};
        QTest::addRow("OpenVPN by scheme or by protocol in any case")
            << "OpenVPN"
            << "" << false << QStringList{kLines[5].name, kLines[6].name};
        QTest::addRow("part of a note") << "all"
                                        << "语音" << false << QStringList{kLines[2].name};
        QTest::addRow("part of a host, other case, surrounding blanks")
            << "all"
            << "  HK3.Example " << false << QStringList{kLines[1].name};
        QTest::addRow("protocol text") << "all"
                                       << "vless" << false << QStringList{kLines[3].name};
        QTest::addRow("the words are joined by one space")
            << "all"
            << "01 la1" << false << QStringList{kLines[0].name};
        QTest::addRow("query and tab together") << "QUIC"
                                                << "东京" << false << QStringList{kLines[2].name};
        QTest::addRow("blank query is no query")
            << "CLASSIC"
            << "   " << false << QStringList{kLines[3].name, kLines[4].name};
        QTest::addRow("nothing matches") << "all"
                                         << "火星" << false << QStringList{};
        QTest::addRow("enabled only drops the disabled line")
            << "CLASSIC"
            << "" << true << QStringList{kLines[3].name};
    }
    void filters() {
        QFETCH(QString, tab);
        QFETCH(QString, query);
        QFETCH(bool, enabledOnly);
        auto src = source(kLines);
        LineFilterModel m;
        m.setSourceModel(src.get());
        QSignalSpy count(&m, &LineFilterModel::countChanged);
        m.setTab(tab);
        m.setQuery(query);
        m.setEnabledOnly(enabledOnly);
        QTEST(shownNames(m), "shown");
        QCOMPARE(m.count(), m.rowCount());
        if (m.rowCount() != int(kLines.size()))
            QVERIFY(count.count() >= 1);
    }

    // A ping rewrites a row's latency: the view sees that one row change, nothing is re-inserted.
    void latencyChangeKeepsRows() {
        auto src = source(kLines);
        LineFilterModel m;
        m.setSourceModel(src.get());
        m.setTab(QStringLiteral("QUIC"));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&m, &QAbstractItemModel::layoutChanged);
        src->item(2)->setData(512, PingMs);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(m.index(1, 0).data(PingMs).toInt(), 512);
        QCOMPARE(removed.count() + inserted.count() + reset.count() + layout.count(), 0);
    }

    // An edit that takes a row out of the search removes just that row, and counts follow.
    void editLeavesSearch() {
        auto src = source(kLines);
        LineFilterModel m;
        m.setSourceModel(src.get());
        m.setQuery(QStringLiteral("东京"));
        QCOMPARE(m.count(), 2);
        QSignalSpy count(&m, &LineFilterModel::countChanged);
        src->item(2)->setData(QStringLiteral("大阪 游戏 04"), Name);
        QCOMPARE(shownNames(m), QStringList{kLines[5].name});
        QCOMPARE(m.count(), 1);
        QVERIFY(count.count() >= 1);
    }
};

QTEST_GUILESS_MAIN(TestLineFilterModel)
#include "tst_line_filter_model.moc"
