#include "services/zalvo_updater.h"

#include "base/answer_limits.h"
#include "base/json_read.h"
#include "base/process_runner.h"
#include "base/tcp_probe.h"
#include "base/user_paths.h"
#include "base/zalvo_http.h"
#include "models/zalvo_models.h"
#include "services/zalvo_sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <QDirIterator>
#include <QFileDevice>

#include <algorithm>
#include <array>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString upToDateNotes() {
    return QCoreApplication::translate("ZalvoUpdater", "当前已是最新版本");
}
QString noAddress() {
    return QCoreApplication::translate("ZalvoUpdater", "未找到该平台的更新安装包地址");
}
QString digestFailed() {
    return QCoreApplication::translate("ZalvoUpdater", "SHA-256 完整性校验失败，已拦截损坏安装包");
}
QString downloadFailed(const QString &why) {
    return QCoreApplication::translate("ZalvoUpdater", "更新包下载失败：%1").arg(why);
}
QString badFileName() {
    return QCoreApplication::translate("ZalvoUpdater", "安装包文件名无效");
}
QString noBundle() {
    return QCoreApplication::translate("ZalvoUpdater", "更新包内未找到有效的 Quorvane.app");
}
QString unpackFailed(const QString &why) {
    return QCoreApplication::translate("ZalvoUpdater", "解压更新包失败：%1").arg(why);
}
QString answerTooLarge() {
    return QCoreApplication::translate("ZalvoUpdater",
                                       "检查更新失败：更新信息超过 64 MiB，已停止读取");
}
QString notMacOs() {
    return QCoreApplication::translate("ZalvoUpdater",
                                       "自动安装仅支持 macOS，请手动安装已下载的更新包");
}
QString signatureFailed() {
    return QCoreApplication::translate("ZalvoUpdater", "更新包签名校验失败，已取消安装");
}
QString unsignedRunning() {
    return QCoreApplication::translate(
        "ZalvoUpdater", "当前运行的版本未签名（开发版本），不会自动安装更新，请手动安装");
}
QString translocated() {
    return QCoreApplication::translate("ZalvoUpdater",
                                       "请先将 Quorvane 拖入“应用程序”文件夹后再更新");
}
QString unsafeLink() {
    return QCoreApplication::translate("ZalvoUpdater", "更新包含有指向包外的符号链接，已取消安装");
}
QString tooLargeText() {
    return QCoreApplication::translate("ZalvoUpdater", "更新包超过大小上限（%1），已停止下载");
}

// Names inside the staging directory that the install step owns.
const QString kExtractedDir = QStringLiteral("extracted");
const QString kScriptName = QStringLiteral("swap_macos.sh");

// The install tools never read their input.
constexpr qv::ToolOptions kNoInput{true};

