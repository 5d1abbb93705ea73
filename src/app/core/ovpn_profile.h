#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// OpenVPN profiles read the way OpenVPN reads them, in one pass over the text: a line is a
// directive (an optional leading "--", then words split by blanks, with '…' and "…" quoting and
// backslash escapes), a comment ("#" or ";" first), or the start of an inline block <name> that
// runs to </name>.
namespace ovpn_profile {

struct Directive {
    QString name;
    QStringList args;
};

struct Scan {
    QList<Directive> directives; // in order, block contents excluded
    QStringList blocks;          // inline block names, in order
    QString unclosedBlock;       // a block that never ends ("" when all end)
};

Scan scan(const QString &text);

// The first directive or block that a client profile may not contain, as written: anything that
// runs a program, loads a plugin, reads or writes a file (a path outside an inline block), or
// that is not known to be harmless. none when every directive is on the allow-list.
std::optional<QString> firstRefused(const Scan &scan);

// "" when the profile may be handed to OpenVPN, else "证书包含不允许的指令：<name>".
QString refusal(const QString &text);

// The first `remote <host> <port>` whose port starts with a digit (`port`: that run of digits),
// and the transport of the first `proto`. Names compare without case.
struct Remote {
    QString host;
    QString port;
};
std::optional<Remote> firstRemote(const Scan &scan);
QString transport(const Scan &scan); // "udp" or "tcp"

} // namespace ovpn_profile
