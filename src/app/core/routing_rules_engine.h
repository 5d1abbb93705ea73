#pragma once

#include "models/zalvo_models.h"

#include <QList>
#include <QString>

// The answer of the routing test.
struct RouteEvaluation {
    QString action;
    QString explanation;
};

// The routing policy's logic: the built-in scene groups, the compiled route section of the proxy
// core's document, and the "where would this go?" test. Stateless.
class RoutingRulesEngine {
public:
    static QList<RuleGroupConfig> defaultGroups();

    static OrderedJson compileSingBoxRoute(bool autoDetectInterface,
                                           const QList<CustomRuleItem> &customRules,
                                           const QString &finalAction, const QString &proxyTag,
                                           const QList<RuleGroupConfig> &groups,
                                           const QString &routeMode);

    // Why the compiled route would leave out a custom rule of one of the five types with
    // `pattern` (trimmed here); "" when it is compiled, and for other types (which the route
    // leaves out as unknown). The add-rule dialog refuses what the route would skip.
    static QString customRuleProblem(const QString &type, const QString &pattern);

    static RouteEvaluation evaluateTarget(const QList<CustomRuleItem> &customRules,
                                          const QString &finalAction,
                                          const QList<RuleGroupConfig> &groups,
                                          const QString &target, const QString &routeMode);
};
