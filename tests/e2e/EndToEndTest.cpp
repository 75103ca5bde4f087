// One alarm from the alarm file to the speaker and back to the file: the
// installed program starts, its first tick arms the alarm, the sound comes
// four to five seconds after the due time, and closing the window writes both
// files. The sound libraries load with the first sound, not at start-up.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "Probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kLocale = "en_GB.UTF-8";

} // namespace

TEST(EndToEnd, InstalledProgramSoundsItsAlarmAndWritesBothFilesWhenClosed) {
    // Installed as a user installs it.
    InstalledProgram program({.locale = kLocale});
    const std::string ding = program.File("Sounds/ding.wav");
    ASSERT_TRUE(fs::exists(ding));

    // One alarm, due a few seconds after the start, written in the program's
    // locale; no settings file yet.
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    const std::int64_t dueEpochMs = (WallMs() / 1000 + 8) * 1000;
    const TDateTime due = EpochMsToLocal(dueEpochMs);
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(std::make_unique<TAlarm>());
    TAlarm& alarm = *alarms.back();
    alarm.Description = "End to end";
    alarm.Time = due;
    alarm.Enabled = true;
    alarm.Days = {};
    alarm.Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
    alarm.SoundFile = ding;
    SaveAlarmFile(program.File("Dormis.ini"), alarms);
    const std::string timeText = DateTimeToStr(due);

    MonitorRecorder recorder(program.Pulse()->MonitorName(0));
    ASSERT_NE(program.X().SelectionOwner("_NET_SYSTEM_TRAY_S0"), 0u);
    const std::int64_t monoAtWall = MonotonicNs();
    const std::int64_t wallAtMono = WallMs();
    program.Start();

    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u) << "no window named " << InstalledProgram::Caption();
    // Nothing plays before the first tick: the sound libraries are not loaded
    // for the first window.
    for (const char* library : {"libdormix_wave.so", "libpulse", "libsndfile"})
        EXPECT_FALSE(program.Maps(library)) << library << " loaded at start-up";

    // The sound: four to five seconds after the due time, and 0.5 s long.
    const std::int64_t dueMono = monoAtWall + (dueEpochMs - wallAtMono) * 1000000LL;
    while (MonotonicNs() < dueMono + 7'000'000'000LL)
        std::this_thread::sleep_for(100ms);
    Recording heard = recorder.Stop();
    heard.AnchorBefore(dueMono + 3'500'000'000LL);
    const auto first = heard.FirstAudible(1e-4f);
    const auto end = heard.EndOfAudible(1e-4f);
    ASSERT_TRUE(first && end) << "no sound on the default device";
    const double late = static_cast<double>(heard.TimeOfFrameNs(*first) - dueMono) / 1e9;
    RecordProperty("SoundLateMs", static_cast<int>(late * 1000));
    EXPECT_GE(late, 3.8);
    EXPECT_LE(late, 5.3);
    EXPECT_NEAR(static_cast<double>(*end - *first) / heard.Rate, 0.5, 0.1);
    // The sound came through the wave module, loaded with the sound libraries.
    for (const char* library : {"libdormix_wave.so", "libpulse", "libsndfile"})
        EXPECT_TRUE(program.Maps(library)) << library << " not loaded";

    // Closed the way a user does: the window manager's close.
    program.Close();
    ASSERT_TRUE(program.ExitsWith(0)) << "after its window was closed";

    const std::vector<std::string> alarmFile = {
        "[Dormi0]",
        "Description=End to end",
        "Time=" + timeText,
        "Enabled=1",
        std::string("Sunday=") + (alarm.Days[0] ? "1" : "0"),
        std::string("Monday=") + (alarm.Days[1] ? "1" : "0"),
        std::string("Tuesday=") + (alarm.Days[2] ? "1" : "0"),
        std::string("Wednesday=") + (alarm.Days[3] ? "1" : "0"),
        std::string("Thursday=") + (alarm.Days[4] ? "1" : "0"),
        std::string("Friday=") + (alarm.Days[5] ? "1" : "0"),
        std::string("Saturday=") + (alarm.Days[6] ? "1" : "0"),
        "SoundFile=" + ding,
    };
    EXPECT_EQ(ReadLines(program.File("Dormis.ini")), alarmFile);
    // The window came up at the default place and size, frame included, and
    // is written back so.
    const std::vector<std::string> settingsFile = {
        "[Form]",          "Top=100",          "Left=100",         "Height=400",
        "Width=500",       "Maximized=0",      "Minimized=0",      "[Options]",
        "Device=0",        "Volume=25",        "VolumeOverride=0", "RepeatSound=0",
        "RepeatMinutes=5", "SnoozeMinutes=10", "FadeInSeconds=0",  "LateMinutes=15",
        "[State]"};
    // Last, the moment the alarms were dealt with up to, for the next start.
    std::vector<std::string> settings = ReadLines(program.File("Dormix.ini"));
    ASSERT_EQ(settings.size(), settingsFile.size() + 1);
    EXPECT_TRUE(settings.back().starts_with("DealtWith=")) << settings.back();
    settings.pop_back();
    EXPECT_EQ(settings, settingsFile);
}
