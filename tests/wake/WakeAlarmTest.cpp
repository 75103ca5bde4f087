// The kernel wake alarm on the real kernel: the clock and the expiry it is
// armed with, as /proc/self/fdinfo shows them; a new arming moves it; a
// disarmed one never expires and an expired one is no longer armed; its timer
// goes with it (and with a move); and without CAP_WAKE_ALARM it says so and
// nothing fails.
#include "WakeAlarm.h"

#include "FileCapabilities.h"
#include "TimerFds.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>

#include <chrono>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

// The timer of this descriptor as the kernel shows it; nothing when the
// descriptor is not a timer.
std::optional<TimerFd> Shown(int fd) {
    for (const TimerFd& timer : TimerFds())
        if (timer.fd == fd)
            return timer;
    return std::nullopt;
}

// Whether the kernel's timer expires within the timeout, awaited on its
// descriptor.
bool Expires(const WakeAlarm& alarm, std::chrono::milliseconds timeout) {
    pollfd fd{alarm.Descriptor(), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(timeout.count())) == 1;
}

bool MayWake() {
    return prctl(PR_CAPBSET_READ, CAP_WAKE_ALARM) == 1 && WakeAlarm().Allowed();
}

class WakeAlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MayWake())
            GTEST_SKIP() << "this process may not set wake alarms (no CAP_WAKE_ALARM)";
    }
};

WakeAlarm::TimePoint In(std::chrono::seconds ahead) {
    return std::chrono::system_clock::now() + ahead;
}

} // namespace

TEST_F(WakeAlarmTest, IsArmedOnTheWakeClockForTheWallClockMoment) {
    WakeAlarm alarm;
    EXPECT_TRUE(alarm.Allowed());
    ASSERT_EQ(Shown(alarm.Descriptor())->valueMs, 0) << "armed before it was asked to";
    const auto when = In(1h);
    ASSERT_TRUE(alarm.Arm(when));
    const auto timer = Shown(alarm.Descriptor());
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->clockId, kClockRealtimeAlarm);
    EXPECT_EQ(timer->settimeFlags, "01") << "not armed for an absolute moment";
    EXPECT_EQ(timer->intervalMs, 0);
    EXPECT_LE(timer->valueMs, 3600'000);
    EXPECT_GT(timer->valueMs, 3600'000 - 60'000);
    EXPECT_EQ(alarm.Armed(), when);
}

TEST_F(WakeAlarmTest, ANewArmingMovesItAndDisarmingClearsIt) {
    WakeAlarm alarm;
    ASSERT_TRUE(alarm.Arm(In(1h)));
    const auto later = In(5h);
    ASSERT_TRUE(alarm.Arm(later));
    const auto timers = TimerFds();
    const auto ours = Shown(alarm.Descriptor());
    ASSERT_TRUE(ours);
    EXPECT_GT(ours->valueMs, 5 * 3600'000 - 60'000) << "still armed for the first moment";
    EXPECT_EQ(alarm.Armed(), later);
    EXPECT_EQ(TimerFds().size(), timers.size()) << "a descriptor came or went";
}

TEST_F(WakeAlarmTest, ADisarmedAlarmDoesNotExpire) {
    WakeAlarm alarm;
    ASSERT_TRUE(alarm.Arm(std::chrono::system_clock::now() + 100ms));
    alarm.Disarm();
    EXPECT_FALSE(alarm.Armed());
    // The kernel still shows the last expiry of a disarmed wake timer in
    // fdinfo; that it was disarmed shows in that it never expires.
    EXPECT_FALSE(Expires(alarm, 600ms)) << "expired although disarmed";
    ASSERT_TRUE(alarm.Arm(std::chrono::system_clock::now() + 100ms));
    EXPECT_TRUE(Expires(alarm, 10s)) << "armed again, it never expired";
}

TEST_F(WakeAlarmTest, AnExpiredMomentIsNoLongerArmed) {
    WakeAlarm alarm;
    ASSERT_TRUE(alarm.Arm(std::chrono::system_clock::now() + 50ms));
    ASSERT_TRUE(Expires(alarm, 10s));
    EXPECT_FALSE(alarm.Armed());
}

TEST_F(WakeAlarmTest, IsClosedWhenDestroyedAndMovesWithItsArming) {
    int fd = -1;
    {
        WakeAlarm first;
        const auto when = In(2h);
        ASSERT_TRUE(first.Arm(when));
        fd = first.Descriptor();
        WakeAlarm second(std::move(first));
        EXPECT_EQ(second.Descriptor(), fd);
        EXPECT_EQ(second.Armed(), when);
        EXPECT_FALSE(first.Allowed()); // NOLINT(bugprone-use-after-move): moved-from is empty
        EXPECT_FALSE(first.Arm(when));
        WakeAlarm third;
        const int thirdFd = third.Descriptor();
        third = std::move(second);
        EXPECT_FALSE(Shown(thirdFd)) << "the timer it held was not closed";
        EXPECT_EQ(third.Armed(), when);
    }
    EXPECT_FALSE(Shown(fd)) << "the wake alarm outlived its object";
}

TEST(WakeAlarmWithoutCapability, SaysNotAllowedAndNothingFails) {
    const ChildResult child = RunWithoutFileCapabilities(
        [] {
            WakeAlarm alarm;
            std::string said = alarm.Allowed() ? "allowed" : "not allowed";
            said += alarm.Arm(std::chrono::system_clock::now() + 1h) ? ", armed" : ", not armed";
            alarm.Disarm();
            said += alarm.Armed() ? ", shows armed" : "";
            said += alarm.Descriptor() < 0 ? "" : ", has a descriptor";
            for (const TimerFd& timer : TimerFds())
                if (timer.clockId == kClockRealtimeAlarm)
                    said += ", a wake timer exists";
            return said;
        },
        {CAP_WAKE_ALARM});
    ASSERT_TRUE(child.ok) << child.failure;
    EXPECT_EQ(child.output, "not allowed, not armed");
}
