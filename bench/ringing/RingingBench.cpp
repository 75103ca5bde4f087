// A ringing alarm on the installed program (Xvfb, openbox, trayer, a private
// PulseAudio, a private session bus), measured from outside as the desktop sees it:
//   - the window manager's ping answered during the sound: worst of 20;
//   - Escape to silence on the sink's monitor;
//   - the playback timer's tick to the sound's first sample on the sink's
//     monitor, in rounds, side by side: an earlier build (optional), this
//     build without a notification server, and this build with dunst.
//
//   bench_ringing [--rounds N] [--before DIR]
//
// DIR holds the `cmake --install` output of the earlier build. The tick's
// moment is read from the kernel, not guessed: the playback timer is a
// CLOCK_BOOTTIME timerfd, and /proc/<pid>/fdinfo tells how long it has to run
// once the first tick has armed it for the alarm. Prints one line per figure
// and per round, then each kind's median and worst; bench/ringing/run.sh runs it.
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
#include <optional>
#include <sstream>
#include <string>
#include <time.h>
#include <vector>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr float kAudible = 1e-4f;
// Due this long after the alarm file is written: well after the first tick
// (5 s after start-up), which then arms the timer for it with a period of six
// seconds or more, told apart from the first tick's own five.
constexpr int kDueAfterSeconds = 9;
constexpr std::int64_t kFirstTickPeriodNs = 5'000'000'000;

struct Figures {
    // Nothing when no sound came; a few ms below zero are the recording's
    // own uncertainty in placing the first sample.
    std::optional<double> tickToFirstSampleMs;
    long long worstPingMs = -1;
    double stopToSilenceMs = -1;
};

enum class Build { Before, Now, NowWithDunst };

const char* Name(Build build) {
    switch (build) {
    case Build::Before:
        return "before";
    case Build::Now:
        return "now, no notification server";
    case Build::NowWithDunst:
        return "now, with dunst";
    }
    return "?";
}

std::int64_t ClockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// "(s, ns)" of an fdinfo line, in ns.
std::int64_t SpecNs(const std::string& value) {
    long long s = 0, ns = 0;
    std::sscanf(value.c_str(), " (%lld, %lld)", &s, &ns);
    return s * 1'000'000'000 + ns;
}

// The moment (monotonic ns) the program's playback timer fires next, once it
// is armed with a period other than the first tick's: read from the fdinfo of
// its armed CLOCK_BOOTTIME timerfd. Nothing while none is.
std::optional<std::int64_t> ArmedTickNs(pid_t pid) {
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fdinfo";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        const std::int64_t before = ClockNs(CLOCK_MONOTONIC);
        std::ifstream in(entry.path());
        std::string line, clock;
        std::int64_t value = 0, interval = 0;
        while (std::getline(in, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon), rest = line.substr(colon + 1);
            if (key == "clockid")
                clock = rest;
            else if (key == "it_value")
                value = SpecNs(rest);
            else if (key == "it_interval")
                interval = SpecNs(rest);
        }
        const std::int64_t after = ClockNs(CLOCK_MONOTONIC);
        const bool boottime = clock.find(std::to_string(CLOCK_BOOTTIME)) != std::string::npos;
        if (boottime && value > 0 && interval > 0 && interval != kFirstTickPeriodNs)
            return before + (after - before) / 2 + value;
    }
    return std::nullopt;
}

// Puts the earlier build's installed files in the program's folder instead.
void UseEarlierBuild(const InstalledProgram& program, const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(program.Folder()))
        std::filesystem::remove_all(entry.path());
    std::filesystem::copy(dir, program.Folder(), std::filesystem::copy_options::recursive);
}

// One alarm due kDueAfterSeconds from now with a tone of `seconds`.
void WriteAlarm(const InstalledProgram& program, double seconds) {
    const std::int64_t dueMs = (WallMs() / 1000 + kDueAfterSeconds) * 1000;
    const TDateTime due = EpochMsToLocal(dueMs);
    std::vector<std::unique_ptr<TAlarm>> alarms;
    auto alarm = std::make_unique<TAlarm>();
    alarm->Description = "Bench";
    alarm->Time = due;
    alarm->Enabled = true;
    alarm->Days = {};
    alarm->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
    alarm->SoundFile = program.File("tone.wav");
    WriteSine(alarm->SoundFile, seconds, 440);
    alarms.push_back(std::move(alarm));
    SaveAlarmFile(program.File("Dormis.ini"), alarms);
}

