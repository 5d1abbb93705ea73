#include "subcommand.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace Ctl {

namespace {
// Function-local so that registrations from other files never run before it exists.
QList<Subcommand> &registry() {
    static QList<Subcommand> commands;
    return commands;
}
} // namespace

void SubcommandRegistry::add(Subcommand command) {
    registry().append(std::move(command));
}

const Subcommand *SubcommandRegistry::find(const QString &name) {
    for (const Subcommand &c : registry()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QList<Subcommand> SubcommandRegistry::all() {
    QList<Subcommand> out = registry();
    std::sort(out.begin(), out.end(),
              [](const Subcommand &a, const Subcommand &b) { return a.name < b.name; });
    return out;
}

SubcommandRegistration::SubcommandRegistration(const char *name, const char *synopsis,
                                               const char *summary, Run run) {
    SubcommandRegistry::add(
        {QString::fromUtf8(name), QString::fromUtf8(synopsis), QString::fromUtf8(summary), run});
}

void writeOut(const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeErr(const QString &line) {
    QString oneLine = line;
    oneLine.replace(u'\n', u' ');
    const QByteArray bytes = oneLine.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

namespace {
QStringList usageLines(const QString &name) {
    QStringList lines;
    // The dispatcher's own command, listed with the others.
    if (name.isEmpty() || name == QLatin1String("help"))
        lines << QCoreApplication::translate(
            "quorvanectl", "用法: quorvanectl help [命令]  —  显示全部命令或一个命令的用法"
                           "（也可写作 命令 --help 或 命令 -h）");
    for (const Subcommand &c : SubcommandRegistry::all()) {
        if (name.isEmpty() || c.name == name)
            lines << QCoreApplication::translate("quorvanectl", "用法: quorvanectl %1 %2  —  %3")
                         .arg(c.name, c.synopsis,
                              QCoreApplication::translate("quorvanectl", c.summary.toUtf8()));
    }
    return lines;
}
} // namespace

int usage(const QString &name) {
    for (const QString &line : usageLines(name))
        writeErr(line);
    return Exit::Usage;
}

void printUsage(const QString &name) {
    for (const QString &line : usageLines(name))
        writeOut(line.toUtf8() + '\n');
}

} // namespace Ctl
