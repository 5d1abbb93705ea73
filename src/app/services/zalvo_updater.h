#pragma once

#include "base/zalvo_http.h"
#include "models/zalvo_errors.h"
#include "services/zalvo_update_info.h"
#include "settings/settings.h"
#include "version.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// A failure of the update chain; the message is the text shown to the user.
class ZalvoUpdateError : public ZalvoError {
public:
    using ZalvoError::ZalvoError;
};

// The update information was larger than any real answer and was not read to its end.
class ZalvoUpdateAnswerTooLarge : public ZalvoUpdateError {
public:
    using ZalvoUpdateError::ZalvoUpdateError;
};

// Routes every request through the HTTP proxy on 127.0.0.1:port, except addresses that contain
// "127.0.0.1" or "localhost", which always go direct. Once the proxy has been found unreachable
// it routes everything direct ("PROXY 127.0.0.1:port; DIRECT").
class ZalvoProxyRule {
public:
    explicit ZalvoProxyRule(std::optional<qint64> proxyPort);

    bool proxies(const QUrl &url) const;
    ZalvoHttpProxy proxyFor(const QUrl &url) const;
    std::optional<quint16> port() const { return m_port; }
    void proxyUnreachable() { m_proxyDown = true; }
    QString ruleText() const;

private:
    std::optional<quint16> m_port;
    bool m_proxyDown = false;
};

// The network and parsing side of self-update; stateless.
class ZalvoUpdater {
public:
    static constexpr const char *currentVersion = QUORVANE_VERSION;
    static constexpr const char *userAgent = "Quorvane-AutoUpdater/" QUORVANE_VERSION;

    // Asks the backend, then the release feed. Fails only when the release-feed step fails.
    static QCoro::Task<ZalvoUpdateInfo> checkForUpdate(std::optional<qint64> proxyPort,
                                                       QString apiBaseUrl, bool tvMode,
                                                       QString releaseFeedUrl);

    // 1 when `version` is newer than the running version, -1 when older, 0 when equal.
    static int compareSemver(const QString &version);

    // fraction done (0..1), bytes received, bytes expected (0 when unknown)
    using Progress = std::function<void(double, qint64, qint64)>;

    // Streams the package into the staging directory, hashing it on the way, and yields the file
    // once its digest equals the expected one. A package announced or arriving larger than
    // `maxBytes` (< 1: the default cap) is refused and removed.
    static QCoro::Task<QString> downloadAndVerify(std::optional<qint64> proxyPort,
                                                  ZalvoUpdateInfo info, Progress progress,
                                                  QString stagingDir, qint64 maxBytes = 0);

    // Before any download: why this installation cannot replace itself (translocated, folder not
    // writable, running bundle unsigned without the development setting), or "" when it can.
    static QCoro::Task<QString> preflightInstall(Settings settings);

    // Unpacks the package, checks its links and its code signature against the running bundle's
    // designated requirement, stages the swap script and starts it detached. Throws on failure
    // before anything outside the staging directory has been touched.
    static QCoro::Task<> applyMacOsSelfUpdate(QString stagingDir, QString packageFile,
                                              Settings settings);

    // The two halves of applyMacOsSelfUpdate, so that the caller can take the tunnel down in
    // between: unpacking and the signature check may fail and must leave the tunnel up,
    // while the script must not start before the tunnel is down.
    struct StagedSwap {
        QString stagingDir;
        QString newApp;
        QString destApp;
        qint64 waitPid = 0;
        Settings settings;
    };
    static QCoro::Task<StagedSwap> stageMacOsSelfUpdate(QString stagingDir, QString packageFile,
                                                        Settings settings);
    // Writes the swap script and starts it detached.
    static QCoro::Task<> startSwap(StagedSwap swap);

    // ---- pieces, public for tests and tools
    static QString platformId(bool tvMode);
    static QString packageFileName(const QString &platform);
    // HTTPS, or any scheme to a loopback host: the only channels an update is taken from.
    static bool isTrustedAddress(const QString &url);
    // The target of a package name from the network: its last path segment inside the staging
    // directory, or "" when the name is unusable.
    static QString stagedPackagePath(const QString &stagingDir, const QString &fileName);
    // The bundle the running executable belongs to, or the default install location.
    static QString destinationBundle(const QString &executablePath);
    static QString swapScript(const Settings &settings);
    // Where the swap script notes a swap that did not happen.
    static QString failureMarkerPath(const Settings &settings);
    // The start-up text for a swap that failed since the last run (the note is consumed).
    static std::optional<QString> takeFailedSwapNotice(const Settings &settings);
    // A translocated bundle or one whose folder this user cannot write: the text that says what
    // to do; "" when the swap can replace `bundle`.
    static QString installBlocker(const QString &bundle);
    // `codesign -d -r-`: the bundle's designated requirement; none when it is not signed.
    static QCoro::Task<std::optional<QString>> designatedRequirement(Settings settings,
                                                                     QString bundle);
    // The first link under `dir` that is absolute or leads out of it; "" when there is none.
    static QString unsafeLinkIn(const QString &dir);
};
