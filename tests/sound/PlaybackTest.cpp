// PlayAlarm and TestSound on a real private sound server with null sinks,
// PulseAudio and PipeWire alike: which sink sounds, at what volume, what the
// server is told about the stream, and what the device is like afterwards.
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <pulse/volume.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using namespace dormix;
using namespace dormix::test;

namespace {

// Silence on a null sink is exactly zero; the quietest override (25, about
// -60 dB) still leaves a 0.5 sine well above this.
constexpr float kAudible = 1e-5f;
constexpr double kLength = 0.6;

// Distinct starting volumes, left and right different, so that a restore
// that is off by anything shows.
const std::vector<std::uint32_t> kBefore[] = {{45000, 30000}, {52000, 20000}};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The peak a 0.5 sine reaches through a sink at `volume` (software volume).
float ExpectedPeak(std::uint32_t volume) {
    return static_cast<float>(0.5 * pa_sw_volume_to_linear(volume));
}

// The sink's volume at a moment, from the watcher's record.
std::vector<std::uint32_t> VolumeAt(const std::vector<VolumeSample>& samples, std::int64_t ns) {
    std::vector<std::uint32_t> value;
    for (const auto& s : samples) {
        if (s.TimeNs <= ns) {
            value = s.Channels;
        }
    }
    return value;
}

class PlaybackTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        // An interrupt lasts for the process: each test starts without one.
        ResumeSound();
        Tone_ = Folder_.File("tone.wav");
        WriteSine(Tone_, kLength, 440);
        for (std::size_t i = 0; i < 2; ++i) {
            Client_.SetSinkVolume(Server_.SinkName(i), kBefore[i]);
        }
    }

    // The level a recording shows. PulseAudio: its peak. PipeWire here runs
    // without real-time scheduling on a loaded machine and may now and then
    // drop one graph cycle (about 21 ms of silence), and its resampler
    // overshoots at the seam after it; so there the level is the typical peak
    // of the sound's 10 ms blocks. What a person hears does not differ.
    float Level(const Recording& r) const {
        return GetParam() == ServerKind::PipeWire ? r.TypicalPeak() : r.Peak();
    }
    // How near the length of what was heard comes to the sound's own: on
    // PipeWire, for the same reason, within three graph cycles.
    double LengthTolerance() const { return GetParam() == ServerKind::PipeWire ? 0.065 : 0.02; }

    PulseServer Server_{2, GetParam()};
    PulseClient Client_;
    TempDir Folder_;
    std::string Tone_;
};

} // namespace

