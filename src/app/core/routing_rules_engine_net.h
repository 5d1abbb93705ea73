#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

// Address literals and prefixes read the way the proxy core reads them (strict dotted quads, no
// zones), so that the routing test and the compiled route agree on what is an address.
namespace RouteNet {

struct Address {
    bool v6 = false;
    std::array<quint8, 16> bytes{}; // IPv4 uses the first four
};

struct Prefix {
    Address address;
    int bits = 0;
};

// An IPv4 dotted quad (no leading zeros) or an IPv6 literal without brackets and zone.
std::optional<Address> parseAddress(QStringView text);
// "address/bits" or a bare address (all bits).
std::optional<Prefix> parsePrefix(QStringView text);
bool contains(const Prefix &prefix, const Address &address);
// An IPv4-mapped IPv6 address as IPv4; anything else unchanged.
Address unmapped(const Address &address);
// What the core's ip_is_private covers: private, loopback, link-local, multicast, unspecified.
bool isPrivate(const Address &address);

// The address a device on the LAN names for this machine's shared proxy: the first private IPv4
// address (10/8, 172.16/12, 192.168/16) of an interface that is up and not loopback; empty when
// there is none.
QString lanShareHost();

} // namespace RouteNet
