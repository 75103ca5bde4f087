// The settings file alone: what it reads where the file holds nothing or a
// bad option, what it keeps of a write, and that a write leaves the
// forced-device records be.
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

// Exact whole-line match, so "Top=-20" would not match "Top=-200" or a line with trailing blanks;
// the order of keys is checked only by the exact Options comparison further down.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The path is compared with the one the temporary-folder helper names, so the file name the
// settings class builds and the helper's must stay the same.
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
    // Values are given in the order the checks below read them back: Top, Left, Height, Width,
    // Maximized, Minimized, then Device, Volume, VolumeOverride. A negative Top and a Left of 3000
    // show that neither write nor read clamps the position.
    file.Write({-20, 3000, 123, 456, true, true}, {-1, 200, true});
    // A second SettingsFile does the reading, so the values must come from disk and not from
    // anything the writer holds.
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
    // Worked numbers: 65537 is 0x10001, whose low 16 bits are 1; 131071 is 0x1FFFF, whose low 16
    // bits, 0xFFFF, read as a signed 16-bit value give -1.
    WriteBytes(dir.SettingsFile(), "[Options]\nDevice=65537\nVolume=131071\n");
    const SettingsFile::Contents read = SettingsFile(dir.Path().string()).Read();
    EXPECT_EQ(read.Audio.Device, 1);
    EXPECT_EQ(read.Audio.Volume, -1);
}

TEST(SettingsFile, ReadsTheOptionsByTheirKeysAndKeepsThemAtAWrite) {
    TempDir dir;
    // FadeInSeconds=999 is above 60, the highest fade-in the other tests accept, so it falls back
    // to its default while the keys around it are still read.
    WriteBytes(dir.SettingsFile(),
               "[Options]\nSnoozeMinutes=7\nRepeatSound=1\nFadeInSeconds=999\n");
    SettingsFile file(dir.Path().string());
    const SettingsFile::Contents read = file.Read();
    EXPECT_EQ(read.Audio.SnoozeMinutes, 7);
    EXPECT_TRUE(read.Audio.RepeatSound);
    EXPECT_EQ(read.Audio.FadeInSeconds, kFadeInSeconds.Default);
    // Writing back what was read must keep SnoozeMinutes under the same key, so a key renamed on
    // only one side would fail here.
    file.Write(read.Placement, read.Audio);
    EXPECT_TRUE(HasLine(ReadLines(dir.SettingsFile()), "SnoozeMinutes=7"));
}

TEST(SettingsFile, WritesEveryOptionUnderItsKeyAndReadsItBack) {
    // The two ends of each range that the bad-option cases below also bound: RepeatMinutes and
    // SnoozeMinutes 1 to 60, FadeInSeconds 0 to 60, LateMinutes 0 to 1440.
    TAudioSettings highest;
    highest.RepeatSound = true;
    highest.RepeatMinutes = 60;
    highest.SnoozeMinutes = 60;
    highest.FadeInSeconds = 60;
    highest.LateMinutes = 1440;
    TAudioSettings lowest;
    lowest.RepeatSound = false;
    lowest.RepeatMinutes = 1;
    lowest.SnoozeMinutes = 1;
    lowest.FadeInSeconds = 0;
    lowest.LateMinutes = 0;
    TempDir dir;
    SettingsFile file(dir.Path().string());
    for (const TAudioSettings& written : {highest, lowest}) {
        SCOPED_TRACE(written.RepeatSound ? "highest" : "lowest");
        // The same SettingsFile writes twice; the second write must replace the first pass's
        // values, which the exact line list after the loop confirms.
        file.Write({}, written);
        const TAudioSettings read = SettingsFile(dir.Path().string()).Read().Audio;
        EXPECT_EQ(read.RepeatSound, written.RepeatSound);
        EXPECT_EQ(read.RepeatMinutes, written.RepeatMinutes);
        EXPECT_EQ(read.SnoozeMinutes, written.SnoozeMinutes);
        EXPECT_EQ(read.FadeInSeconds, written.FadeInSeconds);
        EXPECT_EQ(read.LateMinutes, written.LateMinutes);
    }
    const std::vector<std::string> lines = ReadLines(dir.SettingsFile());
    // Everything from "[Options]" to the end of the file; without that header find returns end and
    // the vector is empty, so the comparison fails rather than crashes.
    const std::vector<std::string> options(std::find(lines.begin(), lines.end(), "[Options]"),
                                           lines.end());
    // Exact order and nothing extra, with [Options] as the last section. Device, Volume and
    // VolumeOverride were never set on lowest, so these lines show what a default-built
    // TAudioSettings holds: 0, 25 and 0.
    const std::vector<std::string> expected = {
        "[Options]",        "Device=0",        "Volume=25",
        "VolumeOverride=0", "RepeatSound=0",   "RepeatMinutes=1",
        "SnoozeMinutes=1",  "FadeInSeconds=0", "LateMinutes=0"};
    EXPECT_EQ(options, expected);
}

