// Adding an alarm as a user does: the installed program on a display with a
// window manager and a tray, the list's menu opened with a right click, "Add"
// chosen, the alarm editor filled with the keyboard and the mouse, OK, the
// window closed; the alarm file then holds the new alarm.
#include "InstalledProgram.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace dormix::test;

TEST(CommandsEndToEnd, AnAlarmAddedThroughTheMenuAndTheEditorIsInTheAlarmFile) {
    InstalledProgram program({.sinks = 1});
    const XDisplay& x = program.X();
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u) << "no window named " << InstalledProgram::Caption();

    // A right click in the middle of the (empty) list opens its menu; with no
    // row selected, "Add" is the last item that can be chosen.
    EXPECT_EQ(x.ClickAt(window, 250, 200, 3), 0);
    EXPECT_EQ(x.Xdo({"key", "Up", "Return"}), 0);
    const unsigned long editor = x.WaitForWindow("AlarmOptions", 10s);
    ASSERT_NE(editor, 0u) << "the alarm editor did not come up";

    // Places in the editor's client area from its window definition.
    EXPECT_EQ(x.ClickAt(editor, 180, 34), 0); // the description
    EXPECT_EQ(x.Xdo({"key", "ctrl+a"}), 0);
    EXPECT_EQ(x.Xdo({"type", "--delay", "30", "Morning tea"}), 0);
    EXPECT_EQ(x.ClickAt(editor, 200, 62),
              0); // the time picker: the hour, then on section by section
    EXPECT_EQ(x.Xdo({"key", "Home", "shift+Right", "shift+Right"}), 0);
    EXPECT_EQ(x.Xdo({"type", "--delay", "50", "070000"}), 0);
    EXPECT_EQ(x.ClickAt(editor, 160, 112), 0); // Monday
    EXPECT_EQ(x.ClickAt(editor, 160, 144), 0); // Wednesday
    EXPECT_EQ(x.ClickAt(editor, 269, 291), 0); // OK

    // Closed the way a user does: the window manager's close.
    program.Close();
    ASSERT_TRUE(program.ExitsWith(0)) << "after its window was closed";

    // The editor's day is 1 March 2003, written in the program's locale.
    const std::vector<std::string> expected = {
        "[Dormi0]",
        "Description=Morning tea",
        "Time=01/03/03 07:00:00",
        "Enabled=1",
        "Sunday=0",
        "Monday=1",
        "Tuesday=0",
        "Wednesday=1",
        "Thursday=0",
        "Friday=0",
        "Saturday=0",
        "SoundFile=" + program.File("Sounds/ding.wav"),
    };
    EXPECT_EQ(ReadLines(program.File("Dormis.ini")), expected);
}
