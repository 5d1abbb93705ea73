// Start-up and idle cost of the real Quorvane executable against fair references: a text window
// that draws the client's own first-frame texts, icons and fills (written from a dump of the
// client's first frame, with and without a tray icon and its widget menu), and a bare Qt Quick
// Controls window. Launches them alternately (offscreen) and prints, for each: exec -> first frame
// swapped (median, min, max), then for one long run of each side by side, RSS and VmHWM at +10 s
// and CPU and wake-ups from +10 to +30 s, with the ratios. See README.md.
//
//   bench_startup [--launches 15] [--idle-from 10] [--idle-to 30] [--connected] [--also PATH]
//                 [--platform offscreen|xcb] [--write-reference FILE.qml]
//
// --connected: only the idle run, with the client connected at start (devcore as the core, the
// networksetup stand-in, devbackend for the tunnel check) and its connect screen shown, next to the
// bare window with a label that shows a clock ticking once a second.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Program {
    const char *label;
    std::string path;
    std::string arg; // one argument, or none when empty
    std::vector<double> firstFrameMs;
    double rssMiB = 0;
    double hwmMiB = 0; // the peak resident size, at the same moment
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

struct Child {
    pid_t pid = -1;
    int probeFd = -1; // read end
    long long spawnedNs = 0;
};

std::string g_home;
std::string g_settings;
std::string g_platform = "offscreen";