// The moment the playback timer fires for the alarm, once the first tick has
// armed it, and then the sound heard; nothing when either does not come.
std::optional<std::int64_t> AwaitTickAndSound(const InstalledProgram& program,
                                              MonitorRecorder& monitor) {
    std::optional<std::int64_t> tickNs;
    WaitUntil([&] { return (tickNs = ArmedTickNs(program.Pid())).has_value(); }, 20s);
    if (!tickNs || !monitor.AwaitAudible(kAudible, 20s))
        return std::nullopt;
    return tickNs;
}

// The first audible frame's time less the tick's, in ms.
std::optional<double> TickToFirstSampleMs(Recording heard, std::int64_t tickNs) {
    heard.AnchorBefore(tickNs);
    const auto first = heard.FirstAudible(kAudible);
    if (!first)
        return std::nullopt;
    return static_cast<double>(heard.TimeOfFrameNs(*first) - tickNs) / 1e6;
}

// One start of the program on its own desktop. With `full`, also the ping
// answers and Escape to silence during a 30 s sound.
Figures Run(Build build, const std::string& beforeDir, bool full) {
    // trayer as the notification area, and a private session bus that starts
    // no installed notification server when none runs.
    InstalledProgram program;
    SessionBus bus(BusActivation::None);
    program.Environment()["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    if (build == Build::Before)
        UseEarlierBuild(program, beforeDir);
    std::optional<NotificationServer> server;
    if (build == Build::NowWithDunst)
        server.emplace(program.X().Display(), bus.Address());
    WriteAlarm(program, full ? 30.0 : 2.0);
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    Figures f;
    const auto tickNs = window != 0 ? AwaitTickAndSound(program, monitor) : std::nullopt;
    if (tickNs && full) {
        std::chrono::milliseconds worst{0};
        for (int i = 0; i < 20; ++i) {
            const auto answer = program.X().Ping(window, 5s);
            worst = std::max(worst, answer.value_or(5000ms));
        }
        f.worstPingMs = worst.count();
        const std::int64_t escapeNs = MonotonicNs();
        program.X().Xdo({"key", "--window", std::to_string(window), "Escape"});
        monitor.AwaitSilence(kAudible, 300ms, 5s);
        const Recording heard = monitor.Stop();
        if (const auto end = heard.EndOfAudible(kAudible))
            f.stopToSilenceMs = static_cast<double>(heard.TimeOfFrameNs(*end) - escapeNs) / 1e6;
        f.tickToFirstSampleMs = TickToFirstSampleMs(heard, *tickNs);
    } else if (tickNs) {
        f.tickToFirstSampleMs = TickToFirstSampleMs(monitor.Stop(), *tickNs);
    }
    program.Close();
    program.ExitsWith(0);
    return f;
}

// A figure, or "none" when no sound came.
std::string Ms(std::optional<double> ms) {
    char text[32] = "none";
    if (ms)
        std::snprintf(text, sizeof text, "%.1f ms", *ms);
    return text;
}

void PrintSummary(Build build, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("tick to first sample (%s): no sound heard\n", Name(build));
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("tick to first sample (%s): median %.1f ms, worst %.1f ms, of %zu\n", Name(build),
                ms[(ms.size() - 1) / 2], ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 1;
    std::string before;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--before") == 0)
            before = std::filesystem::absolute(argv[i + 1]).string();
    }
    for (const Build build : {Build::Now, Build::NowWithDunst}) {
        const Figures f = Run(build, before, true);
        std::printf("ping answer during the sound, worst of 20 (%s): %lld ms\n", Name(build),
                    f.worstPingMs);
        std::printf("Escape to silence (%s): %.0f ms\n", Name(build), f.stopToSilenceMs);
        std::printf("tick to first sample (%s): %s\n", Name(build),
                    Ms(f.tickToFirstSampleMs).c_str());
    }
    // Round by round, each kind in turn, so that a busy spell of the machine
    // falls on all alike.
    std::vector<Build> builds{Build::Now, Build::NowWithDunst};
    if (!before.empty())
        builds.insert(builds.begin(), Build::Before);
    std::vector<std::vector<double>> ticks(builds.size());
    for (int r = 1; r <= rounds; ++r) {
        for (std::size_t b = 0; b < builds.size(); ++b) {
            const auto ms = Run(builds[b], before, false).tickToFirstSampleMs;
            std::printf("round %d, tick to first sample (%s): %s\n", r, Name(builds[b]),
                        Ms(ms).c_str());
            std::fflush(stdout);
            if (ms)
                ticks[b].push_back(*ms);
        }
    }
    for (std::size_t b = 0; b < builds.size(); ++b)
        PrintSummary(builds[b], ticks[b]);
    return 0;
}
