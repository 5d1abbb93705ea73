// quorvanectl sha256 [--impl portable|native] FILE|-: the SHA-256 digest of a file (or of standard
// input) computed by the updater's own code, printed like sha256sum so the two can be compared.

#include "subcommand.h"

#include "services/zalvo_sha256.h"

#include <QCoreApplication>
#include <QFile>

#include <vector>

namespace {

int run(const QStringList &args) {
    ZalvoSha256::Impl impl = ZalvoSha256::Impl::automatic;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString value;
        if (a == QLatin1String("--impl")) {
            if (i + 1 >= args.size())
                return Ctl::usage(QStringLiteral("sha256"));
            value = args[++i];
        } else if (a.startsWith(QLatin1String("--impl="))) {
            value = a.mid(7);
        } else {
            positional.append(a);
            continue;
        }
        if (value == QLatin1String("portable")) {
            impl = ZalvoSha256::Impl::portable;
        } else if (value == QLatin1String("native")) {
            if (!ZalvoSha256::nativeAvailable()) {
                Ctl::writeErr(QCoreApplication::translate(
                    "quorvanectl", "此处理器没有 SHA 指令扩展，无法使用 native 实现"));
                return Ctl::Exit::Failed;
            }
            impl = ZalvoSha256::Impl::native;
        } else {
            return Ctl::usage(QStringLiteral("sha256"));
        }
    }
    if (positional.size() != 1)
        return Ctl::usage(QStringLiteral("sha256"));

    const QString path = positional.first();
    QFile in;
    // Unbuffered: the chunks go straight from the system into the digest.
    const bool opened =
        path == QLatin1String("-")
            ? in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)
            : (in.setFileName(path), in.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    if (!opened) {
        Ctl::writeErr(QCoreApplication::translate("quorvanectl", "无法读取 %1: %2")
                          .arg(path, in.errorString()));
        return Ctl::Exit::Failed;
    }
    ZalvoSha256 digest(impl);
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const qint64 n = in.read(chunk.data(), qint64(chunk.size()));
        if (n < 0) {
            Ctl::writeErr(QCoreApplication::translate("quorvanectl", "读取 %1 出错: %2")
                              .arg(path, in.errorString()));
            return Ctl::Exit::Failed;
        }
        if (n == 0)
            break;
        digest.add(chunk.data(), std::size_t(n));
    }
    Ctl::writeOut(QByteArray::fromStdString(digest.closeHex()) + "  " + QFile::encodeName(path) +
                  '\n');
    return Ctl::Exit::Ok;
}

const Ctl::SubcommandRegistration registration(
    "sha256", "[--impl portable|native] FILE|-",
    QT_TRANSLATE_NOOP("quorvanectl",
                      "用更新程序自身的 SHA-256 计算文件（- 为标准输入）的摘要，格式同 sha256sum"),
    &run);

} // namespace