Child spawn(const Program &p, const std::vector<std::string> &extraEnv = {}) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string kv(*e);
        for (const char *drop :
             {"QT_QPA_PLATFORM=", "LD_PRELOAD=", "HOME=", "QV_PROBE_FD=", "QUORVANE_DEV_SETTINGS=",
              "QT_QUICK_BACKEND=", "NETWORKSETUP_STATE="})
            if (kv.rfind(drop, 0) == 0)
                goto skip;
        env.push_back(kv);
    skip:;
    }
    env.push_back("QT_QPA_PLATFORM=" + g_platform);
    for (const std::string &kv : extraEnv)
        env.push_back(kv);
    env.push_back(std::string("LD_PRELOAD=") + QV_PROBE_LIB);
    env.push_back("HOME=" + g_home);
    env.push_back("QV_PROBE_FD=" + std::to_string(fds[1]));
    env.push_back("QUORVANE_DEV_SETTINGS=" + g_settings);
    env.push_back("NETWORKSETUP_STATE=" + g_home + "/networksetup.json");
    std::vector<char *> envp;
    for (auto &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = p.path;
    std::string arg = p.arg;
    char *argv[] = {path.data(), arg.empty() ? nullptr : arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Their start-up chatter would drown the table.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    c.spawnedNs = monotonicNs();
    if (posix_spawn(&c.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.probeFd = fds[0];
    return c;
}

std::optional<double> waitFirstFrameMs(const Child &c, int timeoutMs) {
    std::string buffer;
    const long long deadline = monotonicNs() + timeoutMs * 1000000LL;
    while (monotonicNs() < deadline) {
        pollfd pfd{c.probeFd, POLLIN, 0};
        const int left = int((deadline - monotonicNs()) / 1000000LL);
        if (poll(&pfd, 1, std::max(left, 1)) <= 0)
            continue;
        char chunk[128];
        const ssize_t n = read(c.probeFd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt; // the process ended without a frame
        buffer.append(chunk, size_t(n));
        const auto pos = buffer.find("first-frame ");
        if (pos != std::string::npos && buffer.find('\n', pos) != std::string::npos) {
            const long long at = std::atoll(buffer.c_str() + pos + 12);
            return double(at - c.spawnedNs) / 1e6;
        }
    }
    return std::nullopt;
}

void end(Child &c) {
    if (c.pid > 0) {
        kill(c.pid, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
                c.pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (c.pid > 0) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, nullptr, 0);
            c.pid = -1;
        }
    }
    if (c.probeFd >= 0)
        close(c.probeFd);
    c.probeFd = -1;
}

std::string readFile(const std::string &path) {
    std::string out;
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

long long fieldKb(const std::string &status, const char *name) {
    const auto pos = status.find(name);
    return pos == std::string::npos ? 0 : std::atoll(status.c_str() + pos + std::strlen(name));
}

// Per thread (by id): its time on the CPU in nanoseconds (the scheduler's own figure; the
// tick-based utime/stime are too coarse for an idle process) and its context switches (each
// wake-up from a sleep ends in one).
struct ThreadCounts {
    std::map<std::string, long long> cpuNs;
    std::map<std::string, long long> switches;
};

ThreadCounts threadCounts(pid_t pid) {
    ThreadCounts counts;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string task = dir + "/" + e->d_name;
            const std::string schedstat = readFile(task + "/schedstat");
            const std::string status = readFile(task + "/status");
            // A thread that is ending as it is read shows empty files: not a count of zero.
            if (schedstat.empty() || status.find("voluntary_ctxt_switches:") == std::string::npos)
                continue;
            counts.cpuNs[e->d_name] = std::atoll(schedstat.c_str());
            counts.switches[e->d_name] = fieldKb(status, "voluntary_ctxt_switches:") +
                                         fieldKb(status, "nonvoluntary_ctxt_switches:");
        }
        closedir(d);
    }
    return counts;
}

// What the threads alive at the end did since the start. A thread that ended in between takes its
// whole count with it: summing the totals instead would count its past as negative (the
// reference's pooled threads expire 30 s after start, at the window's end).
long long grown(const std::map<std::string, long long> &before,
                const std::map<std::string, long long> &after) {
    long long total = 0;
    for (const auto &[tid, value] : after) {
        const auto it = before.find(tid);
        total += value - (it == before.end() ? 0 : it->second);
    }
    return total;
}

// devbackend on a free loopback port, for the connected run's tunnel check; its port, or 0.
int startBackend(pid_t *pid) {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string path = QV_DEVBACKEND_EXE;
    std::string port = "--port", zero = "0", scenario = "--scenario", file = QV_SCENARIO;
    char *argv[] = {path.data(), port.data(), zero.data(), scenario.data(), file.data(), nullptr};
    const int rc = posix_spawn(pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0)
        return 0;
    std::string out;
    const long long deadline = monotonicNs() + 10000000000LL;
    while (monotonicNs() < deadline) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 200) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        out.append(chunk, size_t(n));
        const auto at = out.find("listening 127.0.0.1:");
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            return std::atoi(out.c_str() + at +
                             20); // the pipe stays open: the backend keeps writing
    }
    return 0;
}