std::optional<nlohmann::json> parseObject(const QByteArray &body) {
    // Strict: malformed UTF-8 inside a text is a parse error, like any syntax error or nesting
    // beyond the parser's bound.
    auto json = qv::json::parse<nlohmann::json>(body.begin(), body.end());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

using qv::json::present;

QString textOr(const nlohmann::json &obj, const char *key, const QString &def) {
    return qv::json::text(obj, key).value_or(def);
}

// A number cut to an integer; absent gives 0; another kind throws.
qint64 integerOr0(const nlohmann::json &obj, const char *key) {
    try {
        return qv::json::integer(obj, key).value_or(0);
    } catch (const qv::json::KindError &) {
        throw ZalvoUpdateError(QStringLiteral("%1: not a number").arg(QLatin1String(key)));
    }
}

QString stripOneV(QString s) {
    if (s.startsWith(QLatin1Char('v')) || s.startsWith(QLatin1Char('V')))
        s.remove(0, 1);
    return s;
}

ZalvoHttpClient::Headers userAgentHeader() {
    return {{QByteArrayLiteral("User-Agent"), QByteArray(ZalvoUpdater::userAgent)}};
}

QString timeoutText(const ZalvoHttpResponse &r) {
    const char *what = r.connectTimedOut ? "connecting"
                       : r.sendTimedOut  ? "opening the request"
                                         : "waiting for the response";
    return QStringLiteral("%1 timed out").arg(QLatin1String(what));
}

// One GET of the update chain: through the rule's proxy or direct, redirects only to trustworthy
// addresses. Resumes once an answer (its status at least) arrived; a transport failure or a
// time-out is thrown as ZalvoUpdateError.
QCoro::Task<ZalvoHttpResponse> fetch(ZalvoProxyRule &rule, QString url, ZalvoHttpOptions options,
                                     ZalvoHttpClient::Headers headers, ZalvoHttpSink sink = {}) {
    options.redirects = ZalvoHttpRedirects::SecureOnly;
    for (int attempt = 0;; ++attempt) {
        options.proxy = rule.proxyFor(QUrl(url));
        const bool viaProxy = options.proxy.kind != ZalvoHttpProxy::Kind::Direct;
        ZalvoHttpClientPtr client(new ZalvoHttpClient(options));
        ZalvoHttpResponse r = co_await client->get(url, headers, sink);
        if (r.anyTimedOut())
            throw ZalvoUpdateError(timeoutText(r));
        if (r.status > 0)
            co_return r;
        const QString message =
            r.error == QNetworkReply::NoError ? QStringLiteral("no response") : r.errorText;
        if (viaProxy && attempt == 0) {
            // "; DIRECT": only when the local proxy itself cannot be reached. A proxy that is up
            // and refuses the target is an answer, not a reason to bypass it.
            const int probeMs = int(std::clamp<qint64>(options.connectTimeout.count(), 200, 2000));
            const bool up =
                co_await qv::tcpConnect(QStringLiteral("127.0.0.1"), options.proxy.port, probeMs);
            if (!up) {
                rule.proxyUnreachable();
                continue;
            }
        }
        throw ZalvoUpdateError(message);
    }
}

// The body of an answer with status 200. One beyond the client's cap was cut off: real update
// information is a few KiB, and one without end would otherwise fill memory.
QByteArray bodyOf(const ZalvoHttpResponse &r) {
    if (r.bodyTooLarge)
        throw ZalvoUpdateAnswerTooLarge(answerTooLarge());
    if (r.error != QNetworkReply::NoError)
        throw ZalvoUpdateError(r.errorText);
    return r.body;
}

ZalvoHttpOptions limits(int connectMs, int openMs = 0, int headMs = 0) {
    ZalvoHttpOptions options;
    options.connectTimeout = std::chrono::milliseconds(connectMs);
    options.sendTimeout = std::chrono::milliseconds(openMs);
    options.headTimeout = std::chrono::milliseconds(headMs);
    return options;
}

ZalvoUpdateInfo upToDateRecord(const QString &fileName) {
    ZalvoUpdateInfo info;
    info.latestVersion = QString::fromLatin1(ZalvoUpdater::currentVersion);
    info.hasUpdate = false;
    info.notes = upToDateNotes();
    info.fileName = fileName;
    return info;
}

// An update is taken only from a trustworthy channel: information from anywhere else carries no
// usable package, and each package address must itself be trustworthy.
ZalvoUpdateInfo withTrustedPackage(ZalvoUpdateInfo info, const QString &source) {
    if (!ZalvoUpdater::isTrustedAddress(source)) {
        info.downloadUrl.clear();
        info.fallbackUrl.clear();
        info.sha256.clear();
        return info;
    }
    if (!info.downloadUrl.isEmpty() && !ZalvoUpdater::isTrustedAddress(info.downloadUrl))
        info.downloadUrl.clear();
    if (!info.fallbackUrl.isEmpty() && !ZalvoUpdater::isTrustedAddress(info.fallbackUrl))
        info.fallbackUrl.clear();
    return info;
}

QCoro::Task<std::optional<ZalvoUpdateInfo>> askBackend(QString apiBaseUrl, QString platform) {
    try {
        const QUrl url(apiBaseUrl + QStringLiteral("/api/update/check?platform=") + platform +
                       QStringLiteral("&currentVersion=") +
                       QLatin1String(ZalvoUpdater::currentVersion));
        if (!url.isValid() || url.scheme().isEmpty())
            co_return std::nullopt;
        ZalvoProxyRule direct(std::nullopt);
        const ZalvoHttpResponse r =
            co_await fetch(direct, url.toString(), limits(3000, 3500, 3500), {});
        if (r.status != 200)
            co_return std::nullopt;
        const QByteArray body = bodyOf(r);
        const auto json = parseObject(body);
        if (!json)
            co_return std::nullopt;
        const nlohmann::json &obj = *json;
        const nlohmann::json *ok = present(obj, "ok");
        if (!ok || !ok->is_boolean() || !ok->get<bool>())
            co_return std::nullopt;
        if (const nlohmann::json *build = present(obj, "buildNumber"); build && !build->is_number())
            co_return std::nullopt;

        ZalvoUpdateInfo info;
        info.latestVersion =
            textOr(obj, "latestVersion", QString::fromLatin1(ZalvoUpdater::currentVersion));
        info.notes = qv::limits::capped(textOr(obj, "notes", {}), qv::limits::updateNotesChars);
        info.fileName = textOr(obj, "fileName", ZalvoUpdater::packageFileName(platform));
        info.downloadUrl = textOr(obj, "downloadUrl", {});
        info.fallbackUrl = textOr(obj, "fallbackUrl", {});
        info.sha256 = textOr(obj, "sha256", {}).toLower();
        info.sizeBytes = integerOr0(obj, "sizeBytes");
        info.hasUpdate = ZalvoUpdater::compareSemver(info.latestVersion) == 1;
        co_return withTrustedPackage(std::move(info), apiBaseUrl);
    } catch (...) {
        // Whatever goes wrong here, the release feed decides.
        co_return std::nullopt;
    }
}

QCoro::Task<ZalvoUpdateInfo> askReleaseFeed(std::optional<qint64> proxyPort, QString feedUrl,
                                            QString platform) {
    const QString fileName = ZalvoUpdater::packageFileName(platform);
    ZalvoProxyRule rule(proxyPort);
    ZalvoHttpClient::Headers headers{{"Accept", "application/vnd.github+json"}};
    headers += userAgentHeader();
    const ZalvoHttpResponse r = co_await fetch(rule, feedUrl, limits(6000, 6000, 6000), headers);
    if (r.status != 200)
        co_return upToDateRecord(fileName);
    const QByteArray body = bodyOf(r);
    const auto json = parseObject(body);
    if (!json)
        throw ZalvoUpdateError(QStringLiteral("release feed: not a JSON object"));
    const nlohmann::json &obj = *json;

    ZalvoUpdateInfo info;
    info.latestVersion =
        stripOneV(textOr(obj, "tag_name", QString::fromLatin1(ZalvoUpdater::currentVersion)));
    info.fileName = fileName;
    info.notes = qv::limits::capped(textOr(obj, "body", {}), qv::limits::updateNotesChars);
    if (const nlohmann::json *assets = present(obj, "assets")) {
        if (!assets->is_array())
            throw ZalvoUpdateError(QStringLiteral("release feed: assets is not a list"));
        for (const auto &asset : *assets) {
            if (!asset.is_object() || textOr(asset, "name", {}) != fileName)
                continue;
            info.downloadUrl = textOr(asset, "browser_download_url", {});
            info.fallbackUrl = info.downloadUrl;
            info.sizeBytes = integerOr0(asset, "size");
            const QString digest = textOr(asset, "digest", {});
            if (digest.startsWith(QLatin1String("sha256:")))
                info.sha256 = digest.mid(7).toLower();
            break;
        }
    }
    info.hasUpdate = ZalvoUpdater::compareSemver(info.latestVersion) == 1;
    co_return withTrustedPackage(std::move(info), feedUrl);
}

QString shellQuote(const QString &s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Proxy rule and client

ZalvoProxyRule::ZalvoProxyRule(std::optional<qint64> proxyPort) {
    if (proxyPort && *proxyPort >= 1 && *proxyPort <= 65535)
        m_port = quint16(*proxyPort);
}

bool ZalvoProxyRule::proxies(const QUrl &url) const {
    if (!m_port || m_proxyDown)
        return false;
    const QString text = url.toString();
    return !text.contains(QLatin1String("127.0.0.1")) && !text.contains(QLatin1String("localhost"));
}

ZalvoHttpProxy ZalvoProxyRule::proxyFor(const QUrl &url) const {
    return proxies(url) ? ZalvoHttpProxy::http(*m_port) : ZalvoHttpProxy::direct();
}

QString ZalvoProxyRule::ruleText() const {
    if (!m_port)
        return QStringLiteral("DIRECT");
    return QStringLiteral("PROXY 127.0.0.1:%1; DIRECT").arg(*m_port);
}

// ---------------------------------------------------------------------------------------------
// Update check

QString ZalvoUpdater::platformId(bool tvMode) {
    return tvMode ? QStringLiteral("android_tv") : QStringLiteral("macos");
}

QString ZalvoUpdater::packageFileName(const QString &platform) {
    if (platform == QLatin1String("windows"))
        return QStringLiteral("Quorvane-Windows-x64.zip");
    if (platform == QLatin1String("android"))
        return QStringLiteral("Quorvane-Android.apk");
    if (platform == QLatin1String("android_tv"))
        return QStringLiteral("Quorvane-AndroidTV.apk");
    if (platform == QLatin1String("ios"))
        return QStringLiteral("Quorvane-iOS-unsigned.ipa");
    return QStringLiteral("Quorvane-macOS-arm64.zip");
}

int ZalvoUpdater::compareSemver(const QString &version) {
    auto parse = [](const QString &text) {
        QString s = stripOneV(text.trimmed());
        const qsizetype plus = s.indexOf(QLatin1Char('+'));
        if (plus >= 0)
            s.truncate(plus);
        const QStringList pieces = s.split(QLatin1Char('.'));
        std::array<qint64, 3> parts{0, 0, 0};
        for (int i = 0; i < 3 && i < pieces.size(); ++i) {
            bool ok = false;
            const qint64 n = pieces[i].toLongLong(&ok, 10);
            parts[i] = ok ? n : 0;
        }
        return parts;
    };
    const auto mine = parse(version);
    const auto running = parse(QString::fromLatin1(currentVersion));
    for (int i = 0; i < 3; ++i) {
        if (mine[i] != running[i])
            return mine[i] > running[i] ? 1 : -1;
    }
    return 0;
}

QCoro::Task<ZalvoUpdateInfo> ZalvoUpdater::checkForUpdate(std::optional<qint64> proxyPort,
                                                          QString apiBaseUrl, bool tvMode,
                                                          QString releaseFeedUrl) {
    const QString platform = platformId(tvMode);
    auto fromBackend = co_await askBackend(apiBaseUrl, platform);
    if (fromBackend)
        co_return *fromBackend;
    co_return co_await askReleaseFeed(proxyPort, releaseFeedUrl, platform);
}

bool ZalvoUpdater::isTrustedAddress(const QString &address) {
    return ZalvoHttpClient::isSecureChannel(QUrl(address));
}

// ---------------------------------------------------------------------------------------------
// Download

QString ZalvoUpdater::stagedPackagePath(const QString &stagingDir, const QString &fileName) {
    // Only the last segment of the name counts; it must be a plain file name that the install
    // step does not use for itself.
    QString name = fileName;
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || name == kExtractedDir || name == kScriptName)
        return {};
    return stagingDir + QLatin1Char('/') + name;
}

namespace {

// One attempt at one address. Throws the attempt's failure text.
QString sizeText(qint64 bytes) {
    constexpr qint64 kMiB = qint64(1) << 20;
    if (bytes % (kMiB << 10) == 0)
        return QStringLiteral("%1 GiB").arg(bytes / (kMiB << 10));
    if (bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QCoreApplication::translate("ZalvoUpdater", "%1 字节").arg(bytes);
}

QCoro::Task<> downloadOnce(std::optional<qint64> proxyPort, QString address, ZalvoUpdateInfo info,
                           ZalvoUpdater::Progress progress, QString target, qint64 maxBytes) {
    const bool local = address.contains(QLatin1String("127.0.0.1")) ||
                       address.contains(QLatin1String("localhost"));
    ZalvoProxyRule rule(local ? std::nullopt : proxyPort);

    QFile file(target);
    QString fileError;
    int status = 0;
    qint64 expected = 0;
    ZalvoSha256 digest;
    qint64 received = 0;
    bool tooLarge = false;
    ZalvoHttpSink sink;
    sink.head = [&](int code, qint64 contentLength) {
        status = code;
        if (code != 200)
            return true; // read to its end and dropped
        if (contentLength > maxBytes) {
            tooLarge = true;
            return false;
        }

        expected = contentLength >= 1 ? contentLength : std::max<qint64>(info.sizeBytes, 0);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            fileError = file.errorString();
            return false;
        }
        return true;
    };
    // Every chunk is written, hashed and reported before the next one is taken.
    sink.chunk = [&](const char *data, qint64 n) {
        if (status != 200)
            return true;
        // The announced length may be missing or false: the cap holds for what actually arrives.
        if (n > maxBytes - received) {
            tooLarge = true;
            return false;
        }
        if (file.write(data, n) != n) {
            fileError = file.errorString();
            return false;
        }
        digest.add(data, std::size_t(n));
        received += n;
        const double fraction =
            expected <= 0 ? 0.5 : std::clamp(double(received) / double(expected), 0.0, 0.99);
        if (progress)
            progress(fraction, received, expected);
        return true;
    };
    const ZalvoHttpResponse r =
        co_await fetch(rule, address, limits(12000), userAgentHeader(), std::move(sink));
    file.close();
    if (tooLarge) {
        QFile::remove(target);
        throw ZalvoUpdateError(tooLargeText().arg(sizeText(maxBytes)));
    }
    if (status != 200)
        throw ZalvoUpdateError(
            QCoreApplication::translate("ZalvoUpdater", "下载响应异常 (HTTP %1)").arg(r.status));
    if (!fileError.isEmpty())
        throw ZalvoUpdateError(fileError);
    if (r.error != QNetworkReply::NoError)
        throw ZalvoUpdateError(r.errorText);
    if (received < 1024)
        throw ZalvoUpdateError(
            QCoreApplication::translate("ZalvoUpdater", "下载包体不完整（仅 %1 字节）")
                .arg(received));
    const QString actual = QString::fromStdString(digest.closeHex());
    if (info.sha256.isEmpty() || actual != info.sha256.toLower()) {
        QFile::remove(target);
        throw ZalvoUpdateError(digestFailed());
    }
    if (progress)
        progress(1.0, received, expected > 0 ? expected : received);
}

} // namespace

QCoro::Task<QString> ZalvoUpdater::downloadAndVerify(std::optional<qint64> proxyPort,
                                                     ZalvoUpdateInfo info, Progress progress,
                                                     QString stagingDir, qint64 maxBytes) {
    QStringList addresses;
    if (!info.downloadUrl.isEmpty())
        addresses << info.downloadUrl;
    if (!info.fallbackUrl.isEmpty() && info.fallbackUrl != info.downloadUrl)
        addresses << info.fallbackUrl;
    // Packages from an untrustworthy channel are never fetched.
    addresses.removeIf([](const QString &a) { return !isTrustedAddress(a); });
    if (addresses.isEmpty())
        throw ZalvoUpdateError(noAddress());
    if (maxBytes < 1)
        maxBytes = Settings().maxUpdatePackageBytes;
    if (info.sizeBytes > maxBytes)
        throw ZalvoUpdateError(downloadFailed(tooLargeText().arg(sizeText(maxBytes))));

    const QString target = stagedPackagePath(stagingDir, info.fileName);
    if (target.isEmpty())
        throw ZalvoUpdateError(downloadFailed(badFileName()));
    if (!QFileInfo::exists(stagingDir)) {
        if (!QDir().mkpath(stagingDir))
            throw ZalvoUpdateError(
                downloadFailed(QCoreApplication::translate("ZalvoUpdater", "无法创建临时目录")));
        QFile::setPermissions(stagingDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString lastFailure;
    for (const QString &address : std::as_const(addresses)) {
        try {
            co_await downloadOnce(proxyPort, address, info, progress, target, maxBytes);
            co_return target;
        } catch (const ZalvoError &e) {
            lastFailure = e.message();
        } catch (const std::exception &e) {
            lastFailure = QString::fromUtf8(e.what());
        }
    }
    throw ZalvoUpdateError(downloadFailed(lastFailure));
}

// ---------------------------------------------------------------------------------------------
// Install

QString ZalvoUpdater::destinationBundle(const QString &executablePath) {
    const QString marker = QStringLiteral(".app/Contents/MacOS/");
    const qsizetype at = executablePath.indexOf(marker);
    if (at >= 1)
        return executablePath.left(at) + QStringLiteral(".app");
    return QStringLiteral("/Applications/Quorvane.app");
}

QString ZalvoUpdater::failureMarkerPath(const Settings &settings) {
    return settings.selfUpdateFailureMarker.isEmpty()
               ? quorvaneUserDir() + QStringLiteral("/self-update-failed")
               : settings.selfUpdateFailureMarker;
}

QString ZalvoUpdater::swapScript(const Settings &settings) {
    QString s = QStringLiteral(R"SH(#!/bin/sh
OLD_PID="$1"
NEW_APP="$2"
DEST_APP="$3"
STAGE_DIR="$4"
DITTO=%1
XATTR=%2
OPEN=%3
WAIT_TICKS=%4
FAILED_MARKER=%5

# A swap that did not happen is left in FAILED_MARKER for the next start to report.
failed() {
  mkdir -p "$(dirname "$FAILED_MARKER")" 2>/dev/null
  printf '%s\n' "$1" > "$FAILED_MARKER" 2>/dev/null
}

# Wait for the old application to end, a quarter second at a time. When it still runs after
# WAIT_TICKS of them, leave the installed bundle alone: replacing it under a running process
# breaks that process, and the user can start the upgrade again.
i=0
while kill -0 "$OLD_PID" 2>/dev/null; do
  if [ "$i" -ge "$WAIT_TICKS" ]; then
    failed "old process still running"
    rm -rf "$STAGE_DIR"
    exit 1
  fi
  sleep 0.25
  i=$((i + 1))
done

# Copy the new bundle next to the installed one first and swap them by renaming only once the
# copy is complete: a failed copy leaves the installed application as it was.
NEXT_APP="$DEST_APP.incoming.$$"
PREV_APP="$DEST_APP.previous.$$"
swapped=0
rm -rf "$NEXT_APP"
if "$DITTO" "$NEW_APP" "$NEXT_APP"; then
  if [ -e "$DEST_APP" ]; then
    if mv "$DEST_APP" "$PREV_APP"; then
      if mv "$NEXT_APP" "$DEST_APP"; then
        rm -rf "$PREV_APP"
        swapped=1
      else
        mv "$PREV_APP" "$DEST_APP"
        rm -rf "$NEXT_APP"
        failed "could not move the new bundle into place"
      fi
    else
      rm -rf "$NEXT_APP"
      failed "could not move the installed bundle aside"
    fi
  elif mv "$NEXT_APP" "$DEST_APP"; then
    swapped=1
  else
    rm -rf "$NEXT_APP"
    failed "could not move the new bundle into place"
  fi
else
  rm -rf "$NEXT_APP"
  failed "could not copy the new bundle"
fi

# Its signature was checked before this script was written; only the download's quarantine goes.
if [ "$swapped" = 1 ]; then
  rm -f "$FAILED_MARKER"
  "$XATTR" -dr com.apple.quarantine "$DEST_APP" 2>/dev/null || true
fi
"$OPEN" "$DEST_APP"
rm -rf "$STAGE_DIR"
[ "$swapped" = 1 ]
)SH");
    // Rounded up, so a bound that is not a multiple of the tick is still waited out in full.
    const qint64 ticks = std::max<qint64>(0, (settings.selfUpdateExitWait.count() + 249) / 250);
    return s.arg(shellQuote(settings.dittoPath), shellQuote(settings.xattrPath),
                 shellQuote(settings.openPath), QString::number(ticks),
                 shellQuote(failureMarkerPath(settings)));
}

namespace {

bool macOsInstallPath(const Settings &settings) {
#if defined(Q_OS_MACOS)
    Q_UNUSED(settings);
    return true;
#else
    return settings.forceMacOsInstallPath;
#endif
}

QString installedBundle(const Settings &settings) {
    const QString executable = settings.selfExecutablePath.isEmpty()
                                   ? QCoreApplication::applicationFilePath()
                                   : settings.selfExecutablePath;
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    return ZalvoUpdater::destinationBundle(resolved.isEmpty() ? executable : resolved);
}

bool isSymlink(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isRealDirectory(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString ZalvoUpdater::installBlocker(const QString &bundle) {
    // A quarantined bundle that was started where it was downloaded runs from a read-only copy.
    if (bundle.contains(QLatin1String("/AppTranslocation/")))
        return translocated();
    // The swap renames the installed bundle inside its folder and removes the old one.
    const QString folder = QFileInfo(bundle).absolutePath();
    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0 &&
                          (!QFileInfo::exists(bundle) ||
                           ::access(QFile::encodeName(bundle).constData(), W_OK | X_OK) == 0);
    if (!writable)
        return QCoreApplication::translate("ZalvoUpdater",
                                           "没有权限替换 %1，请使用管理员账户更新或手动安装新版本")
            .arg(bundle);
    return {};
}

QCoro::Task<std::optional<QString>> ZalvoUpdater::designatedRequirement(Settings settings,
                                                                        QString bundle) {
    const QStringList args{QStringLiteral("-d"), QStringLiteral("-r-"), bundle};
    const qv::ToolRun run = co_await qv::runTool(settings.codesignPath, args, 60000, kNoInput);
    if (!run.succeeded())
        co_return std::nullopt;
    // "designated => <requirement>" on its own line (some versions put "# " before it).
    const QString marker = QStringLiteral("designated => ");
    const QString all = QString::fromUtf8(run.standardOutput + '\n' + run.standardError);
    for (const QString &line : all.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        const QString requirement = line.mid(at + marker.size()).trimmed();
        if (!requirement.isEmpty())
            co_return requirement;
    }
    co_return std::nullopt;
}

QCoro::Task<QString> ZalvoUpdater::preflightInstall(Settings settings) {
    // Elsewhere the install step refuses with its own text once the package is in.
    if (!macOsInstallPath(settings))
        co_return QString();
    const QString bundle = installedBundle(settings);
    const QString blocked = installBlocker(bundle);
    if (!blocked.isEmpty())
        co_return blocked;
    if (!settings.allowUnsignedSelfUpdate) {
        const auto requirement = co_await designatedRequirement(settings, bundle);
        if (!requirement)
            co_return unsignedRunning();
    }
    co_return QString();
}

QString ZalvoUpdater::unsafeLinkIn(const QString &bundle) {
    // Frameworks inside a bundle link within themselves (Versions/Current, the binary at the
    // framework's top): those stay. A link that is absolute or climbs out of the bundle is refused.
    const QString root = QDir::cleanPath(bundle);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isSymlink(path))
            continue;
        const QByteArray target = QFile::encodeName(path);
        QByteArray buffer(4096, '\0');
        const ssize_t n = ::readlink(target.constData(), buffer.data(), size_t(buffer.size()));
        if (n <= 0 || n >= buffer.size())
            return path;
        const QString link = QFile::decodeName(buffer.left(n));
        if (link.startsWith(QLatin1Char('/')))
            return path;
        const QString resolved = QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + link);
        if (resolved != root && !resolved.startsWith(root + QLatin1Char('/')))
            return path;
        // Links through links: where it really ends up counts too.
        const QString real = QFileInfo(path).canonicalFilePath();
        if (!real.isEmpty() && real != canonicalRoot &&
            !real.startsWith(canonicalRoot + QLatin1Char('/')))
            return path;
    }
    return {};
}

QCoro::Task<> ZalvoUpdater::applyMacOsSelfUpdate(QString stagingDir, QString packageFile,
                                                 Settings settings) {
    StagedSwap swap =
        co_await stageMacOsSelfUpdate(std::move(stagingDir), std::move(packageFile), settings);
    co_await startSwap(std::move(swap));
}

QCoro::Task<ZalvoUpdater::StagedSwap>
ZalvoUpdater::stageMacOsSelfUpdate(QString stagingDir, QString packageFile, Settings settings) {
    // Anywhere else the swap would leave the user without an application: refuse up front.
    if (!macOsInstallPath(settings))
        throw ZalvoUpdateError(notMacOs());

    const QString unpackDir = stagingDir + QLatin1Char('/') + kExtractedDir;
    if (isSymlink(unpackDir))
        QFile::remove(unpackDir);
    if (QFileInfo::exists(unpackDir))
        QDir(unpackDir).removeRecursively();
    if (!QDir().mkpath(unpackDir))
        throw ZalvoUpdateError(
            unpackFailed(QCoreApplication::translate("ZalvoUpdater", "无法创建解压目录")));

    const QStringList unpackArgs{QStringLiteral("-x"), QStringLiteral("-k"), packageFile,
                                 unpackDir};
    const qv::ToolRun unpacked =
        co_await qv::runTool(settings.dittoPath, unpackArgs, 10 * 60 * 1000, kNoInput);
    if (!unpacked.succeeded()) {
        const QString why = unpacked.started
                                ? QString::fromLocal8Bit(unpacked.standardError).trimmed()
                                : unpacked.errorText;
        throw ZalvoUpdateError(unpackFailed(why));
    }

    // The bundle itself and every folder of it are checked without following links.
    const QString newApp = unpackDir + QStringLiteral("/Quorvane.app");
    if (isSymlink(newApp))
        throw ZalvoUpdateError(unsafeLink());
    if (!isRealDirectory(newApp))
        throw ZalvoUpdateError(noBundle());
    if (!unsafeLinkIn(newApp).isEmpty())
        throw ZalvoUpdateError(unsafeLink());

    const QString destApp = installedBundle(settings);

    // The new bundle must be signed as the running one is: same designated requirement, every
    // sealed file intact. Nothing is written into it afterwards, so it lands as it was checked.
    const auto requirement = co_await designatedRequirement(settings, destApp);
    if (!requirement) {
        if (!settings.allowUnsignedSelfUpdate)
            throw ZalvoUpdateError(unsignedRunning());
    } else {
        const QStringList strict{QStringLiteral("--verify"), QStringLiteral("--deep"),
                                 QStringLiteral("--strict"), newApp};
        const qv::ToolRun sealed =
            co_await qv::runTool(settings.codesignPath, strict, 10 * 60 * 1000, kNoInput);
        if (!sealed.succeeded())
            throw ZalvoUpdateError(signatureFailed());
        // "-R=" introduces requirement text; a bare argument would be read as a file name.
        const QStringList same{QStringLiteral("--verify"), QStringLiteral("-R=") + *requirement,
                               newApp};
        const qv::ToolRun satisfied =
            co_await qv::runTool(settings.codesignPath, same, 10 * 60 * 1000, kNoInput);
        if (!satisfied.succeeded())
            throw ZalvoUpdateError(signatureFailed());
    }

    // A core the user once put into the installed bundle is kept where the new version looks for
    // a user's core, outside any bundle; the new bundle stays exactly as it was signed.
    const QString core = QStringLiteral("/Contents/MacOS/sing-box");
    const QString userCore = quorvaneUserCorePath(settings.userCorePath);
    const QFileInfo installedCore(destApp + core);
    if (installedCore.isFile() && !isSymlink(destApp + core) && !QFileInfo::exists(newApp + core) &&
        !isSymlink(newApp + core) && !QFileInfo::exists(userCore) && !isSymlink(userCore)) {
        QDir().mkpath(QFileInfo(userCore).path());
        if (QFile::copy(destApp + core, userCore))
            QFile::setPermissions(userCore, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
    }

    const qint64 pid = settings.selfUpdateWaitPid > 0 ? settings.selfUpdateWaitPid
                                                      : QCoreApplication::applicationPid();
    co_return StagedSwap{stagingDir, newApp, destApp, pid, std::move(settings)};
}

QCoro::Task<> ZalvoUpdater::startSwap(StagedSwap staged) {
    // Written only now, so that no script exists before the caller decided to swap.
    const QString scriptPath = staged.stagingDir + QLatin1Char('/') + kScriptName;
    if (isSymlink(scriptPath))
        QFile::remove(scriptPath);
    {
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            script.write(swapScript(staged.settings).toUtf8()) < 0 || !script.flush())
            throw ZalvoUpdateError(script.errorString());
    }
    const QStringList chmodScript{QStringLiteral("755"), scriptPath};
    co_await qv::runTool(QStringLiteral("/bin/chmod"), chmodScript, 30000, kNoInput);

    QProcess swap;
    swap.setProgram(QStringLiteral("/bin/sh"));
    swap.setArguments({scriptPath, QString::number(staged.waitPid), staged.newApp, staged.destApp,
                       staged.stagingDir});
    swap.setStandardInputFile(QProcess::nullDevice());
    swap.setStandardOutputFile(QProcess::nullDevice());
    swap.setStandardErrorFile(QProcess::nullDevice());
    if (!swap.startDetached())
        throw ZalvoUpdateError(swap.errorString());
}

std::optional<QString> ZalvoUpdater::takeFailedSwapNotice(const Settings &settings) {
    const QString marker = failureMarkerPath(settings);
    if (!QFileInfo::exists(marker) && !isSymlink(marker))
        return std::nullopt;
    QFile::remove(marker);
    return QCoreApplication::translate(
        "ZalvoUpdater", "上次自动更新未能完成安装，已保留原版本，请重新更新或手动安装新版本");
}
