// The installed program in a program with a notification area (trayer),
// driven as a user drives it: minimising hides it to the tray, a double click
// on the icon and the icon's menu bring it back, the menu's Options and Exit
// work, Exit saves both files as the close box does, and a program closed
// while hidden hides itself again about a second after the next start.
// Without a notification area the start-up ends with an error box. The tray
// paths run against an XEmbed host (trayer) and a StatusNotifierItem host
// (xfce4-panel, clicked over D-Bus as the panel clicks); a dialog open when
// the program is hidden comes back with what was typed in it. Started by the
// autostart entry before the panel, its icon goes to the panel's
// StatusNotifierItem host once the panel comes.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "TrayDesktop.h"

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
    // But for the moment of each close, which the next start counts from.
    EXPECT_NE(files[0]["Dormix.ini"].find("\nDealtWith="), std::string::npos);
    EXPECT_EQ(SetAside(files[1]["Dormix.ini"], "DealtWith"),
              SetAside(files[0]["Dormix.ini"], "DealtWith"));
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

// Started by the autostart entry while the session bus is up but the panel is
// not, it waits; once the panel comes, its icon is registered with the panel
// as a StatusNotifierItem (not embedded as an XEmbed window, which the panel
// would also take), and the panel's activation restores.
TEST(TrayEndToEnd, AutostartedBeforeAStatusNotifierHostItRegistersWithItOnceItComes) {
    TrayDesktop desktop(TrayHost::StatusNotifier, PanelStart::Later);
    InstalledProgram& program = desktop.Program();
    WriteAlarms(program);
    program.Start({"--autostart"});
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
        ASSERT_FALSE(program.X().Visible(kTitle)) << "the message came without waiting";
        ASSERT_FALSE(program.X().Visible(InstalledProgram::Caption()));
        ASSERT_TRUE(program.Running());
        std::this_thread::sleep_for(200ms);
    }
    desktop.StartPanel();
    const unsigned long window = program.WaitForMainWindow(20s);
    ASSERT_NE(window, 0u) << "it did not start once the panel came";
    const auto item = desktop.Sni().WaitForItem(15s);
    ASSERT_TRUE(item.has_value()) << "the icon was not registered with the panel's watcher";
    EXPECT_EQ(desktop.Sni().Bus().OwnerPid(item->Service), program.Pid())
        << "the registered item is not the program's: " << item->Service;
    EXPECT_FALSE(program.X().Visible(kTitle));

    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return desktop.HiddenToTray(window); }))
        << "a window of the program is still mapped";
    ASSERT_TRUE(desktop.Sni().Activate(*item));
    EXPECT_TRUE(WaitUntil([&] { return program.X().Mapped(window); }))
        << "the panel's activation did not restore";
    ASSERT_TRUE(desktop.Sni().ClickMenuEntry(*item, "Exit"));
    EXPECT_TRUE(program.ExitsWith(0));
}

TEST(TrayEndToEnd, OnAStatusNotifierHostItsActivationRestoresAndItsMenuWorks) {
    TrayDesktop desktop(TrayHost::StatusNotifier);
    InstalledProgram& program = desktop.Program();
    WriteAlarms(program);
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    const StatusNotifierItem item = desktop.Item();
    // The menu the panel shows is the program's tray menu.
    const auto entries = desktop.Sni().MenuEntries(item);
    for (const char* label : {"Restore", "Options", "Exit"})
        EXPECT_EQ(entries.count(label), 1u) << label;

    // Minimise, then the panel's primary click on the icon.
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return desktop.HiddenToTray(window); }))
        << "a window of the program is still mapped";
    ASSERT_TRUE(desktop.Sni().Activate(item));
    EXPECT_TRUE(WaitUntil([&] { return program.X().Mapped(window); }))
        << "the host's activation did not restore";
    // Activated while shown, it stays shown.
    ASSERT_TRUE(desktop.Sni().Activate(item));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program.X().Mapped(window));

    // The menu's Restore, through the panel's menu.
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return desktop.HiddenToTray(window); }));
    ASSERT_TRUE(desktop.Sni().ClickMenuEntry(item, "Restore"));
    EXPECT_TRUE(WaitUntil([&] { return program.X().Mapped(window); })) << "Restore did not restore";

    // Options opens the options dialog; Escape closes it.
    ASSERT_TRUE(desktop.Sni().ClickMenuEntry(item, "Options"));
    const unsigned long options = program.X().WaitForWindow("Dormix Options", 10s);
    ASSERT_NE(options, 0u) << "Options did not open the options dialog";
    program.X().Run({"xdotool", "windowactivate", "--sync", std::to_string(options)});
    program.X().Run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return !program.X().Visible("Dormix Options"); }));

    // Exit while hidden saves both files and ends the program.
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return desktop.HiddenToTray(window); }));
    ASSERT_TRUE(desktop.Sni().ClickMenuEntry(item, "Exit"));
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_NE(ReadBytes(program.File("Dormis.ini")).find("Description=Tea"), std::string::npos);
    EXPECT_NE(ReadBytes(program.File("Dormix.ini")).find("Minimized=1"), std::string::npos);
}

