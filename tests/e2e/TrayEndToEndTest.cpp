// The installed program in a program with a notification area (trayer),
// driven as a user drives it: minimising hides it to the tray, a double click
// on the icon and the icon's menu bring it back, the menu's Options and Exit
// work, Exit saves both files as the close box does, and a program closed
// while hidden hides itself again about a second after the next start.
// Without a notification area the start-up ends with an error box.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kTitle = "Dormix - The Alarm Scheduler";

using Clock = std::chrono::steady_clock;

// Two alarms, with a sound file that never gets played in these tests.
void WriteAlarms(const InstalledProgram& program) {
    std::vector<std::unique_ptr<TAlarm>> alarms;
    for (const char* description : {"Wake up", "Tea"}) {
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = description;
        alarm->Time = EncodeDateTime(2003, 3, 1, 7, 30, 0);
        alarm->Enabled = false;
        alarm->Days = {false, true, false, true, false, true, false};
        alarm->SoundFile = "/nonexistent/alarm.wav";
        alarms.push_back(std::move(alarm));
    }
    SaveAlarmFile(program.File("Dormis.ini"), alarms);
}

} // namespace

TEST(TrayEndToEnd, MinimiseHidesToTheTrayAndTheIconBringsItBack) {
    InstalledProgram program;
    WriteAlarms(program);
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_NE(program.TrayIcon(), 0u) << "no icon in the notification area";

    // Minimise, then a left double click on the icon.
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return program.HiddenToTray(window); }))
        << "a window of the program is still mapped";
    // A single left click does nothing.
    program.ClickTrayIcon("1", 1);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(program.X().Mapped(window));
    program.ClickTrayIcon("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return program.X().Mapped(window); }))
        << "double click did not restore";

    // Minimise again; the menu's Restore.
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return program.HiddenToTray(window); }));
    program.TrayMenu("Restore");
    EXPECT_TRUE(WaitUntil([&] { return program.X().Mapped(window); })) << "Restore did not restore";

    // The menu's Options opens the options dialog; Escape closes it.
    program.TrayMenu("Options");
    EXPECT_TRUE(WaitUntil([&] { return program.X().Visible("Dormix Options"); }))
        << "Options did not open the options dialog";
    program.X().Run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return !program.X().Visible("Dormix Options"); }));

    program.TrayMenu("Exit");
    EXPECT_TRUE(program.ExitsWith(0));
}

TEST(TrayEndToEnd, ExitSavesBothFilesExactlyAsTheCloseBox) {
    std::map<std::string, std::string> files[2];
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "Exit" : "close box");
        InstalledProgram program;
        WriteAlarms(program);
        program.Start();
        ASSERT_NE(program.WaitForMainWindow(), 0u);
        ASSERT_NE(program.TrayIcon(), 0u);
        if (byExit)
            program.TrayMenu("Exit");
        else
            program.Close();
        ASSERT_TRUE(program.ExitsWith(0));
        for (const char* name : {"Dormis.ini", "Dormix.ini"})
            files[byExit][name] = ReadBytes(program.File(name));
    }
    EXPECT_NE(files[0]["Dormis.ini"].find("Description=Tea"), std::string::npos);
    EXPECT_NE(files[0]["Dormix.ini"].find("Minimized=0"), std::string::npos);
    EXPECT_EQ(files[1]["Dormis.ini"], files[0]["Dormis.ini"]);
    EXPECT_EQ(files[1]["Dormix.ini"], files[0]["Dormix.ini"]);
}

TEST(TrayEndToEnd, ClosedWhileHiddenItStartsShownAndHidesAboutASecondLater) {
    InstalledProgram program;
    WriteAlarms(program);
    program.Start();
    unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return program.HiddenToTray(window); }));
    program.TrayMenu("Exit");
    ASSERT_TRUE(program.ExitsWith(0));
    EXPECT_NE(ReadBytes(program.File("Dormix.ini")).find("Minimized=1"), std::string::npos);

    program.Start();
    window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u) << "the window was not shown at start";
    const auto shown = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return program.HiddenToTray(window); }, 5s))
        << "it did not hide itself";
    const auto shownMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shown).count();
    RecordProperty("ShownMs", static_cast<int>(shownMs));
    EXPECT_LE(shownMs, 2500);

    // Once only: brought back, it stays.
    program.ClickTrayIcon("1", 2);
    ASSERT_TRUE(WaitUntil([&] { return program.X().Mapped(window); }));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(program.X().Mapped(window));
    program.Close();
    ASSERT_TRUE(program.ExitsWith(0));
    EXPECT_NE(ReadBytes(program.File("Dormix.ini")).find("Minimized=0"), std::string::npos);
}

TEST(TrayEndToEnd, WithoutANotificationAreaStartUpEndsWithTheErrorBox) {
    InstalledProgram program({.trayHost = false});
    ASSERT_EQ(program.X().SelectionOwner("_NET_SYSTEM_TRAY_S0"), 0u);
    program.Start();
    const unsigned long box = program.X().WaitForWindow(kTitle, 15s);
    ASSERT_NE(box, 0u) << "no message box captioned " << kTitle;
    // No main window came up.
    EXPECT_FALSE(program.X().Visible(InstalledProgram::Caption()));
    program.X().Run({"xdotool", "windowactivate", "--sync", std::to_string(box)});
    program.X().Run({"xdotool", "key", "Return"});
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_FALSE(fs::exists(program.File("Dormix.ini")));
}
