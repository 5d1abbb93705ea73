#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// Who listens on a loopback TCP port this client does not serve itself (the OpenVPN line's SOCKS
// endpoint): any local program or user could bind it and receive the tunnel's traffic.
struct PortListener {
    bool listening = false; // something listens on 127.0.0.1 (or every address) at the port
    bool sameUser = false;  // every such listener belongs to this process's user
};

namespace socks_owner {

// Where an OpenVPN line's SOCKS endpoint listens; the core's outbound for such a line dials it.
inline constexpr quint16 openVpnSocksPort = 11940;

// Linux: /proc/net/tcp and /proc/net/tcp6 (the uid column). macOS and elsewhere:
// `lsof -nP -a -iTCP:<port> -sTCP:LISTEN -Fu` through `lsofPath`. When the answer cannot be
// had, the port counts as listened on by someone else.
QCoro::Task<PortListener> listener(quint16 port, QString lsofPath);

// Reads a /proc/net/tcp-style table: the owners of listeners on loopback or every address.
QList<qint64> listenerUids(const QByteArray &table, quint16 port);
// Reads lsof's -Fu output: the "u<uid>" fields.
QList<qint64> lsofUids(const QByteArray &output);

} // namespace socks_owner