// What happens to a half-typed alarm editor hidden with the program.
enum class AfterHiding { RestoreAndOk, ExitFromTheTray };

struct EditorCase {
    TrayHost host;
    AfterHiding after;
    // The first alarm's description in the alarm file at the end.
    const char* saved;
};

void PrintTo(const EditorCase& c, std::ostream* out) {
    *out << TrayHostName(c.host) << ", "
         << (c.after == AfterHiding::RestoreAndOk ? "restored and OK" : "Exit while hidden");
}

class EditorHidden : public testing::TestWithParam<EditorCase> {};

TEST_P(EditorHidden, TheEditorComesBackAsItWasOrEndsCancelled) {
    const EditorCase c = GetParam();
    SCOPED_TRACE(TrayHostName(c.host));
    TrayDesktop desktop(c.host);
    InstalledProgram& program = desktop.Program();
    WriteAlarms(program);
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    if (c.host == TrayHost::StatusNotifier)
        desktop.Item();
    else
        ASSERT_NE(program.TrayIcon(), 0u);

    // The first alarm's row, double-clicked: the editor on "Wake up".
    program.X().Run({"xdotool", "mousemove", "--window", std::to_string(window), "80", "52",
                     "click", "--repeat", "2", "--delay", "80", "1"});
    const unsigned long editor = program.X().WaitForWindow("AlarmOptions", 10s);
    ASSERT_NE(editor, 0u) << "the alarm editor did not come up";
    program.X().ClickAt(editor, 180, 34); // the description
    program.X().Run({"xdotool", "key", "ctrl+a"});
    program.X().Run({"xdotool", "type", "--delay", "30", "Half typed"});

    // The main window minimised while the editor is open.
    program.X().Minimize(window);
    ASSERT_TRUE(WaitUntil([&] { return desktop.HiddenToTray(window); }))
        << "a window of the program is still mapped";
    EXPECT_FALSE(program.X().Visible("AlarmOptions"));
    std::this_thread::sleep_for(500ms);

    if (c.after == AfterHiding::ExitFromTheTray) {
        // The open editor ends as cancelled, and the program as by Exit.
        ASSERT_TRUE(desktop.HostMenu("Exit"));
        ASSERT_TRUE(program.ExitsWith(0));
    } else {
        desktop.PrimaryClick();
        ASSERT_TRUE(WaitUntil([&] { return program.X().Mapped(window); })) << "not restored";
        ASSERT_TRUE(WaitUntil([&] { return program.X().Visible("AlarmOptions"); }))
            << "the editor did not come back";
        // Still modal: the main window takes no input; the editor's OK.
        program.X().ClickAt(editor, 269, 291);
        ASSERT_TRUE(WaitUntil([&] { return !program.X().Visible("AlarmOptions"); }))
            << "OK did not close the editor";
        program.Close();
        ASSERT_TRUE(program.ExitsWith(0));
    }
    const std::string alarms = ReadBytes(program.File("Dormis.ini"));
    const auto first = alarms.find("Description=");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(alarms.substr(first, alarms.find('\n', first) - first),
              std::string("Description=") + c.saved);
    EXPECT_NE(alarms.find("Description=Tea"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    TrayEndToEnd, EditorHidden,
    testing::Values(EditorCase{.host = TrayHost::XEmbed,
                               .after = AfterHiding::RestoreAndOk,
                               .saved = "Half typed"},
                    EditorCase{.host = TrayHost::StatusNotifier,
                               .after = AfterHiding::RestoreAndOk,
                               .saved = "Half typed"},
                    EditorCase{.host = TrayHost::StatusNotifier,
                               .after = AfterHiding::ExitFromTheTray,
                               .saved = "Wake up"}),
    [](const testing::TestParamInfo<EditorCase>& info) {
        return std::string(info.param.host == TrayHost::XEmbed ? "XEmbed" : "StatusNotifier") +
               (info.param.after == AfterHiding::RestoreAndOk ? "RestoreAndOk" : "ExitWhileHidden");
    });
