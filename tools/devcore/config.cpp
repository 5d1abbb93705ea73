#include "config.h"

#include "json_reader.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

// Thrown while decoding; `create` marks errors of the build stage (after the document decoded).
struct ConfigError {
    QString message;
    bool create = false;
};

[[noreturn]] void decodeFail(const QString &path, const QString &message) {
    throw ConfigError{path.isEmpty() ? message : path + QStringLiteral(": ") + message, false};
}

[[noreturn]] void createFail(const QString &message) {
    throw ConfigError{message, true};
}

QString join(const QString &path, const QString &key) {
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

QString indexed(const QString &path, int i) {
    return path + QStringLiteral("[%1]").arg(i);
}

[[noreturn]] void typeFail(const JValue &v, const QString &path, const QString &goType) {
    QString kind = v.goKind();
    if (v.kind == JValue::Number)
        kind += QLatin1Char(' ') + v.numberText;
    decodeFail(
        path,
        QStringLiteral("json: cannot unmarshal %1 into Go value of type %2").arg(kind, goType));
}

using Field = std::function<void(const JValue &, const QString &)>;
struct FieldSpec {
    QString name;
    Field decode; // empty: a real key that this stand-in does not implement
};

// Decodes an object field by field in document order, so that the first offending key is the one
// reported, whether it is unknown or of the wrong type.
void decodeObject(const JValue &v, const QString &path, const QString &goType,
                  const QList<FieldSpec> &fields, const QSet<QString> &excluded = {}) {
    if (v.kind == JValue::Null)
        return;
    if (v.kind != JValue::Object)
        typeFail(v, path, goType);
    for (const auto &[key, value] : v.object) {
        if (excluded.contains(key))
            continue;
        const FieldSpec *field = nullptr;
        for (const auto &f : fields) {
            if (f.name == key) {
                field = &f;
                break;
            }
        }
        const QString at = join(path, key);
        if (!field)
            decodeFail(at, QStringLiteral("json: unknown field \"%1\"").arg(key));
        if (!field->decode) {
            if (value.kind == JValue::Null ||
                (value.kind == JValue::Array && value.array.isEmpty()))
                continue;
            decodeFail(at, QStringLiteral("devcore does not implement \"%1\"").arg(key));
        }
        field->decode(value, at);
    }
}

QString toStr(const JValue &v, const QString &path) {
    if (v.kind == JValue::Null)
        return {};
    if (v.kind != JValue::String)
        typeFail(v, path, QStringLiteral("string"));
    return v.string;
}

bool toBool(const JValue &v, const QString &path) {
    if (v.kind == JValue::Null)
        return false;
    if (v.kind != JValue::Bool)
        typeFail(v, path, QStringLiteral("bool"));
    return v.boolean;
}

qint64 toInteger(const JValue &v, const QString &path, const QString &goType, qint64 min,
                 qint64 max) {
    if (v.kind == JValue::Null)
        return 0;
    if (v.kind != JValue::Number)
        typeFail(v, path, goType);
    const bool integral = !v.numberText.contains(QLatin1Char('.')) &&
                          !v.numberText.contains(QLatin1Char('e')) &&
                          !v.numberText.contains(QLatin1Char('E'));
    if (!integral || v.number < double(min) || v.number > double(max))
        typeFail(v, path, goType);
    return qint64(v.number);
}

quint16 toPort(const JValue &v, const QString &path) {
    return quint16(toInteger(v, path, QStringLiteral("uint16"), 0, 65535));
}

// badoption.Listable: one value or a list of values.
QStringList toStrList(const JValue &v, const QString &path) {
    if (v.kind == JValue::Null)
        return {};
    if (v.kind == JValue::String)
        return {v.string};
    if (v.kind != JValue::Array)
        typeFail(v, path, QStringLiteral("[]string"));
    QStringList out;
    for (int i = 0; i < v.array.size(); ++i) {
        const JValue &item = v.array[i];
        if (item.kind != JValue::String)
            typeFail(item, indexed(path, i), QStringLiteral("string"));
        out << item.string;
    }
    return out;
}

QList<quint16> toPortList(const JValue &v, const QString &path) {
    if (v.kind == JValue::Null)
        return {};
    if (v.kind == JValue::Number)
        return {toPort(v, path)};
    if (v.kind != JValue::Array)
        typeFail(v, path, QStringLiteral("[]uint16"));
    QList<quint16> out;
    for (int i = 0; i < v.array.size(); ++i)
        out << toPort(v.array[i], indexed(path, i));
    return out;
}

// Go duration syntax: a sequence of decimal numbers with units (ns, us, µs, ms, s, m, h; d too).
qint64 toDurationMs(const JValue &v, const QString &path) {
    if (v.kind == JValue::Null)
        return 0;
    if (v.kind != JValue::String)
        typeFail(v, path, QStringLiteral("string"));
    static const QRegularExpression whole(
        QStringLiteral("^[-+]?(\\d+(\\.\\d*)?(ns|us|µs|ms|s|m|h|d))+$"));
    static const QRegularExpression part(QStringLiteral("(\\d+(?:\\.\\d*)?)(ns|us|µs|ms|s|m|h|d)"));
    const QString text = v.string;
    if (text == QLatin1String("0"))
        return 0;
    if (!whole.match(text).hasMatch())
        decodeFail(path, QStringLiteral("time: invalid duration \"%1\"").arg(text));
    double ms = 0;
    auto it = part.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const double n = m.captured(1).toDouble();
        const QString unit = m.captured(2);
        if (unit == QLatin1String("ns"))
            ms += n / 1e6;
        else if (unit == QLatin1String("us") || unit == QStringLiteral("µs"))
            ms += n / 1e3;
        else if (unit == QLatin1String("ms"))
            ms += n;
        else if (unit == QLatin1String("s"))
            ms += n * 1e3;
        else if (unit == QLatin1String("m"))
            ms += n * 60e3;
        else if (unit == QLatin1String("h"))
            ms += n * 3600e3;
        else
            ms += n * 86400e3;
    }
    return text.startsWith(QLatin1Char('-')) ? -qint64(ms) : qint64(ms);
}

