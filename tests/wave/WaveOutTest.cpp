// Devices and volumes of the wave-audio layer against a private PulseAudio and
// a private PipeWire.
#include "WaveOut.h"
#include "PulseServer.h"

#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <chrono>
#include <utility>

using namespace dormix;
using namespace dormix::test;

namespace {

// Packs two 16-bit levels into one volume word with left in the low half and right in the high
// half, e.g. Stereo(1, 2) is 0x00020001.
constexpr std::uint32_t Stereo(std::uint16_t left, std::uint16_t right) {
    return left | (static_cast<std::uint32_t>(right) << 16);
}

// Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value,
// so a failed open is recorded and the test carries on with whatever handle came back. The format
// is left zero-initialized.
HWAVEOUT Open(std::int32_t device) {
    HWAVEOUT handle;
    WAVEFORMATEX format{};
    EXPECT_EQ(waveOutOpen(&handle, device, &format, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(handle);
    return handle;
}

// Elapsed wall time on the steady clock, used to check that calls against a stopped server fail
// quickly instead of waiting.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Parameterized on ServerKind so every device test runs once for each kind given at instantiation.
class WaveDevices : public ::testing::TestWithParam<ServerKind> {};

} // namespace

TEST(WaveVolumeMap, EveryLevelSurvivesTheTripThroughTheServerScale) {
    EXPECT_EQ(PulseVolumeFromWaveLevel(0), PA_VOLUME_MUTED);
    EXPECT_EQ(PulseVolumeFromWaveLevel(65535), PA_VOLUME_NORM);
    // The counter is 32 bits wide so the loop can reach 65535 and still end; a 16-bit counter
    // would wrap to 0 and never stop.
    for (std::uint32_t level = 0; level <= 65535; ++level) {
        const auto volume = PulseVolumeFromWaveLevel(static_cast<std::uint16_t>(level));
        ASSERT_EQ(WaveLevelFromPulseVolume(volume), level) << "volume " << volume;
        // Linear within one step of rounding.
        ASSERT_LE(std::abs(static_cast<double>(volume) - level * 65536.0 / 65535.0), 1.0);
    }
}

// The reverse round trip, from server volume to level and back, must be exact for every volume up
// to 100 %. The one exception is PA_VOLUME_NORM - 1.
TEST(WaveVolumeMap, ServerVolumesComeBackExceptTheStepBelowFull) {
    for (std::uint32_t volume = 0; volume <= PA_VOLUME_NORM; ++volume) {
        if (volume == PA_VOLUME_NORM - 1) {
            continue; // shares level 65535 with 100 %
        }
        ASSERT_EQ(PulseVolumeFromWaveLevel(WaveLevelFromPulseVolume(volume)), volume);
    }
    // Above 100 % reads as full.
    EXPECT_EQ(WaveLevelFromPulseVolume(PA_VOLUME_NORM * 3 / 2), 65535);
}

TEST_P(WaveDevices, DeviceNumbersFollowTheSinkIndexAndOthersMeanTheDefaultSink) {
    // Names out of alphabetical order: the order is the sinks' index order.
    PulseServer server({{"zeta", ""}, {"alpha", ""}, {"mid", ""}}, GetParam());
    PulseClient client;
    EXPECT_EQ(waveOutGetNumDevs(), 3u);

    struct Case {
        std::int32_t Device;
        std::string Sink;
    };
    // Device 3 is one past the last sink, so it, 1000, -7 and WAVE_MAPPER are all expected to land
    // on zeta, which is taken as the default sink here.
    const Case cases[] = {{0, "zeta"}, {1, "alpha"},   {2, "mid"},  {WAVE_MAPPER, "zeta"},
                          {3, "zeta"}, {1000, "zeta"}, {-7, "zeta"}};
    // Each case writes a different level, 2000, 3000 and so on up to 8000, so a volume left over
    // from an earlier case cannot make a later case pass.
    std::uint16_t level = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.Device));
        // Resetting all three sinks to 100 % before each case means only the sink chosen for the
        // device should differ afterwards.
        for (const char* sink : {"zeta", "alpha", "mid"}) {
            client.SetSinkVolume(sink, {PA_VOLUME_NORM, PA_VOLUME_NORM});
        }
        HWAVEOUT handle = Open(c.Device);
        level += 1000;
        ASSERT_EQ(waveOutSetVolume(handle, Stereo(level, level)), MMSYSERR_NOERROR);
        for (const char* sink : {"zeta", "alpha", "mid"}) {
            const auto expected = sink == c.Sink ? PulseVolumeFromWaveLevel(level) : PA_VOLUME_NORM;
            EXPECT_EQ(client.AwaitSinkVolume(sink, {expected, expected}),
                      (std::vector<std::uint32_t>{expected, expected}))
                << sink;
        }
        EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
        EXPECT_FALSE(handle);
    }

    // The default sink is the server's current one, looked up at open time.
    client.SetDefaultSink("mid");
    HWAVEOUT mapper = Open(WAVE_MAPPER);
    client.SetDefaultSink("alpha");
    ASSERT_EQ(waveOutSetVolume(mapper, Stereo(777, 777)), MMSYSERR_NOERROR);
    const std::uint32_t written = PulseVolumeFromWaveLevel(777);
    EXPECT_EQ(client.AwaitSinkVolume("mid", {written, written})[0], written);
    // Read at once without waiting, because alpha should never change. It is checked after mid's
    // write has been awaited.
    EXPECT_EQ(client.SinkVolume("alpha")[0], PA_VOLUME_NORM);
}

