// quorvanectl route STATE.json TARGET: where the routing policy of a state sends a target.

#include "state_file.h"
#include "subcommand.h"

#include "core/routing_rules_engine.h"

namespace {

int run(const QStringList &args) {
    if (args.size() != 2)
        return Ctl::usage(QStringLiteral("route"));
    try {
        const Ctl::State s = Ctl::loadState(args.first());
        const RouteEvaluation r = RoutingRulesEngine::evaluateTarget(
            s.customRules, s.finalAction, s.groups, args.at(1), s.routeMode);
        OrderedJson out = OrderedJson::object();
        out["action"] = r.action.toStdString();
        out["explanation"] = r.explanation.toStdString();
        Ctl::writeOut(QByteArray::fromStdString(out.dump()) + '\n');
        return Ctl::Exit::Ok;
    } catch (const Ctl::StateFileError &e) {
        Ctl::writeErr(e.text);
        return Ctl::Exit::Usage;
    }
}

const Ctl::SubcommandRegistration
    registration("route", "STATE.json TARGET",
                 QT_TRANSLATE_NOOP("quorvanectl", "路由测试：输出目标的动作与说明"), &run);

} // namespace
