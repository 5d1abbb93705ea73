#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Settings of the build: deployment data and every address, tool path and timer period that the
// application takes from outside. Production code uses Settings::defaults() (values fixed when the
// library was built); tests pass their own values.
struct Settings {
    // Deployment data.
    QString demoEmail;
    QString demoPassword;
    QString catalogBase64; // base64 of the UTF-8 JSON array of catalog lines
    QString apiBaseUrl;    // default backend base address, no trailing slash
    QString connectivityCheckHttpsUrl;
    QString connectivityCheckHttpUrl;
    QString releaseFeedUrl;
    QString sampleProfileHost;
    QString providerKeyword;
    // The television layout shows the line named `tvFriendlyLineFrom` (written "server:port") as
    // `tvFriendlyLineTo`; every other name as it is.
    QString tvFriendlyLineFrom;
    QString tvFriendlyLineTo;
    // A custom server typed at sign-in may be plain http:// on any host (development builds);
    // otherwise it must be https://, or plain http:// on a loopback host.
    bool plainHttpServers = false;

    // Outside tools. An empty path means "look the tool up by its name".
    QString networksetupPath = QStringLiteral("/usr/sbin/networksetup");
    QString osascriptPath = QStringLiteral("/usr/bin/osascript");
    // Read-only: prints the proxies in force (the keep-alive's cheap check).
    QString scutilPath = QStringLiteral("/usr/sbin/scutil");
    QString whichPath = QStringLiteral("which");
    QString dittoPath = QStringLiteral("/usr/bin/ditto");
    QString xattrPath = QStringLiteral("/usr/bin/xattr");
    QString openPath = QStringLiteral("/usr/bin/open");
    // Reads the running bundle's designated requirement and checks an update against it.
    QString codesignPath = QStringLiteral("/usr/bin/codesign");
    // Names the owner of a local listener (macOS; Linux reads /proc).
    QString lsofPath = QStringLiteral("/usr/sbin/lsof");
    // When set, replaces the built-in candidate lists used to find the proxy core and OpenVPN.
    std::optional<QStringList> singBoxCandidates;
    std::optional<QStringList> openVpnCandidates;
    // Crash safety: the journal of system proxy changes ("" = next to the preferences file) and
    // the guardian helper that replays it when the client dies ("" = next to the executable).
    QString proxyJournalPath;
    QString guardianPath;
    // The client log's file ("" = the platform's log folder, see quorvaneLogFilePath()); the
    // rotated files sit beside it (.1, .2).
    QString logFilePath;
    // Development builds only: a PEM file of roots that the connectivity check trusts besides the
    // system's (the stand-in backend's per-run certificate). Release builds never read it.
    QString devTrustedRootsFile;
    // Lets tests drive the macOS install path of a self-update on other platforms.
    bool forceMacOsInstallPath = false;
    // The executable whose bundle a self-update replaces ("" = the running one) and the process
    // the swap script waits for (0 = this process).
    QString selfExecutablePath;
    qint64 selfUpdateWaitPid = 0;
    // How long the swap script waits for the old process to end; when it still runs then, the
    // script leaves the installed bundle alone.
    std::chrono::milliseconds selfUpdateExitWait{60000};
    // Development only: lets a running bundle without a code signature install an update that is
    // not checked against any requirement. Off, an unsigned build never self-installs.
    bool allowUnsignedSelfUpdate = false;
    // The largest package a download accepts (deployment data; 1 GiB unless the build says other).
    qint64 maxUpdatePackageBytes = qint64(1) << 30;
    // Where the swap script leaves word of a swap that failed, read at the next start
    // ("" = "self-update-failed" in the user's folder of the client's own files).
    QString selfUpdateFailureMarker;
    // A proxy core the user put outside the bundle ("" = the platform's place for it; on macOS
    // ~/Library/Application Support/Quorvane/sing-box), so that a signed bundle is never written.
    QString userCorePath;

    // Timer periods.
    std::chrono::milliseconds heartbeatPeriod{25000};
    std::chrono::milliseconds keepAlivePeriod{20000};
    std::chrono::milliseconds uptimeTick{1000};
    std::chrono::milliseconds crashRestartDelay{500};
    std::chrono::milliseconds tvPairPollPeriod{2000};
    // A pairing code is polled for this long, then the poll stops and says so.
    std::chrono::milliseconds tvPairPollLimit{std::chrono::minutes(10)};
    std::chrono::milliseconds updateKickoffDelay{3000};
    std::chrono::milliseconds updatePatrolPeriod{std::chrono::hours(4)};
    // How long the real-latency test waits for each line's answer.
    std::chrono::milliseconds realLatencyTimeout{5000};

    // Total time-outs of backend requests, from sending until the answer has been read.
    std::chrono::milliseconds backendRequestTimeout{15000}; // sign-in, bootstrap, pairing start
    std::chrono::milliseconds heartbeatTimeout{10000};
    std::chrono::milliseconds pairPollTimeout{5000};

    static Settings defaults();
};