TEST_P(WaveDevices, VolumeWrittenIsReadBackAndReachesTheChannels) {
    PulseServer server(2, GetParam());
    PulseClient client;
    // Covers zero, equal halves, full on one side only, and unequal halves, so a swapped or merged
    // channel would show in both the server channels and the read-back.
    const std::uint32_t values[] = {0,
                                    Stereo(6400, 6400),
                                    Stereo(65280, 65280),
                                    Stereo(65535, 65535),
                                    Stereo(65535, 0),
                                    Stereo(0, 65535),
                                    Stereo(1, 2),
                                    Stereo(0x1234, 0xBEEF)};
    // Device 1 is expected to be sink s1, so the final check that s0 stayed at 100 % shows the
    // write reached only the chosen device.
    HWAVEOUT handle = Open(1);
    for (std::uint32_t value : values) {
        SCOPED_TRACE(value);
        ASSERT_EQ(waveOutSetVolume(handle, value), MMSYSERR_NOERROR);
        // Low half left (channel 0 of a front-left/front-right sink).
        const std::vector<std::uint32_t> channels{PulseVolumeFromWaveLevel(value & 0xFFFF),
                                                  PulseVolumeFromWaveLevel(value >> 16)};
        EXPECT_EQ(client.AwaitSinkVolume("s1", channels), channels);
        // A sentinel, so a call that reports success without writing its output is caught.
        std::uint32_t read = 0xDEADBEEF;
        ASSERT_EQ(waveOutGetVolume(handle, &read), MMSYSERR_NOERROR);
        EXPECT_EQ(read, value);
    }
    // Device 0 never moved.
    EXPECT_EQ(client.SinkVolume("s0"),
              (std::vector<std::uint32_t>{PA_VOLUME_NORM, PA_VOLUME_NORM}));
}

// Reads the packed volume, overwrites it, then writes the saved word back through a new opening.
// The server channels must match the original exactly. This relies on the reverse round trip being
// exact, and none of the listed volumes is PA_VOLUME_NORM - 1.
TEST_P(WaveDevices, AVolumeSetByAnotherProgramIsWrittenBackUnchanged) {
    PulseServer server(1, GetParam());
    PulseClient client;
    const std::vector<std::uint32_t> volumes[] = {
        {32768, 32768}, {12345, 54321}, {PA_VOLUME_NORM, 0}, {0, 0}, {1, PA_VOLUME_NORM}};
    for (const auto& volume : volumes) {
        client.SetSinkVolume("s0", volume);
        std::uint32_t saved = 0;
        {
            HWAVEOUT first = Open(0);
            ASSERT_EQ(waveOutGetVolume(first, &saved), MMSYSERR_NOERROR);
            ASSERT_EQ(waveOutSetVolume(first, Stereo(6400, 6400)), MMSYSERR_NOERROR);
        }
        HWAVEOUT second = Open(0);
        ASSERT_EQ(waveOutSetVolume(second, saved), MMSYSERR_NOERROR);
        EXPECT_EQ(client.AwaitSinkVolume("s0", volume), volume);
    }
}

