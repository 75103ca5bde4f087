// A long run of the installed program: many short alarms in a row, each
// played to its end on a private PulseAudio null sink and told to a private
// dunst on a private session bus, on Xvfb with openbox and trayer. What the
// program holds is read from outside once the 10th alarm has rung and again
// after the last: resident memory (VmRSS), its open file descriptors by kind
// (/proc/PID/fd) and the match rules its bus connections hold, as the bus
// itself reports them (org.freedesktop.DBus.Debug.Stats.GetAllMatchRules).
//
//   bench_long_run [--alarms N] [--per-second K]
//
// The first ten alarms are due at one second, soon after the first tick, and
// ring in turn; the others follow 30 s later, K due at each second (default
// 2): at two a second each rings at its own tick; with K of 1000 all of
// them are due at one second and ring in one turn, back to back. Each alarm plays a 0.1 s tone;
// nobody presses Stop. A ring is counted when dunst has received its notification; the sink's
// monitor is recorded throughout and its tones are counted at the end. Prints the figures at both
// points and "flat: yes" or "flat: no"; bench/app/long-run.sh runs it.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "NotificationServer.h"
#include "Probes.h"
#include "SessionBus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr int kWarmUpAlarms = 10;
// The first ten are due this long after the alarm file is written: after
// the first tick (5 s after start-up), which arms the timer for them.
constexpr int kFirstDueAfterSeconds = 9;
// Time for the first ten to ring and be measured before the others fall due.
constexpr int kRestAfterSeconds = 30;
constexpr double kToneSeconds = 0.1;
constexpr float kAudible = 1e-4f;
// Frames of silence (at the monitor's 44100 Hz) that part two tones.
constexpr std::size_t kGapFrames = 441;
// Memory allowed to grow between the 10th alarm and the last.
constexpr long kFlatKb = 1024;

