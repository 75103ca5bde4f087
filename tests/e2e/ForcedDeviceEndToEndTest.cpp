// The installed program holding an output forced while the world around it
// changes: the sound server restarted mid-alarm (PulseAudio keeping each
// output's volume by name, as a desktop's does), and outputs removed and
// added mid-alarm so that the forced output's number names another. Each
// time the forced output ends at its own volume, no other output is touched,
// and its record in Dormix.ini goes only once it is back.
#include "DateTime.h"
#include "InstalledProgram.h"
#include "Probes.h"
#include "TestAlarms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

const std::vector<std::uint32_t> kOwn = {52000, 52000};
const std::vector<std::uint32_t> kForced = {32768, 32768};

// An alarm with a sound of `seconds` due a few seconds from now, the override
// of 128 on `device`; the program started.
void StartWithAlarm(InstalledProgram& program, int device, double seconds) {
    WriteSine(program.File("long.wav"), seconds, 440.0);
    WriteBytes(program.File("Dormix.ini"),
               "[Options]\nDevice=" + std::to_string(device) + "\nVolume=128\nVolumeOverride=1\n");
    const TDateTime due = EpochMsToLocal((WallMs() / 1000 + 7) * 1000);
    WriteAlarmFile(program.File("Dormis.ini"),
                   {{"Long", due, {DayOfTheWeek(due) % 7}, true, program.File("long.wav")}});
    program.Start();
}

bool Recorded(const InstalledProgram& program, const std::string& sink) {
    const std::string settings = ReadBytes(program.File("Dormix.ini"));
    return settings.find("[Forced Device") != std::string::npos &&
           settings.find("Sink=" + sink + "\n") != std::string::npos;
}

} // namespace

TEST(ForcedDeviceEndToEnd, AServerRestartedMidAlarmGetsTheOutputBackAtItsOwnVolume) {
    InstalledProgram program({.sinks = 1, .memory = DeviceMemory::Restore});
    const std::string sink = program.Pulse()->SinkName(0);
    PulseClient().SetSinkVolume(sink, kOwn);
    StartWithAlarm(program, 0, 20);
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return PulseClient().SinkVolume(sink) == kForced; }, 30s))
        << "the override never came";
    ASSERT_TRUE(Recorded(program, sink));

    // Gone mid-alarm and back as a desktop's server comes back: the output
    // as the server kept it, at the override.
    program.Pulse()->Stop();
    program.Pulse()->Start();
    EXPECT_TRUE(WaitUntil([&] { return !Recorded(program, sink); }, 30s)) << "the record stayed";
    EXPECT_EQ(PulseClient().AwaitSinkVolume(sink, kOwn), kOwn);
    EXPECT_FALSE(PulseClient().SinkMuted(sink));
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_EQ(PulseClient().SinkVolume(sink), kOwn);
}

class ForcedDeviceOutputsEndToEnd : public testing::TestWithParam<ServerKind> {};

TEST_P(ForcedDeviceOutputsEndToEnd, OutputsChangedMidAlarmTouchNoOtherAndTheForcedOneReturnsBack) {
    InstalledProgram program({.sinks = 2, .server = GetParam(), .memory = DeviceMemory::Restore});
    PulseClient client;
    client.SetSinkVolume("s1", kOwn);
    StartWithAlarm(program, 1, 8);
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return client.SinkVolume("s1") == kForced; }, 30s))
        << "the override never came";

    // s1 goes and s3 comes: device 1 now names s3.
    client.UnloadSink("s1");
    client.LoadModule("module-null-sink", "sink_name=s3");
    ASSERT_TRUE(WaitUntil([&] { return client.Sinks().size() == 2; }, 30s));
    const std::vector<std::uint32_t> newcomer = client.SinkVolume("s3");
    // Over (cut off with its output, or played to its end where the server
    // moved it): the absent output's record stays.
    ASSERT_TRUE(WaitUntil([&] { return client.PlaybackStreams() == 0; }, 30s));
    EXPECT_TRUE(Recorded(program, "s1"));

    client.LoadModule("module-null-sink", "sink_name=s1");
    EXPECT_TRUE(WaitUntil([&] { return !Recorded(program, "s1"); }, 30s)) << "the record stayed";
    // Back as the server kept it, forced: put back.
    EXPECT_EQ(client.AwaitSinkVolume("s1", kOwn), kOwn);
    EXPECT_EQ(client.SinkVolume("s3"), newcomer);
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(Servers, ForcedDeviceOutputsEndToEnd, testing::ValuesIn(kBothServers),
                         [](const auto& info) { return KindName(info.param); });
