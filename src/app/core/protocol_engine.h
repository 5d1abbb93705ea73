#pragma once

#include "models/zalvo_errors.h"
#include "models/zalvo_models.h"

#include <QList>
#include <QString>

// Share links and OpenVPN profiles into lines; lines, bridge and routing policy into the proxy
// core's configuration document. Stateless; failures are ZalvoFormatError / ZalvoStateError /
// ZalvoUnsupportedError carrying the user-facing text.
class ProtocolEngine {
public:
    // Deployment data the parser needs (defaults from the build settings).
    struct ParseOptions {
        QString providerKeyword;
    };

    static VpnLinePtr parseInput(const QString &input, const QString &name,
                                 const ParseOptions &options);
    static VpnLinePtr parseInput(const QString &input, const QString &name);
    static QString maskSecret(const QString &secret);

    // The whole document as two-space indented JSON text. `apiSecret`, when not empty, guards the
    // core's control API.
    static QString buildSingBoxConfigJson(bool autoDetectInterface, const BridgeSettings &bridge,
                                          int apiPort, const QList<CustomRuleItem> &customRules,
                                          const QString &finalAction, const VpnLineList &lines,
                                          int listenPort, const QString &routeMode,
                                          const QList<RuleGroupConfig> &groups,
                                          const QString &activeLineId,
                                          const QString &apiSecret = {});

    static OrderedJson toSingBoxOutbound(const VpnLine &line, const QString &tag,
                                         const QString &detourTag = {});

private:
    static QString _inferNote(const QString &fragment, const QString &host, const QString &fallback,
                              const QString &providerKeyword);
};
