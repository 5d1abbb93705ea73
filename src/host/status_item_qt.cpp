// The status bar item outside macOS: Qt's tray icon with a widget menu (needs a QApplication).
#include "host/status_menu.h"
#include "host/zalvo_status_bar_manager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace {

class QtStatusItemPresenter final : public StatusItemPresenter {
public:
    explicit QtStatusItemPresenter(QObject *owner) : m_owner(owner) {}

    ~QtStatusItemPresenter() override {
        delete m_item;
        delete m_menu; // a widget: it has no QObject parent
    }

    void install(const QList<StatusMenuRow> &rows, const StatusItemLook &look,
                 Chosen chosen) override {
        if (m_item)
            return;
        m_menu = new QMenu();
        for (const StatusMenuRow &row : rows) {
            if (row.separator) {
                m_menu->addSeparator();
                continue;
            }
            QAction *action = m_menu->addAction(row.title);
            if (!row.key.isEmpty())
                action->setShortcut(QKeySequence(row.key));
            action->setEnabled(row.enabled);
            if (row.command != StatusMenuCommand::None)
                QObject::connect(action, &QAction::triggered, m_owner,
                                 [chosen, command = row.command] { chosen(command); });
        }
        m_item = new QSystemTrayIcon(m_owner);
        m_item->setContextMenu(m_menu);
        setLook(look);
        m_item->show();
    }

    void setRowTitle(int row, const QString &title) override {
        if (m_menu && row >= 0 && row < m_menu->actions().size())
            m_menu->actions().at(row)->setText(title);
    }

    void setLook(const StatusItemLook &look) override {
        if (!m_item)
            return;
        m_item->setIcon(look.connected ? ZalvoStatusBarManager::makeConnectedIcon()
                                       : ZalvoStatusBarManager::makeLinkTemplateIcon());
        m_item->setToolTip(look.toolTip);
    }

    QList<StatusMenuRow> shownRows() const override {
        QList<StatusMenuRow> rows;
        if (!m_menu)
            return rows;
        for (const QAction *a : m_menu->actions()) {
            StatusMenuRow row;
            row.separator = a->isSeparator();
            if (!row.separator) {
                row.title = a->text();
                row.key = a->shortcut().toString(QKeySequence::PortableText);
                row.enabled = a->isEnabled();
            }
            rows.append(row);
        }
        return rows;
    }

    QString shownToolTip() const override { return m_item ? m_item->toolTip() : QString(); }
    bool isShown() const override { return m_item && m_item->isVisible(); }

    void activateRow(int row) override {
        if (m_menu && row >= 0 && row < m_menu->actions().size())
            m_menu->actions().at(row)->trigger();
    }

private:
    QObject *const m_owner;
    QPointer<QSystemTrayIcon> m_item;
    QPointer<QMenu> m_menu;
};

} // namespace

bool systemStatusBarAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<StatusItemPresenter> makeStatusItemPresenter(QObject *owner) {
    return std::make_unique<QtStatusItemPresenter>(owner);
}