Field anyStr() {
    return [](const JValue &v, const QString &p) { toStr(v, p); };
}
Field anyBool() {
    return [](const JValue &v, const QString &p) { toBool(v, p); };
}
Field anyDuration() {
    return [](const JValue &v, const QString &p) { toDurationMs(v, p); };
}
Field anyStrList() {
    return [](const JValue &v, const QString &p) { toStrList(v, p); };
}
Field anyInt() {
    return [](const JValue &v, const QString &p) {
        toInteger(v, p, QStringLiteral("int"), INT_MIN, INT_MAX);
    };
}
Field anyUint32() {
    return [](const JValue &v, const QString &p) {
        toInteger(v, p, QStringLiteral("uint32"), 0, 4294967295LL);
    };
}

// ---- log ----------------------------------------------------------------------------------------

void decodeLog(const JValue &v, CoreConfig &cfg) {
    QString level;
    decodeObject(v, QStringLiteral("log"), QStringLiteral("option.LogOptions"),
                 {
                     {QStringLiteral("disabled"),
                      [&](const JValue &x, const QString &p) { cfg.logDisabled = toBool(x, p); }},
                     {QStringLiteral("level"),
                      [&](const JValue &x, const QString &p) { level = toStr(x, p); }},
                     {QStringLiteral("output"),
                      [&](const JValue &x, const QString &p) { cfg.logOutput = toStr(x, p); }},
                     {QStringLiteral("timestamp"), anyBool()},
                 });
    if (!level.isEmpty() && !devlog::levelFromName(level, cfg.logLevel))
        createFail(QStringLiteral("create log factory: unknown log level: %1").arg(level));
}

// ---- dns (accepted for completeness; devcore resolves through the system resolver) --------------

void decodeDns(const JValue &v) {
    decodeObject(v, QStringLiteral("dns"), QStringLiteral("option.DNSOptions"),
                 {
                     {QStringLiteral("servers"),
                      [](const JValue &x, const QString &p) {
                          if (x.kind == JValue::Null)
                              return;
                          if (x.kind != JValue::Array)
                              typeFail(x, p, QStringLiteral("[]option.DNSServerOptions"));
                          for (int i = 0; i < x.array.size(); ++i) {
                              if (x.array[i].kind != JValue::Object)
                                  typeFail(x.array[i], indexed(p, i),
                                           QStringLiteral("option.DNSServerOptions"));
                          }
                      }},
                     {QStringLiteral("rules"), {}},
                     {QStringLiteral("final"), anyStr()},
                     {QStringLiteral("strategy"), anyStr()},
                     {QStringLiteral("disable_cache"), anyBool()},
                     {QStringLiteral("disable_expire"), anyBool()},
                     {QStringLiteral("independent_cache"), anyBool()},
                     {QStringLiteral("cache_capacity"), anyUint32()},
                     {QStringLiteral("reverse_mapping"), anyBool()},
                     {QStringLiteral("client_subnet"), anyStr()},
                     {QStringLiteral("fakeip"), {}},
                 });
}

// ---- inbounds -----------------------------------------------------------------------------------

void readTypeAndTag(const JValue &v, const QString &path, QString &type, QString &tag) {
    for (const auto &[key, value] : v.object) {
        if (key == QLatin1String("type"))
            type = toStr(value, join(path, key));
        else if (key == QLatin1String("tag"))
            tag = toStr(value, join(path, key));
    }
}

void decodeInbound(const JValue &v, const QString &path, int index, CoreConfig &cfg) {
    if (v.kind != JValue::Object)
        typeFail(v, path, QStringLiteral("option.Inbound"));
    InboundOptions in;
    readTypeAndTag(v, path, in.type, in.tag);
    static const QStringList known = {
        QStringLiteral("tun"),         QStringLiteral("redirect"), QStringLiteral("tproxy"),
        QStringLiteral("direct"),      QStringLiteral("socks"),    QStringLiteral("http"),
        QStringLiteral("shadowsocks"), QStringLiteral("vmess"),    QStringLiteral("trojan"),
        QStringLiteral("naive"),       QStringLiteral("hysteria"), QStringLiteral("shadowtls"),
        QStringLiteral("vless"),       QStringLiteral("tuic"),     QStringLiteral("hysteria2"),
        QStringLiteral("anytls"),
    };
    if (in.type != QLatin1String("mixed")) {
        if (known.contains(in.type))
            decodeFail(
                path,
                QStringLiteral("devcore implements only mixed inbounds, not \"%1\"").arg(in.type));
        decodeFail(path, QStringLiteral("unknown inbound type: %1").arg(in.type));
    }
    QString listen;
    bool legacyFields = false;
    const Field legacy = [&legacyFields](const JValue &, const QString &) { legacyFields = true; };
    decodeObject(
        v, path, QStringLiteral("option.HTTPMixedInboundOptions"),
        {
            {QStringLiteral("listen"),
             [&](const JValue &x, const QString &p) {
                 listen = toStr(x, p);
                 if (!listen.isEmpty() && QHostAddress(listen).isNull())
                     decodeFail(
                         p, QStringLiteral("ParseAddr(\"%1\"): unable to parse IP").arg(listen));
             }},
            {QStringLiteral("listen_port"),
             [&](const JValue &x, const QString &p) { in.listenPort = toPort(x, p); }},
            {QStringLiteral("tcp_fast_open"), anyBool()},
            {QStringLiteral("tcp_multi_path"), anyBool()},
            {QStringLiteral("tcp_keep_alive"), anyDuration()},
            {QStringLiteral("tcp_keep_alive_interval"), anyDuration()},
            {QStringLiteral("disable_tcp_keep_alive"), anyBool()},
            {QStringLiteral("udp_fragment"), anyBool()},
            {QStringLiteral("udp_timeout"), anyDuration()},
            {QStringLiteral("bind_interface"), {}},
            {QStringLiteral("routing_mark"), {}},
            {QStringLiteral("reuse_addr"), anyBool()},
            {QStringLiteral("netns"), {}},
            {QStringLiteral("detour"), {}},
            {QStringLiteral("users"), {}},
            // Removed in 1.13 in favour of rule actions; the core names them on load.
            {QStringLiteral("sniff"), legacy},
            {QStringLiteral("sniff_override_destination"), legacy},
            {QStringLiteral("sniff_timeout"), legacy},
            {QStringLiteral("domain_strategy"), legacy},
            {QStringLiteral("udp_disable_domain_unmapping"), legacy},
            {QStringLiteral("set_system_proxy"),
             [](const JValue &x, const QString &p) {
                 if (toBool(x, p))
                     decodeFail(p,
                                QStringLiteral("devcore does not implement \"set_system_proxy\""));
             }},
        },
        {QStringLiteral("type"), QStringLiteral("tag")});
    if (legacyFields)
        createFail(QStringLiteral("initialize inbound[%1]: legacy inbound fields are deprecated in "
                                  "sing-box 1.11.0 and "
                                  "removed in sing-box 1.13.0, checkout migration: "
                                  "https://sing-box.sagernet.org/migration/"
                                  "#migrate-legacy-inbound-fields-to-rule-actions")
                       .arg(index));
    // An empty listen address binds the loopback address, as the core's listener does.
    in.listen = listen.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(listen);
    // Go listens dual-stack on either wildcard address.
    if (in.listen == QHostAddress(QHostAddress::AnyIPv4) ||
        in.listen == QHostAddress(QHostAddress::AnyIPv6))
        in.listen = QHostAddress(QHostAddress::Any);
    if (in.tag.isEmpty())
        in.tag = QString::number(index);
    for (const auto &other : cfg.inbounds) {
        if (other.tag == in.tag)
            createFail(QStringLiteral("initialize inbound[%1]: duplicate inbound tag: %2")
                           .arg(index)
                           .arg(in.tag));
    }
    cfg.inbounds << in;
}

