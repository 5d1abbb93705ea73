#include "core/ovpn_profile.h"

#include <QCoreApplication>
#include <QSet>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v';
}

// One line's words, OpenVPN style.
QStringList words(QStringView line) {
    QStringList out;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (c == u'\\' && quote == u'"' && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (isBlank(c)) {
            if (inWord)
                out << std::exchange(word, QString());
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'\\' && i + 1 < line.size())
            word += line[++i];
        else
            word += c;
    }
    if (inWord)
        out << word;
    return out;
}

// Directives that neither run code nor touch files, with what a client profile needs.
const QSet<QString> &allowed() {
    static const QSet<QString> names{
        QStringLiteral("client"),
        QStringLiteral("dev"),
        QStringLiteral("dev-type"),
        QStringLiteral("proto"),
        QStringLiteral("remote"),
        QStringLiteral("port"),
        QStringLiteral("rport"),
        QStringLiteral("resolv-retry"),
        QStringLiteral("nobind"),
        QStringLiteral("persist-key"),
        QStringLiteral("persist-tun"),
        QStringLiteral("persist-remote-ip"),
        QStringLiteral("remote-cert-tls"),
        QStringLiteral("verify-x509-name"),
        QStringLiteral("cipher"),
        QStringLiteral("data-ciphers"),
        QStringLiteral("data-ciphers-fallback"),
        QStringLiteral("ncp-ciphers"),
        QStringLiteral("auth"),
        QStringLiteral("auth-nocache"),
        QStringLiteral("auth-retry"),
        QStringLiteral("tls-client"),
        QStringLiteral("key-direction"),
        QStringLiteral("verb"),
        QStringLiteral("mute"),
        QStringLiteral("pull"),
        QStringLiteral("compress"),
        QStringLiteral("comp-lzo"),
        QStringLiteral("allow-compression"),
        QStringLiteral("remote-random"),
        QStringLiteral("remote-random-hostname"),
        QStringLiteral("connect-retry"),
        QStringLiteral("connect-retry-max"),
        QStringLiteral("connect-timeout"),
        QStringLiteral("server-poll-timeout"),
        QStringLiteral("float"),
        QStringLiteral("tun-mtu"),
        QStringLiteral("link-mtu"),
        QStringLiteral("mssfix"),
        QStringLiteral("fragment"),
        QStringLiteral("keepalive"),
        QStringLiteral("ping"),
        QStringLiteral("ping-restart"),
        QStringLiteral("ping-timer-rem"),
        QStringLiteral("reneg-sec"),
        QStringLiteral("hand-window"),
        QStringLiteral("tls-timeout"),
        QStringLiteral("tls-version-min"),
        QStringLiteral("tls-version-max"),
        QStringLiteral("tls-cipher"),
        QStringLiteral("tls-ciphersuites"),
        QStringLiteral("tls-groups"),
        QStringLiteral("remote-cert-ku"),
        QStringLiteral("remote-cert-eku"),
        QStringLiteral("ns-cert-type"),
        QStringLiteral("explicit-exit-notify"),
        QStringLiteral("mute-replay-warnings"),
        QStringLiteral("replay-window"),
        QStringLiteral("sndbuf"),
        QStringLiteral("rcvbuf"),
        QStringLiteral("topology"),
        QStringLiteral("push-peer-info"),
        QStringLiteral("redirect-gateway"),
        QStringLiteral("route-nopull"),
        QStringLiteral("route"),
        QStringLiteral("route-ipv6"),
        QStringLiteral("route-delay"),
        QStringLiteral("dhcp-option"),
        QStringLiteral("block-outside-dns"),
        QStringLiteral("tun-ipv6"),
        QStringLiteral("ifconfig-nowarn"),
        QStringLiteral("fast-io"),
    };
    return names;
}

// Key material OpenVPN takes from a file, or from the inline block of the same name when the
// argument is "[inline]".
const QSet<QString> &inlineCapable() {
    static const QSet<QString> names{
        QStringLiteral("ca"),          QStringLiteral("cert"),      QStringLiteral("key"),
        QStringLiteral("tls-auth"),    QStringLiteral("tls-crypt"), QStringLiteral("tls-crypt-v2"),
        QStringLiteral("extra-certs"), QStringLiteral("pkcs12"),    QStringLiteral("secret"),
    };
    return names;
}

// The shown name: as written, but never a whole line of someone else's text.
QString shown(const QString &name) {
    constexpr qsizetype kMax = 64;
    return name.size() <= kMax ? name : name.left(kMax) + QStringLiteral("…");
}

} // namespace

namespace ovpn_profile {

Scan scan(const QString &text) {
    Scan out;
    QString block; // the block being skipped
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        QStringView line = QStringView(text).mid(start, end - start).trimmed();
        start = end + 1;
        if (end >= n && line.isEmpty())
            break;
        if (!block.isEmpty()) {
            if (line == QStringLiteral("</%1>").arg(block))
                block.clear();
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'<') && line.endsWith(u'>') && !line.startsWith(u"</") &&
            line.size() > 2) {
            block = line.mid(1, line.size() - 2).toString();
            out.blocks << block;
            continue;
        }
        QStringList parts = words(line);
        if (parts.isEmpty())
            continue;
        Directive d;
        d.name = parts.takeFirst();
        if (d.name.startsWith(QLatin1String("--")))
            d.name.remove(0, 2);
        d.args = std::move(parts);
        out.directives << std::move(d);
    }
    out.unclosedBlock = block;
    return out;
}

std::optional<QString> firstRefused(const Scan &s) {
    for (const Directive &d : s.directives) {
        // OpenVPN's own names are lower case; another case is no directive it runs.
        const QString name = d.name.toLower();
        if (allowed().contains(name))
            continue;
        // Credentials are asked for, never read from a file.
        if (name == QLatin1String("auth-user-pass") && d.args.isEmpty())
            continue;
        if (inlineCapable().contains(name) && !d.args.isEmpty() &&
            d.args.first() == QLatin1String("[inline]"))
            continue;
        return shown(d.name);
    }
    for (const QString &b : s.blocks) {
        if (!inlineCapable().contains(b))
            return shown(QLatin1Char('<') + b + QLatin1Char('>'));
    }
    if (!s.unclosedBlock.isEmpty())
        return shown(QLatin1Char('<') + s.unclosedBlock + QLatin1Char('>'));
    return std::nullopt;
}

QString refusal(const QString &text) {
    const auto refused = firstRefused(scan(text));
    return refused ? QCoreApplication::translate("OvpnProfile", "证书包含不允许的指令：%1")
                         .arg(*refused)
                   : QString();
}

std::optional<Remote> firstRemote(const Scan &s) {
    for (const Directive &d : s.directives) {
        if (d.name.compare(QLatin1String("remote"), Qt::CaseInsensitive) != 0 || d.args.size() < 2)
            continue;
        const QString &port = d.args[1];
        qsizetype digits = 0;
        while (digits < port.size() && port[digits] >= u'0' && port[digits] <= u'9')
            ++digits;
        if (digits == 0)
            continue;
        return Remote{d.args[0], port.left(digits)};
    }
    return std::nullopt;
}

QString transport(const Scan &s) {
    for (const Directive &d : s.directives) {
        if (d.name.compare(QLatin1String("proto"), Qt::CaseInsensitive) != 0 || d.args.isEmpty())
            continue;
        const QString p = d.args.first().toLower();
        if (p.startsWith(QLatin1String("udp")))
            return QStringLiteral("udp");
        if (p.startsWith(QLatin1String("tcp")))
            return QStringLiteral("tcp");
    }
    return QStringLiteral("udp");
}

} // namespace ovpn_profile
