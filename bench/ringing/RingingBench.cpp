// A ringing alarm on the installed program (Xvfb, openbox, trayer, a private
// PulseAudio), measured from outside as the desktop sees it:
//   - the window manager's ping answered during the sound: worst of 20;
//   - Escape to silence on the sink's monitor;
//   - due time to the first sample, with a notification server (dunst) on
//     the session bus and without one.
// Prints one line per figure; bench/ringing/run.sh runs it.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "NotificationServer.h"
#include "Probes.h"
#include "TrayDesktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr float kAudible = 1e-4f;
// Due well after the first tick, so that the timer is armed for it.
constexpr int kDueAfterStartSeconds = 12;

struct Figures {
    double dueToFirstSampleMs = -1;
    long long worstPingMs = -1;
    double stopToSilenceMs = -1;
};

Figures Run(bool withServer) {
    TrayDesktop desktop(TrayHost::XEmbed);
    InstalledProgram& program = desktop.Program();
    std::optional<NotificationServer> server;
    if (withServer)
        server.emplace(program.X().Display(), desktop.Bus().Address());
    const std::int64_t dueMs = (WallMs() / 1000 + kDueAfterStartSeconds) * 1000;
    const TDateTime due = EpochMsToLocal(dueMs);
    std::vector<std::unique_ptr<TAlarm>> alarms;
    auto alarm = std::make_unique<TAlarm>();
    alarm->Description = "Bench";
    alarm->Time = due;
    alarm->Enabled = true;
    alarm->Days = {};
    alarm->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
    alarm->SoundFile = program.File("tone.wav");
    WriteSine(alarm->SoundFile, 30.0, 440);
    alarms.push_back(std::move(alarm));
    SaveAlarmFile(program.File("Dormis.ini"), alarms);

    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    const std::int64_t dueNs = MonotonicNs() + (dueMs - WallMs()) * 1000000LL;
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    Figures f;
    if (window == 0 || !monitor.AwaitAudible(kAudible, 30s))
        return f;
    std::chrono::milliseconds worst{0};
    for (int i = 0; i < 20; ++i) {
        const auto answer = program.X().Ping(window, 5s);
        worst = std::max(worst, answer.value_or(5000ms));
    }
    f.worstPingMs = worst.count();
    const std::int64_t escapeNs = MonotonicNs();
    program.X().Xdo({"key", "--window", std::to_string(window), "Escape"});
    monitor.AwaitSilence(kAudible, 300ms, 5s);
    Recording heard = monitor.Stop();
    heard.AnchorBefore(dueNs);
    const auto first = heard.FirstAudible(kAudible);
    const auto end = heard.EndOfAudible(kAudible);
    if (first)
        f.dueToFirstSampleMs = static_cast<double>(heard.TimeOfFrameNs(*first) - dueNs) / 1e6;
    if (end)
        f.stopToSilenceMs = static_cast<double>(heard.TimeOfFrameNs(*end) - escapeNs) / 1e6;
    program.Close();
    program.ExitsWith(0);
    return f;
}

} // namespace

int main() {
    for (const bool withServer : {false, true}) {
        const Figures f = Run(withServer);
        const char* how = withServer ? "with dunst" : "without a notification server";
        std::printf("due to first sample (%s): %.0f ms\n", how, f.dueToFirstSampleMs);
        std::printf("ping answer during the sound, worst of 20 (%s): %lld ms\n", how,
                    f.worstPingMs);
        std::printf("Escape to silence (%s): %.0f ms\n", how, f.stopToSilenceMs);
    }
    return 0;
}
