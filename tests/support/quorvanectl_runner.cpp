#include "quorvanectl_runner.h"

#include <QProcess>

namespace ctl_test {

Result runCtl(const QStringList &args, const QByteArray &input) {
    QProcess p;
    p.start(QStringLiteral(QV_BIN_DIR "/quorvanectl"), args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace ctl_test