// ---- outbounds ----------------------------------------------------------------------------------

void decodeTls(const JValue &v, const QString &path, TlsOptions &tls) {
    tls.present = v.kind != JValue::Null;
    decodeObject(v, path, QStringLiteral("option.OutboundTLSOptions"),
                 {
                     {QStringLiteral("enabled"),
                      [&](const JValue &x, const QString &p) { tls.enabled = toBool(x, p); }},
                     {QStringLiteral("disable_sni"), anyBool()},
                     {QStringLiteral("server_name"),
                      [&](const JValue &x, const QString &p) { tls.serverName = toStr(x, p); }},
                     {QStringLiteral("insecure"),
                      [&](const JValue &x, const QString &p) { tls.insecure = toBool(x, p); }},
                     {QStringLiteral("alpn"),
                      [&](const JValue &x, const QString &p) { tls.alpn = toStrList(x, p); }},
                     {QStringLiteral("min_version"), anyStr()},
                     {QStringLiteral("max_version"), anyStr()},
                     {QStringLiteral("cipher_suites"), anyStrList()},
                     {QStringLiteral("certificate"), anyStrList()},
                     {QStringLiteral("certificate_path"), anyStr()},
                     {QStringLiteral("ech"), {}},
                     {QStringLiteral("reality"), {}},
                     {QStringLiteral("fragment"), anyBool()},
                     {QStringLiteral("record_fragment"), anyBool()},
                     {QStringLiteral("utls"),
                      [&](const JValue &x, const QString &p) {
                          decodeObject(x, p, QStringLiteral("option.OutboundUTLSOptions"),
                                       {
                                           {QStringLiteral("enabled"),
                                            [&](const JValue &y, const QString &q) {
                                                tls.utlsEnabled = toBool(y, q);
                                            }},
                                           {QStringLiteral("fingerprint"),
                                            [&](const JValue &y, const QString &q) {
                                                tls.utlsFingerprint = toStr(y, q);
                                            }},
                                       });
                      }},
                 });
}

QList<FieldSpec> dialFields(OutboundOptions &out) {
    return {
        {QStringLiteral("detour"),
         [&out](const JValue &x, const QString &p) { out.detour = toStr(x, p); }},
        {QStringLiteral("bind_interface"), anyStr()},
        {QStringLiteral("inet4_bind_address"), anyStr()},
        {QStringLiteral("inet6_bind_address"), anyStr()},
        {QStringLiteral("routing_mark"), anyUint32()},
        {QStringLiteral("reuse_addr"), anyBool()},
        {QStringLiteral("netns"), {}},
        {QStringLiteral("connect_timeout"),
         [&out](const JValue &x, const QString &p) {
             const qint64 ms = toDurationMs(x, p);
             if (ms > 0)
                 out.connectTimeoutMs = int(qMin<qint64>(ms, 3600000));
         }},
        {QStringLiteral("tcp_fast_open"), anyBool()},
        {QStringLiteral("tcp_multi_path"), anyBool()},
        {QStringLiteral("disable_tcp_keep_alive"), anyBool()},
        {QStringLiteral("tcp_keep_alive"), anyDuration()},
        {QStringLiteral("tcp_keep_alive_interval"), anyDuration()},
        {QStringLiteral("udp_fragment"), anyBool()},
        {QStringLiteral("domain_resolver"), {}},
        {QStringLiteral("network_strategy"), {}},
        {QStringLiteral("network_type"), {}},
        {QStringLiteral("fallback_network_type"), {}},
        {QStringLiteral("fallback_delay"), anyDuration()},
    };
}

QList<FieldSpec> serverFields(OutboundOptions &out) {
    return {
        {QStringLiteral("server"),
         [&out](const JValue &x, const QString &p) { out.server = toStr(x, p); }},
        {QStringLiteral("server_port"),
         [&out](const JValue &x, const QString &p) { out.serverPort = toPort(x, p); }},
    };
}

Field tlsField(OutboundOptions &out) {
    return [&out](const JValue &x, const QString &p) { decodeTls(x, p, out.tls); };
}

Field networkField() {
    return [](const JValue &x, const QString &p) {
        const QString n = toStr(x, p);
        if (!n.isEmpty() && n != QLatin1String("tcp") && n != QLatin1String("udp"))
            decodeFail(p, QStringLiteral("unknown network: %1").arg(n));
    };
}

