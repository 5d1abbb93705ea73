#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// The status bar item's menu as data, and the one interface through which the host shows it. The
// rows, their texts, keys and enabled states live in ZalvoStatusBarManager, which is the same on
// every platform; only the presenter differs: Qt's tray icon and menu on Linux
// (status_item_qt.cpp), AppKit's NSStatusItem and NSMenu on macOS (host_platform_mac.mm), so the
// macOS host links no Qt Widgets.

enum class StatusMenuCommand {
    None, // the summary row: shown, never chosen
    ShowWindow,
    MinimizeWindow,
    HideWindow,
    ToggleTunnel,
    CheckUpdate,
    CleanQuit,
};

struct StatusMenuRow {
    bool separator = false;
    QString title;
    // A key sequence in Qt's portable text ("Ctrl+O", which is ⌘O on macOS); empty: none.
    QString key;
    bool enabled = true;
    StatusMenuCommand command = StatusMenuCommand::None;
};

// What the item itself shows: the link icon (with the connected dot when connected), the tooltip,
// and the width it takes in a menu bar, in points.
struct StatusItemLook {
    bool connected = false;
    QString toolTip;
    int length = 28;
};

class StatusItemPresenter {
public:
    using Chosen = std::function<void(StatusMenuCommand)>;

    virtual ~StatusItemPresenter() = default;

    // Shows the item with `rows` as its menu; `chosen` receives the command of a row the user
    // picks. Called once.
    virtual void install(const QList<StatusMenuRow> &rows, const StatusItemLook &look,
                         Chosen chosen) = 0;
    virtual void setRowTitle(int row, const QString &title) = 0;
    virtual void setLook(const StatusItemLook &look) = 0;

    // Read back from the platform's own objects (tests and diagnostics): the rows as shown (the
    // command is not shown, so it reads as None), the tooltip, whether the item is shown.
    virtual QList<StatusMenuRow> shownRows() const = 0;
    virtual QString shownToolTip() const = 0;
    virtual bool isShown() const = 0;
    // What picking row `row` in the menu does.
    virtual void activateRow(int row) = 0;
};

// Whether the desktop shows status bar items at all (on macOS always).
bool systemStatusBarAvailable();

// The platform's presenter. `owner` is the object whose lifetime bounds the menu's commands (the
// manager); Qt objects the presenter makes are its children.
std::unique_ptr<StatusItemPresenter> makeStatusItemPresenter(QObject *owner);
