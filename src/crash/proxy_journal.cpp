#include "crash/proxy_journal.h"

#include "base/json_read.h"
#include "base/user_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Json = nlohmann::ordered_json;

QStringList quorvaneBypassDomains() {
    return {QStringLiteral("127.0.0.1"),      QStringLiteral("localhost"),
            QStringLiteral("192.168.0.0/16"), QStringLiteral("10.0.0.0/8"),
            QStringLiteral("172.16.0.0/12"),  QStringLiteral("*.local")};
}

QString ProxyJournal::defaultPath() {
    return quorvaneUserDir() + QStringLiteral("/proxy_journal.json");
}

namespace {
// Whole numbers under the shared saturating rule; absent or null gives the default.
qint64 whole(const Json &j, const char *key, qint64 def) {
    return qv::json::integer(j, key).value_or(def);
}

int wholeInt(const Json &j, const char *key, int def) {
    return int(std::clamp<qint64>(whole(j, key, def), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

Json endpointJson(const ProxyEndpointState &e) {
    Json j = Json::object();
    j["enabled"] = e.enabled;
    j["server"] = e.server.toStdString();
    j["port"] = e.port;
    return j;
}

ProxyEndpointState endpointFrom(const Json &j) {
    ProxyEndpointState e;
    if (!j.is_object())
        return e;
    e.enabled = j.value("enabled", false);
    e.server = QString::fromStdString(j.value("server", std::string()));
    e.port = wholeInt(j, "port", 0);
    return e;
}

QString text(const Json &j, const char *key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

bool writeAll(int fd, const QByteArray &bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

QByteArray ProxyJournal::toJson() const {
    Json j = Json::object();
    j["version"] = 1;
    j["port"] = port;
    Json former = Json::array();
    for (int p : formerPorts)
        former.push_back(p);
    j["formerPorts"] = former;
    j["clientPid"] = clientPid;
    j["clientStartTime"] = clientStartTime;
    j["corePid"] = corePid;
    j["corePath"] = corePath.toStdString();
    j["openVpnPid"] = openVpnPid;
    j["openVpnPath"] = openVpnPath.toStdString();
    j["runtimeDir"] = runtimeDir.toStdString();
    Json list = Json::array();
    for (const Service &s : services) {
        Json e = Json::object();
        e["service"] = s.saved.service.toStdString();
        e["hasSnapshot"] = s.hasSnapshot;
        e["web"] = endpointJson(s.saved.web);
        e["secureWeb"] = endpointJson(s.saved.secureWeb);
        e["socks"] = endpointJson(s.saved.socks);
        e["bypassKnown"] = s.bypassKnown;
        Json bypass = Json::array();
        for (const QString &b : s.bypass)
            bypass.push_back(b.toStdString());
        e["bypass"] = bypass;
        list.push_back(e);
    }
    j["services"] = list;
    j["replayFailures"] = replayFailures;
    j["failureReported"] = failureReported;
    return QByteArray::fromStdString(j.dump(2));
}

std::optional<ProxyJournal> ProxyJournal::fromJson(const QByteArray &bytes) {
    const auto parsed = qv::json::parse<Json>(bytes.begin(), bytes.end());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &j = *parsed;
    try {
        if (whole(j, "version", 0) != 1)
            return std::nullopt;
        ProxyJournal out;
        out.port = wholeInt(j, "port", 0);
        if (const auto f = j.find("formerPorts"); f != j.end() && f->is_array())
            for (const Json &p : *f)
                if (const auto n = qv::json::exactIntegerOf(p))
                    out.formerPorts << int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max()));
        out.clientPid = whole(j, "clientPid", 0);
        out.clientStartTime = whole(j, "clientStartTime", 0);
        out.replayFailures = wholeInt(j, "replayFailures", 0);
        out.failureReported = j.value("failureReported", false);
        out.corePid = whole(j, "corePid", 0);
        out.corePath = text(j, "corePath");
        out.openVpnPid = whole(j, "openVpnPid", 0);
        out.openVpnPath = text(j, "openVpnPath");
        out.runtimeDir = text(j, "runtimeDir");
        const auto services = j.find("services");
        if (services == j.end() || !services->is_array())
            return std::nullopt;
        for (const Json &e : *services) {
            if (!e.is_object())
                return std::nullopt;
            Service s;
            s.saved.service = text(e, "service");
            s.hasSnapshot = e.value("hasSnapshot", true);
            s.saved.web = endpointFrom(e.value("web", Json()));
            s.saved.secureWeb = endpointFrom(e.value("secureWeb", Json()));
            s.saved.socks = endpointFrom(e.value("socks", Json()));
            s.bypassKnown = e.value("bypassKnown", false);
            if (const auto b = e.find("bypass"); b != e.end() && b->is_array())
                for (const Json &d : *b)
                    if (d.is_string())
                        s.bypass << QString::fromStdString(d.get<std::string>());
            if (!s.saved.service.isEmpty())
                out.services << s;
        }
        return out;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt; // a value of the wrong kind
    } catch (const qv::json::KindError &) {
        return std::nullopt;
    }
}

bool ProxyJournal::write(const QString &path) const {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray temp = target + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, toJson()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself is durable only once the directory is synced.
    const int dir =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<ProxyJournal> ProxyJournal::read(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(f.read(1 << 20));
}

bool ProxyJournal::remove(const QString &path) {
    return QFile::remove(path) || !QFileInfo::exists(path);
}