TEST_P(PlaybackTest, SoundsOnTheChosenDeviceWhoseVolumeIsForcedAndThenPutBack) {
    struct Case {
        const char* What;
        TAudioSettings Settings;
        std::size_t Sink; // where it must sound
    };
    const Case cases[] = {
        {"device 1, override 128", {1, 128, true}, 1},
        {"wave mapper, default override 25", {-1, 25, true}, 0},
        {"device that does not exist, override 255", {5, 255, true}, 0},
        {"device 0, override 0: silence", {0, 0, true}, 0},
        {"device 1, override 0: silence", {1, 0, true}, 1},
        // Override off: where the server routes the program's sounds, the
        // default output (s0 here), whatever the device number.
        {"device 1, override off", {1, 25, false}, 0},
        {"wave mapper, override off", {-1, 200, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        VolumeWatcher watch0(Server_.SinkName(0)), watch1(Server_.SinkName(1));
        MonitorRecorder rec0(Server_.MonitorName(0)), rec1(Server_.MonitorName(1));
        TAlarm alarm;
        alarm.SoundFile = Tone_;
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t called = MonotonicNs();
        PlayAlarm(c.Settings, alarm);
        const double blocked = Seconds(start);
        const Recording recorded[] = {rec0.Stop(), rec1.Stop()};
        const std::vector<VolumeSample> watched[] = {watch0.Stop(), watch1.Stop()};

        EXPECT_GE(blocked, kLength);
        EXPECT_LE(blocked, kLength + 0.5);
        const std::size_t other = 1 - c.Sink;
        const std::uint32_t level =
            PulseVolumeFromWaveLevel(static_cast<std::uint16_t>(c.Settings.Volume * 256));
        const std::vector<std::uint32_t> forced = {level, level};

        // Heard on the chosen sink only, at the volume in force there.
        EXPECT_EQ(recorded[other].Peak(), 0.0f);
        const float expected = c.Settings.VolumeOverride
                                   ? ExpectedPeak(level)
                                   : ExpectedPeak(std::max(kBefore[c.Sink][0], kBefore[c.Sink][1]));
        if (expected == 0.0f) {
            EXPECT_EQ(recorded[c.Sink].Peak(), 0.0f);
        } else {
            EXPECT_NEAR(Level(recorded[c.Sink]), expected, expected * 0.1);
            const auto first = recorded[c.Sink].FirstAudible(kAudible);
            const auto end = recorded[c.Sink].EndOfAudible(kAudible);
            ASSERT_TRUE(first && end);
            EXPECT_NEAR(static_cast<double>(*end - *first) / 44100, kLength, LengthTolerance());
        }

        // While it plays (half-way), a second client sees the override.
        const std::int64_t halfway = called + static_cast<std::int64_t>(kLength / 2 * 1e9);
        if (c.Settings.VolumeOverride) {
            EXPECT_EQ(VolumeAt(watched[c.Sink], halfway), forced);
        } else {
            EXPECT_EQ(watched[c.Sink].size(), 1u) << "the volume was touched";
        }
        // The other sink is never touched; afterwards both are exactly as before.
        EXPECT_EQ(watched[other].size(), 1u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(i), kBefore[i]), kBefore[i])
                << "sink " << i;
        }
    }
}

TEST_P(PlaybackTest, AVolumeChangedByAnotherProgramDuringTheSoundIsUndone) {
    // Long enough that the other program's change lands well before the end,
    // even when a loaded machine starves it for a while.
    const std::string longer = Folder_.File("longer.wav");
    WriteSine(longer, 3.0, 440);
    const std::vector<std::uint32_t> changed = {9000, 9000};
    VolumeWatcher watch1(Server_.SinkName(1));
    ChildProcess other = SetSinkVolumeWhilePlaying(Server_.SinkName(1), changed);
    TAlarm alarm;
    alarm.SoundFile = longer;
    PlayAlarm({1, 128, true}, alarm);
    EXPECT_EQ(other.Wait(1000).value_or(-1), 0) << "no stream on the sink to change it under";
    EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore[1]), kBefore[1]);
    // The change did land while the sound played, and was undone after it.
    EXPECT_TRUE(watch1.AwaitLatest([](const VolumeSample& s) { return s.Channels == kBefore[1]; }));
    const auto watched = watch1.Stop();
    EXPECT_TRUE(std::any_of(watched.begin(), watched.end(), [&](const VolumeSample& s) {
        return s.Channels == changed;
    })) << "the other program's change never reached the sink";
}

TEST_P(PlaybackTest, FilesThatCannotPlayReturnAtOnceAndLeaveTheVolumeAsItWas) {
    const std::string text = Folder_.File("readme.wav");
    std::ofstream(text) << "not a sound\n";
    const std::string cases[] = {Folder_.File("missing.wav"), "", text};
    MonitorRecorder rec1(Server_.MonitorName(1));
    for (const std::string& file : cases) {
        SCOPED_TRACE("file '" + file + "'");
        TAlarm alarm;
        alarm.SoundFile = file;
        const auto start = std::chrono::steady_clock::now();
        PlayAlarm({1, 128, true}, alarm);
        EXPECT_LT(Seconds(start), 0.5);
        EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore[1]), kBefore[1]);
    }
    EXPECT_EQ(rec1.Stop().Peak(), 0.0f);
}

