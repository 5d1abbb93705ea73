#include "services/zalvo_list_models.h"

#include "services/zalvo_controller.h"
#include "services/zalvo_qml_values.h"

namespace {

constexpr int kFirstRole = Qt::UserRole + 1;

bool sameIds(const QList<ZalvoListModel::Row> &a, qsizetype aFrom,
             const QList<ZalvoListModel::Row> &b, qsizetype bFrom, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (a[aFrom + i].id != b[bFrom + i].id)
            return false;
    return true;
}

ZalvoListModel *make(ZalvoController *c, QList<QByteArray> roles, ZalvoListModel::Reader read) {
    auto *model = new ZalvoListModel(std::move(roles), std::move(read), c);
    QObject::connect(c, &ZalvoController::changed, model, &ZalvoListModel::sync);
    return model;
}

} // namespace

ZalvoListModel::ZalvoListModel(QList<QByteArray> roles, Reader read, QObject *parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_read(std::move(read)),
      m_rows(m_read()) {}

int ZalvoListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ZalvoListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int column = role - kFirstRole;
    const QVariantList &values = m_rows[index.row()].values;
    if (column < 0 || column >= values.size())
        return {};
    return values[column];
}

QHash<int, QByteArray> ZalvoListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(kFirstRole + i, m_roles[i]);
    return names;
}

QVariantMap ZalvoListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= m_rows.size())
        return out;
    for (int i = 0; i < m_roles.size(); ++i)
        out.insert(QString::fromLatin1(m_roles[i]), m_rows[row].values.value(i));
    return out;
}

int ZalvoListModel::role(const QByteArray &name) const {
    const qsizetype i = m_roles.indexOf(name);
    return i < 0 ? -1 : kFirstRole + int(i);
}

void ZalvoListModel::updateRows(int first, const QList<Row> &fresh, int freshFirst, int n) {
    for (int i = 0; i < n; ++i) {
        Row &row = m_rows[first + i];
        const Row &now = fresh[freshFirst + i];
        QList<int> changed;
        for (int r = 0; r < now.values.size(); ++r)
            if (r >= row.values.size() || row.values[r] != now.values[r])
                changed.append(kFirstRole + r);
        if (changed.isEmpty())
            continue;
        row = now;
        const QModelIndex at = index(first + i);
        Q_EMIT dataChanged(at, at, changed);
    }
}

void ZalvoListModel::sync() {
    const QList<Row> fresh = m_read();
    const qsizetype before = m_rows.size();
    const qsizetype after = fresh.size();
    const qsizetype shorter = std::min(before, after);

    // The longest run of equal ids at the front, and then at the back.
    qsizetype head = 0;
    while (head < shorter && m_rows[head].id == fresh[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && m_rows[before - 1 - tail].id == fresh[after - 1 - tail].id)
        ++tail;

    if (before == after && head == before) {
        updateRows(0, fresh, 0, int(after));
        return;
    }
    if (head + tail == shorter && before != after) {
        // One block was added or taken away between the equal front and back.
        const int at = int(head);
        if (after > before) {
            beginInsertRows({}, at, at + int(after - before) - 1);
            for (qsizetype i = 0; i < after - before; ++i)
                m_rows.insert(at + i, fresh[at + i]);
            endInsertRows();
        } else {
            beginRemoveRows({}, at, at + int(before - after) - 1);
            m_rows.remove(at, before - after);
            endRemoveRows();
        }
        Q_ASSERT(sameIds(m_rows, 0, fresh, 0, after));
        updateRows(0, fresh, 0, int(after));
        Q_EMIT countChanged();
        return;
    }
    beginResetModel();
    m_rows = fresh;
    endResetModel();
    if (before != after)
        Q_EMIT countChanged();
}

namespace ZalvoModels {

ZalvoListModel *lineModel(ZalvoController *c) {
    return make(c, ZalvoQml::lineKeys(), [c] {
        const ZalvoQml::LineContext context = c->lineContext();
        QList<ZalvoListModel::Row> rows;
        for (const VpnLinePtr &line : c->lines()) {
            ZalvoListModel::Row row{line->id, {}};
            for (const QByteArray &key : ZalvoQml::lineKeys())
                row.values.append(ZalvoQml::lineValue(*line, QString::fromLatin1(key), context));
            rows.append(std::move(row));
        }
        return rows;
    });
}

ZalvoListModel *groupModel(ZalvoController *c) {
    return make(c,
                {"id", "name", "description", "action", "enabled", "domainSuffix", "domainKeyword",
                 "ipCidr", "totalRuleCount"},
                [c] {
                    QList<ZalvoListModel::Row> rows;
                    for (const RuleGroupConfig &g : c->groups())
                        rows.append(
                            {g.id,
                             {g.id, ZalvoQml::modelText(g.name), ZalvoQml::modelText(g.description),
                              g.action, g.enabled, g.domainSuffix, g.domainKeyword, g.ipCidr,
                              g.totalRuleCount()}});
                    return rows;
                });
}

ZalvoListModel *customRuleModel(ZalvoController *c) {
    return make(c, {"id", "type", "pattern", "action", "note"}, [c] {
        QList<ZalvoListModel::Row> rows;
        for (const CustomRuleItem &r : c->customRules())
            rows.append({r.id, {r.id, r.type, r.pattern, r.action, ZalvoQml::modelText(r.note)}});
        return rows;
    });
}

ZalvoListModel *deviceModel(ZalvoController *c) {
    return make(c, {"id", "name", "os", "lastSeen", "isCurrent"}, [c] {
        QList<ZalvoListModel::Row> rows;
        for (const DeviceSession &d : c->devices())
            rows.append({d.id,
                         {d.id, ZalvoQml::modelText(d.name), d.os, ZalvoQml::modelText(d.lastSeen),
                          d.isCurrent}});
        return rows;
    });
}

} // namespace ZalvoModels
