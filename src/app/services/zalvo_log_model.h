#pragma once

#include "base/zalvo_log.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The client log's lines in memory for the log page, oldest first; follows the log as lines come
// and go (rows are appended at the end and dropped from the front, never reset), so a view keeps
// its delegates and its place.
class ZalvoLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the controller")
public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // local time of day, "15:26:40.123"
        LevelRole,                   // ZalvoLog::Level as a number (0 debug … 3 error)
        LevelNameRole,               // "INFO", "WARN", …
        SourceRole,                  // "client" or "core"
        TextRole,
        LineRole, // the whole line as the file has it
    };

    explicit ZalvoLogModel(qv::ZalvoLog *log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void onLineAdded(int dropped);

    QPointer<qv::ZalvoLog> m_log;
    int m_rows = 0; // what the view has been told
};

// The log page's filter over ZalvoLogModel: a lowest level and a text (case does not count).
class ZalvoLogFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    // 0 all, 1 from INFO up, 2 from WARN up, 3 ERROR only.
    Q_PROPERTY(int minimumLevel READ minimumLevel WRITE setMinimumLevel NOTIFY minimumLevelChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit ZalvoLogFilterModel(QObject *parent = nullptr);

    int minimumLevel() const { return m_minimumLevel; }
    void setMinimumLevel(int level);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int count() const { return rowCount(); }

Q_SIGNALS:
    void minimumLevelChanged();
    void queryChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_minimumLevel = 0;
    QString m_query;
    QString m_trimmedQuery;
};
