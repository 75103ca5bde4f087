// The ring-until-answered loop, seen on a null sink's monitor, on a private
// PulseAudio and a private PipeWire with its PulseAudio service:
//
// - Gap: a beep (0.3 s of tone, then 0.2 s of silence in the file) rung for
//   6 s; each silence between two repetitions less the file's own 0.2 s is
//   what the loop adds. Target: median within 50 ms.
// - Stop: a 0.5 s tone rung on its sound thread until stopped 1.25 s after its
//   first samples went out, in its third repetition: from the Stop call to
//   the last audible frame. Target: within 100 ms.
//
// Counters in milliseconds: median and maximum over every gap or round.
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "SoundThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr float kAudible = 0.01f;
constexpr double kPause = 0.2;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void Gap(benchmark::State& state, ServerKind kind) {
    PulseServer server(1, kind);
    const std::string folder = MakeTempFolder("dormix-bench");
    TAlarm alarm;
    alarm.SoundFile = folder + "/beep.wav";
    WriteBeep(alarm.SoundFile, 0.3, kPause);
    std::vector<double> gaps;
    for (auto _ : state) {
        MonitorRecorder monitor(server.MonitorName(0));
        PlayControl control;
        control.RepeatFor = 6s;
        const auto start = std::chrono::steady_clock::now();
        const PlayOutcome outcome = PlayAlarm({-1, 25, false}, alarm, control);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const Recording r = monitor.Stop();
        // Silences shorter than half the pause do not part repetitions.
        const auto bursts = r.Bursts(kAudible, static_cast<std::size_t>(r.Rate * kPause / 2));
        if (outcome != PlayOutcome::Ceiling || bursts.size() < 10) {
            state.SkipWithError("the sound was not repeated until its ceiling");
            break;
        }
        for (std::size_t i = 1; i < bursts.size(); ++i) {
            const double gap = static_cast<double>(bursts[i].Begin - bursts[i - 1].End) / r.Rate;
            gaps.push_back((gap - kPause) * 1e3);
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["gaps"] = static_cast<double>(gaps.size());
    state.counters["added_gap_ms_median"] = Median(gaps);
    state.counters["added_gap_ms_max"] = Max(gaps);
}

void StopToSilence(benchmark::State& state, ServerKind kind) {
    PulseServer server(1, kind);
    const std::string folder = MakeTempFolder("dormix-bench");
    TAlarm alarm;
    alarm.SoundFile = folder + "/tone.wav";
    WriteSine(alarm.SoundFile, 0.5, 440);
    TAudioSettings settings{-1, 25, false};
    settings.RepeatSound = true;
    settings.RepeatMinutes = 1;
    std::vector<double> silent;
    for (auto _ : state) {
        MonitorRecorder monitor(server.MonitorName(0));
        // Some idle recording first, to anchor the monitor's frames in time.
        std::this_thread::sleep_for(200ms);
        const std::int64_t called = MonotonicNs();
        std::promise<void> started;
        std::promise<PlayOutcome> finished;
        SoundThread sound(settings, alarm,
                          {[&started] { started.set_value(); },
                           [&finished](PlayOutcome o) { finished.set_value(o); }});
        started.get_future().wait();
        std::this_thread::sleep_for(1250ms);
        const std::int64_t stopped = MonotonicNs();
        sound.Stop();
        const PlayOutcome outcome = finished.get_future().get();
        Recording r = monitor.Stop();
        r.AnchorBefore(called);
        const auto end = r.EndOfAudible(kAudible);
        if (outcome != PlayOutcome::Stopped || !end) {
            state.SkipWithError("not stopped, or nothing reached the monitor");
            break;
        }
        const double ms = (r.TimeOfFrameNs(*end) - stopped) / 1e6;
        silent.push_back(ms);
        state.SetIterationTime(std::max(0.0, ms / 1e3));
    }
    std::filesystem::remove_all(folder);
    state.counters["silent_after_stop_ms_median"] = Median(silent);
    state.counters["silent_after_stop_ms_max"] = Max(silent);
}

} // namespace

BENCHMARK_CAPTURE(Gap, pulseaudio, ServerKind::PulseAudio)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Gap, pipewire, ServerKind::PipeWire)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StopToSilence, pulseaudio, ServerKind::PulseAudio)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StopToSilence, pipewire, ServerKind::PipeWire)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