TEST_P(PlaybackTest, WithoutAServerOrWhenItDiesMidSoundItReturnsQuietly) {
    TAlarm alarm;
    alarm.SoundFile = Folder_.File("long.wav");
    WriteSine(alarm.SoundFile, 5.0, 440);

    ChildProcess killer = SignalLater(Server_.Pid(), SIGKILL, 300);
    auto start = std::chrono::steady_clock::now();
    PlayAlarm({1, 128, true}, alarm);
    EXPECT_LT(Seconds(start), 2.0);
    Server_.Stop();

    start = std::chrono::steady_clock::now();
    PlayAlarm({1, 128, true}, alarm);
    TestSound({-1, 25, true}, alarm.SoundFile);
    EXPECT_LT(Seconds(start), 1.0);
}

TEST_P(PlaybackTest, TestSoundPlaysTheGivenFileUnderTheCurrentSettings) {
    const std::string other = Folder_.File("other.wav");
    WriteSine(other, 0.3, 880);
    VolumeWatcher watch1(Server_.SinkName(1));
    MonitorRecorder rec0(Server_.MonitorName(0)), rec1(Server_.MonitorName(1));
    const std::int64_t called = MonotonicNs();
    const auto start = std::chrono::steady_clock::now();
    TestSound({1, 128, true}, other);
    const double blocked = Seconds(start);
    const Recording r0 = rec0.Stop(), r1 = rec1.Stop();
    const auto watched = watch1.Stop();

    EXPECT_GE(blocked, 0.3);
    EXPECT_EQ(r0.Peak(), 0.0f);
    const auto first = r1.FirstAudible(kAudible), end = r1.EndOfAudible(kAudible);
    ASSERT_TRUE(first && end);
    EXPECT_NEAR(r1.Frequency(*first, *end), 880, 20);
    const std::uint32_t level = PulseVolumeFromWaveLevel(128 * 256);
    EXPECT_NEAR(Level(r1), ExpectedPeak(level), ExpectedPeak(level) * 0.1);
    EXPECT_EQ(VolumeAt(watched, called + 150000000), (std::vector<std::uint32_t>{level, level}));
    EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore[1]), kBefore[1]);

    const auto quick = std::chrono::steady_clock::now();
    TestSound({1, 128, true}, "");
    EXPECT_LT(Seconds(quick), 0.5);
    EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore[1]), kBefore[1]);
}

TEST_P(PlaybackTest, AnInterruptedAlarmStillPutsTheVolumeBack) {
    TAlarm alarm;
    alarm.SoundFile = Folder_.File("long.wav");
    WriteSine(alarm.SoundFile, 5.0, 440);
    VolumeWatcher watch1(Server_.SinkName(1));
    const auto start = std::chrono::steady_clock::now();
    {
        SignalHandlerAfter handler(500, InterruptSound);
        PlayAlarm({1, 128, true}, alarm);
        EXPECT_NE(handler.FiredNs(), 0);
    }
    EXPECT_LT(Seconds(start), 2.0);
    // The watcher hears of the restore a moment after the server made it.
    EXPECT_TRUE(watch1.AwaitLatest([](const VolumeSample& s) { return s.Channels == kBefore[1]; }));
    const auto watched = watch1.Stop();
    const std::uint32_t level = PulseVolumeFromWaveLevel(128 * 256);
    EXPECT_GE(watched.size(), 3u) << "forced, then put back";
    EXPECT_EQ(VolumeAt(watched, MonotonicNs() - 1), kBefore[1]);
    EXPECT_EQ(watched.at(1).Channels, (std::vector<std::uint32_t>{level, level}));
    EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore[1]), kBefore[1]);
}

// A signal just before an alarm's sound starts (the session ending between
// the last check and the sound): the sound returns at once without playing,
// and the forced device, muted before, gets its volume and mute back.
TEST_P(PlaybackTest, AnInterruptBeforeTheSoundStillPutsTheVolumeAndMuteBack) {
    TAlarm alarm;
    alarm.SoundFile = Folder_.File("long.wav");
    WriteSine(alarm.SoundFile, 5.0, 440);
    const std::string sink = Server_.SinkName(1);
    Client_.SetSinkMute(sink, true);
    InterruptSound();
    MonitorRecorder monitor(Server_.MonitorName(1));
    const auto start = std::chrono::steady_clock::now();
    PlayAlarm({1, 128, true}, alarm);
    EXPECT_LT(Seconds(start), 2.0) << "the five-second sound played";
    EXPECT_EQ(monitor.Stop().Peak(), 0.0f);
    EXPECT_EQ(Client_.AwaitSinkVolume(sink, kBefore[1]), kBefore[1]);
    EXPECT_TRUE(Client_.AwaitSinkMuted(sink, true));
}

