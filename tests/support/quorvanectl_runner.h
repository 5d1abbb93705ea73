#pragma once

// quorvanectl of this build run as a user runs it: arguments, standard input, and what it printed.

#include <QByteArray>
#include <QMap>
#include <QStringList>

namespace ctl_test {

struct Result {
    int exitCode = -1; // -1 as well when it did not start, crashed or did not end within 30 s
    QByteArray out;
    QByteArray err;
};

// The locale variables (LC_ALL, LC_MESSAGES, LANG) of the test's own environment are not passed
// on, so the messages are the Chinese ones whatever the machine's locale; `locale` sets some.
Result runCtl(const QStringList &args, const QByteArray &input = {},
              const QMap<QString, QString> &locale = {});

} // namespace ctl_test