// The wording of the UUID parser whose messages the core passes on.
void checkUuid(const QString &text, int index) {
    const int len = int(text.size());
    if (len != 32 && len != 36 && len != 38 && len != 41 && len != 45)
        createFail(QStringLiteral("initialize outbound[%1]: invalid uuid: uuid: incorrect UUID "
                                  "length %2 in string \"%3\"")
                       .arg(index)
                       .arg(len)
                       .arg(text));
    QString canonical = text;
    if (canonical.startsWith(QLatin1String("urn:uuid:")))
        canonical = canonical.mid(9);
    if (canonical.size() == 32)
        canonical = canonical.mid(0, 8) + QLatin1Char('-') + canonical.mid(8, 4) +
                    QLatin1Char('-') + canonical.mid(12, 4) + QLatin1Char('-') +
                    canonical.mid(16, 4) + QLatin1Char('-') + canonical.mid(20);
    if (!canonical.startsWith(QLatin1Char('{')))
        canonical = QLatin1Char('{') + canonical + QLatin1Char('}');
    if (QUuid::fromString(canonical).isNull() &&
        canonical != QLatin1String("{00000000-0000-0000-0000-000000000000}"))
        createFail(QStringLiteral("initialize outbound[%1]: invalid uuid: uuid: incorrect UUID "
                                  "format in string \"%2\"")
                       .arg(index)
                       .arg(text));
}

bool oneOf(const QString &value, std::initializer_list<const char *> allowed) {
    for (const char *a : allowed) {
        if (value == QLatin1String(a))
            return true;
    }
    return false;
}

void decodeOutbound(const JValue &v, const QString &path, int index, CoreConfig &cfg) {
    if (v.kind != JValue::Object)
        typeFail(v, path, QStringLiteral("option.Outbound"));
    OutboundOptions out;
    out.index = index;
    readTypeAndTag(v, path, out.type, out.tag);
    QList<FieldSpec> fields;
    QString uuid;
    QString congestion;
    QString relayMode;
    QString flow;
    bool udpOverStream = false;
    const QString type = out.type;
    if (type == QLatin1String("direct")) {
        fields = dialFields(out);
    } else if (type == QLatin1String("block")) {
        // no options
    } else if (type == QLatin1String("socks")) {
        fields = serverFields(out) + dialFields(out);
        fields << FieldSpec{QStringLiteral("version"),
                            [&](const JValue &x, const QString &p) {
                                out.socksVersion = toStr(x, p);
                            }}
               << FieldSpec{QStringLiteral("username"),
                            [&](const JValue &x, const QString &p) { out.username = toStr(x, p); }}
               << FieldSpec{QStringLiteral("password"),
                            [&](const JValue &x, const QString &p) { out.password = toStr(x, p); }}
               << FieldSpec{QStringLiteral("network"), networkField()}
               << FieldSpec{QStringLiteral("udp_over_tcp"), {}};
    } else if (type == QLatin1String("anytls")) {
        fields = serverFields(out) + dialFields(out);
        fields << FieldSpec{QStringLiteral("password"), anyStr()}
               << FieldSpec{QStringLiteral("idle_session_check_interval"), anyDuration()}
               << FieldSpec{QStringLiteral("idle_session_timeout"), anyDuration()}
               << FieldSpec{QStringLiteral("min_idle_session"), anyInt()}
               << FieldSpec{QStringLiteral("tls"), tlsField(out)};
    } else if (type == QLatin1String("hysteria2")) {
        fields = serverFields(out) + dialFields(out);
        fields << FieldSpec{QStringLiteral("server_ports"), anyStrList()}
               << FieldSpec{QStringLiteral("hop_interval"), anyDuration()}
               << FieldSpec{QStringLiteral("up_mbps"), anyInt()}
               << FieldSpec{QStringLiteral("down_mbps"), anyInt()}
               << FieldSpec{QStringLiteral("obfs"), {}}
               << FieldSpec{QStringLiteral("password"), anyStr()}
               << FieldSpec{QStringLiteral("network"), networkField()}
               << FieldSpec{QStringLiteral("brutal_debug"), anyBool()}
               << FieldSpec{QStringLiteral("tls"), tlsField(out)};
    } else if (type == QLatin1String("tuic")) {
        fields = serverFields(out) + dialFields(out);
        fields << FieldSpec{QStringLiteral("uuid"),
                            [&](const JValue &x, const QString &p) { uuid = toStr(x, p); }}
               << FieldSpec{QStringLiteral("password"), anyStr()}
               << FieldSpec{QStringLiteral("congestion_control"),
                            [&](const JValue &x, const QString &p) { congestion = toStr(x, p); }}
               << FieldSpec{QStringLiteral("udp_relay_mode"),
                            [&](const JValue &x, const QString &p) { relayMode = toStr(x, p); }}
               << FieldSpec{QStringLiteral("udp_over_stream"),
                            [&](const JValue &x, const QString &p) {
                                udpOverStream = toBool(x, p);
                            }}
               << FieldSpec{QStringLiteral("zero_rtt_handshake"), anyBool()}
               << FieldSpec{QStringLiteral("heartbeat"), anyDuration()}
               << FieldSpec{QStringLiteral("network"), networkField()}
               << FieldSpec{QStringLiteral("tls"), tlsField(out)};
    } else if (type == QLatin1String("vless")) {
        fields = serverFields(out) + dialFields(out);
        fields << FieldSpec{QStringLiteral("uuid"),
                            [&](const JValue &x, const QString &p) { uuid = toStr(x, p); }}
               << FieldSpec{QStringLiteral("flow"),
                            [&](const JValue &x, const QString &p) { flow = toStr(x, p); }}
               << FieldSpec{QStringLiteral("network"), networkField()}
               << FieldSpec{QStringLiteral("packet_encoding"), anyStr()}
               << FieldSpec{QStringLiteral("multiplex"), {}}
               << FieldSpec{QStringLiteral("transport"), {}}
               << FieldSpec{QStringLiteral("tls"), tlsField(out)};
    } else if (type == QLatin1String("trojan")) {
        fields = serverFields(out) + dialFields(out);
        fields << FieldSpec{QStringLiteral("password"), anyStr()}
               << FieldSpec{QStringLiteral("network"), networkField()}
               << FieldSpec{QStringLiteral("multiplex"), {}}
               << FieldSpec{QStringLiteral("transport"), {}}
               << FieldSpec{QStringLiteral("tls"), tlsField(out)};
    } else {
        static const QStringList known = {
            QStringLiteral("dns"),       QStringLiteral("selector"),    QStringLiteral("urltest"),
            QStringLiteral("http"),      QStringLiteral("shadowsocks"), QStringLiteral("vmess"),
            QStringLiteral("shadowtls"), QStringLiteral("ssh"),         QStringLiteral("tor"),
            QStringLiteral("hysteria"),  QStringLiteral("naive"),       QStringLiteral("wireguard"),
        };
        if (known.contains(type))
            decodeFail(path,
                       QStringLiteral("devcore does not implement outbound type \"%1\"").arg(type));
        decodeFail(path, QStringLiteral("unknown outbound type: %1").arg(type));
    }
    decodeObject(v, path, QStringLiteral("option.Outbound"), fields,
                 {QStringLiteral("type"), QStringLiteral("tag")});

    // Build stage: what the core checks while creating the outbound.
    if (out.tag.isEmpty())
        out.tag = QString::number(index);
    const auto fail = [index](const QString &m) {
        createFail(QStringLiteral("initialize outbound[%1]: %2").arg(index).arg(m));
    };
    if (oneOf(type, {"anytls", "hysteria2", "tuic"}) && !(out.tls.present && out.tls.enabled))
        fail(QStringLiteral("TLS required"));
    if (out.tls.enabled && out.tls.utlsEnabled && !out.tls.utlsFingerprint.isEmpty() &&
        !oneOf(out.tls.utlsFingerprint, {"chrome", "firefox", "edge", "safari", "360", "qq", "ios",
                                         "android", "random", "randomized"}))
        fail(QStringLiteral("unknown uTLS fingerprint: %1").arg(out.tls.utlsFingerprint));
    // vless takes any text as its id (a non-UUID is hashed into one); tuic parses a real UUID.
    if (type == QLatin1String("tuic")) {
        checkUuid(uuid, index);
        if (udpOverStream && !relayMode.isEmpty())
            fail(QStringLiteral("udp_over_stream is conflict with udp_relay_mode"));
        if (!congestion.isEmpty() && !oneOf(congestion, {"cubic", "new_reno", "bbr"}))
            fail(QStringLiteral("unknown congestion control algorithm: %1").arg(congestion));
    }
    if (type == QLatin1String("vless") && !flow.isEmpty() &&
        flow != QLatin1String("xtls-rprx-vision"))
        fail(QStringLiteral("unsupported flow: %1").arg(flow));
    if (type == QLatin1String("socks")) {
        if (out.socksVersion.isEmpty())
            out.socksVersion = QStringLiteral("5");
        if (!oneOf(out.socksVersion, {"4", "4a", "5"}))
            fail(QStringLiteral("unknown protocol version: %1").arg(out.socksVersion));
        if (out.socksVersion != QLatin1String("5"))
            decodeFail(path + QStringLiteral(".version"),
                       QStringLiteral("devcore implements only SOCKS version 5"));
    }
    for (const auto &other : cfg.outbounds) {
        if (other.tag == out.tag)
            fail(QStringLiteral("duplicate outbound tag: %1").arg(out.tag));
    }
    cfg.outbounds << out;
}