TEST(SettingsFile, ABadOptionGivesItsDefaultAndNothingElseIsLost) {
    struct Case {
        const char* what;
        const char* options; // the lines of [Options]
        bool repeat;
        std::int32_t repeatMinutes, snooze, fadeIn, late;
    };
    // The defaults are those of the "every one bad" row: RepeatSound false, RepeatMinutes 5,
    // SnoozeMinutes 10, FadeInSeconds 0, LateMinutes 15. Only 1 counts as a true flag (yes, 2 and
    // -1 give false), and a $ prefix is read as hex: $5A0 is 5*256 + 10*16 = 1440, the highest
    // LateMinutes allowed.
    const Case cases[] = {
        {"all good",
         "RepeatSound=1\nRepeatMinutes=30\nSnoozeMinutes=3\nFadeInSeconds=20\n"
         "LateMinutes=600\n",
         true, 30, 3, 20, 600},
        {"repeat not a flag", "RepeatSound=yes\nRepeatMinutes=30\n", false, 30, 10, 0, 15},
        {"repeat 2", "RepeatSound=2\nSnoozeMinutes=3\n", false, 5, 3, 0, 15},
        {"repeat minutes 0", "RepeatSound=1\nRepeatMinutes=0\n", true, 5, 10, 0, 15},
        {"repeat minutes 61", "RepeatMinutes=61\nFadeInSeconds=5\n", false, 5, 10, 5, 15},
        {"snooze empty", "SnoozeMinutes=\nLateMinutes=0\n", false, 5, 10, 0, 0},
        {"snooze negative", "SnoozeMinutes=-10\n", false, 5, 10, 0, 15},
        {"snooze beyond 32 bits", "SnoozeMinutes=4294967306\n", false, 5, 10, 0, 15},
        {"fade-in 61", "FadeInSeconds=61\nSnoozeMinutes=60\n", false, 5, 60, 0, 15},
        {"fade-in with a unit", "FadeInSeconds=10s\n", false, 5, 10, 0, 15},
        {"late a day and a minute", "LateMinutes=1441\nRepeatMinutes=1\n", false, 1, 10, 0, 15},
        {"late with a control byte", "LateMinutes=15\x01\n", false, 5, 10, 0, 15},
        {"late in hex", "LateMinutes=$5A0\n", false, 5, 10, 0, 1440},
        {"every one bad",
         "RepeatSound=-1\nRepeatMinutes=x\nSnoozeMinutes=0\n"
         "FadeInSeconds=-1\nLateMinutes=99999\n",
         false, 5, 10, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The case's lines sit between Device and Volume in one section, with a comment line, an
        // unknown key and a further section around them, so one bad value is shown neither to stop
        // the keys after it being read nor to drop lines the writer does not own.
        const std::string before = "; mine\n[Form]\nTop=-20\nWidth=640\n[Options]\nDevice=2\n" +
                                   std::string(c.options) + "Volume=200\nVolumeOverride=1\n" +
                                   "Foreign=kept\n[Other]\nA=1\n";
        WriteBytes(dir.SettingsFile(), before);
        SettingsFile file(dir.Path().string());
        const SettingsFile::Contents read = file.Read();
        EXPECT_EQ(read.Audio.RepeatSound, c.repeat);
        EXPECT_EQ(read.Audio.RepeatMinutes, c.repeatMinutes);
        EXPECT_EQ(read.Audio.SnoozeMinutes, c.snooze);
        EXPECT_EQ(read.Audio.FadeInSeconds, c.fadeIn);
        EXPECT_EQ(read.Audio.LateMinutes, c.late);
        // Nothing else is lost: the keys around the bad one are read ...
        EXPECT_EQ(read.Placement.Top, -20);
        EXPECT_EQ(read.Placement.Width, 640);
        EXPECT_EQ(read.Audio.Device, 2);
        EXPECT_EQ(read.Audio.Volume, 200);
        EXPECT_TRUE(read.Audio.VolumeOverride);
        // ... and a write puts the values in use in place of the bad ones and
        // keeps the lines that are not its own.
        file.Write(read.Placement, read.Audio);
        const std::vector<std::string> lines = ReadLines(dir.SettingsFile());
        // Only presence is checked, not position, so these checks hold wherever in its section the
        // writer puts each key.
        for (const std::string& line :
             {std::string("; mine"), std::string("Foreign=kept"), std::string("[Other]"),
              std::string("A=1"), "RepeatSound=" + std::to_string(c.repeat ? 1 : 0),
              "RepeatMinutes=" + std::to_string(c.repeatMinutes),
              "SnoozeMinutes=" + std::to_string(c.snooze),
              "FadeInSeconds=" + std::to_string(c.fadeIn), "LateMinutes=" + std::to_string(c.late)})
            EXPECT_TRUE(HasLine(lines, line)) << line;
    }
}

// A record made through the file's keeper before Write must still be pending afterwards with the
// same Override, and the write itself must still happen.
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

// Capabilities are dropped first, and the assert makes sure they were; mode 0500 then leaves the
// folder readable and enterable but not writable by its owner, so the settings file cannot be
// created there. The message must name the full settings file path.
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

TEST(SettingsFile, KeepsTheRunStateInItsOwnSectionAndLeavesOutWhatItCannotRead) {
    TempDir dir;
    WriteBytes(dir.SettingsFile(), "[Options]\nSnoozeMinutes=7\n[State]\nOld=1\n");
    SettingsFile file(dir.Path().string());
    // 2026-12-13 22:05:07 UTC.
    const std::int64_t moment = 1797199507000;
    // Snoozes are passed with the later due time first, and the read below expects that order
    // back, so list order is kept rather than sorted by time.
    file.WriteState({moment, {{moment + 60000, "Dormi3"}, {moment, "Dormi0"}}});
    const RunState read = file.ReadState();
    EXPECT_EQ(read.DealtWithMs, moment);
    ASSERT_EQ(read.Snoozes.size(), 2U);
    EXPECT_EQ(read.Snoozes[0].DueMs, moment + 60000);
    EXPECT_EQ(read.Snoozes[0].Section, "Dormi3");
    EXPECT_EQ(read.Snoozes[1].Section, "Dormi0");
    const auto lines = ReadLines(dir.SettingsFile());
    EXPECT_TRUE(HasLine(lines, "SnoozeMinutes=7"));
    EXPECT_FALSE(HasLine(lines, "Old=1")) << "the section is replaced as a whole";
    // Writing the state must not disturb the options: a full Read still finds SnoozeMinutes=7.
    EXPECT_EQ(file.Read().Audio.SnoozeMinutes, 7);

    struct Case {
        const char* what;
        const char* state; // the lines of [State]
        bool dealtWith;
        std::size_t snoozes;
    };
    // DealtWith needs a time offset, either +hh:mm or Z, and a bad DealtWith does not stop a good
    // Snooze1 from being read. Snooze keys are counted up from Snooze1 and stop at the first
    // missing number, so Snooze3 without Snooze2 is not read; an entry with an empty section or a
    // bad time is not kept.
    const Case cases[] = {
        {"none: a file from before", "", false, 0},
        {"good", "DealtWith=2026-12-13T23:05:07+01:00\nSnooze1=2026-12-13T23:10:07Z,Dormi1\n", true,
         1},
        {"not a moment", "DealtWith=yesterday\nSnooze1=2026-12-13T23:10:07Z,Dormi1\n", false, 1},
        {"moment without offset", "DealtWith=2026-12-13T23:05:07\n", false, 0},
        {"snooze without section", "Snooze1=2026-12-13T23:10:07Z,\nSnooze2=x,Dormi1\n", false, 0},
        {"numbered with a gap",
         "Snooze1=2026-12-13T23:10:07Z,Dormi1\nSnooze3=2026-12-13T23:10:07Z,Dormi2\n", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the whole file with only a [State] section, and the same SettingsFile
        // then reads it, so ReadState goes to disk at every call.
        WriteBytes(dir.SettingsFile(), "[State]\n" + std::string(c.state));
        const RunState state = file.ReadState();
        EXPECT_EQ(state.DealtWithMs.has_value(), c.dealtWith);
        EXPECT_EQ(state.Snoozes.size(), c.snoozes);
    }
}

} // namespace
} // namespace dormix
