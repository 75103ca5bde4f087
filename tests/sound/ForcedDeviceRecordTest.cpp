// The records of forced devices in the settings file: one per device, an
// older one never replaced, the single section of an older file read too,
// and the rest of the file left as it was.
#include "ForcedDeviceRecord.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dormix;
using namespace dormix::test;

namespace {

ForcedDevice Device(const std::string& sink, std::uint32_t volume, bool muted = false) {
    return {{{volume, volume + 1}, {1, 2}, muted, sink}, 0x80008000};
}

std::vector<std::string> Sinks(const std::vector<ForcedDevice>& devices) {
    std::vector<std::string> sinks;
    for (const ForcedDevice& device : devices)
        sinks.push_back(device.Before.Sink);
    return sinks;
}

} // namespace

TEST(ForcedDeviceRecord, OneRecordPerDeviceAndAnOlderOneIsNeverReplaced) {
    TempDir folder;
    const std::string file = folder.File("Dormix.ini");
    WriteBytes(file, "[Options]\nDevice=1\n");
    ForcedDeviceRecord record(file);
    record.Record(Device("s0", 52000, true));
    record.Record(Device("s1", 40000));
    // A second sound forcing s0 before it was put back: s0's own state is
    // still the one noted first.
    record.Record(Device("s0", 32768));

    EXPECT_EQ(Sinks(record.Pending()), (std::vector<std::string>{"s0", "s1"}));
    const auto s0 = record.Find("s0");
    ASSERT_TRUE(s0);
    EXPECT_EQ(s0->Before.Volume, (std::vector<std::uint32_t>{52000, 52001}));
    EXPECT_EQ(s0->Before.Positions, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(s0->Before.Muted);
    EXPECT_EQ(s0->Override, 0x80008000u);

    record.Remove("s0");
    EXPECT_FALSE(record.Find("s0"));
    ASSERT_TRUE(record.Find("s1"));
    EXPECT_EQ(record.Find("s1")->Before.Volume, (std::vector<std::uint32_t>{40000, 40001}));
    // A new record of s0 takes a free section; s1's stays where it was.
    record.Record(Device("s0", 30000));
    EXPECT_EQ(Sinks(record.Pending()), (std::vector<std::string>{"s0", "s1"}));
    record.Remove("s1");
    record.Remove("s0");
    EXPECT_TRUE(record.Pending().empty());
    EXPECT_EQ(ReadBytes(file), "[Options]\nDevice=1\n");
}

TEST(ForcedDeviceRecord, TheSingleSectionOfAnOlderFileIsOneMoreRecord) {
    TempDir folder;
    const std::string file = folder.File("Dormix.ini");
    const std::string older = "[Forced Device]\nSink=headset\nVolume=70000,52000\nPositions=1,2\n"
                              "Muted=1\nOverride=2147516416\n";
    WriteBytes(file, "[Form]\nTop=5\n" + older + "[Options]\nVolume=128\n");
    ForcedDeviceRecord record(file);
    record.Record(Device("s0", 52000));
    record.Record(Device("headset", 1000));

    EXPECT_EQ(Sinks(record.Pending()), (std::vector<std::string>{"headset", "s0"}));
    const auto headset = record.Find("headset");
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->Before.Volume, (std::vector<std::uint32_t>{70000, 52000}));
    EXPECT_TRUE(headset->Before.Muted);
    EXPECT_EQ(headset->Override, 0x80008000u);

    record.Remove("headset");
    EXPECT_EQ(Sinks(record.Pending()), (std::vector<std::string>{"s0"}));
    record.Remove("s0");
    EXPECT_EQ(ReadBytes(file), "[Form]\nTop=5\n[Options]\nVolume=128\n");
}

TEST(ForcedDeviceRecord, ARecordThatDoesNotReadWholeIsNotOffered) {
    const char* const broken[] = {
        "[Forced Device 1]\nVolume=1,2\nPositions=1,2\nOverride=5\n",            // no sink
        "[Forced Device 1]\nSink=s0\nVolume=1,x\nPositions=1,2\nOverride=5\n",   // a volume
        "[Forced Device 1]\nSink=s0\nVolume=1,2\nPositions=1,2\nOverride=5,6\n", // the override
        "[Forced Device 1]\nSink=s0\nVolume=1,2\nPositions=1,2\n",               // no override
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        TempDir folder;
        WriteBytes(folder.File("Dormix.ini"), text);
        ForcedDeviceRecord record(folder.File("Dormix.ini"));
        EXPECT_TRUE(record.Pending().empty());
        // Nor does it take the place of a new one.
        record.Record(Device("s1", 100));
        EXPECT_EQ(Sinks(record.Pending()), (std::vector<std::string>{"s1"}));
    }
}
