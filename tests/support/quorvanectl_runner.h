#pragma once

// quorvanectl of this build run as a user runs it: arguments, standard input, and what it printed.

#include <QByteArray>
#include <QStringList>

namespace ctl_test {

struct Result {
    int exitCode = -1; // -1 as well when it did not start, crashed or did not end within 30 s
    QByteArray out;
    QByteArray err;
};

Result runCtl(const QStringList &args, const QByteArray &input = {});

} // namespace ctl_test
