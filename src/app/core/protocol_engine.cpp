#include "core/protocol_engine.h"

#include "core/ovpn_profile.h"

#include "settings/settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringTokenizer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <optional>
#include <string_view>

// The share-link and OpenVPN-profile half of the engine.

namespace {

const QString kBullets = QStringLiteral("\u2022\u2022\u2022\u2022");

QString msgEmpty() {
    return QCoreApplication::translate("ProtocolEngine", "请输入线路链接或选择 .ovpn 证书文件");
}
QString msgMissingRemote() {
    return QCoreApplication::translate("ProtocolEngine",
                                       ".ovpn 证书缺少 remote <服务器> <端口> 配置");
}
QString msgBadLink() {
    return QCoreApplication::translate("ProtocolEngine",
                                       "无法识别链接格式，请检查协议头与服务器地址");
}
QString msgBadEscape() {
    return QCoreApplication::translate("ProtocolEngine", "链接中的百分号编码不是有效的 UTF-8 文本");
}

struct SchemeRow {
    const char *linkScheme;
    // Shared texts, so that a parsed line takes them without converting or copying.
    QString protocol;
    QString scheme;
    QString note;
};

const SchemeRow *findScheme(const QString &lowerScheme) {
    static const SchemeRow rows[] = {
        {"anytls", QStringLiteral("AnyTLS"), QStringLiteral("anytls"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "AnyTLS 专线"))},
        {"hysteria2", QStringLiteral("Hysteria2"), QStringLiteral("hysteria2"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "低延迟高速中转"))},
        {"hy2", QStringLiteral("Hysteria2"), QStringLiteral("hysteria2"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "低延迟高速中转"))},
        {"tuic", QStringLiteral("TUIC"), QStringLiteral("tuic"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "游戏/语音低延迟"))},
        {"vless", QStringLiteral("VLESS"), QStringLiteral("vless"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "高稳定直连"))},
        {"trojan", QStringLiteral("Trojan"), QStringLiteral("trojan"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "通用专线"))},
        {"openvpn", QStringLiteral("OpenVPN"), QStringLiteral("openvpn"),
         QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "OpenVPN 链接"))},
    };
    for (const SchemeRow &row : rows) {
        if (lowerScheme == QLatin1String(row.linkScheme))
            return &row;
    }
    return nullptr;
}

QString nextLineId() {
    // Process-wide; two lines parsed within one millisecond still differ by the sequence number.
    static std::atomic<quint64> sequence{0};
    const quint64 n = ++sequence;
    char buffer[64] = "local_";
    char *const end = buffer + sizeof buffer;
    char *p = std::to_chars(buffer + 6, end, QDateTime::currentMSecsSinceEpoch()).ptr;
    *p++ = '_';
    p = std::to_chars(p, end, n).ptr;
    return QString::fromLatin1(buffer, p - buffer);
}

