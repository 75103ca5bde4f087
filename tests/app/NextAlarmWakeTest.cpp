// The wake alarm for the next alarm, on the real kernel: armed for the moment
// of the alarm the book arms for, as /proc/self/fdinfo shows it, moved by an
// edit and disarmed when nothing is armed.
#include "NextAlarmWake.h"

#include "AlarmBook.h"
#include "DateTime.h"
#include "TestAlarms.h"
#include "TestFiles.h"
#include "TimerFds.h"
#include "WakePermission.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace dormix {
namespace {

using test::kClockRealtimeAlarm;
using test::MakeAlarm;
using test::TempDir;

WakeAlarm::TimePoint DueMoment(const AlarmBook& book, int index) {
    return WakeAlarm::TimePoint(std::chrono::milliseconds(
        LocalToEpochMs(book.Alarms()[static_cast<std::size_t>(index)]->NextTime)));
}

// The kernel's timer behind the wake alarm.
std::optional<test::TimerFd> Shown(const NextAlarmWake& wake) {
    for (const test::TimerFd& timer : test::TimerFds())
        if (timer.fd == wake.Alarm().Descriptor())
            return timer;
    return std::nullopt;
}

TEST(NextAlarmWake, FollowsTheAlarmTheBookArmsForAndGoesWhenNoneIs) {
    if (!WakeAlarmsAllowed())
        GTEST_SKIP() << "this process may not set wake alarms (no CAP_WAKE_ALARM)";
    TempDir dir;
    AlarmBook book(dir.Path().string());
    book.Load();
    NextAlarmWake wake(book);
    EXPECT_FALSE(wake.Alarm().Armed()) << "armed while nothing was";

    book.Insert(0, MakeAlarm({"evening", 0.75, {}, true, {}}));
    ASSERT_EQ(book.Scheduler().NextAlarmIndex, 0);
    const WakeAlarm::TimePoint evening = DueMoment(book, 0);
    ASSERT_TRUE(wake.Alarm().Armed());
    EXPECT_EQ(*wake.Alarm().Armed(), evening);
    const auto shown = Shown(wake);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->clockId, kClockRealtimeAlarm);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        evening - std::chrono::system_clock::now());
    EXPECT_NEAR(static_cast<double>(shown->valueMs), static_cast<double>(left.count()), 2000);

    book.Alarms()[0]->Time = 0.25;
    book.Edited(0);
    EXPECT_NE(DueMoment(book, 0), evening);
    ASSERT_TRUE(wake.Alarm().Armed());
    EXPECT_EQ(*wake.Alarm().Armed(), DueMoment(book, 0)) << "an edit did not move it";

    // (The kernel goes on showing a disarmed wake timer's last expiry, so
    // only the alarm itself can tell this.)
    book.SetAlarmEnabled(0, false);
    EXPECT_FALSE(wake.Alarm().Armed()) << "still armed with nothing to ring";
}

} // namespace
} // namespace dormix
