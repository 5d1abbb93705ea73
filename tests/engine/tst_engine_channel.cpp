#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/standard_method_codec.h"

#include <QCoroTask>
#include <QTest>

using namespace quorvane;

namespace {
struct Pipe {
    BinaryMessenger host;
    BinaryMessenger app;
    Pipe() { BinaryMessenger::connectPair(&host, &app); }
};

MethodResult call(MethodChannel &ch, const QString &method, const QVariant &args = {}) {
    return QCoro::waitFor(ch.invoke(method, args));
}
} // namespace

class TestEngineChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codecRoundTrip_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addRow("null") << QVariant();
        QTest::addRow("bool") << QVariant(true);
        QTest::addRow("int") << QVariant(qint64(1) << 40);
        QTest::addRow("double") << QVariant(1.5);
        QTest::addRow("text") << QVariant(QStringLiteral("已连接 · ●"));
        QTest::addRow("map") << QVariant(
            QVariantMap{{"connected", true}, {"summary", "s"}, {"n", 3}});
        QTest::addRow("list") << QVariant(QVariantList{1, "a", QVariantList{false}});
    }
    void codecRoundTrip() {
        QFETCH(QVariant, value);
        const auto call = StandardMethodCodec::decodeMethodCall(
            StandardMethodCodec::encodeMethodCall({QStringLiteral("m"), value}));
        QVERIFY(call);
        QCOMPARE(call->method, QStringLiteral("m"));
        if (value.isNull())
            QVERIFY(call->arguments.isNull());
        else
            QCOMPARE(call->arguments, value);
        const MethodResult r =
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(value));
        QVERIFY(r.isSuccess());
    }

    void malformedInputIsAnError() {
        QVERIFY(!StandardMethodCodec::decodeMethodCall(QByteArray("\xff\x00garbage", 9)));
        QVERIFY(!StandardMethodCodec::decodeMethodCall(QByteArray()));
        const MethodResult r = StandardMethodCodec::decodeEnvelope(QByteArray("\x01", 1));
        QCOMPARE(r.kind, MethodResult::Kind::Error);
    }

    void resultKindsAreDistinct() {
        Pipe p;
        MethodChannel hostSide(&p.host, QStringLiteral("io.test/ch"));
        MethodChannel appSide(&p.app, QStringLiteral("io.test/ch"));
        // No handler at all: the engine's not-implemented answer.
        QCOMPARE(call(appSide, "x").kind, MethodResult::Kind::NotImplemented);

        hostSide.setMethodCallHandler([](const MethodCall &c, MethodChannel::ResultReply reply) {
            if (c.method == QLatin1String("ok"))
                reply(MethodResult::success(true));
            else if (c.method == QLatin1String("none"))
                reply(MethodResult::success());
            else if (c.method == QLatin1String("fail"))
                reply(MethodResult::error("E", "bad", 7));
            else
                reply(MethodResult::notImplemented());
        });
        const MethodResult ok = call(appSide, "ok");
        QVERIFY(ok.isSuccess());
        QCOMPARE(ok.value, QVariant(true));
        const MethodResult none = call(appSide, "none");
        QVERIFY(none.isSuccess());
        QVERIFY(none.value.isNull());
        const MethodResult fail = call(appSide, "fail");
        QCOMPARE(fail.kind, MethodResult::Kind::Error);
        QCOMPARE(fail.errorCode, QStringLiteral("E"));
        QCOMPARE(fail.errorMessage, QStringLiteral("bad"));
        QCOMPARE(call(appSide, "other").kind, MethodResult::Kind::NotImplemented);
    }

    void valuesAreCopiesAndDeliveryIsQueued() {
        Pipe p;
        MethodChannel hostSide(&p.host, QStringLiteral("c"));
        MethodChannel appSide(&p.app, QStringLiteral("c"));
        QVariantMap received;
        bool ranInline = true;
        hostSide.setMethodCallHandler([&](const MethodCall &c, MethodChannel::ResultReply reply) {
            received = c.arguments.toMap();
            reply(MethodResult::success());
        });
        QVariantMap arg{{"summary", "a"}};
        bool gotReply = false;
        appSide.invokeMethod("m", arg, [&](const MethodResult &) { gotReply = true; });
        ranInline = !received.isEmpty();
        arg["summary"] = "changed after send";
        QTRY_VERIFY(gotReply);
        QVERIFY(!ranInline);
        QCOMPARE(received.value("summary").toString(), QStringLiteral("a"));
    }

    void handlerCanBeReplacedAndDroppedRepliesDoNotHang() {
        Pipe p;
        MethodChannel hostSide(&p.host, QStringLiteral("c"));
        MethodChannel appSide(&p.app, QStringLiteral("c"));
        hostSide.setMethodCallHandler(
            [](const MethodCall &, MethodChannel::ResultReply r) { r(MethodResult::success(1)); });
        hostSide.setMethodCallHandler(
            [](const MethodCall &, MethodChannel::ResultReply r) { r(MethodResult::success(2)); });
        QCOMPARE(call(appSide, "m").value, QVariant(2));
        // A handler that never answers must not leave the caller waiting forever.
        hostSide.setMethodCallHandler([](const MethodCall &, MethodChannel::ResultReply) {});
        QCOMPARE(call(appSide, "m").kind, MethodResult::Kind::Error);
        // Replying twice delivers once.
        int replies = 0;
        hostSide.setMethodCallHandler([](const MethodCall &, MethodChannel::ResultReply r) {
            r(MethodResult::success(1));
            r(MethodResult::success(2));
        });
        appSide.invokeMethod("m", {}, [&](const MethodResult &) { ++replies; });
        QTRY_COMPARE_WITH_TIMEOUT(replies, 1, 10000);
        // A later call's answer travels the same pipe, behind any second delivery of the first.
        QCOMPARE(call(appSide, "m").value, QVariant(1));
        QCOMPARE(replies, 1);
    }

    void peerGoneAnswersNotImplemented() {
        BinaryMessenger a;
        auto *b = new BinaryMessenger;
        BinaryMessenger::connectPair(&a, b);
        delete b;
        MethodChannel ch(&a, QStringLiteral("c"));
        QCOMPARE(call(ch, "m").kind, MethodResult::Kind::NotImplemented);
    }
};

QTEST_GUILESS_MAIN(TestEngineChannel)
#include "tst_engine_channel.moc"
