#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ZalvoController;
class ZalvoListModel;

// One open connection of the running core, as its control API's `GET /connections` reports it,
// with what our own routing test says for the same target. Every text is the core's, capped, and
// shown as plain text.
struct CoreConnection {
    QString id;
    QString network; // "tcp", "udp"
    QString inbound; // the core's "type/tag" of the inbound, e.g. "mixed/mixed-in"
    QString host;    // the name asked for; empty for an address target
    QString destinationIP;
    QString destinationPort;
    QString sourceIP;
    QString sourcePort;
    QStringList chains; // as the core lists them: the hop that dialled first, the rule's pick last
    QString rule;       // "domain_suffix=x => route(direct)", "final", …
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime start; // invalid when the core sent none we can read

    // Filled in by the controller from the routing test.
    QString ourAction; // "proxy", "direct" or "reject", as the rules name them
    QString ourExplanation;

    // The name, else the address; with the port: "example.com:443", "[2001:db8::1]:443".
    QString target() const;
    // The chain in the order traffic takes it: the rule's pick first.
    QString chainText() const;
    // What the core did with it: "proxy", "direct" or "reject"; "" when its answer does not say.
    QString coreAction() const;
    // The core's choice and ours differ (never on our own documents; the mark is for the day
    // they do).
    bool disagrees() const;
};

namespace ZalvoConnections {

// The connections of a snapshot, sorted by start (oldest first; unreadable starts last, then by
// id), at most the newest `qv::limits::maxConnections`; none when the text is not a snapshot.
// Members of the wrong kind are read as absent, so one odd entry does not hide the rest.
std::optional<QList<CoreConnection>> parseSnapshot(const QByteArray &body);

// The page's rows: one per connection, keyed by its id (roles: docs/controller-surface.md).
ZalvoListModel *connectionModel(ZalvoController *c);

} // namespace ZalvoConnections

// The connections page's filter: rows whose target, rule or chain contain the query (blanks
// around it and case do not count). The source's order is kept.
class ConnectionFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ConnectionFilterModel(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int count() const { return rowCount(); }

Q_SIGNALS:
    void queryChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_query;
    QString m_normalised;
    mutable int m_searchRole = -1;
};