TEST_P(WaveDevices, SinksWithOtherChannelLayouts) {
    PulseServer server(
        {{"mono", "channels=1 channel_map=mono"},
         {"three", "channels=3 channel_map=front-left,front-right,lfe"},
         {"quad", "channels=4 channel_map=front-left,front-right,rear-left,rear-right"}},
        GetParam());
    PulseClient client;
    // Left and right are chosen unequal, 0x4000 and 0x9000, so each channel's source can be told
    // apart.
    const std::uint16_t left = 0x4000, right = 0x9000;
    const std::uint32_t l = PulseVolumeFromWaveLevel(left), r = PulseVolumeFromWaveLevel(right);
    struct Case {
        std::int32_t Device;
        std::string Sink;
        std::vector<std::uint32_t> Channels;
        std::uint32_t ReadBack;
    };
    // The mono sink is expected to take the right level, here the larger one, and to read back as
    // that level in both halves. The LFE channel of the three-channel sink follows the right
    // level. The quad sink's rear channels follow the front channel on the same side.
    const Case cases[] = {
        {0, "mono", {r}, Stereo(right, right)},
        {1, "three", {l, r, r}, Stereo(left, right)},
        {2, "quad", {l, r, l, r}, Stereo(left, right)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sink);
        HWAVEOUT handle = Open(c.Device);
        ASSERT_EQ(waveOutSetVolume(handle, Stereo(left, right)), MMSYSERR_NOERROR);
        EXPECT_EQ(client.AwaitSinkVolume(c.Sink, c.Channels), c.Channels);
        std::uint32_t read = 0;
        ASSERT_EQ(waveOutGetVolume(handle, &read), MMSYSERR_NOERROR);
        EXPECT_EQ(read, c.ReadBack);
    }
}