std::string Proc(pid_t pid, const std::string& what) {
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// A value of /proc/PID/status ("VmRSS", "Threads"), its leading number.
long StatusValue(pid_t pid, const std::string& key) {
    std::ifstream status(Proc(pid, "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

// What a descriptor is: "socket", "pipe", "anon_inode:[eventfd]", a device or
// a file's path.
std::string FdKind(const std::string& target) {
    for (const char* kind : {"socket:", "pipe:"})
        if (target.rfind(kind, 0) == 0)
            return std::string(kind, std::strlen(kind) - 1);
    return target;
}

std::map<std::string, int> FdKinds(pid_t pid) {
    std::map<std::string, int> kinds;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Proc(pid, "fd"), ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError)
            ++kinds[FdKind(target.string())];
    }
    return kinds;
}

int FdCount(pid_t pid) {
    int n = 0;
    for (const auto& [kind, count] : FdKinds(pid))
        n += count;
    return n;
}

// The quoted strings of a dbus-send --print-reply answer, in order.
std::vector<std::string> ReplyStrings(const std::string& reply) {
    std::vector<std::string> strings;
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find("string \"");
        const auto close = line.rfind('"');
        if (open != std::string::npos && close > open + 7)
            strings.push_back(line.substr(open + 8, close - open - 8));
    }
    return strings;
}

// The unique names of the program's connections to the bus.
std::vector<std::string> ConnectionsOf(const SessionBus& bus, pid_t pid) {
    std::vector<std::string> names;
    const auto all = ReplyStrings(bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.ListNames"));
    for (const std::string& name : all)
        if (name.rfind(':', 0) == 0 && bus.OwnerPid(name) == pid)
            names.push_back(name);
    return names;
}

// Every match rule the program's connections hold, as the bus reports them:
// GetAllMatchRules answers with each connection's unique name followed by
// its rules.
std::multiset<std::string> MatchRules(const SessionBus& bus, const std::vector<std::string>& own) {
    std::multiset<std::string> rules;
    bool ours = false;
    for (const std::string& text :
         ReplyStrings(bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.Debug.Stats.GetAllMatchRules"))) {
        if (text.rfind(':', 0) == 0)
            ours = std::find(own.begin(), own.end(), text) != own.end();
        else if (ours)
            rules.insert(text);
    }
    return rules;
}

struct Snapshot {
    long rssKb = -1;
    long threads = -1;
    std::map<std::string, int> fds;
    std::multiset<std::string> rules;
    std::size_t connections = 0;

    int FdCount() const {
        int n = 0;
        for (const auto& [kind, count] : fds)
            n += count;
        return n;
    }
};

// The program at rest: read until two readings a quarter second apart agree
// (a sound thread or a descriptor on its way out settles first), for at most
// five seconds.
Snapshot Measure(const SessionBus& bus, pid_t pid) {
    auto read = [&] {
        Snapshot s;
        s.rssKb = StatusValue(pid, "VmRSS");
        s.threads = StatusValue(pid, "Threads");
        s.fds = FdKinds(pid);
        return s;
    };
    Snapshot last = read();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(250ms);
        const Snapshot now = read();
        const bool same =
            now.rssKb == last.rssKb && now.threads == last.threads && now.fds == last.fds;
        last = now;
        if (same)
            break;
    }
    const auto connections = ConnectionsOf(bus, pid);
    last.connections = connections.size();
    last.rules = MatchRules(bus, connections);
    return last;
}

// The figures of one reading; with `rules`, each match rule.
void Print(const char* when, const Snapshot& s, bool rules) {
    std::printf("%s: VmRSS %ld kB, threads %ld, %zu bus connection(s), %zu match rule(s), %d fds (",
                when, s.rssKb, s.threads, s.connections, s.rules.size(), s.FdCount());
    const char* separator = "";
    for (const auto& [kind, count] : s.fds) {
        std::printf("%s%s %d", separator, kind.c_str(), count);
        separator = ", ";
    }
    std::printf(")\n");
    for (const std::string& rule : rules ? s.rules : std::multiset<std::string>{})
        std::printf("  match rule: %s\n", rule.c_str());
    std::fflush(stdout);
}

// The rules held in `after` and not in `before` (one of two equal ones too).
std::vector<std::string> Added(const std::multiset<std::string>& before,
                               const std::multiset<std::string>& after) {
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

// Alarm i's due time (epoch ms) from the moment the file is written.
std::int64_t DueMs(std::int64_t writtenSecond, int i, int perSecond) {
    if (i < kWarmUpAlarms)
        return (writtenSecond + kFirstDueAfterSeconds) * 1000;
    const int later = (i - kWarmUpAlarms) / perSecond;
    return (writtenSecond + kFirstDueAfterSeconds + kRestAfterSeconds + later) * 1000;
}

void WriteAlarms(const InstalledProgram& program, int count, int perSecond) {
    const std::string tone = program.File("tone.wav");
    WriteSine(tone, kToneSeconds, 880);
    const std::int64_t second = WallMs() / 1000;
    std::vector<std::unique_ptr<TAlarm>> alarms;
    for (int i = 0; i < count; ++i) {
        const TDateTime due = EpochMsToLocal(DueMs(second, i, perSecond));
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = "Long run " + std::to_string(i + 1);
        alarm->Time = due;
        alarm->Enabled = true;
        alarm->Days = {};
        alarm->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
        alarm->SoundFile = tone;
        alarms.push_back(std::move(alarm));
    }
    SaveAlarmFile(program.File("Dormis.ini"), alarms);
}

// Waits until dunst has received `count` notifications and shows none (the
// program closed each when its sound ended). False on timeout. Meanwhile
// `progress` is told of every hundredth.
bool AwaitRung(const NotificationServer& dunst, std::size_t count, std::chrono::seconds timeout,
               const std::function<void(std::size_t)>& progress = {}) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t told = 0;
    for (std::size_t rung = 0; (rung = dunst.Received().size()) < count;) {
        if (progress && rung / 100 > told / 100)
            progress(rung);
        told = rung;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(200ms);
    }
    return dunst.AwaitDisplayed(0, 10s);
}

// The tones heard on the sink's monitor.
std::size_t Tones(const Recording& heard) {
    return heard.Bursts(kAudible, kGapFrames).size();
}

int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int count = std::max(kWarmUpAlarms + 1, Arg(argc, argv, "--alarms", 1000));
    const int perSecond = Arg(argc, argv, "--per-second", 2);

    InstalledProgram program;
    // No installed service is started on demand: dunst is the one server.
    SessionBus bus(BusActivation::None);
    program.Environment()["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    NotificationServer dunst(program.X().Display(), bus.Address());
    WriteAlarms(program, count, perSecond);
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    const auto started = std::chrono::steady_clock::now();
    program.Start();
    if (program.WaitForMainWindow() == 0) {
        std::printf("the main window did not show\n");
        return 1;
    }
    std::printf("%d alarms of %.1f s: %d due at one second, the rest %d a second 30 s later\n",
                count, kToneSeconds, kWarmUpAlarms, std::min(perSecond, count - kWarmUpAlarms));

    if (!AwaitRung(dunst, kWarmUpAlarms, 60s)) {
        std::printf("the first %d alarms did not ring (%zu notifications)\n", kWarmUpAlarms,
                    dunst.Received().size());
        return 1;
    }
    const Snapshot early = Measure(bus, program.Pid());
    const std::size_t earlyTones = Tones(monitor.SoFar());
    Print("after alarm 10", early, true);

    // However far behind it falls, a second a ring is more than it takes.
    const auto limit = std::chrono::seconds(kRestAfterSeconds + 60 + count);
    // Read while the alarms ring, so a sound may be playing: the trend only.
    const bool all = AwaitRung(dunst, static_cast<std::size_t>(count), limit, [&](std::size_t n) {
        const pid_t pid = program.Pid();
        std::printf("%zu rung: VmRSS %ld kB, threads %ld, %d fds\n", n, StatusValue(pid, "VmRSS"),
                    StatusValue(pid, "Threads"), FdCount(pid));
        std::fflush(stdout);
    });
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60;
    const std::size_t received = dunst.Received().size();
    const Snapshot late = Measure(bus, program.Pid());
    Print(all ? "after the last alarm" : "at the time limit", late, false);
    for (const std::string& rule : Added(early.rules, late.rules))
        std::printf("  match rule added: %s\n", rule.c_str());
    for (const std::string& rule : Added(late.rules, early.rules))
        std::printf("  match rule gone: %s\n", rule.c_str());
    const std::size_t tones = Tones(monitor.Stop());

    program.Close();
    const bool exited = program.ExitsWith(0, 30s);

    const long growth = late.rssKb - early.rssKb;
    const bool flat = all && growth <= kFlatKb && late.fds == early.fds &&
                      late.rules == early.rules && late.connections == early.connections;
    std::printf("notifications received: %zu of %d; tones on the sink's monitor: %zu after alarm "
                "10, %zu in all\n",
                received, count, earlyTones, tones);
    std::printf("VmRSS from alarm 10 to alarm %d: %+ld kB (%.2f MiB)\n", count, growth,
                growth / 1024.0);
    std::printf("fds: %d -> %d; match rules: %zu -> %zu; threads: %ld -> %ld\n", early.FdCount(),
                late.FdCount(), early.rules.size(), late.rules.size(), early.threads, late.threads);
    std::printf("run: %.1f min; exited normally: %s\n", minutes, exited ? "yes" : "no");
    std::printf("flat: %s\n", flat ? "yes" : "no");
    return flat && exited ? 0 : 1;
}
