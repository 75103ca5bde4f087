// The wake alarm of the installed program, seen from outside: where the system
// lets the program wake the machine (the options dialog says so, as a screen
// reader reads it), the kernel shows its timer on CLOCK_REALTIME_ALARM under
// /proc/<pid>/fdinfo, due at the next alarm's moment, and moved when the list
// changes what comes next (an alarm switched off and on with the keyboard).
// Where it does not, the program holds no such timer.
#include "AccessibilityBus.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "Probes.h"
#include "TestAlarms.h"
#include "TimerFds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

TEST(WakeEndToEnd, TheWakeAlarmIsDueAtTheNextAlarmAndFollowsTheList) {
    InstalledProgram program({.sinks = 1});
    SessionBus bus(BusActivation::None);
    AccessibilityBus a11y(bus);
    // Two alarms, two and three hours ahead, each due once on its day.
    const std::int64_t nowS = WallMs() / 1000;
    const std::int64_t firstMs = (nowS + 2 * 3600) * 1000, secondMs = (nowS + 3 * 3600) * 1000;
    const TDateTime first = EpochMsToLocal(firstMs), second = EpochMsToLocal(secondMs);
    WriteAlarmFile(program.File("Dormis.ini"),
                   {{"First", first, {DayOfTheWeek(first) % 7}, true, ""},
                    {"Second", second, {DayOfTheWeek(second) % 7}, true, ""}});
    program.Start({}, a11y.ProgramEnvironment());
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    const std::string pid = std::to_string(program.Pid());

    // What the options dialog says of waking the computer.
    ASSERT_TRUE(a11y.Press(program.Pid(), "push button", "Options"));
    const std::string prefix = "Wakes the computer from sleep: ";
    std::string line;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const AccessibleObject& o : a11y.Tree(program.Pid()))
                if (o.role == "label" && o.name.starts_with(prefix))
                    line = o.name;
            return !line.empty();
        },
        15s))
        << "the options dialog shows no line on waking the computer";
    const unsigned long options = program.X().WaitForWindow("Dormix Options", 10s);
    ASSERT_NE(options, 0u);
    program.X().Xdo({"key", "--window", std::to_string(options), "Escape"});
    ASSERT_TRUE(WaitUntil([&] { return !program.X().Visible("Dormix Options"); }, 10s));
    std::printf("%s\n", line.c_str());
    if (line != prefix + "yes") {
        EXPECT_EQ(line, prefix + "no (the system does not allow it)");
        EXPECT_FALSE(TimerOnClock(kClockRealtimeAlarm, pid))
            << "a wake alarm the system was said not to allow";
        program.Close();
        EXPECT_TRUE(program.ExitsWith(0));
        return;
    }

    // The kernel shows the time left to the expiry; it is due at `dueMs`
    // within a second or two.
    std::int64_t leftMs = -1;
    const auto dueAt = [&](std::int64_t dueMs) {
        return WaitUntil(
            [&] {
                const auto timer = TimerOnClock(kClockRealtimeAlarm, pid);
                leftMs = timer ? timer->valueMs : -1;
                return timer && std::llabs(leftMs - (dueMs - WallMs())) < 2000;
            },
            15s);
    };
    EXPECT_TRUE(dueAt(firstMs)) << "the wake alarm is due in " << leftMs << " ms, not "
                                << firstMs - WallMs();

    // The first alarm switched off with the keyboard: the second comes next;
    // switched on again, the first does.
    ASSERT_EQ(program.X().Xdo({"windowactivate", "--sync", std::to_string(window)}), 0);
    ASSERT_EQ(program.X().Xdo({"key", "--delay", "120", "Home", "space"}), 0);
    EXPECT_TRUE(dueAt(secondMs)) << "after the first was switched off, due in " << leftMs
                                 << " ms, not " << secondMs - WallMs();
    ASSERT_EQ(program.X().Xdo({"key", "space"}), 0);
    EXPECT_TRUE(dueAt(firstMs)) << "after the first was switched on, due in " << leftMs
                                << " ms, not " << firstMs - WallMs();
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}