// With the server stopped, there are no devices and both a numbered open and a mapper open fail
// with a false handle, all within one second. The calls on that failed handle then return
// MMSYSERR_INVALHANDLE, and the get leaves its output untouched.
TEST_P(WaveDevices, WithoutAServerNothingOpensAndNothingIsMadeUp) {
    PulseServer server(2, GetParam());
    server.Stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    HWAVEOUT handle;
    WAVEFORMATEX format{};
    EXPECT_NE(waveOutOpen(&handle, 0, &format, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_FALSE(handle);
    EXPECT_NE(waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_FALSE(handle);
    EXPECT_LT(SecondsSince(start), 1.0);

    std::uint32_t volume = 0xDEADBEEF;
    EXPECT_EQ(waveOutGetVolume(handle, &volume), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(volume, 0xDEADBEEFu);
    EXPECT_EQ(waveOutSetVolume(handle, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(handle), MMSYSERR_INVALHANDLE);
}

// If the server stops after a successful open, both volume calls fail within 2.5 seconds, and the
// get leaves its output as it was.
TEST_P(WaveDevices, AServerThatGoesAwayAfterOpenFailsTheVolumeCalls) {
    PulseServer server(1, GetParam());
    HWAVEOUT handle = Open(0);
    server.Stop();
    std::uint32_t volume = 0xDEADBEEF;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(waveOutGetVolume(handle, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xDEADBEEFu);
    EXPECT_NE(waveOutSetVolume(handle, 0), MMSYSERR_NOERROR);
    EXPECT_LT(SecondsSince(start), 2.5);
}

// Saving a device state keeps every channel's volume and the mute flag, including values above 100
// % such as 98304 and all six surround channels. The packed two-half volume word cannot carry
// these. Restoring the state through a second opening must bring them back exactly.
TEST_P(WaveDevices, TheDeviceStateComesBackExactlyThroughASecondOpening) {
    PulseServer server(
        {{"stereo", ""},
         {"surround",
          "channels=6 channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe"}},
        GetParam());
    PulseClient client;
    struct Case {
        std::int32_t Device;
        std::string Sink;
        std::vector<std::uint32_t> Volume;
        bool Muted;
    };
    const Case cases[] = {
        {0, "stereo", {98304, 65535}, true},
        {0, "stereo", {1, 0}, false},
        {1, "surround", {45000, 30000, 70000, 65000, 12345, 98304}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sink);
        client.SetSinkVolume(c.Sink, c.Volume);
        client.SetSinkMute(c.Sink, c.Muted);
        WaveOutDeviceState state;
        {
            HWAVEOUT first = Open(c.Device);
            ASSERT_EQ(SaveDeviceState(first, &state), MMSYSERR_NOERROR);
            EXPECT_EQ(state.Volume, c.Volume);
            EXPECT_EQ(state.Muted, c.Muted);
            ASSERT_EQ(waveOutSetVolume(first, Stereo(6400, 6400)), MMSYSERR_NOERROR);
            ASSERT_EQ(SetDeviceMute(first, !c.Muted), MMSYSERR_NOERROR);
            // Waiting for the mute change confirms that the first opening really altered the sink,
            // so the later restore is not a no-op.
            EXPECT_EQ(client.AwaitSinkMuted(c.Sink, !c.Muted), !c.Muted);
        }
        HWAVEOUT second = Open(c.Device);
        ASSERT_EQ(RestoreDeviceState(second, state), MMSYSERR_NOERROR);
        EXPECT_EQ(client.AwaitSinkVolume(c.Sink, c.Volume), c.Volume);
        EXPECT_EQ(client.AwaitSinkMuted(c.Sink, c.Muted), c.Muted);
    }
    // A state saved from other channels is carried over by position.
    HWAVEOUT stereo = Open(0);
    // A one-channel mono state at 30000 is expected to set both stereo channels to 30000.
    const WaveOutDeviceState mono{{30000}, {PA_CHANNEL_POSITION_MONO}, false, {}};
    ASSERT_EQ(RestoreDeviceState(stereo, mono), MMSYSERR_NOERROR);
    EXPECT_EQ(client.AwaitSinkVolume("stereo", {30000, 30000}),
              (std::vector<std::uint32_t>{30000, 30000}));
    // Nothing made up from a state that holds nothing.
    EXPECT_NE(RestoreDeviceState(stereo, WaveOutDeviceState{}), MMSYSERR_NOERROR);
    EXPECT_EQ(client.SinkVolume("stereo"), (std::vector<std::uint32_t>{30000, 30000}));

    // Nothing written to an output of that name made anew since its state was
    // read: the server may still be giving it the state it kept for it.
    WaveOutDeviceState before;
    ASSERT_EQ(SaveDeviceState(stereo, &before), MMSYSERR_NOERROR);
    client.UnloadSink("stereo");
    client.LoadModule("module-null-sink", "sink_name=stereo");
    ASSERT_TRUE(client.AwaitSink("stereo"));
    // The saved volume is changed to 11111 so that any write during the restore would be visible.
    before.Volume = {11111, 11111};
    HWAVEOUT remade;
    // Opens by sink name, not by device number, to reach the newly made sink.
    ASSERT_EQ(waveOutOpenSink(&remade, "stereo"), MMSYSERR_NOERROR);
    // The restore is expected to return MMSYSERR_BADDEVICEID, and the volume check after it shows
    // 11111 was not written.
    EXPECT_EQ(RestoreDeviceState(remade, before), MMSYSERR_BADDEVICEID);
    EXPECT_NE(client.SinkVolume("stereo"), before.Volume);
}

TEST_P(WaveDevices, DevicesListTheirHumanNamesAndTheDefaultIsResolvedToItsNumber) {
    PulseServer server({{"hdmi", DescriptionOption("HDMI Output")},
                        {"builtin", DescriptionOption("Built-in Audio Analog Stereo")},
                        {"plain", ""}},
                       GetParam());
    PulseClient client;
    client.SetDefaultSink("builtin");
    // Devices are listed in device-number order, each with a description and a flag marking the
    // server's default sink.
    const auto devices = ListDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].Description, "HDMI Output");
    EXPECT_FALSE(devices[0].Default);
    EXPECT_EQ(devices[1].Description, "Built-in Audio Analog Stereo");
    EXPECT_TRUE(devices[1].Default);
    EXPECT_FALSE(devices[2].Description.empty()); // the server's own name for it
    EXPECT_FALSE(devices[2].Default);

    // WAVE_MAPPER and the out-of-range numbers 3 and -7 resolve to 1, the default sink builtin;
    // valid numbers resolve to themselves.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{WAVE_MAPPER, 1}, {0, 0}, {1, 1},
                                                           {2, 2},           {3, 1}, {-7, 1}};
    for (const auto& [device, resolved] : cases) {
        EXPECT_EQ(ResolveDevice(device), resolved) << device;
    }
    // Once the server is gone the list is empty, and ResolveDevice returns its argument unchanged,
    // whether it is WAVE_MAPPER or a plain number.
    server.Stop();
    EXPECT_TRUE(ListDevices().empty());
    EXPECT_EQ(ResolveDevice(WAVE_MAPPER), WAVE_MAPPER);
    EXPECT_EQ(ResolveDevice(5), 5);
}

// The name generator uses KindName so each test's name shows which server kind it ran against.
INSTANTIATE_TEST_SUITE_P(Servers, WaveDevices, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });
