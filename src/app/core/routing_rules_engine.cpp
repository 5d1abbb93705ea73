#include "core/routing_rules_engine.h"

// Placeholder bodies until the configuration engine lands.
QList<RuleGroupConfig> RoutingRulesEngine::defaultGroups() { return {}; }

OrderedJson RoutingRulesEngine::compileSingBoxRoute(bool, const QList<CustomRuleItem> &,
                                                    const QString &, const QString &,
                                                    const QList<RuleGroupConfig> &,
                                                    const QString &)
{
    return OrderedJson::object();
}

RouteEvaluation RoutingRulesEngine::evaluateTarget(const QList<CustomRuleItem> &, const QString &,
                                                   const QList<RuleGroupConfig> &,
                                                   const QString &, const QString &)
{
    return {QStringLiteral("proxy"), QString()};
}
