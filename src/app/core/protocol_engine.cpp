#include "core/protocol_engine.h"

#include "settings/settings.h"

// Placeholder bodies until the configuration engine lands.
VpnLinePtr ProtocolEngine::parseInput(const QString &input, const QString &name,
                                      const ParseOptions &)
{
    Q_UNUSED(name);
    if (input.trimmed().isEmpty())
        throw ZalvoFormatError(QStringLiteral("请输入线路链接或选择 .ovpn 证书文件"));
    throw ZalvoFormatError(QStringLiteral("暂不支持该链接格式"));
}

VpnLinePtr ProtocolEngine::parseInput(const QString &input, const QString &name)
{
    return parseInput(input, name, ParseOptions{Settings::defaults().providerKeyword});
}

QString ProtocolEngine::maskSecret(const QString &) { return QStringLiteral("\u2022\u2022\u2022\u2022"); }

QString ProtocolEngine::buildSingBoxConfigJson(bool, const BridgeSettings &, int,
                                               const QList<CustomRuleItem> &, const QString &,
                                               const VpnLineList &, int, const QString &,
                                               const QList<RuleGroupConfig> &, const QString &,
                                               const QString &)
{
    throw ZalvoStateError(QStringLiteral("暂无可用线路"));
}

OrderedJson ProtocolEngine::toSingBoxOutbound(const VpnLine &, const QString &, const QString &)
{
    return OrderedJson::object();
}

QString ProtocolEngine::_inferNote(const QString &, const QString &, const QString &fallback,
                                   const QString &)
{
    return fallback;
}
