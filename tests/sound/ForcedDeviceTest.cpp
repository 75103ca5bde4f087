// Forced devices put back by their name, whatever the sound server and its
// outputs do while a sound holds one and after it: on a real private
// PulseAudio that keeps each output's volume by name (as a desktop's does)
// and on PipeWire, the keeper driven by the event loop as in the program.
#include "ForcedDeviceKeeper.h"
#include "ForcedDeviceRecord.h"
#include "Probes.h"
#include "PulseServer.h"
#include "SoundThread.h"
#include "TestFiles.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace dormix;
using namespace dormix::test;

namespace {

// The device's own volume, and what the override of 128 makes of it.
const std::vector<std::uint32_t> kOwn = {52000, 52000};
const std::vector<std::uint32_t> kForced = {32768, 32768};
constexpr std::int16_t kOverride = 128;
// Every wait ends as soon as the thing shows.
constexpr int kPatienceMs = 30000;

ForcedDevice OwnState(const std::string& sink) {
    return {{{kOwn[0], kOwn[1]}, {1, 2}, false, sink}, OverrideVolume(kOverride)};
}

std::vector<std::uint32_t> VolumeOf(const std::string& sink) {
    return PulseClient().SinkVolume(sink);
}

class ForcedDeviceTest : public testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override { ResumeSound(); }

    // Both servers keep an output's volume by its name while they run, for
    // when it returns; PulseAudio keeps it across its own restarts too.
    bool KeepsVolumesAcrossRestarts() const { return GetParam() == ServerKind::PulseAudio; }

    bool AwaitPutBack(const std::string& sink) {
        return QTest::qWaitFor([&] { return !Keeper_.Pending(sink); }, kPatienceMs);
    }

    // Plays a tone with the override on `device` on the sound's thread;
    // `whileForced` runs here once `sink` shows the override, then the sound
    // is waited for (the event loop running).
    void RingForced(std::int16_t device, const std::string& sink, double seconds,
                    const std::function<void()>& whileForced) {
        TAlarm alarm;
        alarm.SoundFile = Folder_.File("tone.wav");
        WriteSine(alarm.SoundFile, seconds, 440);
        std::atomic<bool> finished{false};
        SoundThread sound({device, kOverride, true}, alarm,
                          {{}, [&finished](PlayOutcome) { finished = true; }}, &Keeper_);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return finished || VolumeOf(sink) == kForced; }, kPatienceMs));
        ASSERT_FALSE(finished) << "the override never showed";
        whileForced();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, kPatienceMs));
    }

    // Brings `sink` back forced, as a server that kept it does. PipeWire sets
    // a returning output's kept volume a moment after it shows, and on a busy
    // machine may not yet have kept the state of one that went quickly: set
    // here as it would have been, whichever comes first.
    void ReturnForced(const std::string& sink) {
        Client_.LoadModule("module-null-sink", "sink_name=" + sink);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(Client_.Sinks(), sink) == 1; },
                                    kPatienceMs));
        Client_.SetSinkVolume(sink, kForced);
    }

    TempDir Folder_;
    PulseServer Server_{{{"s0", ""}, {"s1", ""}}, GetParam(), DeviceMemory::Restore};
    PulseClient Client_;
    ForcedDeviceKeeper Keeper_{Folder_.SettingsFile()};
};

} // namespace

TEST_P(ForcedDeviceTest, OutputsChangedMidSoundTheForcedOneIsPutBackWhenItReturnsNoOtherTouched) {
    Client_.SetSinkVolume("s1", kOwn);
    std::vector<std::uint32_t> newcomer;
    // Device 1 is s1; mid-sound s1 goes and s3 comes, so that 1 names s3.
    RingForced(1, "s1", 4, [&] {
        Client_.UnloadSink("s1");
        Client_.LoadModule("module-null-sink", "sink_name=s3");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Client_.Sinks().size() == 2; }, kPatienceMs));
        newcomer = Client_.SinkVolume("s3");
    });
    EXPECT_EQ(Client_.Sinks(), (std::vector<std::string>{"s0", "s3"}));
    EXPECT_EQ(Client_.SinkVolume("s3"), newcomer) << "another output was put back";
    // s1 is absent: its record stays, and the options tell it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Keeper_.Waiting() == std::vector<std::string>{"s1"}; },
                                kPatienceMs));
    ASSERT_TRUE(Keeper_.Pending("s1"));
    EXPECT_EQ(Keeper_.Pending("s1")->Before.Volume, kOwn);

    ReturnForced("s1");
    ASSERT_TRUE(AwaitPutBack("s1")) << "the record stayed";
    EXPECT_TRUE(Keeper_.Waiting().empty());
    // It came back forced, as the server kept it: now at its own volume.
    EXPECT_EQ(Client_.AwaitSinkVolume("s1", kOwn), kOwn);
    EXPECT_EQ(Client_.SinkVolume("s3"), newcomer);
}

// Where the test itself plays the server giving an output its kept state: on
// PulseAudio, which gives it before the output shows. PipeWire gives it at a
// moment of its own, which no test step can be ordered against.
class ForcedDeviceOrderedTest : public ForcedDeviceTest {};

TEST_P(ForcedDeviceOrderedTest,
       AnOutputMadeAnewMidSoundIsPutBackOnlyOnceTheServerHasGivenItItsKeptState) {
    Client_.SetSinkVolume("s1", kOwn);
    // Mid-sound s1 is made anew, and shows as it would before its server
    // gives it the state it kept for it.
    const std::vector<std::uint32_t> unsettled = {65536, 65536};
    RingForced(1, "s1", 3, [&] {
        Client_.UnloadSink("s1");
        Client_.LoadModule("module-null-sink", "sink_name=s1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(Client_.Sinks(), "s1") == 1; },
                                    kPatienceMs));
        Client_.SetSinkVolume("s1", unsettled);
    });
    // The sound wrote nothing to it, and the keeper does not take it as set
    // by the person while it may still be settling.
    EXPECT_EQ(VolumeOf("s1"), unsettled);
    ASSERT_TRUE(Keeper_.Pending("s1"));
    // The kept state arrives: put back over it.
    Client_.SetSinkVolume("s1", kForced);
    ASSERT_TRUE(AwaitPutBack("s1"));
    EXPECT_EQ(Client_.AwaitSinkVolume("s1", kOwn), kOwn);
}

TEST_P(ForcedDeviceTest, AnOutputAbsentAtStartKeepsItsRecordUntilItAppears) {
    // The server remembers s2 forced, as after a sound that ended with it gone.
    Client_.LoadModule("module-null-sink", "sink_name=s2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Client_.Sinks().size() == 3; }, kPatienceMs));
    // Removed once it shows forced: PipeWire shows another client's change a
    // moment after acknowledging it, and keeps what the output showed.
    Client_.SetSinkVolume("s2", kForced);
    ASSERT_EQ(Client_.AwaitSinkVolume("s2", kForced), kForced);
    Client_.UnloadSink("s2");
    // A run died with s0 and s2 forced; s2's record is in the single section
    // an older version wrote.
    Client_.SetSinkVolume("s0", kForced);
    ASSERT_EQ(Client_.AwaitSinkVolume("s0", kForced), kForced);
    WriteBytes(Folder_.SettingsFile(),
               "[Forced Device]\nSink=s2\nVolume=52000,52000\nPositions=1,2\nMuted=0\n"
               "Override=2147516416\n");
    ForcedDeviceRecord(Folder_.SettingsFile()).Record(OwnState("s0"));

    Keeper_.Check();
    ASSERT_TRUE(AwaitPutBack("s0"));
    EXPECT_EQ(Client_.AwaitSinkVolume("s0", kOwn), kOwn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Keeper_.Waiting() == std::vector<std::string>{"s2"}; },
                                kPatienceMs));
    EXPECT_TRUE(Keeper_.Pending("s2")) << "the record of an absent output went";

    ReturnForced("s2");
    ASSERT_TRUE(AwaitPutBack("s2"));
    EXPECT_EQ(Client_.AwaitSinkVolume("s2", kOwn), kOwn);
    EXPECT_TRUE(Keeper_.Waiting().empty());
}

TEST_P(ForcedDeviceTest, ASoundOnADeviceStillForcedPutsBackItsOwnVolumeNotTheOverride) {
    // A put-back that has not happened yet: s0 shows the override of an
    // earlier sound whose record is pending.
    Client_.SetSinkVolume("s0", kForced);
    ForcedDeviceRecord(Folder_.SettingsFile()).Record(OwnState("s0"));
    RingForced(0, "s0", 1, [] {});
    EXPECT_EQ(Client_.AwaitSinkVolume("s0", kOwn), kOwn);
    EXPECT_TRUE(AwaitPutBack("s0"));
    EXPECT_EQ(VolumeOf("s0"), kOwn);
}

TEST_P(ForcedDeviceTest, AServerRestartedMidSoundGetsTheDeviceBackAndOnlyThenTheRecordGoes) {
    Client_.SetSinkVolume("s0", kOwn);
    RingForced(0, "s0", 20, [&] { Server_.Stop(); });
    ASSERT_TRUE(Keeper_.Pending("s0"));
    // The volume the moment the record went.
    std::optional<std::vector<std::uint32_t>> whenRemoved;
    QObject::connect(&Keeper_, &ForcedDeviceKeeper::Changed, [&] {
        if (!whenRemoved && !Keeper_.Pending("s0"))
            whenRemoved = VolumeOf("s0");
    });
    Server_.Start();
    ASSERT_TRUE(AwaitPutBack("s0"));
    if (KeepsVolumesAcrossRestarts()) {
        // Back forced, as the server kept it: put back before the record went.
        EXPECT_EQ(whenRemoved, kOwn);
        EXPECT_EQ(VolumeOf("s0"), kOwn);
    } else {
        // Made afresh: not forced, and left as the server made it.
        EXPECT_NE(whenRemoved, kForced);
        EXPECT_NE(VolumeOf("s0"), kForced);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ForcedDeviceTest, testing::ValuesIn(kBothServers),
                         [](const auto& info) { return KindName(info.param); });
INSTANTIATE_TEST_SUITE_P(Servers, ForcedDeviceOrderedTest, testing::Values(ServerKind::PulseAudio),
                         [](const auto& info) { return KindName(info.param); });
