// How an alarm's sound rings, on a real private PulseAudio and a private
// PipeWire, proven on the null sinks' monitors: faded in by the stream's own
// samples (the device's volume untouched), repeated with no gap until stopped
// or until the ceiling, the forced device put back once, after the last
// repetition, and the outcome telling how it ended.
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "SoundThread.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr float kAudible = 1e-5f;
const std::vector<std::uint32_t> kBefore = {45000, 30000};
// A beep's repetitions show apart: 0.3 s of tone, 0.2 s of silence. Runs of
// silence shorter than the pause (a graph cycle PipeWire drops on a loaded
// machine) do not split a repetition.
constexpr double kBeep = 0.3, kPause = 0.2;
constexpr std::size_t kGapFrames = 44100 / 10;

// The sink's volume states in the order the watcher saw them, each once.
std::vector<std::vector<std::uint32_t>> VolumeStates(const std::vector<VolumeSample>& samples) {
    std::vector<std::vector<std::uint32_t>> states;
    for (const VolumeSample& s : samples)
        if (states.empty() || states.back() != s.Channels)
            states.push_back(s.Channels);
    return states;
}

double Seconds(std::size_t frames, const Recording& r) {
    return static_cast<double>(frames) / r.Rate;
}

class RingingSoundTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        ResetPlaybackInterrupt();
        Client_.SetSinkVolume(Server_.SinkName(1), kBefore);
        Beep_.SoundFile = Folder_.File("beep.wav");
        WriteBeep(Beep_.SoundFile, kBeep, kPause);
    }

    // The override's forced volume on device 1, as the sink shows it.
    std::vector<std::uint32_t> Forced() const {
        const std::uint32_t level = PulseVolumeFromWaveLevel(128 * 256);
        return {level, level};
    }

    TempDir Folder_;
    PulseServer Server_{2, GetParam()};
    PulseClient Client_;
    TAlarm Beep_;
};

} // namespace

TEST(RingingControl, FadesAndRepeatsAsTheSettingsSay) {
    struct Case {
        bool Repeat;
        std::int32_t Minutes, FadeSeconds;
        std::chrono::milliseconds RepeatFor, FadeIn;
    } cases[] = {
        {false, 5, 0, 0ms, 0ms},   {true, 5, 0, 5min, 0ms},  {true, 60, 60, 60min, 60s},
        {false, 60, 10, 0ms, 10s}, {true, 0, -3, 1min, 0ms}, {true, 900, 900, 60min, 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Repeat << " " << c.Minutes << " " << c.FadeSeconds);
        TAudioSettings settings;
        settings.RepeatSound = c.Repeat;
        settings.RepeatMinutes = c.Minutes;
        settings.FadeInSeconds = c.FadeSeconds;
        const PlayControl control = RingingControl(settings, {}, {});
        EXPECT_EQ(control.RepeatFor, c.RepeatFor);
        EXPECT_EQ(control.FadeIn, c.FadeIn);
    }
}

TEST_P(RingingSoundTest, AFadedSoundGrowsFromSilenceAndLeavesTheDeviceVolumeAlone) {
    const std::string tone = Folder_.File("tone.wav");
    WriteSine(tone, 3.0, 440);
    VolumeWatcher watch(Server_.SinkName(0));
    MonitorRecorder monitor(Server_.MonitorName(0));
    PlayControl control;
    control.FadeIn = 2s;
    EXPECT_EQ(PlaySoundFile(tone.c_str(), std::nullopt, control), WaveOutcome::Played);
    const Recording r = monitor.Stop();
    // The faintest sample a 16-bit sink passes marks the sound's start.
    const auto first = r.FirstAudible(0.0f), end = r.EndOfAudible(kAudible);
    ASSERT_TRUE(first && end) << "nothing heard";
    const std::size_t half = static_cast<std::size_t>(r.Rate) / 2;
    ASSERT_GT(*end, *first + 4 * half);
    const double start = r.LevelDb(*first, *first + half), last = r.LevelDb(*end - half, *end);
    EXPECT_LE(start, last - 20) << "first 0.5 s at " << start << " dB, last at " << last << " dB";
    EXPECT_NEAR(last, r.LevelDb(*end - 2 * half, *end - half), 1.0) << "not full after the fade";
    const auto watched = watch.Stop();
    EXPECT_EQ(VolumeStates(watched).size(), 1u) << "the device's volume was changed";
}

