// One download+verify of URL through ZalvoUpdater::downloadAndVerify into a fresh staging
// directory; prints the seconds taken. Usage: bench_download_verify URL SHA256
#include "services/zalvo_updater.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {
QCoro::Task<> once(QString url, QString digest, QString stage, int *status) {
    ZalvoUpdateInfo info;
    info.fileName = QStringLiteral("Quorvane-macOS-arm64.zip");
    info.downloadUrl = url;
    info.sha256 = digest;
    try {
        co_await ZalvoUpdater::downloadAndVerify(
            std::nullopt, info, [](double, qint64, qint64) {}, stage);
        *status = 0;
    } catch (const ZalvoError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        *status = 1;
    }
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QTemporaryDir stage;
    int status = 1;
    QElapsedTimer timer;
    timer.start();
    once(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), stage.path(), &status);
    app.exec();
    std::printf("%.4f\n", double(timer.nsecsElapsed()) / 1e9);
    return status;
}
