// The text window of bench_startup: a plain Qt Quick window that loads the reference QML written
// from the client's first frame (the same texts, icons and fills; no controller, no logic).
// Built twice: bench_text_window, and bench_text_window_tray, which also shows a tray icon with a
// widget menu of the client's rows, as the Linux client does.
//
//   bench_text_window FILE.qml
#ifdef QV_TEXT_WINDOW_TRAY
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#else
#include <QGuiApplication>
#endif
#include <QQmlApplicationEngine>
#include <QUrl>

#include <memory>

int main(int argc, char **argv) {
#ifdef QV_TEXT_WINDOW_TRAY
    QApplication app(argc, argv);
    auto menu = std::make_unique<QMenu>();
    const char *rows[][2] = {{"未连接", ""},
                             {nullptr, nullptr},
                             {"显示主界面", "Ctrl+O"},
                             {"最小化到程序坞", "Ctrl+M"},
                             {"收起到状态栏（隐藏窗口）", "Ctrl+W"},
                             {nullptr, nullptr},
                             {"一键连接", "Ctrl+T"},
                             {"检查自动更新...", "Ctrl+U"},
                             {nullptr, nullptr},
                             {"断开并退出", "Ctrl+Q"}};
    for (const auto &row : rows) {
        if (!row[0]) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(QString::fromUtf8(row[0]));
        action->setShortcut(QKeySequence(QString::fromLatin1(row[1])));
    }
    QIcon icon;
    for (int side : {18, 36}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
        painter.end();
        icon.addPixmap(pixmap);
    }
    QSystemTrayIcon tray;
    tray.setContextMenu(menu.get());
    tray.setIcon(icon);
    tray.setToolTip(QStringLiteral("未连接"));
    tray.show();
#else
    QGuiApplication app(argc, argv);
#endif
    if (argc < 2)
        return 2;
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
