// The installed program on a private X display with a window manager and a
// tray: its main window maps once, and closing it ends the program with 0.
#include "InstalledProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace dormix::test;

TEST(Program, ShowsItsMainWindowAndEndsWithZeroWhenItIsClosed) {
    InstalledProgram program;
    const XDisplay& x = program.X();
    program.Start();

    // The main window maps, once (the program's other visible window is its
    // icon in the tray).
    std::string found;
    WaitUntil([&] {
        found = x.Run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                       std::to_string(program.Pid()), "--name", "^Dormix Version"});
        return !found.empty();
    });
    ASSERT_FALSE(found.empty()) << "no window on " << x.Display();
    const unsigned long window = std::stoul(found);
    EXPECT_EQ(found.find('\n'), found.size() - 1) << found;

    // A look at the screen for the developer (not part of the verdict).
    if (const char* shot = std::getenv("DORMIX_TEST_SCREENSHOT")) {
        EXPECT_TRUE(x.Screenshot(shot));
    }

    // Closing the main window ends the program, with 0.
    x.Run({"wmctrl", "-i", "-c", std::to_string(window)});
    ASSERT_TRUE(program.ExitsWith(0)) << "after its window was closed";
}