// "scheme://" at the very start: such input is a link even when its fragment reads like a profile.
bool startsWithSchemeAndSlashes(const QString &text) {
    const qsizetype n = text.size();
    if (n == 0 || !(text[0].isLetter() && text[0].unicode() < 0x80))
        return false;
    for (qsizetype i = 1; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (schemeChar)
            continue;
        return c == ':' && i + 2 < n && text[i + 1] == u'/' && text[i + 2] == u'/';
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool needsDecoding(QStringView encoded, bool plusIsSpace) {
    for (QChar c : encoded) {
        if (c == u'%' || (plusIsSpace && c == u'+'))
            return true;
    }
    return false;
}

// Decodes %XX escapes (and, for form data, "+" as a space) and requires the bytes to be UTF-8.
// A "%" that starts no escape is kept as it is. Never yields U+FFFD for a bad sequence.
std::optional<QString> percentDecodeUtf8(QStringView encoded, bool plusIsSpace) {
    if (!needsDecoding(encoded, plusIsSpace))
        return encoded.toString();
    const QByteArray raw = encoded.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 &&
            hexValue(raw[i + 2]) >= 0) {
            bytes.append(char(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            bytes.append(' ');
        } else {
            bytes.append(c);
        }
    }
    // A leading U+FEFF is text here, not a byte-order mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// UTF-8 of a text straight into the string the JSON value keeps; ASCII needs no conversion.
std::string utf8Of(QStringView text) {
    if (isAscii(text)) {
        std::string out(size_t(text.size()), '\0');
        std::transform(text.begin(), text.end(), out.begin(),
                       [](QChar c) { return char(c.unicode()); });
        return out;
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

char asciiLower(QChar c) {
    const char16_t u = c.unicode();
    return char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
}

QString decodeOrThrow(QStringView encoded, bool plusIsSpace) {
    auto decoded = percentDecodeUtf8(encoded, plusIsSpace);
    if (!decoded)
        throw ZalvoFormatError(msgBadEscape());
    return *decoded;
}

// The query keys the parser reads.
enum QueryKey {
    Sni,
    Peer,
    Alpn,
    Fp,
    Insecure,
    AllowInsecure,
    Flow,
    CongestionControl,
    UdpRelayMode,
    KeyCount
};
const char *const kQueryKeys[KeyCount] = {
    "sni",           "peer",          "alpn", "fp",
    "insecure",      "allowInsecure", "flow", "congestion_control",
    "udp_relay_mode"};

using QueryValues = std::array<std::optional<QString>, KeyCount>;

// Query of a link, form-decoded: the last of repeated keys wins; a key without "=" is empty.
// Every pair must decode, also those whose key is not read.
QueryValues readQuery(const QString &encodedQuery) {
    QueryValues out;
    if (encodedQuery.isEmpty())
        return out;
    for (QStringView pair : qTokenize(QStringView(encodedQuery), u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        const QStringView rawKey = eq < 0 ? pair : pair.left(eq);
        const QStringView rawValue = eq < 0 ? QStringView() : pair.mid(eq + 1);
        // The usual key needs no decoding: compare it where it stands.
        QString decodedKey;
        const bool plainKey = !needsDecoding(rawKey, true);
        if (!plainKey)
            decodedKey = decodeOrThrow(rawKey, true);
        const QStringView key = plainKey ? rawKey : QStringView(decodedKey);
        int index = -1;
        for (int k = 0; k < KeyCount && index < 0; ++k) {
            if (key == QLatin1String(kQueryKeys[k]))
                index = k;
        }
        if (index >= 0)
            out[size_t(index)] = decodeOrThrow(rawValue, true);
        else if (needsDecoding(rawValue, true))
            decodeOrThrow(rawValue, true); // unread, but it must still decode
    }
    return out;
}

QString chosenName(const QString &name) {
    return name.trimmed();
}

VpnLinePtr parseProfile(const QString &text, const ovpn_profile::Scan &scan,
                        const ovpn_profile::Remote &remote, const QString &name) {
    auto line = std::make_shared<VpnLine>();
    line->id = nextLineId();
    line->host = remote.host;
    bool ok = false;
    const qint64 port = remote.port.toLongLong(&ok, 10);
    line->port = ok ? port : 1194;
    const QString given = chosenName(name);
    line->name = given.isEmpty() ? line->host + QStringLiteral(".ovpn") : given;
    line->note = QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "OpenVPN 证书"));
    line->protocol = QStringLiteral("OpenVPN");
    line->scheme = QStringLiteral("openvpn");
    line->secret = QStringLiteral("PEM-CERT");
    line->ovpnContent = text;
    line->credentialMask = QStringLiteral("PEM-CERT-4096");
    line->pingMs = 58;
    line->enabled = true;
    const QString transport = ovpn_profile::transport(scan);
    line->params = OrderedJson::object();
    line->params["transportProto"] = transport.toStdString();
    line->params["hasCa"] = text.contains(QLatin1String("<ca>"));
    return line;
}

VpnLinePtr parseLink(const QString &text, const QString &name, const QString &providerKeyword,
                     QString (*inferNote)(const QString &, const QString &, const QString &,
                                          const QString &)) {
    // The fragment is free text in real subscription links (spaces, emoji, "|"), so only the part
    // before it goes through the strict URI parser.
    const qsizetype hash = text.indexOf(u'#');
    const QString beforeFragment = hash < 0 ? text : text.left(hash);
    const QStringView rawFragment = hash < 0 ? QStringView() : QStringView(text).mid(hash + 1);

    const QUrl url(beforeFragment, QUrl::StrictMode);
    // An internationalised name stays in its ASCII (punycode) form: that is what the core must
    // dial and send as SNI, and QUrl decodes punycode for some top-level domains. Fully decoded
    // otherwise, so that an IPv6 zone reads "%eth0".
    QString host = url.host();
    if (!isAscii(host) && !host.contains(u':'))
        host = QString::fromLatin1(QUrl::toAce(host));
    if (!url.isValid() || host.isEmpty())
        throw ZalvoFormatError(msgBadLink());
    // QUrl decodes an IPv6 zone's escapes leniently ("%25%ff" gives U+FFFD): they must be UTF-8.
    if (const QString encodedHost = url.host(QUrl::FullyEncoded);
        encodedHost.contains(u'%') && !percentDecodeUtf8(encodedHost, false))
        throw ZalvoFormatError(msgBadLink());
    const QString scheme = url.scheme().toLower();
    const SchemeRow *row = findScheme(scheme);
    if (!row)
        throw ZalvoFormatError(
            QCoreApplication::translate("ProtocolEngine", "暂不支持协议: %1").arg(scheme));

    const QString secret = decodeOrThrow(url.userInfo(QUrl::FullyEncoded), false);
    const bool isOpenVpn = row->scheme == QLatin1String("openvpn");
    const qint64 port = url.port() >= 0 ? url.port() : (isOpenVpn ? 1194 : 443);
    const QString fragment = rawFragment.isEmpty() ? QString() : decodeOrThrow(rawFragment, false);
    const QueryValues query = readQuery(url.query(QUrl::FullyEncoded));

    auto line = std::make_shared<VpnLine>();
    line->id = nextLineId();
    const QString given = chosenName(name);
    if (!given.isEmpty())
        line->name = given;
    else if (!fragment.isEmpty())
        line->name = fragment;
    else
        line->name = host + u':' + QString::number(port);
    line->note = inferNote(fragment, host, row->note, providerKeyword);
    line->protocol = row->protocol;
    line->scheme = row->scheme;
    line->host = host;
    line->port = port;
    line->secret = secret;
    line->ovpnContent = QString();
    line->credentialMask = ProtocolEngine::maskSecret(secret);
    line->pingMs = 42;
    line->enabled = true;
    line->warning = QString();

    auto value = [&query](QueryKey key) -> const std::optional<QString> & {
        return query[size_t(key)];
    };
    // The keys are known and distinct: append them in order instead of looking each one up.
    OrderedJson params = OrderedJson::object();
    auto &entries = params.get_ref<OrderedJson::object_t &>();
    entries.reserve(7);
    const auto put = [&entries](const char *key, OrderedJson value) {
        entries.emplace_back(key, std::move(value));
    };
    const auto &sni = value(Sni);
    const auto &peer = value(Peer);
    put("sni", utf8Of(sni ? *sni : peer ? *peer : host));
    OrderedJson alpn = OrderedJson::array();
    if (const auto &a = value(Alpn)) {
        for (QStringView item : qTokenize(QStringView(*a), u',')) {
            const QStringView t = item.trimmed();
            if (!t.isEmpty())
                alpn.push_back(utf8Of(t));
        }
    }
    put("alpn", std::move(alpn));
    const auto textOr = [&value](QueryKey key, QStringView fallback) {
        const auto &v = value(key);
        return utf8Of(v ? QStringView(*v) : fallback);
    };
    put("fp", textOr(Fp, {}));
    put("insecure",
        value(Insecure) == QLatin1String("1") || value(AllowInsecure) == QLatin1String("1"));
    put("flow", textOr(Flow, {}));
    put("congestionControl", textOr(CongestionControl, u"bbr"));
    put("udpRelayMode", textOr(UdpRelayMode, u"native"));
    line->params = std::move(params);
    return line;
}

} // namespace

VpnLinePtr ProtocolEngine::parseInput(const QString &input, const QString &name,
                                      const ParseOptions &options) {
    const QString text = input.trimmed();
    if (text.isEmpty())
        throw ZalvoFormatError(msgEmpty());
    if (!startsWithSchemeAndSlashes(text)) {
        // One pass over the profile, line by line: a reader that searched the whole text again
        // for every commented-out directive took seconds for a megabyte of them.
        const ovpn_profile::Scan scan = ovpn_profile::scan(text);
        if (const auto remote = ovpn_profile::firstRemote(scan)) {
            // A profile that would run a program or touch a file is refused, not cleaned.
            if (const auto refused = ovpn_profile::firstRefused(scan))
                throw ZalvoFormatError(
                    QCoreApplication::translate("OvpnProfile", "证书包含不允许的指令：%1")
                        .arg(*refused));
            return parseProfile(text, scan, *remote, name);
        }
        const bool clientLine = std::any_of(
            scan.directives.cbegin(), scan.directives.cend(), [](const ovpn_profile::Directive &d) {
                return d.name == QLatin1String("client") && d.args.isEmpty();
            });
        if (text.contains(QLatin1String("<ca>")) || clientLine)
            throw ZalvoFormatError(msgMissingRemote());
    }
    return parseLink(text, name, options.providerKeyword, &ProtocolEngine::_inferNote);
}

VpnLinePtr ProtocolEngine::parseInput(const QString &input, const QString &name) {
    return parseInput(input, name, ParseOptions{Settings::defaults().providerKeyword});
}

QString ProtocolEngine::maskSecret(const QString &secret) {
    // Counted in characters (code points), so a mask never splits a surrogate pair.
    const bool bmpOnly =
        std::none_of(secret.cbegin(), secret.cend(), [](QChar c) { return c.isSurrogate(); });
    if (bmpOnly) {
        // The usual case: built from views of the secret, in one allocation.
        const qsizetype n = secret.size();
        if (n == 0)
            return kBullets;
        const QStringView view(secret);
        const QStringView head = view.left(n <= 8 ? qMin<qsizetype>(2, n) : 4);
        QString out;
        out.reserve(head.size() + kBullets.size() + 4);
        out.append(head).append(kBullets);
        if (n > 8)
            out.append(view.right(4));
        return out;
    }
    const QList<uint> chars = secret.toUcs4();
    const qsizetype n = chars.size();
    const auto part = [&](qsizetype from, qsizetype count) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()) + from,
                                 count);
    };
    if (n <= 8)
        return part(0, qMin<qsizetype>(2, n)) + kBullets;
    return part(0, 4) + kBullets + part(n - 4, 4);
}

