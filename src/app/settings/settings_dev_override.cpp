#include "settings/settings_dev_override.h"

#include "base/json_read.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <chrono>

namespace devsettings {

namespace {

using Json = nlohmann::json;

QString text(const Json &v) {
    return QString::fromStdString(v.get<std::string>());
}

} // namespace

QString applyOverrideFile(Settings &settings, const QString &path, LaunchOptions *launch) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(path);
    const QByteArray bytes = file.readAll();
    const auto parsed = qv::json::parse<Json>(bytes.begin(), bytes.end());
    if (!parsed || !parsed->is_object())
        return QStringLiteral("%1 is not a JSON object").arg(path);
    const Json &doc = *parsed;

    Settings s = settings;
    LaunchOptions options = launch ? *launch : LaunchOptions{};
    const std::pair<const char *, QString Settings::*> texts[] = {
        {"catalogBase64", &Settings::catalogBase64},
        {"demoEmail", &Settings::demoEmail},
        {"demoPassword", &Settings::demoPassword},
        {"apiBaseUrl", &Settings::apiBaseUrl},
        {"connectivityCheckHttpsUrl", &Settings::connectivityCheckHttpsUrl},
        {"connectivityCheckHttpUrl", &Settings::connectivityCheckHttpUrl},
        {"releaseFeedUrl", &Settings::releaseFeedUrl},
        {"sampleProfileHost", &Settings::sampleProfileHost},
        {"networksetupPath", &Settings::networksetupPath},
        {"osascriptPath", &Settings::osascriptPath},
        {"scutilPath", &Settings::scutilPath},
        {"proxyJournalPath", &Settings::proxyJournalPath},
        {"guardianPath", &Settings::guardianPath},
        {"logFilePath", &Settings::logFilePath},
        {"whichPath", &Settings::whichPath},
        {"dittoPath", &Settings::dittoPath},
        {"xattrPath", &Settings::xattrPath},
        {"openPath", &Settings::openPath},
        {"codesignPath", &Settings::codesignPath},
        {"selfUpdateFailureMarker", &Settings::selfUpdateFailureMarker},
        {"userCorePath", &Settings::userCorePath},
        {"devTrustedRootsFile", &Settings::devTrustedRootsFile},
    };
    const std::pair<const char *, std::optional<QStringList> Settings::*> lists[] = {
        {"singBoxCandidates", &Settings::singBoxCandidates},
        {"openVpnCandidates", &Settings::openVpnCandidates},
    };
    const std::pair<const char *, std::chrono::milliseconds Settings::*> periods[] = {
        {"heartbeatPeriodMs", &Settings::heartbeatPeriod},
        {"keepAlivePeriodMs", &Settings::keepAlivePeriod},
        {"uptimeTickMs", &Settings::uptimeTick},
        {"crashRestartDelayMs", &Settings::crashRestartDelay},
        {"tvPairPollPeriodMs", &Settings::tvPairPollPeriod},
        {"tvPairPollLimitMs", &Settings::tvPairPollLimit},
        {"updateKickoffDelayMs", &Settings::updateKickoffDelay},
        {"updatePatrolPeriodMs", &Settings::updatePatrolPeriod},
        {"selfUpdateExitWaitMs", &Settings::selfUpdateExitWait},
        {"backendRequestTimeoutMs", &Settings::backendRequestTimeout},
        {"heartbeatTimeoutMs", &Settings::heartbeatTimeout},
        {"pairPollTimeoutMs", &Settings::pairPollTimeout},
    };

    for (const auto &[key, value] : doc.items()) {
        const QString name = QString::fromStdString(key);
        const QString bad = QStringLiteral("%1: bad value for %2").arg(path, name);
        bool known = false;
        for (const auto &[k, field] : texts) {
            if (key != k)
                continue;
            known = true;
            if (!value.is_string())
                return bad;
            s.*field = text(value);
        }
        for (const auto &[k, field] : lists) {
            if (key != k)
                continue;
            known = true;
            if (!value.is_array())
                return bad;
            QStringList out;
            for (const Json &e : value) {
                if (!e.is_string())
                    return bad;
                out.append(text(e));
            }
            s.*field = out;
        }
        for (const auto &[k, field] : periods) {
            if (key != k)
                continue;
            known = true;
            const std::optional<qint64> ms = qv::json::exactIntegerOf(value);
            if (!ms || *ms <= 0)
                return bad;
            s.*field = std::chrono::milliseconds(*ms);
        }
        if (key == "forceMacOsInstallPath") {
            known = true;
            if (!value.is_boolean())
                return bad;
            s.forceMacOsInstallPath = value.get<bool>();
        }
        if (key == "allowUnsignedSelfUpdate") {
            known = true;
            if (!value.is_boolean())
                return bad;
            s.allowUnsignedSelfUpdate = value.get<bool>();
        }
        if (key == "connectAtStart") {
            known = true;
            if (!value.is_boolean())
                return bad;
            options.connectAtStart = value.get<bool>();
        }
        if (!known)
            return QStringLiteral("%1: unknown setting %2").arg(path, name);
    }
    settings = std::move(s);
    if (launch)
        *launch = options;
    return {};
}

QString applyOverrideFiles(Settings &settings, const QString &paths, LaunchOptions *launch) {
    Settings s = settings;
    LaunchOptions options = launch ? *launch : LaunchOptions{};
    for (const QString &path : paths.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QString error = applyOverrideFile(s, path, &options); !error.isEmpty())
            return error;
    }
    settings = std::move(s);
    if (launch)
        *launch = options;
    return {};
}

} // namespace devsettings