// ---- route --------------------------------------------------------------------------------------

QString listText(const QString &key, const QStringList &values) {
    if (values.size() == 1)
        return key + QLatin1Char('=') + values.first();
    return key + QStringLiteral("=[") + values.join(QLatin1Char(' ')) + QLatin1Char(']');
}

QString portsText(const QString &key, const QList<quint16> &ports) {
    QStringList texts;
    for (quint16 port : ports)
        texts << QString::number(port);
    return texts.isEmpty() ? QString() : listText(key, texts);
}

// The action keys of a rule (route or logical), after `type` and `action` have been read.
void addActionFields(QList<FieldSpec> &fields, RuleOptions &rule) {
    if (rule.action == QLatin1String("route")) {
        fields << FieldSpec{QStringLiteral("outbound"), [&rule](const JValue &x, const QString &p) {
                                rule.outbound = toStr(x, p);
                            }};
        for (const char *name :
             {"override_address", "override_port", "network_strategy", "fallback_delay",
              "udp_disable_domain_unmapping", "udp_connect", "udp_timeout", "tls_fragment",
              "tls_fragment_fallback_delay", "tls_record_fragment"})
            fields << FieldSpec{QString::fromLatin1(name), {}};
    } else if (rule.action == QLatin1String("resolve")) {
        // devcore keeps no DNS cache and knows no DNS servers: names go to the system resolver.
        fields << FieldSpec{QStringLiteral("strategy"),
                            [&rule](const JValue &x, const QString &p) {
                                rule.resolveStrategy = toStr(x, p);
                            }}
               << FieldSpec{QStringLiteral("disable_cache"), anyBool()};
        for (const char *name : {"server", "rewrite_ttl", "client_subnet"})
            fields << FieldSpec{QString::fromLatin1(name), {}};
    } else {
        fields << FieldSpec{QStringLiteral("method"),
                            [&rule](const JValue &x, const QString &p) {
                                rule.rejectMethod = toStr(x, p);
                            }}
               << FieldSpec{QStringLiteral("no_drop"), [&rule](const JValue &x, const QString &p) {
                                rule.noDrop = toBool(x, p);
                            }};
    }
}

