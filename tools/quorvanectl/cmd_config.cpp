// quorvanectl config STATE.json: the proxy core's document for a state.

#include "state_file.h"
#include "subcommand.h"

#include "core/protocol_engine.h"

namespace {

int run(const QStringList &args) {
    if (args.size() != 1)
        return Ctl::usage(QStringLiteral("config"));
    try {
        const Ctl::State s = Ctl::loadState(args.first());
        // The connection sequence always asks for interface auto-detection.
        const QString doc = ProtocolEngine::buildSingBoxConfigJson(
            true, s.bridge, s.apiPort, s.customRules, s.finalAction, s.lines, s.listenPort,
            s.routeMode, s.groups, s.activeLineId, s.apiSecret);
        Ctl::writeOut(doc.toUtf8());
        return Ctl::Exit::Ok;
    } catch (const Ctl::StateFileError &e) {
        Ctl::writeErr(e.text);
        return Ctl::Exit::Usage;
    } catch (const ZalvoError &e) {
        Ctl::writeErr(e.message());
        return Ctl::Exit::Failed;
    }
}

const Ctl::SubcommandRegistration
    registration("config", "STATE.json",
                 QT_TRANSLATE_NOOP("quorvanectl", "输出该状态对应的代理核心配置文档"), &run);

} // namespace