namespace {

// Plays the alarm with its sound file and returns what each sink's monitor
// recorded, in sink order.
std::vector<Recording> PlayAndRecord(const PulseServer& server, std::size_t sinks,
                                     const TAudioSettings& settings, const std::string& file) {
    std::vector<std::unique_ptr<MonitorRecorder>> recorders;
    for (std::size_t i = 0; i < sinks; ++i) {
        recorders.push_back(std::make_unique<MonitorRecorder>(server.MonitorName(i)));
    }
    TAlarm alarm;
    alarm.SoundFile = file;
    PlayAlarm(settings, alarm);
    std::vector<Recording> recorded;
    for (auto& r : recorders) {
        recorded.push_back(r->Stop());
    }
    return recorded;
}

// A sound file played by another program as an event sound (paplay).
void PlayAsEventSound(const std::string& file) {
    ChildProcess player({"paplay", "--property=media.role=event", file});
    ASSERT_EQ(player.Wait(5000).value_or(-1), 0);
}

} // namespace

TEST_P(PlaybackTest, TheStreamIsTheApplicationDormixAndCarriesNoEventRole) {
    for (const bool override : {false, true}) {
        SCOPED_TRACE(override ? "override on" : "override off");
        StreamWatcher streams;
        TAlarm alarm;
        alarm.SoundFile = Tone_;
        PlayAlarm({1, 128, override}, alarm);
        const auto seen = streams.Stop();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Prop("application.name"), "Dormix");
        EXPECT_EQ(seen[0].Prop("application.id"), "dormix");
        EXPECT_EQ(seen[0].Prop("application.icon_name"), "dormix");
        EXPECT_EQ(seen[0].Prop("media.role"), std::nullopt);
        EXPECT_EQ(seen[0].Sink, override ? "s1" : "s0");
    }
}

