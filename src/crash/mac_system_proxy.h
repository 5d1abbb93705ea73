#pragma once

#include <QList>
#include <QString>

// One proxy setting of one network service as networksetup reports it.
struct ProxyEndpointState {
    bool enabled = false;
    QString server; // "" when none
    int port = 0;   // 0 when none or unreadable

    bool operator==(const ProxyEndpointState &) const = default;
};

// The proxy settings of one network service, saved before the first apply of a connection.
struct MacServiceProxySnapshot {
    QString service; // exactly as networksetup lists it
    ProxyEndpointState web;
    ProxyEndpointState secureWeb;
    ProxyEndpointState socks;

    bool operator==(const MacServiceProxySnapshot &) const = default;
};

using MacServiceProxySnapshotList = QList<MacServiceProxySnapshot>;
