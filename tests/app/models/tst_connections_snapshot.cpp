// Reading the core's snapshot of open connections: hostile or odd answers, the order and cap of
// the rows, what the core chose, and the page's filter.

#include "base/answer_limits.h"
#include "services/zalvo_connections_model.h"

#include <QStandardItemModel>
#include <QTest>

namespace {

QByteArray item(const QByteArray &id, const QByteArray &start, const QByteArray &extra = {}) {
    return R"({"id":")" + id + R"(","start":")" + start +
           R"(","metadata":{"host":"a.test","destinationPort":"443"})" + extra + "}";
}

QByteArray snapshot(const QList<QByteArray> &items) {
    QByteArray list;
    for (const QByteArray &i : items)
        list += (list.isEmpty() ? "" : ",") + i;
    return R"({"downloadTotal":0,"uploadTotal":0,"connections":[)" + list + R"(],"memory":0})";
}

} // namespace

class TestConnectionsSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The real core's item as it sends it: strings for ports, RFC 3339 with nanoseconds and an
    // offset, the chain last hop first.
    void readsTheCoresItem() {
        const QByteArray body = R"j({"connections":[{"chains":["exit-b","pick"],"download":2048,
            "id":"5f0c","metadata":{"destinationIP":"","destinationPort":"443","dnsMode":"normal",
            "host":"Video.Example.com","network":"tcp","processPath":"","sourceIP":"127.0.0.1",
            "sourcePort":"50123","type":"mixed/mixed-in"},"rule":"domain_suffix=example.com => route(pick)",
            "rulePayload":"","start":"2027-01-04T23:30:00.123456789+08:00","upload":512}],
            "downloadTotal":2048,"memory":0,"uploadTotal":512})j";
        const auto rows = ZalvoConnections::parseSnapshot(body);
        QVERIFY(rows);
        QCOMPARE(rows->size(), 1);
        const CoreConnection &c = rows->first();
        QCOMPARE(c.target(), QStringLiteral("Video.Example.com:443"));
        QCOMPARE(c.inbound, QStringLiteral("mixed/mixed-in"));
        QCOMPARE(c.chainText(), QStringLiteral("pick → exit-b"));
        QCOMPARE(c.upload, 512);
        QCOMPARE(c.download, 2048);
        QCOMPARE(c.start.toUTC(), QDateTime(QDate(2027, 1, 4), QTime(15, 30, 0, 123), Qt::UTC));
        QCOMPARE(c.coreAction(), QStringLiteral("proxy"));
    }

    void refusesWhatIsNotASnapshot_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("<html>");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("connections not a list") << QByteArray(R"({"connections":{}})");
        QTest::newRow("nested past the depth cap") << QByteArray(R"({"connections":[)") +
                                                          QByteArray(100, '[') +
                                                          QByteArray(100, ']') + "]}";
    }
    void refusesWhatIsNotASnapshot() {
        QFETCH(QByteArray, body);
        QVERIFY(!ZalvoConnections::parseSnapshot(body));
    }

    // Odd entries are skipped or read as absent, never taken as structure, and every text is
    // capped; no connections (null or none) is an empty list.
    void oddEntries() {
        QVERIFY(ZalvoConnections::parseSnapshot(R"({"connections":null})")->isEmpty());
        QVERIFY(ZalvoConnections::parseSnapshot(R"({})")->isEmpty());
        const QByteArray longName(5000, 'x');
        const auto rows = ZalvoConnections::parseSnapshot(snapshot({
            R"({"start":"2027-01-04T10:00:00Z"})", // no id: nothing to close it by
            R"("just text")",                      // not an object
            R"({"id":"k1","metadata":"x","upload":-5,"download":"9","chains":[{"a":1},"direct"],
                "rule":{"x":1},"start":12})",      // wrong kinds
            R"({"id":"k2","metadata":{"host":")" + longName + R"(","destinationPort":8080}})",
        }));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        const CoreConnection &k1 = rows->at(0);
        QCOMPARE(k1.id, QStringLiteral("k1"));
        QCOMPARE(k1.upload, 0);
        QCOMPARE(k1.download, 0);
        QCOMPARE(k1.chains, QStringList{QStringLiteral("direct")});
        QVERIFY(k1.rule.isEmpty());
        QVERIFY(!k1.start.isValid());
        const CoreConnection &k2 = rows->at(1);
        QCOMPARE(k2.host.size(), qv::limits::nameChars);
        QVERIFY(k2.host.endsWith(QChar(0x2026)));
        QVERIFY(k2.target().endsWith(QLatin1String(":8080")));
    }

    // Oldest first, unreadable starts last; beyond the cap the newest are kept.
    void orderAndCap() {
        const auto rows = ZalvoConnections::parseSnapshot(snapshot({
            item("late", "2027-01-04T10:00:02Z"),
            item("none", "yesterday"),
            item("early", "2027-01-04T11:00:01+02:00"),
        }));
        QVERIFY(rows);
        QStringList ids;
        for (const CoreConnection &c : *rows)
            ids << c.id;
        QCOMPARE(ids, (QStringList{"early", "late", "none"}));

        QList<QByteArray> many;
        const QDateTime base(QDate(2027, 1, 4), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < qv::limits::maxConnections + 5; ++i)
            many << item("c" + QByteArray::number(i),
                         base.addSecs(i).toString(Qt::ISODate).toLatin1());
        const auto capped = ZalvoConnections::parseSnapshot(snapshot(many));
        QCOMPARE(capped->size(), qv::limits::maxConnections);
        QCOMPARE(capped->first().id, QStringLiteral("c5"));
    }

    void coreActionAndTarget_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("chains");
        QTest::addColumn<QString>("action");
        QTest::newRow("routed direct")
            << "ip_is_private=true => route(direct)" << QStringList{"direct"} << "direct";
        QTest::newRow("final to a line") << "final" << QStringList{"proxy-a"} << "proxy";
        QTest::newRow("group picked direct")
            << "domain=x => route(pick)" << QStringList{"direct", "pick"} << "direct";
        QTest::newRow("reject") << "domain=x => reject" << QStringList{} << "reject";
        QTest::newRow("reject method") << "port=25 => reject(drop)" << QStringList{} << "reject";
        QTest::newRow("legacy block outbound") << "final" << QStringList{"block"} << "reject";
        QTest::newRow("nothing to tell") << "" << QStringList{} << "";
    }
    void coreActionAndTarget() {
        QFETCH(QString, rule);
        QFETCH(QStringList, chains);
        QFETCH(QString, action);
        CoreConnection c;
        c.rule = rule;
        c.chains = chains;
        QCOMPARE(c.coreAction(), action);
        // No mark without both verdicts.
        c.ourAction = QStringLiteral("proxy");
        QCOMPARE(c.disagrees(), !action.isEmpty() && action != QLatin1String("proxy"));
    }

    void addressTargets() {
        CoreConnection c;
        c.destinationIP = QStringLiteral("2001:db8::1");
        c.destinationPort = QStringLiteral("443");
        QCOMPARE(c.target(), QStringLiteral("[2001:db8::1]:443"));
        c.destinationIP = QStringLiteral("10.0.0.2");
        QCOMPARE(c.target(), QStringLiteral("10.0.0.2:443"));
        c.host = QStringLiteral("named.test"); // the name wins over the address
        QCOMPARE(c.target(), QStringLiteral("named.test:443"));
    }

    // Matches the search text in any case, ignoring blanks around the query.
    void filter() {
        QStandardItemModel source;
        const int searchRole = Qt::UserRole + 1;
        source.setItemRoleNames({{searchRole, "searchText"}});
        for (const char *text : {"video.example.com:443\nfinal\nproxy-a",
                                 "10.0.0.2:80\nip_is_private=true => route(direct)\ndirect"}) {
            auto *row = new QStandardItem;
            row->setData(QString::fromUtf8(text), searchRole);
            source.appendRow(row);
        }
        ConnectionFilterModel f;
        f.setSourceModel(&source);
        QCOMPARE(f.count(), 2);
        f.setQuery(QStringLiteral("  DIRECT "));
        QCOMPARE(f.count(), 1);
        f.setQuery(QStringLiteral("Example"));
        QCOMPARE(f.count(), 1);
        f.setQuery(QStringLiteral("nowhere"));
        QCOMPARE(f.count(), 0);
        f.setQuery(QString());
        QCOMPARE(f.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestConnectionsSnapshot)
#include "tst_connections_snapshot.moc"