TEST_P(PlaybackTest, MutedEventSoundsDoNotSilenceTheAlarm) {
    // As a desktop stores "System Sounds" muted at zero volume.
    Server_.EnableStreamRestore();
    Client_.WriteStreamRestoreEntry("sink-input-by-media-role:event", PA_VOLUME_MUTED, true);
    ASSERT_TRUE(Server_.AwaitStoredStreamSettings("Output/Audio:media.role:Notification"));
    {
        // The entry is in force: an event sound of another program is silent.
        // PulseAudio applies it before the stream starts; WirePlumber mutes
        // a new stream a moment after it started, so on PipeWire the event
        // sound is cut off at its start instead.
        MonitorRecorder rec0(Server_.MonitorName(0));
        PlayAsEventSound(Tone_);
        const Recording event = rec0.Stop();
        if (GetParam() == ServerKind::PulseAudio) {
            EXPECT_EQ(event.Peak(), 0.0f);
        } else {
            const auto first = event.FirstAudible(kAudible), end = event.EndOfAudible(kAudible);
            EXPECT_LT(first && end ? static_cast<double>(*end - *first) / event.Rate : 0.0,
                      kLength / 2);
        }
    }
    const std::uint32_t level = PulseVolumeFromWaveLevel(128 * 256);
    struct Case {
        const char* What;
        TAudioSettings Settings;
        std::size_t Sink;
        float Peak;
    };
    const Case cases[] = {
        {"override off", {0, 128, false}, 0, ExpectedPeak(std::max(kBefore[0][0], kBefore[0][1]))},
        {"override on", {1, 128, true}, 1, ExpectedPeak(level)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto recorded = PlayAndRecord(Server_, 2, c.Settings, Tone_);
        EXPECT_NEAR(Level(recorded[c.Sink]), c.Peak, c.Peak * 0.1);
    }
}

TEST_P(PlaybackTest, AVolumeStoredForDormixInTheMixerApplies) {
    Server_.EnableStreamRestore();
    const std::uint32_t stored = PA_VOLUME_NORM / 2;
    // A volume the person set for Dormix in a mixer is stored under the
    // stream's key, which is its application id.
    Client_.WriteStreamRestoreEntry("sink-input-by-application-id:dormix", stored, false);
    ASSERT_TRUE(Server_.AwaitStoredStreamSettings("Output/Audio:application.id:dormix"));
    const auto recorded = PlayAndRecord(Server_, 2, {0, 25, false}, Tone_);
    // The stream's own volume and the sink's multiply.
    const float expected = ExpectedPeak(std::max(kBefore[0][0], kBefore[0][1])) *
                           static_cast<float>(pa_sw_volume_to_linear(stored));
    EXPECT_NEAR(Level(recorded[0]), expected, expected * 0.1);
    EXPECT_EQ(recorded[1].Peak(), 0.0f);
}

TEST_P(PlaybackTest, WithTheDefaultsTheAlarmIsHeardOnTheDefaultOutputOnly) {
    // The default output is not the first sink.
    Client_.SetDefaultSink(Server_.SinkName(1));
    struct Case {
        const char* What;
        TAudioSettings Settings;
        std::size_t Heard;
        std::optional<std::size_t> Forced;
    };
    const Case cases[] = {
        {"shipped defaults: device 0, override off", {0, 25, false}, 1, std::nullopt},
        {"override on: the forced device 0", {0, 128, true}, 0, 0},
        {"-1 with the override on: the default output for all three steps", {-1, 128, true}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        VolumeWatcher watch0(Server_.SinkName(0)), watch1(Server_.SinkName(1));
        const auto recorded = PlayAndRecord(Server_, 2, c.Settings, Tone_);
        const std::vector<VolumeSample> watched[] = {watch0.Stop(), watch1.Stop()};
        EXPECT_GT(recorded[c.Heard].Peak(), kAudible);
        EXPECT_EQ(recorded[1 - c.Heard].Peak(), 0.0f);
        for (std::size_t i = 0; i < 2; ++i) {
            // Forced, then put back: only on the one sink.
            EXPECT_EQ(watched[i].size() > 1, c.Forced == i) << "sink " << i;
            EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(i), kBefore[i]), kBefore[i])
                << "sink " << i;
        }
    }
}

TEST_P(PlaybackTest, WithTheOverrideOffTheSoundGoesWhereThePersonMovedDormix) {
    // The person moves Dormix's sound to s1 in a mixer while an alarm plays;
    // the server remembers it for the program (module-stream-restore on
    // PulseAudio, WirePlumber on PipeWire).
    Server_.EnableStreamRestore();
    // Long enough that the move lands well inside the sound, even when a
    // loaded machine shows the stream to the mixer late.
    const std::string longer = Folder_.File("longer.wav");
    WriteSine(longer, 3.0, 440);
    {
        ChildProcess mixer = MoveStreamsLater("Dormix", Server_.SinkName(1), 400);
        const auto recorded = PlayAndRecord(Server_, 2, {0, 25, false}, longer);
        EXPECT_EQ(mixer.Wait(2000).value_or(-1), 0) << "no Dormix stream to move";
        EXPECT_GT(recorded[0].Peak(), kAudible);
        EXPECT_GT(recorded[1].Peak(), kAudible);
    }
    ASSERT_TRUE(Server_.AwaitRememberedTarget("dormix", Server_.SinkName(1)))
        << "the server did not keep the move";
    // The next alarm goes there from its start.
    const auto recorded = PlayAndRecord(Server_, 2, {0, 25, false}, Tone_);
    EXPECT_GT(recorded[1].Peak(), kAudible);
    EXPECT_EQ(recorded[0].Peak(), 0.0f);
}

