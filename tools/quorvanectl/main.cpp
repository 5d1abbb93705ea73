// quorvanectl: the configuration engine on the command line, for users and scripts.

#include "subcommand.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Ctl::usage();
    const QString name = args.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help") ||
        name == QLatin1String("-h")) {
        // Asked-for help is the program's output; only a usage error goes to standard error.
        const QString topic = args.value(0);
        if (!topic.isEmpty() && topic != QLatin1String("help") &&
            !Ctl::SubcommandRegistry::find(topic)) {
            Ctl::writeErr(QCoreApplication::translate("quorvanectl", "未知命令: %1").arg(topic));
            return Ctl::usage();
        }
        Ctl::printUsage(topic);
        return Ctl::Exit::Ok;
    }
    const Ctl::Subcommand *command = Ctl::SubcommandRegistry::find(name);
    if (!command) {
        Ctl::writeErr(QCoreApplication::translate("quorvanectl", "未知命令: %1").arg(name));
        return Ctl::usage();
    }
    // "SUBCOMMAND --help" asks for that command's help; no command takes such an argument.
    if (const QString first = args.value(0);
        first == QLatin1String("--help") || first == QLatin1String("-h")) {
        Ctl::printUsage(name);
        return Ctl::Exit::Ok;
    }
    return command->run(args);
}