QString ProtocolEngine::_inferNote(const QString &fragment, const QString &host,
                                   const QString &fallback, const QString &providerKeyword) {
    const QString keyword = providerKeyword.trimmed();
    // The usual case, short ASCII text, is lower-cased and searched as bytes: QString's
    // lower-casing and search cost more than the rest of the parse.
    std::array<char, 256> buffer;
    const bool bytes = fragment.size() + 1 + host.size() <= qsizetype(buffer.size()) &&
                       isAscii(fragment) && isAscii(host) && isAscii(keyword);
    size_t length = 0;
    std::string keywordBytes;
    QString joined, keywordLower;
    if (bytes) {
        const auto put = [&](QStringView text) {
            for (QChar c : text)
                buffer[length++] = asciiLower(c);
        };
        put(fragment);
        buffer[length++] = ' ';
        put(host);
        for (QChar c : keyword)
            keywordBytes.push_back(asciiLower(c));
    } else {
        joined = (fragment + u' ' + host).toLower();
        keywordLower = keyword.toLower();
    }
    const std::string_view haystack(buffer.data(), length);
    const auto has = [&](std::string_view needle) {
        if (bytes)
            return haystack.find(needle) != std::string_view::npos;
        return joined.contains(QLatin1String(needle.data(), qsizetype(needle.size())));
    };
    const bool isp = has("isp");
    if (isp && has("ai"))
        return QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美国原生住宅"));
    if (isp)
        return QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美国静态住宅"));
    if (has("dc9"))
        return QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美西高速主线"));
    // An empty keyword would match every text.
    if (!keyword.isEmpty() && (bytes ? has(keywordBytes) : joined.contains(keywordLower)))
        return QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "美西高速主线"));
    if (has("hy2"))
        return QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "低延迟高速中转"));
    if (has("tuic"))
        return QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "游戏/语音低延迟"));
    return fallback;
}
