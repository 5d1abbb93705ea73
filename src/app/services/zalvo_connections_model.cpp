#include "services/zalvo_connections_model.h"

#include "base/answer_limits.h"
#include "base/json_read.h"
#include "services/zalvo_controller.h"
#include "services/zalvo_list_models.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// A connection id goes back into a request path; the core's are UUIDs.
constexpr int kIdChars = 128;
// Chains longer than a few groups are not ours to show in full.
constexpr int kMaxChainHops = 16;

using Json = nlohmann::json;

// The member as text (numbers in their JSON form), capped; "" when absent or a container.
QString textMember(const Json &object, const char *key, int maxChars) {
    const Json *v = qv::json::present(object, key);
    return v ? qv::limits::capped(qv::json::textOf(*v).simplified(), maxChars) : QString();
}

qint64 byteCount(const Json &object, const char *key) {
    const Json *v = qv::json::present(object, key);
    const std::optional<qint64> n = v ? qv::json::integerOf(*v) : std::nullopt;
    return n && *n > 0 ? *n : 0;
}

QStringList chainOf(const Json &object) {
    QStringList out;
    const Json *v = qv::json::present(object, "chains");
    if (!v || !v->is_array())
        return out;
    for (const Json &hop : *v) {
        if (out.size() == kMaxChainHops)
            break;
        if (hop.is_string())
            out << qv::limits::capped(qv::json::textOf(hop).simplified(), qv::limits::nameChars);
    }
    return out;
}

std::optional<CoreConnection> connectionOf(const Json &item) {
    if (!item.is_object())
        return std::nullopt;
    CoreConnection c;
    c.id = textMember(item, "id", kIdChars);
    if (c.id.isEmpty())
        return std::nullopt; // nothing to key the row by, nor to close it with
    static const Json kNoMetadata = Json::object();
    const Json *m = qv::json::present(item, "metadata");
    const Json &meta = m && m->is_object() ? *m : kNoMetadata;
    c.network = textMember(meta, "network", 16);
    c.inbound = textMember(meta, "type", qv::limits::nameChars);
    c.host = textMember(meta, "host", qv::limits::nameChars);
    c.destinationIP = textMember(meta, "destinationIP", 64);
    c.destinationPort = textMember(meta, "destinationPort", 8);
    c.sourceIP = textMember(meta, "sourceIP", 64);
    c.sourcePort = textMember(meta, "sourcePort", 8);
    c.chains = chainOf(item);
    c.rule = textMember(item, "rule", qv::limits::noteChars);
    c.upload = byteCount(item, "upload");
    c.download = byteCount(item, "download");
    const QString start = textMember(item, "start", 64);
    if (!start.isEmpty())
        c.start = QDateTime::fromString(start, Qt::ISODateWithMs);
    return c;
}

bool startsBefore(const CoreConnection &a, const CoreConnection &b) {
    if (a.start.isValid() != b.start.isValid())
        return a.start.isValid();
    if (a.start.isValid() && a.start != b.start)
        return a.start < b.start;
    return a.id < b.id;
}

} // namespace

QString CoreConnection::target() const {
    QString address = host.isEmpty() ? destinationIP : host;
    if (address.contains(u':'))
        address = u'[' + address + u']';
    return destinationPort.isEmpty() ? address : address + u':' + destinationPort;
}

QString CoreConnection::chainText() const {
    QStringList order = chains;
    std::reverse(order.begin(), order.end());
    return order.join(QStringLiteral(" → "));
}

QString CoreConnection::coreAction() const {
    // A reject is the rule's action ("… => reject", "reject(drop)"); the legacy block outbound
    // is named by its tag.
    const qsizetype arrow = rule.lastIndexOf(QLatin1String("=> "));
    const QString action = arrow < 0 ? rule : rule.mid(arrow + 3);
    if (action.startsWith(QLatin1String("reject")))
        return QStringLiteral("reject");
    if (chains.isEmpty())
        return {};
    // The hop that actually dialled: a group's pick of `direct` is direct.
    const QString &dialled = chains.first();
    if (dialled == QLatin1String("direct"))
        return QStringLiteral("direct");
    if (dialled == QLatin1String("block"))
        return QStringLiteral("reject");
    return QStringLiteral("proxy");
}

bool CoreConnection::disagrees() const {
    const QString core = coreAction();
    return !core.isEmpty() && !ourAction.isEmpty() && core != ourAction;
}

std::optional<QList<CoreConnection>> ZalvoConnections::parseSnapshot(const QByteArray &body) {
    const auto parsed = qv::json::parse<Json>(body.constBegin(), body.constEnd());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json *list = qv::json::present(*parsed, "connections");
    QList<CoreConnection> out;
    if (!list) // the core sends null for no connections in some versions
        return out;
    if (!list->is_array())
        return std::nullopt;
    for (const Json &item : *list) {
        if (auto c = connectionOf(item))
            out.append(std::move(*c));
    }
    std::stable_sort(out.begin(), out.end(), startsBefore);
    if (out.size() > qv::limits::maxConnections) // the newest are the ones being looked at
        out.remove(0, out.size() - qv::limits::maxConnections);
    return out;
}

ZalvoListModel *ZalvoConnections::connectionModel(ZalvoController *c) {
    auto *model = new ZalvoListModel(
        {"connectionId", "target", "network", "inbound", "chain", "rule", "upload", "download",
         "seconds", "coreAction", "ourAction", "ourExplanation", "disagrees", "searchText"},
        [c] {
            QList<ZalvoListModel::Row> rows;
            const QDateTime now = c->connectionsPolledAt();
            for (const CoreConnection &k : c->liveConnections()) {
                const QString target = k.target();
                const QString chain = k.chainText();
                const qint64 seconds = k.start.isValid() && now.isValid()
                                           ? std::max<qint64>(0, k.start.secsTo(now))
                                           : -1;
                rows.append(
                    {k.id,
                     {k.id, target, k.network, k.inbound, chain, k.rule, k.upload, k.download,
                      seconds, k.coreAction(), k.ourAction, k.ourExplanation, k.disagrees(),
                      QStringList{target, k.rule, chain}.join(u'\n').toLower()}});
            }
            return rows;
        },
        c);
    QObject::connect(c, &ZalvoController::connectionsChanged, model, &ZalvoListModel::sync);
    return model;
}

ConnectionFilterModel::ConnectionFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    QObject::connect(this, &QSortFilterProxyModel::sourceModelChanged, this, [this] {
        m_searchRole = -1;
        Q_EMIT countChanged();
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(this, signal, this, &ConnectionFilterModel::countChanged);
    QObject::connect(this, &QAbstractItemModel::modelReset, this,
                     &ConnectionFilterModel::countChanged);
    QObject::connect(this, &QAbstractItemModel::layoutChanged, this,
                     &ConnectionFilterModel::countChanged);
}

void ConnectionFilterModel::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    const QString normalised = query.trimmed().toLower();
    if (normalised != m_normalised) {
        m_normalised = normalised;
        invalidateFilter();
        Q_EMIT countChanged();
    }
    Q_EMIT queryChanged();
}

bool ConnectionFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (m_normalised.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    if (m_searchRole < 0)
        m_searchRole = source->roleNames().key(QByteArrayLiteral("searchText"), -1);
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    return source->data(index, m_searchRole).toString().contains(m_normalised);
}
