#pragma once
// Route rules: first match wins, fields of a rule combined as the core documents.

#include "config.h"

#include <QHostAddress>
#include <QRegularExpression>

struct Destination {
    QString host;    // a hostname; empty when the target is an IP literal
    QHostAddress ip; // set when the target is an IP literal (IPv4-mapped addresses unmapped)
    quint16 port = 0;
    // A hostname's addresses once a `resolve` rule has looked it up: the IP items match any of
    // them, and the direct outbound dials them instead of looking the name up again.
    QList<QHostAddress> resolved;

    static Destination parse(const QString &hostOrIp, quint16 port);
    QString hostText() const; // host, or the IP in text form
    QString display() const;  // host:port with IPv6 bracketed
};

struct RouteDecision {
    bool reject = false;
    QString outbound; // for a route decision
    QString rule;     // the matching rule's text, or "final"
    // A `resolve` rule matched: look the name up, then route again from rule `next`.
    bool resolve = false;
    int next = 0;
    QString strategy;
};

bool isPrivateAddress(const QHostAddress &address);

class Router {
public:
    explicit Router(const CoreConfig &config);
    // `source` is the client's end of the inbound connection. Evaluation starts at rule `from`
    // and stops at the first final action or at a `resolve` rule.
    RouteDecision route(const Destination &destination, const Destination &source,
                        const QString &inboundTag, int from = 0) const;

private:
    QList<RuleOptions> m_rules;
    QString m_default;
};
