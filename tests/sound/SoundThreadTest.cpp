// An alarm's sound on its own thread, on a real private PulseAudio and a
// private PipeWire: a stop from the thread that started it cuts the sound off
// at once and still puts the forced device's volume and mute back exactly;
// a stop reaches only its own sound; and how each kind of sound ended is told.
#include "SoundThread.h"
#include "Probes.h"
#include "PulseServer.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

// The smallest sample level counted as sound, both when waiting for the sound to reach the monitor
// and when measuring how long it lasted.
constexpr float kAudible = 1e-5f;
// Two unequal channel volumes, so a restore that evens out or swaps the channels would not match.
const std::vector<std::uint32_t> kBefore = {45000, 30000};

class SoundThreadTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        ResetPlaybackInterrupt();
        // Runs before every test for each server kind, so every test starts from these volumes on
        // the second sink.
        Client_.SetSinkVolume(Server_.SinkName(1), kBefore);
    }

    // Writes a sine tone of the given length and pitch into the test's folder and returns an alarm
    // with only its sound file set.
    TAlarm Tone(const std::string& name, double seconds, double frequency = 440) {
        TAlarm alarm;
        alarm.SoundFile = Folder_.File(name);
        WriteSine(alarm.SoundFile, seconds, frequency);
        return alarm;
    }

    TempDir Folder_;
    // Built from the test's parameter, so every test runs once on each server kind.
    PulseServer Server_{2, GetParam()};
    PulseClient Client_;
};

// A listener that keeps what it hears for the test thread to wait on.
struct Heard {
    // Each promise can be set only once; a second call would throw std::future_error, so each
    // listener callback may come at most once per sound.
    std::promise<void> Started;
    std::promise<PlayOutcome> Finished;
    // The callbacks capture this, so the Heard must outlive the SoundThread holding them; every
    // test declares it before the thread, so it is destroyed after it.
    SoundThread::Listener Listener() {
        return {[this] { Started.set_value(); },
                [this](PlayOutcome outcome) { Finished.set_value(outcome); }};
    }
};

// With a zero timeout this only checks whether the future is ready already.
bool Ready(const std::future<void>& f, std::chrono::seconds timeout) {
    return f.wait_for(timeout) == std::future_status::ready;
}

// Seconds of sound a recording holds.
double HeardSeconds(const Recording& r) {
    // From the first to the last audible sample, divided by the rate: 22050 samples at 44100 Hz
    // give 0.5 s; 0 when nothing was heard.
    const auto first = r.FirstAudible(kAudible), end = r.EndOfAudible(kAudible);
    if (!first || !end)
        return 0;
    return static_cast<double>(*end - *first) / r.Rate;
}

} // namespace

// Sink 1 starts muted and at kBefore, and ends with both still in place, so the stop has to put
// back the device's exact state after playing on it.
TEST_P(SoundThreadTest, AStopCutsTheSoundOffAndPutsTheForcedDeviceBackExactly) {
    const std::string sink = Server_.SinkName(1);
    Client_.SetSinkMute(sink, true);
    const TAlarm alarm = Tone("long.wav", 10.0);
    MonitorRecorder monitor(Server_.MonitorName(1));
    Heard heard;
    auto started = heard.Started.get_future();
    auto finished = heard.Finished.get_future();
    // Playback begins when the thread is constructed.
    SoundThread sound({1, 128, true}, alarm, heard.Listener());
    ASSERT_TRUE(Ready(started, 5s)) << "the sound never started";
    // Stopped from this thread once the monitor has heard it.
    ASSERT_TRUE(monitor.AwaitAudible(kAudible, 5s)) << "nothing heard";
    sound.Stop();
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready) << "the stop was not heard";
    EXPECT_TRUE(sound.Finished());
    EXPECT_EQ(finished.get(), PlayOutcome::Stopped);
    const Recording recording = monitor.Stop();
    EXPECT_GT(HeardSeconds(recording), 0.0);
    // Under half of the ten-second tone proves the stop ended it rather than letting it play out.
    EXPECT_LT(HeardSeconds(recording), 5.0) << "the ten-second sound was not cut off";
    EXPECT_EQ(Client_.AwaitSinkVolume(sink, kBefore), kBefore);
    EXPECT_TRUE(Client_.AwaitSinkMuted(sink, true));
}

TEST_P(SoundThreadTest, AStopReachesOnlyItsOwnSound) {
    const TAlarm other = Tone("other.wav", 0.8, 880);
    const TAlarm stopped = Tone("stopped.wav", 10.0);
    Heard firstHeard, secondHeard;
    auto firstDone = firstHeard.Finished.get_future();
    auto secondDone = secondHeard.Finished.get_future();
    SoundThread first({-1, 25, false}, stopped, firstHeard.Listener());
    SoundThread second({-1, 25, false}, other, secondHeard.Listener());
    // Stopped right after it was made, maybe before any sound started, and it must still end as
    // Stopped.
    first.Stop();
    ASSERT_EQ(firstDone.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(firstDone.get(), PlayOutcome::Stopped);
    // The second tone, 0.8 s long, must play to its end untouched by the first one's stop.
    ASSERT_EQ(secondDone.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(secondDone.get(), PlayOutcome::Played);
}

TEST_P(SoundThreadTest, TellsHowEachKindOfSoundEnded) {
    const std::string garbage = Folder_.File("garbage.wav");
    // The temporary stream writes the text and closes at the end of the statement, leaving a file
    // that exists but holds no sound.
    std::ofstream(garbage) << "not a sound at all";
    struct Case {
        const char* What;
        std::string File;
        bool WithServer;
        PlayOutcome Outcome;
    } cases[] = {
        {"played to its end", Tone("short.wav", 0.3).SoundFile, true, PlayOutcome::Played},
        {"no file there", Folder_.File("missing.wav"), true, PlayOutcome::NoFile},
        {"no path at all", "", true, PlayOutcome::NoFile},
        {"not a sound", garbage, true, PlayOutcome::BadFile},
        {"no sound server", Tone("short.wav", 0.3).SoundFile, false, PlayOutcome::NoOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The server is not started again once stopped, so the case without a server is listed
        // last.
        if (!c.WithServer)
            Server_.Stop();
        TAlarm alarm;
        alarm.SoundFile = c.File;
        Heard heard;
        auto started = heard.Started.get_future();
        auto finished = heard.Finished.get_future();
        // A fresh Heard for each case, since its promises can be set only once.
        SoundThread sound({-1, 25, false}, alarm, heard.Listener());
        ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(finished.get(), c.Outcome);
        // Only a sound that played reports its start; the zero wait merely polls.
        EXPECT_EQ(Ready(started, 0s), c.Outcome == PlayOutcome::Played);
    }
}

// Each instantiation is named after its server kind.
INSTANTIATE_TEST_SUITE_P(Servers, SoundThreadTest, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });
