// The host executable: opens the main window whose engine view loads the application library.
#include "engine/engine_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>

namespace {
QString appLibraryPath()
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {exeDir.filePath(QStringLiteral("../lib/" QUORVANE_APP_LIBRARY)),
          exeDir.filePath(QStringLiteral(QUORVANE_APP_LIBRARY)),
          exeDir.filePath(QStringLiteral("../Frameworks/" QUORVANE_APP_LIBRARY))}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QStringLiteral(QUORVANE_APP_LIBRARY);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quorvane"));
    app.setQuitOnLastWindowClosed(false);

    QQuickWindow window;
    window.setTitle(QStringLiteral("Quorvane"));
    window.setMinimumSize(QSize(960, 640));
    window.resize(1160, 760);
    window.setColor(QColor::fromRgbF(0.98f, 0.98f, 0.98f));

    quorvane::EngineView view(&window);
    if (!view.loadApplication(appLibraryPath())) {
        qCritical("Quorvane: %s", qPrintable(view.errorString()));
        return 1;
    }
    window.show();
    return app.exec();
}
