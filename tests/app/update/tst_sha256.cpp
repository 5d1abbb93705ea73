// ZalvoSha256 against the FIPS 180-4 examples and lengths around the padding boundaries, on every
// implementation this CPU can run, fed whole, byte by byte and in uneven pieces.
#include "services/zalvo_sha256.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

using Impl = ZalvoSha256::Impl;

std::string digestOf(Impl impl, const QByteArray &message, int pieceSize) {
    ZalvoSha256 h(impl);
    if (pieceSize <= 0) {
        h.add(message.constData(), std::size_t(message.size()));
    } else {
        for (qsizetype at = 0; at < message.size(); at += pieceSize)
            h.add(message.constData() + at,
                  std::size_t(std::min<qsizetype>(pieceSize, message.size() - at)));
    }
    return h.closeHex();
}

#if defined(__linux__)
bool cpuAdvertisesShaNi() {
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = cpuinfo.readAll();
    return text.contains(" sha_ni") || text.contains("\tsha_ni");
}
#endif

QList<QPair<const char *, Impl>> availableImpls() {
    QList<QPair<const char *, Impl>> out{{"portable", Impl::portable}};
    if (ZalvoSha256::nativeAvailable())
        out.append({ZalvoSha256::nativeName(), Impl::native});
    return out;
}

} // namespace

class TestSha256 : public QObject {
    Q_OBJECT
private slots:
    void dispatchFollowsTheCpu() {
        // The portable path can always be forced; the native one is chosen exactly when the CPU
        // has the instructions.
        QCOMPARE(QByteArray(ZalvoSha256(Impl::portable).implName()), QByteArray("portable"));
#if defined(__x86_64__) && defined(__linux__)
        QCOMPARE(ZalvoSha256::nativeAvailable(), cpuAdvertisesShaNi());
        if (cpuAdvertisesShaNi()) {
            QCOMPARE(QByteArray(ZalvoSha256().implName()), QByteArray("sha-ni"));
            QCOMPARE(QByteArray(ZalvoSha256(Impl::native).implName()), QByteArray("sha-ni"));
        }
#endif
        if (!ZalvoSha256::nativeAvailable())
            QCOMPARE(QByteArray(ZalvoSha256(Impl::native).implName()), QByteArray("portable"));
    }

    void vectors_data() {
        QTest::addColumn<int>("impl");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<QByteArray>("expected");

        struct Vector {
            const char *name;
            QByteArray message;
            const char *digest;
        };
        const QList<Vector> vectors{
            {"empty", QByteArray(),
             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"abc", QByteArray("abc"),
             "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {"448 bits", QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
             "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
            {"896 bits",
             QByteArray("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjk"
                        "lmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
             "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
            {"55 a", QByteArray(55, 'a'),
             "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
            {"56 a", QByteArray(56, 'a'),
             "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
            {"63 a", QByteArray(63, 'a'),
             "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
            {"64 a", QByteArray(64, 'a'),
             "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
            {"65 a", QByteArray(65, 'a'),
             "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
            {"119 a", QByteArray(119, 'a'),
             "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
            {"million a", QByteArray(1000000, 'a'),
             "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        };
        for (const auto &[implName, impl] : availableImpls()) {
            for (const Vector &v : vectors) {
                const QList<QPair<const char *, int>> feeds{
                    {"whole", 0}, {"bytewise", 1}, {"by 37", 37}};
                for (const auto &[feedName, pieceSize] : feeds) {
                    if (pieceSize == 1 && v.message.size() > 4096)
                        continue;
                    QTest::addRow("%s %s %s", implName, v.name, feedName)
                        << int(impl) << v.message << pieceSize << QByteArray(v.digest);
                }
            }
        }
    }
    void vectors() {
        QFETCH(int, impl);
        QFETCH(QByteArray, message);
        QFETCH(int, pieceSize);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(digestOf(Impl(impl), message, pieceSize)), expected);
    }

    // Random data in random piece sizes: native and portable agree, and the pieces do not matter.
    void pathsAgreeOnRandomPieces() {
        QRandomGenerator rng(20261231);
        QByteArray data(300000, Qt::Uninitialized);
        for (char &c : data)
            c = char(rng.bounded(256));
        const std::string reference = digestOf(Impl::portable, data, 0);
        for (const auto &[implName, impl] : availableImpls()) {
            ZalvoSha256 h(impl);
            for (qsizetype at = 0; at < data.size();) {
                const qsizetype n = std::min<qsizetype>(rng.bounded(1, 300), data.size() - at);
                h.add(data.constData() + at, std::size_t(n));
                at += n;
            }
            QCOMPARE(h.closeHex(), reference);
        }
    }
};

QTEST_GUILESS_MAIN(TestSha256)
#include "tst_sha256.moc"
