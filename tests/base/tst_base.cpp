// QuorvaneBase: the JSON readers' integer rule and lookups, and ZalvoHttpClient's redirect
// policies, proxy rule, phase limits and streaming sink against loopback servers.
#include "base/answer_limits.h"
#include "base/json_read.h"
#include "base/pending_result.h"
#include "base/process_runner.h"
#include "base/zalvo_http.h"
#include "support/update_test_server.h"

#include <QTcpServer>
#include <QTest>

#include <QCoroTask>

#include <limits>
#include <optional>

using namespace std::chrono_literals;
using Json = nlohmann::json;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(ZalvoHttpRedirects)

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

ZalvoHttpResponse fetch(ZalvoHttpOptions options, const QString &url, ZalvoHttpSink sink = {}) {
    ZalvoHttpClient client(std::move(options));
    return QCoro::waitFor(client.get(url, {}, std::move(sink)));
}

} // namespace

class TestBase : public QObject {
    Q_OBJECT
private slots:
    // ---- JSON readers

    void integerRule_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<qint64>>("saturated"); // integerOf
        QTest::addColumn<std::optional<qint64>>("exact");     // exactIntegerOf
        using N = std::optional<qint64>;
        QTest::addRow("integer") << QByteArray("8443") << N(8443) << N(8443);
        QTest::addRow("negative") << QByteArray("-1") << N(-1) << N(-1);
        QTest::addRow("largest") << QByteArray("9223372036854775807") << N(kMax) << N(kMax);
        QTest::addRow("smallest") << QByteArray("-9223372036854775808") << N(kMin) << N(kMin);
        QTest::addRow("one beyond") << QByteArray("9223372036854775808") << N(kMax) << N();
        QTest::addRow("largest unsigned") << QByteArray("18446744073709551615") << N(kMax) << N();
        QTest::addRow("real cut toward zero") << QByteArray("2048.9") << N(2048) << N();
        QTest::addRow("negative real") << QByteArray("-3.7") << N(-3) << N();
        QTest::addRow("whole real") << QByteArray("8443.0") << N(8443) << N();
        QTest::addRow("real just below the limit")
            << QByteArray("9.21e18") << N(9210000000000000000) << N();
        QTest::addRow("huge real") << QByteArray("1e300") << N(kMax) << N();
        QTest::addRow("huge negative real") << QByteArray("-1e300") << N(kMin) << N();
        QTest::addRow("text") << QByteArray("\"12\"") << N() << N();
        QTest::addRow("boolean") << QByteArray("true") << N() << N();
        QTest::addRow("null") << QByteArray("null") << N() << N();
        QTest::addRow("list") << QByteArray("[1]") << N() << N();
    }
    void integerRule() {
        QFETCH(QByteArray, json);
        const Json v = Json::parse(json.toStdString());
        QTEST(qv::json::integerOf(v), "saturated");
        QTEST(qv::json::exactIntegerOf(v), "exact");
        const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(json.toStdString());
        QTEST(qv::json::integerOf(ordered), "saturated");
    }

    void nonFiniteReals() {
        QCOMPARE(qv::json::integerOf(Json(std::numeric_limits<double>::infinity())), kMax);
        QCOMPARE(qv::json::integerOf(Json(-std::numeric_limits<double>::infinity())), kMin);
        QCOMPARE(qv::json::integerOf(Json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    }

    // The depth bound counts containers only, brackets inside strings are text.
    void boundedParse_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("taken");
        const auto nest = [](int levels, const QByteArray &open, const QByteArray &close) {
            return open.repeated(levels) + close.repeated(levels);
        };
        QTest::addRow("64 arrays") << nest(qv::json::maxDepth, "[", "]") << true;
        QTest::addRow("65 arrays") << nest(qv::json::maxDepth + 1, "[", "]") << false;
        QTest::addRow("65 objects") << QByteArray("{\"k\":").repeated(qv::json::maxDepth + 1) +
                                           "null" + QByteArray("}").repeated(qv::json::maxDepth + 1)
                                    << false;
        QTest::addRow("64 objects") << QByteArray("{\"k\":").repeated(qv::json::maxDepth) + "null" +
                                           QByteArray("}").repeated(qv::json::maxDepth)
                                    << true;
        QTest::addRow("deep tail after a valid start")
            << "[1,{\"a\":" + nest(100, "[", "]") + "}]" << false;
        QTest::addRow("brackets in a string") << "[\"" + QByteArray(1000, '[') + "\"]" << true;
        QTest::addRow("escaped quote in a string")
            << "[\"\\\"" + QByteArray(1000, '[') + "\"]" << true;
        QTest::addRow("escaped backslash ends the string")
            << "[\"\\\\\"," + nest(qv::json::maxDepth, "[", "]") + "]" << false;
        QTest::addRow("not JSON") << QByteArray("[1,") << false;
        QTest::addRow("invalid UTF-8") << QByteArray("[\"\xff\"]") << false;
        QTest::addRow("scalar") << QByteArray("7") << true;
    }
    void boundedParse() {
        QFETCH(QByteArray, json);
        QFETCH(bool, taken);
        const auto plain = qv::json::parse<Json>(json.begin(), json.end());
        const auto ordered = qv::json::parse<nlohmann::ordered_json>(json.begin(), json.end());
        QCOMPARE(plain.has_value(), taken);
        QCOMPARE(ordered.has_value(), taken);
        if (taken)
            QCOMPARE(QByteArray::fromStdString(plain->dump()), json);
    }

    void cappedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QString>("expected");
        const QString e(QChar(0x2026));
        QTest::addRow("fits") << "abcd" << 4 << "abcd";
        QTest::addRow("cut") << "abcde" << 4 << "abc" + e;
        // A surrogate pair that would be halved goes whole.
        QTest::addRow("pair at the cut") << QStringLiteral("ab\U0001F600cd") << 4 << "ab" + e;
        QTest::addRow("pair before the cut")
            << QStringLiteral("\U0001F600cde") << 4 << QStringLiteral("\U0001F600c") + e;
    }
    void cappedText() {
        QFETCH(QString, text);
        QFETCH(int, cap);
        QTEST(qv::limits::capped(text, cap), "expected");
    }

    void memberLookups() {
        const Json obj = Json::parse(
            R"({"n":12,"s":"x","b":false,"o":{"k":1},"a":[1],"z":null,"r":2.5,"bad":"7"})");
        // Absent and null read as no value, for every reader.
        for (const char *key : {"missing", "z"}) {
            QCOMPARE(qv::json::integer(obj, key), std::nullopt);
            QCOMPARE(qv::json::text(obj, key), std::nullopt);
            QCOMPARE(qv::json::string(obj, key), std::nullopt);
            QCOMPARE(qv::json::number(obj, key), std::nullopt);
            QCOMPARE(qv::json::boolean(obj, key), std::nullopt);
            QCOMPARE(qv::json::object(obj, key), nullptr);
            QCOMPARE(qv::json::array(obj, key), nullptr);
        }
        QCOMPARE(qv::json::integer(obj, "n"), qint64(12));
        QCOMPARE(qv::json::integer(obj, "r"), qint64(2));
        QCOMPARE(qv::json::number(obj, "r"), 2.5);
        QCOMPARE(qv::json::boolean(obj, "b"), false);
        QCOMPARE(qv::json::string(obj, "s"), QStringLiteral("x"));
        // text takes any scalar, in its JSON form; a container is no text at all
        QCOMPARE(qv::json::text(obj, "n"), QStringLiteral("12"));
        QCOMPARE(qv::json::text(obj, "b"), QStringLiteral("false"));
        QCOMPARE(qv::json::text(obj, "o"), std::nullopt);
        QCOMPARE(qv::json::text(obj, "a"), std::nullopt);
        QCOMPARE(qv::json::textOf(obj), QString());
        QVERIFY(qv::json::object(obj, "o"));
        QVERIFY(qv::json::array(obj, "a"));
        // Another kind is an error that names the member.
        try {
            qv::json::integer(obj, "bad");
            QFAIL("text read as a number");
        } catch (const qv::json::KindError &e) {
            QCOMPARE(e.key(), std::string("bad"));
        }
        QVERIFY_THROWS_EXCEPTION(qv::json::KindError, qv::json::string(obj, "n"));
        QVERIFY_THROWS_EXCEPTION(qv::json::KindError, qv::json::boolean(obj, "n"));
        QVERIFY_THROWS_EXCEPTION(qv::json::KindError, qv::json::number(obj, "s"));
        QVERIFY_THROWS_EXCEPTION(qv::json::KindError, qv::json::object(obj, "a"));
        QVERIFY_THROWS_EXCEPTION(qv::json::KindError, qv::json::array(obj, "o"));
        // A non-object has no members.
        QCOMPARE(qv::json::integer(Json::array({1}), "n"), std::nullopt);
    }

    // ---- one-shot waits

    void pendingResultWakesEveryWaiter() {
        auto pending = std::make_shared<PendingResult<QString>>();
        QStringList got;
        const auto waitOne = [](std::shared_ptr<PendingResult<QString>> p,
                                QStringList *out) -> QCoro::Task<> {
            const QString v = co_await p->wait();
            out->append(v);
        };
        waitOne(pending, &got);
        waitOne(pending, &got);
        pending->complete(QStringLiteral("done"));
        pending->complete(QStringLiteral("again")); // only the first completion counts
        QCOMPARE(got, QStringList()); // resumed from the event loop, never inside complete()
        QTRY_COMPARE(got, (QStringList{QStringLiteral("done"), QStringLiteral("done")}));
        QCOMPARE(QCoro::waitFor(pending->wait()), QStringLiteral("done"));
    }

    // ---- process runner

    void runnerInput() {
        // cat copies its input: with the null device it ends at once with nothing to copy; with
        // the default pipe it would wait for input until the time limit.
        qv::ToolOptions nullInput;
        nullInput.inputFromNullDevice = true;
        const qv::ToolRun ran =
            QCoro::waitFor(qv::runTool(QStringLiteral("/bin/cat"), {}, 20000, nullInput));
        QVERIFY(ran.succeeded());
        QCOMPARE(ran.standardOutput, QByteArray());
        const qv::ToolRun waited = QCoro::waitFor(qv::runTool(QStringLiteral("/bin/cat"), {}, 300));
        QVERIFY(waited.started);
        QVERIFY(waited.timedOut);
        QVERIFY(!waited.succeeded());
    }

    // ---- HTTP client

    void redirectPolicies_data() {
        QTest::addColumn<ZalvoHttpRedirects>("policy");
        QTest::addColumn<QString>("location"); // "same", "other" (another loopback origin) or a URL
        QTest::addColumn<int>("status");       // 0: no answer taken
        QTest::addColumn<int>("targetHits");
        using R = ZalvoHttpRedirects;
        QTest::addRow("none: the redirect is the answer") << R::None << "same" << 302 << 0;
        QTest::addRow("same origin followed") << R::SameOrigin << "same" << 200 << 1;
        QTest::addRow("same origin refuses another origin") << R::SameOrigin << "other" << 0 << 0;
        QTest::addRow("no less safe: another origin") << R::NoLessSafe << "other" << 200 << 1;
        QTest::addRow("secure only: loopback HTTP") << R::SecureOnly << "other" << 200 << 1;
        QTest::addRow("secure only refuses remote plain HTTP")
            << R::SecureOnly << "http://192.0.2.1:9/ok" << 0 << 0;
    }
    void redirectPolicies() {
        QFETCH(ZalvoHttpRedirects, policy);
        QFETCH(QString, location);
        QFETCH(int, status);
        UpdateTestServer first, other(QHostAddress::LocalHostIPv6);
        first.route("/ok", UpdateRoute{200, "first", true, 0, {}});
        other.route("/ok", UpdateRoute{200, "other", true, 0, {}});
        const QString to = location == "same"    ? QStringLiteral("/ok")
                           : location == "other" ? other.url("/ok")
                                                 : location;
        first.route("/r", UpdateRoute{302, "", true, 0, {{"Location", to.toUtf8()}}});

        ZalvoHttpOptions options;
        options.connectTimeout = 2000ms;
        options.redirects = policy;
        const ZalvoHttpResponse r = fetch(options, first.url("/r"));
        QCOMPARE(r.received, status != 0);
        if (status != 0)
            QCOMPARE(r.status, status);
        QTEST(first.hits("/ok") + other.hits("/ok"), "targetHits");
        QCOMPARE(first.hits("/r"), 1);
    }

    // Direct by default, whatever the environment names; through the given proxy when told.
    void proxyRule() {
        UpdateTestServer server, proxy, envProxy;
        server.route("/x", UpdateRoute{200, "direct", true, 0, {}});
        proxy.route("/x", UpdateRoute{200, "proxied", true, 0, {}});
        qputenv("http_proxy", envProxy.url("").toUtf8());
        ZalvoHttpOptions options;
        options.connectTimeout = 2000ms;
        const ZalvoHttpResponse direct = fetch(options, server.url("/x"));
        options.proxy = ZalvoHttpProxy::http(proxy.port);
        const ZalvoHttpResponse proxied = fetch(options, QStringLiteral("http://feed.invalid/x"));
        qunsetenv("http_proxy");
        QCOMPARE(direct.body, QByteArray("direct"));
        QCOMPARE(proxied.body, QByteArray("proxied"));
        QCOMPARE(proxy.requests.size(), 1);
        QCOMPARE(proxy.requests[0].target, QByteArray("http://feed.invalid/x"));
        QCOMPARE(envProxy.connections, 0);
    }

    // A server that takes the connection and never answers: the head limit ends it, not the
    // connect-only one.
    void silentServerEndsAtTheHeadLimit() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ZalvoHttpOptions options;
        options.connectTimeout = 5000ms;
        options.headTimeout = 300ms;
        const ZalvoHttpResponse r =
            fetch(options, QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        QVERIFY(r.headTimedOut);
        QVERIFY(!r.connectTimedOut && !r.timedOut && !r.received);
    }

    void streamingSink() {
        QByteArray body(200000, Qt::Uninitialized);
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i * 7);
        UpdateTestServer server;
        server.route("/p", UpdateRoute{200, body, true, 40000, {}});
        server.route("/r", UpdateRoute{302, "redirect body", true, 0, {{"Location", "/p"}}});
        ZalvoHttpOptions options;
        options.connectTimeout = 2000ms;
        options.redirects = ZalvoHttpRedirects::SameOrigin;

        QList<std::pair<int, qint64>> heads;
        QByteArray streamed;
        int chunks = 0;
        ZalvoHttpSink sink;
        sink.head = [&](int status, qint64 length) {
            heads.append({status, length});
            return true;
        };
        sink.chunk = [&](const char *data, qint64 n) {
            streamed.append(data, n);
            ++chunks;
            return true;
        };
        const ZalvoHttpResponse r = fetch(options, server.url("/r"), sink);
        QVERIFY(r.received);
        QCOMPARE(r.body, QByteArray());                                       // the sink took it
        QCOMPARE(heads, (QList<std::pair<int, qint64>>{{200, body.size()}})); // not the redirect
        QCOMPARE(streamed, body);
        QVERIFY(chunks > 1);

        // Stopping from the sink ends the exchange; the head's answer says why.
        sink.head = [](int status, qint64) { return status == 200; };
        server.route("/gone", UpdateRoute{404, "gone", true, 0, {}});
        const ZalvoHttpResponse stopped = fetch(options, server.url("/gone"), sink);
        QVERIFY(stopped.stopped);
        QVERIFY(!stopped.received);
        QCOMPARE(stopped.status, 404);
    }
};

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
