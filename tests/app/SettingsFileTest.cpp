// The settings file alone: what it reads where the file holds nothing, what
// it keeps of a write, and that a write leaves the forced-device records be.
#include "SettingsFile.h"
#include "FileCapabilities.h"
#include "ForcedDeviceKeeper.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dormix {
namespace {

using test::ReadLines;
using test::TempDir;
using test::WriteBytes;

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SettingsFile, IsDormixIniInItsFolder) {
    TempDir dir;
    const SettingsFile file(dir.Path().string());
    EXPECT_EQ(file.Path(), dir.SettingsFile());
}

TEST(SettingsFile, WithoutAFileReadsTheDefaults) {
    TempDir dir;
    const SettingsFile::Contents read = SettingsFile(dir.Path().string()).Read();
    EXPECT_EQ(read.Placement.Top, 100);
    EXPECT_EQ(read.Placement.Left, 100);
    EXPECT_EQ(read.Placement.Height, 400);
    EXPECT_EQ(read.Placement.Width, 500);
    EXPECT_FALSE(read.Placement.Maximized);
    EXPECT_FALSE(read.Placement.Minimized);
    EXPECT_EQ(read.Audio.Device, 0);
    EXPECT_EQ(read.Audio.Volume, 25);
    EXPECT_FALSE(read.Audio.VolumeOverride);
    EXPECT_EQ(read.Audio.SnoozeMinutes, kSnoozeMinutes.Default);
}

TEST(SettingsFile, ReadsWhatItWrote) {
    TempDir dir;
    SettingsFile file(dir.Path().string());
    file.Write({-20, 3000, 123, 456, true, true}, {-1, 200, true});
    const SettingsFile::Contents read = SettingsFile(dir.Path().string()).Read();
    EXPECT_EQ(read.Placement.Top, -20);
    EXPECT_EQ(read.Placement.Left, 3000);
    EXPECT_EQ(read.Placement.Height, 123);
    EXPECT_EQ(read.Placement.Width, 456);
    EXPECT_TRUE(read.Placement.Maximized);
    EXPECT_TRUE(read.Placement.Minimized);
    EXPECT_EQ(read.Audio.Device, -1);
    EXPECT_EQ(read.Audio.Volume, 200);
    EXPECT_TRUE(read.Audio.VolumeOverride);
    const auto lines = ReadLines(dir.SettingsFile());
    EXPECT_TRUE(HasLine(lines, "[Form]"));
    EXPECT_TRUE(HasLine(lines, "Top=-20"));
    EXPECT_TRUE(HasLine(lines, "[Options]"));
    EXPECT_TRUE(HasLine(lines, "VolumeOverride=1"));
}

TEST(SettingsFile, DeviceAndVolumeKeepTheLow16BitsOfTheNumberStored) {
    TempDir dir;
    WriteBytes(dir.SettingsFile(), "[Options]\nDevice=65537\nVolume=131071\n");
    const SettingsFile::Contents read = SettingsFile(dir.Path().string()).Read();
    EXPECT_EQ(read.Audio.Device, 1);
    EXPECT_EQ(read.Audio.Volume, -1);
}

TEST(SettingsFile, ReadsTheOptionsByTheirKeysAndKeepsThemAtAWrite) {
    TempDir dir;
    WriteBytes(dir.SettingsFile(),
               "[Options]\nSnoozeMinutes=7\nRepeatSound=1\nFadeInSeconds=999\n");
    SettingsFile file(dir.Path().string());
    const SettingsFile::Contents read = file.Read();
    EXPECT_EQ(read.Audio.SnoozeMinutes, 7);
    EXPECT_TRUE(read.Audio.RepeatSound);
    EXPECT_EQ(read.Audio.FadeInSeconds, kFadeInSeconds.Default);
    file.Write(read.Placement, read.Audio);
    EXPECT_TRUE(HasLine(ReadLines(dir.SettingsFile()), "SnoozeMinutes=7"));
}

TEST(SettingsFile, AWriteLeavesTheForcedDeviceRecordsAsTheyAre) {
    TempDir dir;
    SettingsFile file(dir.Path().string());
    ForcedDevice forced;
    forced.Before.Sink = "dormix_test_sink";
    forced.Override = 6400;
    file.Keeper().Record(forced);
    file.Write({}, {});
    ASSERT_TRUE(file.Keeper().Pending("dormix_test_sink").has_value());
    EXPECT_EQ(file.Keeper().Pending("dormix_test_sink")->Override, 6400u);
    EXPECT_TRUE(HasLine(ReadLines(dir.SettingsFile()), "[Form]"));
}

TEST(SettingsFile, AWriteThatCannotBeMadeThrowsWithThePath) {
    TempDir dir;
    SettingsFile file(dir.Path().string());
    ASSERT_TRUE(test::DropFileCapabilities());
    ASSERT_EQ(chmod(dir.Path().c_str(), 0500), 0);
    try {
        file.Write({}, {});
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.SettingsFile());
    }
    ASSERT_EQ(chmod(dir.Path().c_str(), 0700), 0);
}

} // namespace
} // namespace dormix