// Decodes one rule object: a route rule or, inside a logical rule, a sub-rule (whose action keys
// decode like a route rule's and are not used, as in the core).
RuleOptions decodeRule(const JValue &v, const QString &path) {
    if (v.kind != JValue::Object)
        typeFail(v, path, QStringLiteral("option.Rule"));
    RuleOptions rule;
    QString ruleType;
    for (const auto &[key, value] : v.object) {
        if (key == QLatin1String("type"))
            ruleType = toStr(value, join(path, key));
        else if (key == QLatin1String("action"))
            rule.action = toStr(value, join(path, key));
    }
    if (!ruleType.isEmpty() && ruleType != QLatin1String("default") &&
        ruleType != QLatin1String("logical"))
        decodeFail(path, QStringLiteral("unknown rule type: %1").arg(ruleType));
    rule.logical = ruleType == QLatin1String("logical");
    if (rule.action.isEmpty())
        rule.action = QStringLiteral("route");
    if (!oneOf(rule.action, {"route", "reject", "resolve"})) {
        if (oneOf(rule.action, {"route-options", "direct", "bypass", "hijack-dns", "sniff"}))
            decodeFail(
                path,
                QStringLiteral("devcore does not implement rule action \"%1\"").arg(rule.action));
        decodeFail(path, QStringLiteral("unknown rule action: %1").arg(rule.action));
    }

    QList<FieldSpec> fields;
    if (rule.logical) {
        fields = {
            {QStringLiteral("mode"),
             [&](const JValue &x, const QString &p) { rule.mode = toStr(x, p); }},
            {QStringLiteral("rules"),
             [&](const JValue &x, const QString &p) {
                 if (x.kind == JValue::Null)
                     return;
                 if (x.kind != JValue::Array)
                     typeFail(x, p, QStringLiteral("[]option.Rule"));
                 for (int i = 0; i < x.array.size(); ++i)
                     rule.rules.push_back(decodeRule(x.array[i], indexed(p, i)));
             }},
            {QStringLiteral("invert"),
             [&](const JValue &x, const QString &p) { rule.invert = toBool(x, p); }},
        };
    } else {
        auto strList = [](QStringList &target, const QString &name) {
            return FieldSpec{
                name, [&target](const JValue &x, const QString &p) { target = toStrList(x, p); }};
        };
        fields = {
            strList(rule.inbound, QStringLiteral("inbound")),
            strList(rule.network, QStringLiteral("network")),
            strList(rule.domain, QStringLiteral("domain")),
            strList(rule.domainSuffix, QStringLiteral("domain_suffix")),
            strList(rule.domainKeyword, QStringLiteral("domain_keyword")),
            strList(rule.domainRegex, QStringLiteral("domain_regex")),
            strList(rule.sourceCidrTexts, QStringLiteral("source_ip_cidr")),
            strList(rule.cidrTexts, QStringLiteral("ip_cidr")),
            {QStringLiteral("ip_is_private"),
             [&](const JValue &x, const QString &p) { rule.ipIsPrivate = toBool(x, p); }},
            {QStringLiteral("source_ip_is_private"),
             [&](const JValue &x, const QString &p) { rule.sourceIpIsPrivate = toBool(x, p); }},
            {QStringLiteral("source_port"),
             [&](const JValue &x, const QString &p) { rule.sourcePort = toPortList(x, p); }},
            {QStringLiteral("port"),
             [&](const JValue &x, const QString &p) { rule.port = toPortList(x, p); }},
            strList(rule.portRangeTexts, QStringLiteral("port_range")),
            {QStringLiteral("invert"),
             [&](const JValue &x, const QString &p) { rule.invert = toBool(x, p); }},
        };
        for (const char *name : {"ip_version",
                                 "auth_user",
                                 "protocol",
                                 "client",
                                 "geosite",
                                 "source_geoip",
                                 "geoip",
                                 "source_port_range",
                                 "process_name",
                                 "process_path",
                                 "process_path_regex",
                                 "package_name",
                                 "user",
                                 "user_id",
                                 "clash_mode",
                                 "wifi_ssid",
                                 "wifi_bssid",
                                 "rule_set",
                                 "rule_set_ip_cidr_match_source",
                                 "network_type",
                                 "network_is_expensive",
                                 "network_is_constrained"})
            fields << FieldSpec{QString::fromLatin1(name), {}};
    }
    addActionFields(fields, rule);
    decodeObject(v, path,
                 rule.logical ? QStringLiteral("option.LogicalRule")
                              : QStringLiteral("option.DefaultRule"),
                 fields, {QStringLiteral("type"), QStringLiteral("action")});

    if (rule.action == QLatin1String("reject")) {
        if (!rule.rejectMethod.isEmpty() && !oneOf(rule.rejectMethod, {"default", "drop", "reply"}))
            decodeFail(path, QStringLiteral("unknown reject method: %1").arg(rule.rejectMethod));
        if (rule.rejectMethod == QLatin1String("drop") && rule.noDrop)
            decodeFail(path, QStringLiteral("no_drop is not available in current context"));
    }
    if (rule.action == QLatin1String("resolve") && !rule.resolveStrategy.isEmpty() &&
        !oneOf(rule.resolveStrategy, {"prefer_ipv4", "prefer_ipv6", "ipv4_only", "ipv6_only"}))
        decodeFail(path, QStringLiteral("unknown domain strategy: %1").arg(rule.resolveStrategy));
    return rule;
}

// A logical rule needs sub-rules, at every depth; a default rule is always taken as valid (even
// without conditions, when it matches everything), as in the core.
bool hasConditions(const RuleOptions &rule) {
    if (!rule.logical)
        return true;
    return !rule.rules.empty() && std::all_of(rule.rules.begin(), rule.rules.end(), hasConditions);
}