TEST_P(RingingSoundTest, RepeatsWithoutAGapUntilTheCeilingAndPutsTheDeviceBackOnce) {
    VolumeWatcher watch(Server_.SinkName(1));
    MonitorRecorder monitor(Server_.MonitorName(1));
    PlayControl control;
    control.RepeatFor = 1800ms;
    const auto start = std::chrono::steady_clock::now();
    const PlayOutcome outcome = PlayAlarm({1, 128, true}, Beep_, control);
    const double blocked =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome, PlayOutcome::Ceiling);
    EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore), kBefore);
    const Recording r = monitor.Stop();
    const auto bursts = r.Bursts(kAudible, kGapFrames);
    // 1.8 s of 0.5 s repetitions: three whole ones and the cut-off fourth.
    ASSERT_GE(bursts.size(), 3u) << "not repeated";
    for (std::size_t i = 1; i < bursts.size(); ++i) {
        const double gap = Seconds(bursts[i].Begin - bursts[i - 1].End, r);
        EXPECT_LT(gap, kPause + 0.1) << "gap before repetition " << i;
    }
    const double heard = Seconds(bursts.back().End - bursts.front().Begin, r);
    EXPECT_LT(heard, 1.8 + 0.1) << "played on past the ceiling";
    EXPECT_LT(blocked, 1.8 + 2.0) << "the ceiling did not end it";
    EXPECT_TRUE(watch.AwaitLatest([](const VolumeSample& s) { return s.Channels == kBefore; }));
    const auto states = VolumeStates(watch.Stop());
    EXPECT_EQ(states, (std::vector<std::vector<std::uint32_t>>{kBefore, Forced(), kBefore}))
        << "the device was not forced once and put back once";
}

TEST_P(RingingSoundTest, RingsFadedUntilStoppedAndPutsTheForcedDeviceBackExactlyOnce) {
    const std::string sink = Server_.SinkName(1);
    Client_.SetSinkMute(sink, true);
    TAudioSettings settings{1, 128, true};
    settings.RepeatSound = true;
    settings.RepeatMinutes = 1;
    settings.FadeInSeconds = 1;
    VolumeWatcher watch(sink);
    MonitorRecorder monitor(Server_.MonitorName(1));
    std::promise<PlayOutcome> finished;
    auto outcome = finished.get_future();
    SoundThread sound(settings, Beep_, {{}, [&finished](PlayOutcome o) { finished.set_value(o); }});
    // Four repetitions heard, the fade long over by the fourth.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (monitor.SoFar().Bursts(kAudible, kGapFrames).size() < 5 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout) << "ended by itself";
    sound.Stop();
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready) << "the stop was not heard";
    EXPECT_EQ(outcome.get(), PlayOutcome::Stopped);
    EXPECT_EQ(Client_.AwaitSinkVolume(sink, kBefore), kBefore);
    EXPECT_TRUE(Client_.AwaitSinkMuted(sink, true));
    ASSERT_TRUE(monitor.AwaitSilence(kAudible, 500ms, 5s));
    const Recording r = monitor.Stop();
    const auto bursts = r.Bursts(kAudible, kGapFrames);
    ASSERT_GE(bursts.size(), 5u);
    const double first = r.LevelDb(bursts[0].Begin, bursts[0].End);
    const double fourth = r.LevelDb(bursts[3].Begin, bursts[3].End);
    EXPECT_LE(first, fourth - 20) << "the first repetition was not faded in";
    EXPECT_TRUE(watch.AwaitLatest([](const VolumeSample& s) { return s.Muted; }));
    const auto states = VolumeStates(watch.Stop());
    EXPECT_EQ(states, (std::vector<std::vector<std::uint32_t>>{kBefore, Forced(), kBefore}))
        << "the device was not forced once and put back once";
}

INSTANTIATE_TEST_SUITE_P(Servers, RingingSoundTest, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });
