// A host built without a status bar item (QUORVANE_TRAY_WIDGETS=OFF outside macOS): no Qt Widgets,
// as on macOS, for measuring the client without them. The menu is kept but never shown; with no
// status bar a closed window takes the clean quit.
#include "host/status_menu.h"

#include <QtGlobal>

namespace {

class HiddenStatusItemPresenter final : public StatusItemPresenter {
public:
    void install(const QList<StatusMenuRow> &rows, const StatusItemLook &look,
                 Chosen chosen) override {
        Q_UNUSED(look);
        m_rows = rows;
        m_chosen = std::move(chosen);
    }
    void setRowTitle(int row, const QString &title) override {
        if (row >= 0 && row < m_rows.size())
            m_rows[row].title = title;
    }
    void setLook(const StatusItemLook &) override {}
    QList<StatusMenuRow> shownRows() const override { return {}; }
    QString shownToolTip() const override { return {}; }
    bool isShown() const override { return false; }
    void activateRow(int row) override {
        if (m_chosen && row >= 0 && row < m_rows.size() && m_rows[row].enabled)
            m_chosen(m_rows[row].command);
    }

private:
    QList<StatusMenuRow> m_rows;
    Chosen m_chosen;
};

} // namespace

bool systemStatusBarAvailable() {
    return false;
}

std::unique_ptr<StatusItemPresenter> makeStatusItemPresenter(QObject *) {
    return std::make_unique<HiddenStatusItemPresenter>();
}