std::optional<QPair<QHostAddress, int>> parseCidr(const QString &text, QString *error) {
    if (text.contains(QLatin1Char('/'))) {
        const auto prefix = QHostAddress::parseSubnet(text);
        if (prefix.first.isNull()) {
            *error = QStringLiteral("netip.ParsePrefix(\"%1\"): bad prefix").arg(text);
            return std::nullopt;
        }
        return prefix;
    }
    QHostAddress address(text);
    if (address.isNull()) {
        *error = QStringLiteral("ParseAddr(\"%1\"): unable to parse IP").arg(text);
        return std::nullopt;
    }
    return qMakePair(address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
}

// The build stage of one rule, in the core's order and wording; the error text, or empty.
// Fills the parsed prefixes and ranges and the texts the Clash API shows.
QString buildRule(RuleOptions &rule) {
    if (!hasConditions(rule))
        return QStringLiteral("missing conditions");
    if (rule.logical) {
        if (rule.mode != QLatin1String("and") && rule.mode != QLatin1String("or"))
            return QStringLiteral("unknown logical mode: %1").arg(rule.mode);
        QStringList parts;
        for (size_t i = 0; i < rule.rules.size(); ++i) {
            const QString error = buildRule(rule.rules[i]);
            if (!error.isEmpty())
                return QStringLiteral("sub rule[%1]: %2").arg(i).arg(error);
            parts << rule.rules[i].conditionText;
        }
        rule.conditionText = parts.join(rule.mode == QLatin1String("and") ? QStringLiteral(" && ")
                                                                          : QStringLiteral(" || "));
    } else {
        if (rule.domain.contains(QString()) || rule.domainSuffix.contains(QString()))
            return QStringLiteral("domain: empty domain rule item");
        for (const QString &re : std::as_const(rule.domainRegex)) {
            QRegularExpression compiled(re);
            if (!compiled.isValid())
                return QStringLiteral("domain_regex: error parsing regexp: %1").arg(re);
            rule.regexes << compiled;
        }
        QString error;
        for (const QString &text : std::as_const(rule.sourceCidrTexts)) {
            const auto prefix = parseCidr(text, &error);
            if (!prefix)
                return QStringLiteral("source_ip_cidr: ") + error;
            rule.sourceIpCidr << *prefix;
        }
        for (const QString &text : std::as_const(rule.cidrTexts)) {
            const auto prefix = parseCidr(text, &error);
            if (!prefix)
                return QStringLiteral("ipcidr: ") + error;
            rule.ipCidr << *prefix;
        }
        for (const QString &range : std::as_const(rule.portRangeTexts)) {
            const QStringList parts = range.split(QLatin1Char(':'));
            bool okA = true;
            bool okB = true;
            if (parts.size() != 2)
                return QStringLiteral("port_range: bad port range: %1").arg(range);
            const uint a = parts[0].isEmpty() ? 0 : parts[0].toUInt(&okA);
            const uint b = parts[1].isEmpty() ? 65535 : parts[1].toUInt(&okB);
            if (!okA || !okB || a > 65535 || b > 65535)
                return QStringLiteral("port_range: bad port range: %1").arg(range);
            rule.portRange << qMakePair(quint16(a), quint16(b));
        }
        QStringList conditions;
        const auto add = [&conditions](const QString &key, const QStringList &values) {
            if (!values.isEmpty())
                conditions << listText(key, values);
        };
        add(QStringLiteral("inbound"), rule.inbound);
        add(QStringLiteral("network"), rule.network);
        add(QStringLiteral("domain"), rule.domain);
        add(QStringLiteral("domain_suffix"), rule.domainSuffix);
        add(QStringLiteral("domain_keyword"), rule.domainKeyword);
        add(QStringLiteral("domain_regex"), rule.domainRegex);
        add(QStringLiteral("source_ip_cidr"), rule.sourceCidrTexts);
        if (rule.sourceIpIsPrivate)
            conditions << QStringLiteral("source_ip_is_private=true");
        add(QStringLiteral("ip_cidr"), rule.cidrTexts);
        if (rule.ipIsPrivate)
            conditions << QStringLiteral("ip_is_private=true");
        if (!rule.sourcePort.isEmpty())
            conditions << portsText(QStringLiteral("source_port"), rule.sourcePort);
        if (!rule.port.isEmpty())
            conditions << portsText(QStringLiteral("port"), rule.port);
        add(QStringLiteral("port_range"), rule.portRangeTexts);
        rule.conditionText = conditions.join(QLatin1Char(' '));
    }
    if (rule.invert)
        rule.conditionText = QStringLiteral("!(%1)").arg(rule.conditionText);
    return {};
}

void decodeRoute(const JValue &v, CoreConfig &cfg) {
    const QString path = QStringLiteral("route");
    const JValue *rules = nullptr;
    QList<FieldSpec> fields = {
        {QStringLiteral("rules"),
         [&](const JValue &x, const QString &p) {
             if (x.kind != JValue::Null && x.kind != JValue::Array)
                 typeFail(x, p, QStringLiteral("[]option.Rule"));
             rules = &x;
         }},
        {QStringLiteral("final"),
         [&](const JValue &x, const QString &p) { cfg.finalTag = toStr(x, p); }},
        {QStringLiteral("auto_detect_interface"), anyBool()},
        {QStringLiteral("override_android_vpn"), anyBool()},
        {QStringLiteral("default_interface"), anyStr()},
        {QStringLiteral("default_mark"), anyUint32()},
        {QStringLiteral("find_process"), anyBool()},
    };
    for (const char *name :
         {"rule_set", "default_domain_resolver", "default_network_strategy", "default_network_type",
          "default_fallback_network_type", "default_fallback_delay"})
        fields << FieldSpec{QString::fromLatin1(name), {}};
    decodeObject(v, path, QStringLiteral("option.RouteOptions"), fields);
    if (!rules)
        return;
    // The whole list decodes before any rule is built, as the core decodes the document first.
    QList<RuleOptions> decoded;
    for (int i = 0; i < rules->array.size(); ++i)
        decoded << decodeRule(rules->array[i], indexed(join(path, QStringLiteral("rules")), i));
    for (int i = 0; i < decoded.size(); ++i) {
        RuleOptions &rule = decoded[i];
        rule.index = i;
        // A route rule without `outbound` loads (the router builds rules without that check); a
        // connection that matches it fails with "outbound not found: ".
        const QString error = buildRule(rule);
        if (!error.isEmpty())
            createFail(QStringLiteral("initialize router: parse rule[%1]: %2").arg(i).arg(error));
        const QString actionText = rule.action == QLatin1String("route")
                                       ? QStringLiteral("route(%1)").arg(rule.outbound)
                                       : rule.action;
        rule.description = rule.conditionText.isEmpty()
                               ? actionText
                               : rule.conditionText + QStringLiteral(" => ") + actionText;
        cfg.rules << rule;
    }
}

// ---- experimental -------------------------------------------------------------------------------

void decodeExperimental(const JValue &v, CoreConfig &cfg) {
    decodeObject(
        v, QStringLiteral("experimental"), QStringLiteral("option.ExperimentalOptions"),
        {
            {QStringLiteral("clash_api"),
             [&](const JValue &x, const QString &p) {
                 cfg.clashApi = x.kind != JValue::Null;
                 decodeObject(
                     x, p, QStringLiteral("option.ClashAPIOptions"),
                     {
                         {QStringLiteral("external_controller"),
                          [&](const JValue &y, const QString &q) {
                              cfg.externalController = toStr(y, q);
                          }},
                         {QStringLiteral("external_ui"), anyStr()},
                         {QStringLiteral("external_ui_download_url"), anyStr()},
                         {QStringLiteral("external_ui_download_detour"), anyStr()},
                         {QStringLiteral("secret"),
                          [&](const JValue &y, const QString &q) { cfg.secret = toStr(y, q); }},
                         {QStringLiteral("default_mode"), anyStr()},
                         {QStringLiteral("access_control_allow_origin"), anyStrList()},
                         {QStringLiteral("access_control_allow_private_network"), anyBool()},
                     });
             }},
            {QStringLiteral("cache_file"),
             [](const JValue &x, const QString &p) {
                 decodeObject(x, p, QStringLiteral("option.CacheFileOptions"),
                              {
                                  {QStringLiteral("enabled"), anyBool()},
                                  {QStringLiteral("path"), anyStr()},
                                  {QStringLiteral("cache_id"), anyStr()},
                                  {QStringLiteral("store_fakeip"), anyBool()},
                                  {QStringLiteral("store_rdrc"), anyBool()},
                                  {QStringLiteral("rdrc_timeout"), anyDuration()},
                              });
             }},
            {QStringLiteral("v2ray_api"), {}},
            {QStringLiteral("debug"), {}},
        });
}

void decodeDocument(const JValue &root, CoreConfig &cfg) {
    const JValue *inbounds = nullptr;
    const JValue *outbounds = nullptr;
    const JValue *route = nullptr;
    const JValue *log = nullptr;
    const JValue *experimental = nullptr;
    auto arrayOf = [](const JValue *&target, const QString &goType) {
        return [&target, goType](const JValue &x, const QString &p) {
            if (x.kind != JValue::Null && x.kind != JValue::Array)
                typeFail(x, p, goType);
            target = &x;
        };
    };
    auto keep = [](const JValue *&target) {
        return [&target](const JValue &x, const QString &) { target = &x; };
    };
    decodeObject(
        root, QString(), QStringLiteral("option.Options"),
        {
            {QStringLiteral("$schema"), anyStr()},
            {QStringLiteral("log"), keep(log)},
            {QStringLiteral("dns"), [](const JValue &x, const QString &) { decodeDns(x); }},
            {QStringLiteral("ntp"), {}},
            {QStringLiteral("certificate"), {}},
            {QStringLiteral("endpoints"), {}},
            {QStringLiteral("inbounds"), arrayOf(inbounds, QStringLiteral("[]option.Inbound"))},
            {QStringLiteral("outbounds"), arrayOf(outbounds, QStringLiteral("[]option.Outbound"))},
            {QStringLiteral("route"), keep(route)},
            {QStringLiteral("services"), {}},
            {QStringLiteral("experimental"), keep(experimental)},
        });
    // Sections in the core's build order, so that errors surface in the same order.
    if (log)
        decodeLog(*log, cfg);
    if (inbounds) {
        for (int i = 0; i < inbounds->array.size(); ++i)
            decodeInbound(inbounds->array[i], QStringLiteral("inbounds[%1]").arg(i), i, cfg);
    }
    if (outbounds) {
        for (int i = 0; i < outbounds->array.size(); ++i)
            decodeOutbound(outbounds->array[i], QStringLiteral("outbounds[%1]").arg(i), i, cfg);
    }
    if (route)
        decodeRoute(*route, cfg);
    if (experimental)
        decodeExperimental(*experimental, cfg);
}

} // namespace

