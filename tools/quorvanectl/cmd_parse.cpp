// quorvanectl parse [--name NAME] TEXT: one share link or profile into a line record.

#include "subcommand.h"

#include "core/protocol_engine.h"
#include "line_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace {

int run(const QStringList &args) {
    QString name;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--name")) {
            if (i + 1 >= args.size())
                return Ctl::usage(QStringLiteral("parse"));
            name = args[++i];
        } else if (a.startsWith(QLatin1String("--name="))) {
            name = a.mid(7);
        } else {
            positional.append(a);
        }
    }
    if (positional.size() != 1)
        return Ctl::usage(QStringLiteral("parse"));

    QString text = positional.first();
    if (text == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            Ctl::writeErr(QCoreApplication::translate("quorvanectl", "无法读取标准输入"));
            return Ctl::Exit::Failed;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(in.readAll());
        if (decoder.hasError()) {
            Ctl::writeErr(
                QCoreApplication::translate("quorvanectl", "标准输入不是有效的 UTF-8 文本"));
            return Ctl::Exit::Failed;
        }
    }
    try {
        const VpnLinePtr line = ProtocolEngine::parseInput(text, name);
        Ctl::writeOut(QByteArray::fromStdString(lineJson(*line).dump()) + '\n');
        return Ctl::Exit::Ok;
    } catch (const ZalvoError &e) {
        Ctl::writeErr(e.message());
        return Ctl::Exit::Failed;
    }
}

const Ctl::SubcommandRegistration registration(
    "parse", "[--name NAME] TEXT",
    QT_TRANSLATE_NOOP("quorvanectl",
                      "解析分享链接或 OpenVPN 配置（TEXT 为 - 时读标准输入），输出线路 JSON"),
    &run);

} // namespace