// The networksetup stand-in's state shows a service whose SOCKS proxy is switched on: the last of
// the three proxies the client's apply sets. (Every service's own "enabled" flag is true as well,
// so the proxy's flag has to be the one after the "socks" key.)
bool standInProxyOn() {
    const std::string state = readFile(g_home + "/networksetup.json");
    for (size_t at = state.find("\"socks\""); at != std::string::npos;
         at = state.find("\"socks\"", at + 1)) {
        const size_t flag = state.find("\"enabled\":", at);
        if (flag != std::string::npos && state.compare(flag + 10, 5, " true") == 0)
            return true;
    }
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString jsString(const QString &text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString inner = QString::fromUtf8(json.mid(1, json.size() - 2));
    // Valid in JSON, line ends in an older JavaScript string.
    inner.replace(QChar(0x2028), QLatin1String("\\u2028"));
    inner.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return inner;
}

QString number(double v) {
    return QString::number(v, 'g', 8);
}

QString geometry(const QJsonObject &o) {
    QString out = QStringLiteral("x: %1; y: %2; width: %3; height: %4")
                      .arg(number(o["x"].toDouble()), number(o["y"].toDouble()),
                           number(o["width"].toDouble()), number(o["height"].toDouble()));
    if (o["opacity"].toDouble(1.0) < 1.0)
        out += QStringLiteral("; opacity: %1").arg(number(o["opacity"].toDouble()));
    return out;
}

// Enumerations by name: QML takes no plain number for them.
QString enumName(const std::map<int, const char *> &names, int value, const char *fallback) {
    const auto it = names.find(value);
    return QStringLiteral("Text.") + QLatin1String(it == names.end() ? fallback : it->second);
}

// The client's own icons, by file name, from the source tree: the reference has no resources.
QString iconUrl(const QString &source) {
    const QString name = QUrl(source).fileName();
    return QUrl::fromLocalFile(QString::fromUtf8(QV_ICON_DIR "/") + name).toString();
}

// The reference window from the dump of the client's first frame: every text item, icon and
// filled rectangle it drew, in painting order, placed where the client placed it; nothing else.
bool writeReference(const std::string &dumpPath, const std::string &qmlPath, int *texts,
                    int *icons) {
    QFile in(QString::fromStdString(dumpPath));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject dump = QJsonDocument::fromJson(in.readAll()).object();
    if (dump.isEmpty())
        return false;
    std::map<int, QString> items; // by painting order
    const QJsonArray textItems = dump["texts"].toArray();
    for (const QJsonValue &v : textItems) {
        const QJsonObject o = v.toObject();
        QString item =
            QStringLiteral("    Text { %1; textFormat: Text.PlainText; text: %2; color: "
                           "\"%3\"; font.family: %4; font.pixelSize: %5; font.weight: %6; "
                           "wrapMode: %7; elide: %8; horizontalAlignment: %9; "
                           "verticalAlignment: %10")
                .arg(geometry(o), jsString(o["text"].toString()), o["color"].toString(),
                     jsString(o["family"].toString()))
                .arg(o["pixelSize"].toInt())
                .arg(o["weight"].toInt())
                .arg(enumName({{0, "NoWrap"}, {1, "WordWrap"}, {3, "WrapAnywhere"}, {4, "Wrap"}},
                              o["wrapMode"].toInt(), "NoWrap"))
                .arg(enumName(
                    {{0, "ElideLeft"}, {1, "ElideRight"}, {2, "ElideMiddle"}, {3, "ElideNone"}},
                    o["elide"].toInt(), "ElideNone"))
                .arg(enumName(
                    {{1, "AlignLeft"}, {2, "AlignRight"}, {4, "AlignHCenter"}, {8, "AlignJustify"}},
                    o["hAlign"].toInt(), "AlignLeft"))
                .arg(enumName({{32, "AlignTop"}, {64, "AlignBottom"}, {128, "AlignVCenter"}},
                              o["vAlign"].toInt(), "AlignTop"));
        const int lines = o["maximumLineCount"].toInt();
        if (lines > 0 && lines < 1000)
            item += QStringLiteral("; maximumLineCount: %1").arg(lines);
        const double lineHeight = o["lineHeight"].toDouble(1.0);
        if (lineHeight != 1.0)
            item += QStringLiteral("; lineHeight: %1").arg(number(lineHeight));
        items[o["order"].toInt()] = item + QStringLiteral(" }");
    }
    const QJsonArray iconItems = dump["icons"].toArray();
    for (const QJsonValue &v : iconItems) {
        const QJsonObject o = v.toObject();
        const bool tinted = o["tinted"].toBool();
        const int side = o["sourceSize"].toInt();
        items[o["order"].toInt()] =
            QStringLiteral("    %1 { %2; source: \"%3\"; sourceSize: Qt.size(%4, %4)%5 }")
                .arg(tinted ? QStringLiteral("IconImage") : QStringLiteral("Image"), geometry(o),
                     iconUrl(o["source"].toString()))
                .arg(side)
                .arg(tinted ? QStringLiteral("; color: \"%1\"").arg(o["color"].toString())
                            : QString());
    }
    const QJsonArray rectItems = dump["rects"].toArray();
    for (const QJsonValue &v : rectItems) {
        const QJsonObject o = v.toObject();
        QString item = QStringLiteral("    Rectangle { %1; color: \"%2\"")
                           .arg(geometry(o), o["color"].toString());
        if (o["radius"].toDouble() > 0)
            item += QStringLiteral("; radius: %1").arg(number(o["radius"].toDouble()));
        if (o["borderWidth"].toDouble() > 0)
            item += QStringLiteral("; border.width: %1; border.color: \"%2\"")
                        .arg(number(o["borderWidth"].toDouble()), o["borderColor"].toString());
        items[o["order"].toInt()] = item + QStringLiteral(" }");
    }
    QStringList lines{
        QStringLiteral("// Written by bench_startup from the client's first frame; do not edit."),
        QStringLiteral("import QtQuick"),
        QStringLiteral("import QtQuick.Controls.impl"),
        QString(),
        QStringLiteral("Window {"),
        QStringLiteral("    width: %1; height: %2; visible: true; title: \"Text\"; color: \"%3\"")
            .arg(dump["width"].toInt())
            .arg(dump["height"].toInt())
            .arg(dump["color"].toString())};
    for (const auto &[order, item] : items)
        lines << item;
    lines << QStringLiteral("}") << QString();
    QFile out(QString::fromStdString(qmlPath));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    *texts = int(textItems.size());
    *icons = int(iconItems.size());
    return true;
}

// One launch of the client with the probe's dump switched on; the reference window written from it.
bool makeReference(const Program &client, const std::string &qmlPath) {
    const std::string dumpPath = g_home + "/first-frame.json";
    std::remove(dumpPath.c_str());
    Child c = spawn(client, {"QV_PROBE_DUMP=" + dumpPath});
    const bool framed = waitFirstFrameMs(c, 20000).has_value();
    // The dump is written on the GUI thread just after the frame: wait for a whole document.
    bool written = false;
    for (int i = 0; framed && i < 500 && !written; ++i) {
        const std::string text = readFile(dumpPath);
        written = !text.empty() && text.find_last_of('}') != std::string::npos &&
                  !QJsonDocument::fromJson(QByteArray::fromStdString(text)).isNull();
        if (!written)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    end(c);
    int texts = 0, icons = 0;
    if (!written || !writeReference(dumpPath, qmlPath, &texts, &icons))
        return false;
    std::printf("reference from the client's first frame: %d text items, %d icons\n", texts, icons);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int launches = 15;
    int idleFrom = 10;
    int idleTo = 30;
    bool connected = false;
    std::string secondClient; // another build of the client, measured alongside (--also PATH)
    std::string referenceOut; // only write the reference window's QML there (--write-reference)
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--connected")
            connected = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--connected")
            --i; // a flag: no value follows
        else if (a == "--launches")
            launches = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--idle-from")
            idleFrom = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--idle-to")
            idleTo = std::atoi(argv[i + 1]);
        else if (a == "--also")
            secondClient = argv[i + 1];
        else if (a == "--platform")
            g_platform = argv[i + 1];
        else if (a == "--write-reference")
            referenceOut = argv[i + 1];
    }
    idleTo = std::max(idleTo, idleFrom + 1);

    char homeTemplate[] = "/tmp/qv-bench-startup-XXXXXX";
    if (!mkdtemp(homeTemplate)) {
        std::perror("mkdtemp");
        return 2;
    }
    g_home = homeTemplate;
    // The backend and the release feed on a loopback port nobody listens on: the client starts
    // disconnected and signed out of nothing, as after a failed sync. Connected: devbackend answers
    // the sync and the tunnel check, devcore is the core, and the client connects at start.
    g_settings = g_home + "/dev-settings.json";
    pid_t backend = -1;
    std::string settings = "{\"apiBaseUrl\": \"http://127.0.0.1:9\", "
                           "\"releaseFeedUrl\": \"http://127.0.0.1:9/feed\", "
                           "\"connectivityCheckHttpsUrl\": \"http://127.0.0.1:9/generate_204\", "
                           "\"connectivityCheckHttpUrl\": \"http://127.0.0.1:9/generate_204\"}\n";
    if (connected) {
        const int port = startBackend(&backend);
        if (!port) {
            std::fprintf(stderr, "bench_startup: devbackend did not start\n");
            return 1;
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        settings = "{\"apiBaseUrl\": \"" + base + "\", \"releaseFeedUrl\": \"" + base +
                   "/feed/releases/latest\", \"connectivityCheckHttpsUrl\": \"" + base +
                   "/generate_204\", \"connectivityCheckHttpUrl\": \"" + base +
                   "/generate_204\", \"singBoxCandidates\": [\"" QV_DEVCORE_EXE
                   "\"], \"networksetupPath\": \"" QV_NETWORKSETUP
                   "\", \"scutilPath\": \"" QV_SCUTIL "\", \"connectAtStart\": true}\n";
        launches = 0; // start-up is the other run's figure; this one is about the idle cost
    }
    if (FILE *f = std::fopen(g_settings.c_str(), "w")) {
        std::fputs(settings.c_str(), f);
        std::fclose(f);
    }

    std::vector<Program> programs = {
        {"Quorvane", QV_QUORVANE_EXE, "", {}},
        {connected ? "bare + clock" : "bare window", QV_BARE_EXE, connected ? "--clock" : "", {}}};
    // The text windows, written from the client's own first frame (tray on: the client here).
    const std::string reference = referenceOut.empty() ? g_home + "/TextWindow.qml" : referenceOut;
    if (!connected) {
        if (!makeReference(programs[0], reference)) {
            std::fprintf(stderr, "bench_startup: no dump of the client's first frame\n");
            return 1;
        }
        if (!referenceOut.empty())
            return 0;
        programs.push_back({"text + tray", QV_TEXT_TRAY_EXE, reference, {}});
        programs.push_back({"text window", QV_TEXT_EXE, reference, {}});
    }
    if (!secondClient.empty())
        programs.push_back({"also", secondClient, "", {}});
    // One unmeasured launch of each first: the reference's QML is compiled into the disk cache on
    // its first load, as the client's is at build time.
    for (Program &p : programs) {
        if (connected)
            break;
        Child c = spawn(p);
        waitFirstFrameMs(c, 20000);
        end(c);
    }

    for (int i = 0; i < launches; ++i) {
        for (Program &p : programs) {
            Child c = spawn(p);
            const auto ms = waitFirstFrameMs(c, 20000);
            end(c);
            if (!ms) {
                std::fprintf(stderr, "bench_startup: %s showed no frame\n", p.label);
                return 1;
            }
            p.firstFrameMs.push_back(*ms);
        }
    }

    // One long run of each, side by side.
    const size_t count = programs.size();
    std::vector<Child> idle;
    for (const Program &p : programs)
        idle.push_back(spawn(p));
    for (Child &c : idle)
        if (!waitFirstFrameMs(c, 20000)) {
            std::fprintf(stderr, "bench_startup: no frame in the idle run\n");
            return 1;
        }
    long long t0 = 0;
    for (const Child &c : idle)
        t0 = std::max(t0, c.spawnedNs);
    if (connected) {
        // Connected idle starts when the connection is up, not at exec: with slow stand-ins the
        // client can still be applying the system proxy ten seconds in, and that work is not idle.
        const long long deadline = monotonicNs() + 60000000000LL;
        while (!standInProxyOn() && monotonicNs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t0 = monotonicNs();
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(t0 + idleFrom * 1000000000LL)));
    std::vector<ThreadCounts> counts0(count);
    for (size_t k = 0; k < count; ++k) {
        const std::string status = readFile("/proc/" + std::to_string(idle[k].pid) + "/status");
        programs[k].rssMiB = double(fieldKb(status, "VmRSS:")) / 1024.0;
        programs[k].hwmMiB = double(fieldKb(status, "VmHWM:")) / 1024.0;
        counts0[k] = threadCounts(idle[k].pid);
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(t0 + idleTo * 1000000000LL)));
    const double span = idleTo - idleFrom;
    // Connected means the stand-in's system proxy is on at the end of the window (the client
    // puts it back when it quits).
    const bool proxyOn = standInProxyOn();
    for (size_t k = 0; k < count; ++k) {
        const ThreadCounts counts = threadCounts(idle[k].pid);
        programs[k].cpuPercent = 100.0 * double(grown(counts0[k].cpuNs, counts.cpuNs)) / 1e9 / span;
        programs[k].wakeupsPerSecond = double(grown(counts0[k].switches, counts.switches)) / span;
        end(idle[k]);
    }

    if (backend > 0) {
        kill(backend, SIGTERM);
        waitpid(backend, nullptr, 0);
    }
    if (connected && !proxyOn) {
        std::fprintf(stderr, "bench_startup: the client did not connect\n");
        return 1;
    }
    if (connected)
        std::printf(
            "connected (devcore), connect screen shown; the core's own process not counted\n\n");
    else
        std::printf("%d launches each, alternating, %s\n\n", launches, g_platform.c_str());
    std::printf("%-12s %10s %8s %8s %10s %10s %12s %12s\n", "", "median ms", "min ms", "max ms",
                "RSS MiB", "HWM MiB", "idle CPU %", "wake-ups/s");
    for (const Program &p : programs) {
        if (p.firstFrameMs.empty()) { // the connected run measures no start-up
            std::printf("%-12s %10s %8s %8s %10.1f %10.1f %12.3f %12.2f\n", p.label, "-", "-", "-",
                        p.rssMiB, p.hwmMiB, p.cpuPercent, p.wakeupsPerSecond);
            continue;
        }
        const auto [mn, mx] = std::minmax_element(p.firstFrameMs.begin(), p.firstFrameMs.end());
        std::printf("%-12s %10.1f %8.1f %8.1f %10.1f %10.1f %12.3f %12.2f\n", p.label,
                    median(p.firstFrameMs), *mn, *mx, p.rssMiB, p.hwmMiB, p.cpuPercent,
                    p.wakeupsPerSecond);
    }
    if (!connected) {
        const auto ratio = [&](size_t a, size_t b) {
            std::printf("%-30s first frame %.2fx, RSS %.2fx, HWM %.2fx\n",
                        (std::string(programs[a].label) + " / " + programs[b].label).c_str(),
                        median(programs[a].firstFrameMs) / median(programs[b].firstFrameMs),
                        programs[a].rssMiB / programs[b].rssMiB,
                        programs[a].hwmMiB / programs[b].hwmMiB);
        };
        // 0 the client, 1 bare, 2 text + tray, 3 text window, 4 the --also build
        std::printf("\nratios (targets: the client / text + tray, first frame <= 1.15x, HWM <= "
                    "1.10x;\n        the tray-off client (--also) / text window, same targets)\n");
        ratio(0, 2);
        if (count > 4)
            ratio(4, 3);
        ratio(0, 3);
        ratio(0, 1);
        ratio(2, 1);
        ratio(3, 1);
        if (count > 4) {
            ratio(4, 2);
            ratio(4, 1);
        }
    } else
        std::printf("\nratio Quorvane / bare + clock: idle CPU %.2fx\n",
                    programs[1].cpuPercent > 0 ? programs[0].cpuPercent / programs[1].cpuPercent
                                               : 0.0);
    std::printf("(idle window %d..%d s after %s)\n", idleFrom, idleTo,
                connected ? "the system proxy came on" : "exec");
    const std::string cleanup = "rm -rf '" + g_home + "'";
    [[maybe_unused]] const int rc = std::system(cleanup.c_str());
    return 0;
}
