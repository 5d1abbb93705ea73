#include "host/host_application.h"

#if defined(QUORVANE_HOST_WIDGETS)
#include <QApplication>
// Qt's tray menu is a widget: it needs the widget application object.
using HostApplicationObject = QApplication;
#else
#include <QGuiApplication>
using HostApplicationObject = QGuiApplication;
#endif

HostComposition::HostComposition(Options options)
    : m_statusBar({options.cleanQuitFallback, [this] { return m_delegate.mainWindow(); },
                   std::move(options.systemTrayAvailable)}),
      m_delegate(m_statusBar), m_window(m_statusBar) {
    m_delegate.setMainWindow(&m_window);
}

int runHostApplication(int &argc, char **argv, const MainAppWindow::AppLoader &loader,
                       const std::function<void(HostComposition &)> &prepare) {
    HostApplicationObject app(argc, argv);
    app.setApplicationName(QStringLiteral("Quorvane"));

    HostComposition host(HostComposition::Options{});
    if (prepare)
        prepare(host);
    AppDelegate &delegate = host.delegate();
    // Closing the last window never ends the process.
    app.setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    // Before the window loads: a termination request that arrives while the application loads is
    // handled as soon as the loop runs.
    delegate.installTerminationHandlers();

    MainAppWindow &window = host.window();
    if (!window.awakeFromNib(loader)) {
        qCritical("Quorvane: %s", qPrintable(window.errorString()));
        return 1;
    }
    delegate.applicationDidFinishLaunching();
    window.show();

    // Returning destroys the host objects, the window (and with it the application library) first,
    // while the application object still exists.
    return app.exec();
}