TEST_P(PlaybackTest, AMutedForcedDeviceIsHeardAtTheOverrideVolumeAndMutedAgainAfterwards) {
    // Long enough that a watcher slowed down by a loaded machine has heard of
    // the override by half-way.
    constexpr double kLonger = 2.0;
    const std::string longer = Folder_.File("longer.wav");
    WriteSine(longer, kLonger, 440);
    Client_.SetSinkMute(Server_.SinkName(1), true);
    VolumeWatcher watch1(Server_.SinkName(1));
    const std::int64_t called = MonotonicNs();
    const auto recorded = PlayAndRecord(Server_, 2, {1, 128, true}, longer);
    EXPECT_TRUE(watch1.AwaitLatest(
        [](const VolumeSample& s) { return s.Muted && s.Channels == kBefore[1]; }));
    const auto watched = watch1.Stop();
    const std::uint32_t level = PulseVolumeFromWaveLevel(128 * 256);
    EXPECT_NEAR(Level(recorded[1]), ExpectedPeak(level), ExpectedPeak(level) * 0.1);
    // Half-way through: unmuted at the override volume.
    const std::int64_t halfway = called + static_cast<std::int64_t>(kLonger / 2 * 1e9);
    VolumeSample during{};
    for (const auto& sample : watched) {
        if (sample.TimeNs <= halfway) {
            during = sample;
        }
    }
    EXPECT_FALSE(during.Muted);
    EXPECT_EQ(during.Channels, (std::vector<std::uint32_t>{level, level}));
    EXPECT_TRUE(watched.back().Muted);
    EXPECT_TRUE(Client_.AwaitSinkMuted(Server_.SinkName(1), true));
    EXPECT_EQ(Client_.AwaitSinkVolume(Server_.SinkName(1), kBefore[1]), kBefore[1]);
    // An unmuted device stays unmuted.
    EXPECT_FALSE(Client_.SinkMuted(Server_.SinkName(0)));
    PlayAndRecord(Server_, 2, {0, 128, true}, Tone_);
    EXPECT_FALSE(Client_.SinkMuted(Server_.SinkName(0)));
}

// Sinks whose volume the 16-bit levels cannot express come back exactly.
class ExactRestoreTest : public ::testing::TestWithParam<ServerKind> {};

TEST_P(ExactRestoreTest, EveryChannelAtAnyLevelComesBackAfterAnOverriddenAlarm) {
    PulseServer server(
        {{"stereo", ""},
         {"surround",
          "channels=6 channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe"}},
        GetParam());
    PulseClient client;
    TempDir folder;
    const std::string tone = folder.File("tone.wav");
    WriteSine(tone, 0.3, 440);
    struct Case {
        const char* What;
        std::int16_t Device;
        std::vector<std::uint32_t> Volume;
        bool Muted;
    };
    const Case cases[] = {
        {"150 %", 0, {98304, 98304}, false},
        {"left and right unequal", 0, {45000, 12000}, false},
        {"just below 100 %", 0, {65535, 65535}, false},
        {"muted above 100 %", 0, {70000, 66000}, true},
        {"six unequal channels", 1, {45000, 30000, 70000, 65000, 12345, 98304}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string sink = server.SinkName(static_cast<std::size_t>(c.Device));
        client.SetSinkVolume(sink, c.Volume);
        client.SetSinkMute(sink, c.Muted);
        ASSERT_EQ(client.AwaitSinkVolume(sink, c.Volume), c.Volume);
        ASSERT_EQ(client.AwaitSinkMuted(sink, c.Muted), c.Muted);
        TAlarm alarm;
        alarm.SoundFile = tone;
        PlayAlarm({c.Device, 200, true}, alarm);
        EXPECT_EQ(client.AwaitSinkVolume(sink, c.Volume), c.Volume);
        EXPECT_EQ(client.AwaitSinkMuted(sink, c.Muted), c.Muted);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ExactRestoreTest, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });

INSTANTIATE_TEST_SUITE_P(Servers, PlaybackTest, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });
