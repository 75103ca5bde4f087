// Whether the program may wake the machine, as the windows ask it: yes where
// the process holds CAP_WAKE_ALARM, no (and nothing fails) without it.
#include "WakePermission.h"

#include "FileCapabilities.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <string>

namespace dormix {
namespace {

// Whether the kernel hands this process a wake alarm's timer, asked directly.
bool KernelGivesAWakeTimer() {
    const int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

TEST(WakePermission, YesWhereTheKernelGivesAWakeAlarm) {
    if (prctl(PR_CAPBSET_READ, CAP_WAKE_ALARM) != 1 || !KernelGivesAWakeTimer())
        GTEST_SKIP() << "this process may not set wake alarms (no CAP_WAKE_ALARM)";
    EXPECT_TRUE(WakeAlarmsAllowed());
}

TEST(WakePermission, NoWithoutTheCapability) {
    const test::ChildResult child = test::RunWithoutFileCapabilities(
        [] { return std::string(WakeAlarmsAllowed() ? "allowed" : "not allowed"); },
        {CAP_WAKE_ALARM});
    ASSERT_TRUE(child.ok) << child.failure;
    EXPECT_EQ(child.output, "not allowed");
}

} // namespace
} // namespace dormix
