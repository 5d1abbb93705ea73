#include "core/routing_rules_engine_net.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace RouteNet {

namespace {

std::optional<std::array<quint8, 4>> parseIpv4(QStringView text) {
    std::array<quint8, 4> out{};
    int part = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        const qsizetype start = i;
        int value = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9' && i - start < 4) {
            value = value * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        const qsizetype len = i - start;
        if (len == 0 || len > 3 || value > 255 || (len > 1 && text[start] == u'0'))
            return std::nullopt;
        out[part++] = quint8(value);
        if (part == 4)
            return i == n ? std::optional(out) : std::nullopt;
        if (i >= n || text[i] != u'.')
            return std::nullopt;
        ++i;
    }
}

} // namespace

std::optional<Address> parseAddress(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(u':')) {
        const auto v4 = parseIpv4(text);
        if (!v4)
            return std::nullopt;
        Address a;
        std::copy(v4->begin(), v4->end(), a.bytes.begin());
        return a;
    }
    if (text.contains(u'%') || text.contains(u'[') || text.size() > 45)
        return std::nullopt;
    // An embedded IPv4 tail must itself be a strict dotted quad.
    const qsizetype lastColon = text.lastIndexOf(u':');
    const QStringView tail = text.mid(lastColon + 1);
    if (tail.contains(u'.') && !parseIpv4(tail))
        return std::nullopt;
    QHostAddress host;
    if (!host.setAddress(text.toString()) || host.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    Address a;
    a.v6 = true;
    const Q_IPV6ADDR raw = host.toIPv6Address();
    for (int k = 0; k < 16; ++k)
        a.bytes[k] = raw[k];
    return a;
}

std::optional<Prefix> parsePrefix(QStringView text) {
    const qsizetype slash = text.indexOf(u'/');
    const auto address = parseAddress(slash < 0 ? text : text.left(slash));
    if (!address)
        return std::nullopt;
    const int maxBits = address->v6 ? 128 : 32;
    if (slash < 0)
        return Prefix{*address, maxBits};
    const QStringView bitsText = text.mid(slash + 1);
    if (bitsText.isEmpty() || bitsText.size() > 3 || (bitsText.size() > 1 && bitsText[0] == u'0'))
        return std::nullopt;
    int bits = 0;
    for (QChar c : bitsText) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        bits = bits * 10 + (c.unicode() - u'0');
    }
    if (bits > maxBits)
        return std::nullopt;
    return Prefix{*address, bits};
}

bool contains(const Prefix &prefix, const Address &address) {
    if (prefix.address.v6 != address.v6)
        return false;
    int bits = prefix.bits;
    for (int k = 0; bits > 0; ++k, bits -= 8) {
        const quint8 mask = bits >= 8 ? 0xff : quint8(0xff << (8 - bits));
        if ((prefix.address.bytes[k] & mask) != (address.bytes[k] & mask))
            return false;
    }
    return true;
}

Address unmapped(const Address &address) {
    if (!address.v6)
        return address;
    for (int k = 0; k < 10; ++k) {
        if (address.bytes[k] != 0)
            return address;
    }
    if (address.bytes[10] != 0xff || address.bytes[11] != 0xff)
        return address;
    Address v4;
    std::copy(address.bytes.begin() + 12, address.bytes.end(), v4.bytes.begin());
    return v4;
}

bool isPrivate(const Address &input) {
    const Address a = unmapped(input);
    const auto &b = a.bytes;
    if (!a.v6) {
        return b[0] == 10                                             // private
               || (b[0] == 172 && (b[1] & 0xf0) == 16)                // private
               || (b[0] == 192 && b[1] == 168)                        // private
               || b[0] == 127                                         // loopback
               || (b[0] == 169 && b[1] == 254)                        // link-local
               || (b[0] & 0xf0) == 224                                // multicast
               || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0); // unspecified
    }
    bool zeroUpTo15 = true;
    for (int k = 0; k < 15; ++k)
        zeroUpTo15 = zeroUpTo15 && b[k] == 0;
    if (zeroUpTo15 && (b[15] == 0 || b[15] == 1)) // unspecified, loopback
        return true;
    return (b[0] & 0xfe) == 0xfc                      // unique local
           || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) // link-local
           || b[0] == 0xff;                           // multicast
}

QString lanShareHost() {
    static const QList<QPair<QHostAddress, int>> privateV4 = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
    };
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            for (const auto &range : privateV4)
                if (ip.isInSubnet(range))
                    return ip.toString();
        }
    }
    return {};
}

} // namespace RouteNet