const OutboundOptions *CoreConfig::outbound(const QString &tag) const {
    for (const auto &o : outbounds) {
        if (o.tag == tag)
            return &o;
    }
    return nullptr;
}

LoadResult loadConfig(const QString &path, CoreConfig &out) {
    LoadResult result;
    QByteArray text;
    QFile file(path);
    if (path == QLatin1String("stdin")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            result.error = QStringLiteral("read config at stdin: cannot read");
            return result;
        }
    } else if (!file.open(QIODevice::ReadOnly)) {
        result.error =
            QStringLiteral("read config at %1: open %1: %2")
                .arg(path, QFile::exists(path) ? QStringLiteral("permission denied")
                                               : QStringLiteral("no such file or directory"));
        return result;
    }
    text = file.readAll();
    JValue root;
    JParseError parseError;
    if (!parseJson(text, root, parseError)) {
        result.error = QStringLiteral("decode config at %1: row %2, column %3: %4")
                           .arg(path)
                           .arg(parseError.row)
                           .arg(parseError.column)
                           .arg(parseError.message);
        return result;
    }
    CoreConfig cfg;
    try {
        decodeDocument(root, cfg);
    } catch (const ConfigError &e) {
        result.createStage = e.create;
        result.error =
            e.create ? e.message : QStringLiteral("decode config at %1: %2").arg(path, e.message);
        return result;
    }
    out = cfg;
    result.ok = true;
    return result;
}

std::optional<QString> resolveTagsAtStart(const CoreConfig &config) {
    if (!config.finalTag.isEmpty() && !config.outbound(config.finalTag))
        return QStringLiteral("default outbound not found: %1").arg(config.finalTag);
    // Outbounds start once their detour has started; what cannot start names the broken link.
    QSet<QString> started;
    while (started.size() < config.outbounds.size()) {
        bool progress = false;
        for (const auto &o : config.outbounds) {
            if (started.contains(o.tag) || (!o.detour.isEmpty() && !started.contains(o.detour)))
                continue;
            started.insert(o.tag);
            progress = true;
        }
        if (progress)
            continue;
        const OutboundOptions *current = nullptr;
        for (const auto &o : config.outbounds) {
            if (!started.contains(o.tag)) {
                current = &o;
                break;
            }
        }
        QStringList tree{current->tag};
        while (true) {
            const QString problem = current->detour;
            if (tree.contains(problem))
                return QStringLiteral("circular outbound dependency: %1 -> %2")
                    .arg(tree.join(QStringLiteral(" -> ")), problem);
            const OutboundOptions *next = config.outbound(problem);
            if (!next)
                return QStringLiteral("dependency[%1] not found for outbound[%2]")
                    .arg(problem, current->tag);
            tree << problem;
            current = next;
        }
    }
    return std::nullopt;
}
