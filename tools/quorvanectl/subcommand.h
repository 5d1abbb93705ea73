#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Subcommands of quorvanectl. Each cmd_*.cpp defines one and registers it with a file-scope
// SubcommandRegistration object; the dispatcher in main.cpp finds it by name.

namespace Ctl {

// Exit codes shared by every subcommand.
enum Exit : int {
    Ok = 0,
    Failed = 1, // the engine refused the input (its message is on standard error)
    Usage = 2,  // bad arguments or an unusable state file
};

using Run = int (*)(const QStringList &args);

struct Subcommand {
    QString name;
    QString synopsis; // arguments after the name, for the usage text
    QString summary;  // one line, marked for translation and translated when shown
    Run run = nullptr;
};

class SubcommandRegistry {
public:
    static void add(Subcommand command);
    static const Subcommand *find(const QString &name);
    // Sorted by name.
    static QList<Subcommand> all();
};

struct SubcommandRegistration {
    SubcommandRegistration(const char *name, const char *synopsis, const char *summary, Run run);
};

// Standard output gets the bytes exactly; standard error gets one line per call.
void writeOut(const QByteArray &bytes);
void writeErr(const QString &line);

// Prints the usage of one subcommand (or of all) on standard error and returns Exit::Usage.
int usage(const QString &name = {});
// The same text on standard output, for help that was asked for.
void printUsage(const QString &name = {});

} // namespace Ctl
