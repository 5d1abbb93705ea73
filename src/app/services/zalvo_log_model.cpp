#include "services/zalvo_log_model.h"

ZalvoLogModel::ZalvoLogModel(qv::ZalvoLog *log, QObject *parent)
    : QAbstractListModel(parent), m_log(log), m_rows(log ? int(log->lines().size()) : 0) {
    if (log)
        QObject::connect(log, &qv::ZalvoLog::lineAdded, this, &ZalvoLogModel::onLineAdded);
}

void ZalvoLogModel::onLineAdded(int dropped) {
    if (dropped > 0) {
        const int gone = std::min(dropped, m_rows);
        beginRemoveRows({}, 0, gone - 1);
        m_rows -= gone;
        endRemoveRows();
    }
    // The ring has the new line already; the view learns of it here.
    beginInsertRows({}, m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

int ZalvoLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant ZalvoLogModel::data(const QModelIndex &index, int role) const {
    if (!m_log || !index.isValid() || index.row() < 0 || index.row() >= m_rows ||
        std::size_t(index.row()) >= m_log->lines().size())
        return {};
    const qv::ZalvoLog::Line &line = m_log->lines()[std::size_t(index.row())];
    switch (role) {
    case TimeRole:
        return line.time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case LevelRole:
        return int(line.level);
    case LevelNameRole:
        return qv::ZalvoLog::levelName(line.level);
    case SourceRole:
        return line.source;
    case Qt::DisplayRole:
    case TextRole:
        return line.text;
    case LineRole:
        return line.formatted();
    default:
        return {};
    }
}

QHash<int, QByteArray> ZalvoLogModel::roleNames() const {
    return {{TimeRole, "time"},     {LevelRole, "level"}, {LevelNameRole, "levelName"},
            {SourceRole, "source"}, {TextRole, "text"},   {LineRole, "line"}};
}

ZalvoLogFilterModel::ZalvoLogFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {
    QObject::connect(this, &QAbstractItemModel::rowsInserted, this,
                     &ZalvoLogFilterModel::countChanged);
    QObject::connect(this, &QAbstractItemModel::rowsRemoved, this,
                     &ZalvoLogFilterModel::countChanged);
    QObject::connect(this, &QAbstractItemModel::modelReset, this,
                     &ZalvoLogFilterModel::countChanged);
}

void ZalvoLogFilterModel::setMinimumLevel(int level) {
    if (level == m_minimumLevel)
        return;
    m_minimumLevel = level;
    invalidateRowsFilter();
    Q_EMIT minimumLevelChanged();
    Q_EMIT countChanged();
}

void ZalvoLogFilterModel::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    m_trimmedQuery = query.trimmed();
    invalidateRowsFilter();
    Q_EMIT queryChanged();
    Q_EMIT countChanged();
}

bool ZalvoLogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (index.data(ZalvoLogModel::LevelRole).toInt() < m_minimumLevel)
        return false;
    return m_trimmedQuery.isEmpty() || index.data(ZalvoLogModel::LineRole)
                                           .toString()
                                           .contains(m_trimmedQuery, Qt::CaseInsensitive);
}
