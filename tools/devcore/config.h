#pragma once
// The decoded and validated configuration document.

#include "log.h"

#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TlsOptions {
    bool present = false;
    bool enabled = false;
    QString serverName;
    bool insecure = false;
    QStringList alpn;
    bool utlsEnabled = false;
    QString utlsFingerprint;
};

struct OutboundOptions {
    int index = 0;
    QString type;
    QString tag;
    QString server;
    quint16 serverPort = 0;
    QString detour;
    int connectTimeoutMs = 5000;
    TlsOptions tls;
    // socks
    QString socksVersion = QStringLiteral("5");
    QString username;
    QString password;
};

struct InboundOptions {
    QString type;
    QString tag;
    QHostAddress listen;
    quint16 listenPort = 0;
};

struct RuleOptions {
    int index = 0;
    bool logical = false;
    // logical rules
    QString mode; // "and" or "or"
    std::vector<RuleOptions> rules;
    // default rules
    QStringList inbound;
    QStringList network;
    QStringList domain;
    QStringList domainSuffix;
    QStringList domainKeyword;
    QStringList domainRegex;
    QList<QRegularExpression> regexes; // domainRegex, compiled
    QList<QPair<QHostAddress, int>> sourceIpCidr;
    QList<QPair<QHostAddress, int>> ipCidr;
    bool ipIsPrivate = false;
    bool sourceIpIsPrivate = false;
    QList<quint16> sourcePort;
    QList<quint16> port;
    QList<QPair<quint16, quint16>> portRange;
    QStringList sourceCidrTexts, cidrTexts, portRangeTexts; // as written, until built
    // both kinds
    bool invert = false;
    QString action;   // "route", "reject" or "resolve" (the other actions are refused at load)
    QString outbound; // for "route"
    QString resolveStrategy; // for "resolve": "" or one of the core's four domain strategies
    QString rejectMethod;
    bool noDrop = false;
    QString conditionText; // the match part of `description`
    QString description;   // "<conditions> => <action>", as shown by the Clash API
};

struct CoreConfig {
    devlog::Level logLevel = devlog::Level::Trace;
    bool logDisabled = false;
    QString logOutput;
    QList<InboundOptions> inbounds;
    QList<OutboundOptions> outbounds;
    QList<RuleOptions> rules;
    QString finalTag;
    bool clashApi = false;
    QString externalController;
    QString secret;

    const OutboundOptions *outbound(const QString &tag) const;
};

// Error chains come back in the core's wording, ready to follow "FATAL[....] ".
struct LoadResult {
    bool ok = false;
    // The failure happened while building the service (after decoding): `run` prefixes such
    // errors with "create service: ".
    bool createStage = false;
    QString error;
};

LoadResult loadConfig(const QString &path, CoreConfig &out);

// Tag resolution that the real core performs only when the service starts.
std::optional<QString> resolveTagsAtStart(const CoreConfig &config);
