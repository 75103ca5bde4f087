// The scheduler and the next-occurrence rule across the nights the clocks
// change, on a virtual clock that runs on instants as a real one does: an
// alarm in the hour skipped in spring rings once, at the moment its time
// stands for (or at the jump), and one in the hour repeated in autumn once,
// in its first pass.
#include "Scheduler.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dormix;
using dormix::test::EpochClock;
using dormix::test::FakeRows;
using dormix::test::FakeTimer;
using dormix::test::ScopedTimeZone;

constexpr std::int64_t kHourMs = 3600000;

// Milliseconds since the epoch of a UTC date and time.
std::int64_t Utc(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&t)) * 1000;
}

struct Ring {
    std::string alarm;
    std::int64_t atMs;
    bool operator==(const Ring&) const = default;
};

void PrintTo(const Ring& r, std::ostream* os) {
    const auto t = static_cast<std::time_t>(r.atMs / 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%F %T UTC", &utc);
    *os << r.alarm << " at " << text;
}

struct Alarm {
    const char* name;
    int hour, minute;
};

struct NightCase {
    const char* name;
    const char* zone;
    std::int64_t startMs; // the evening before, UTC
    std::vector<Alarm> alarms;
    std::vector<Ring> rings; // in the twelve hours after the start
};

void PrintTo(const NightCase& c, std::ostream* os) {
    *os << c.name;
}

class ClocksChange : public ::testing::TestWithParam<NightCase> {};

TEST_P(ClocksChange, EachAlarmRingsOnceThatNight) {
    const NightCase& c = GetParam();
    ScopedTimeZone zone(c.zone);
    EpochClock clock(c.startMs);
    FakeTimer timer(clock.ms);
    FakeRows rows;
    TAlarmList alarms;
    for (const Alarm& a : c.alarms) {
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = a.name;
        alarm->Time = EncodeDateTime(2003, 3, 1, a.hour, a.minute);
        alarm->Days = {true, true, true, true, true, true, true};
        alarms.push_back(std::move(alarm));
        alarms.back()->UpdateNextTime(Now());
    }
    rows.Fill(alarms);
    std::vector<Ring> rings;
    timer.Reset(clock.ms);
    TAlarmScheduler scheduler(alarms, timer, rows, [&](const TAlarm& a) {
        rings.push_back({a.Description, clock.ms});
        clock.ms += 3000;
    });
    // A list change an hour in, so the first alarm does not wait for the
    // first tick's count from start-up.
    const std::int64_t endMs = c.startMs + 12 * kHourMs;
    const auto runUntil = [&](std::int64_t untilMs) {
        for (auto tick = timer.NextTickMs(); tick && std::max(*tick, clock.ms) <= untilMs;
             tick = timer.NextTickMs()) {
            clock.ms = std::max(*tick, clock.ms);
            timer.Ticked(clock.ms);
            scheduler.TimerPlaybackTimer();
        }
        clock.ms = std::max(clock.ms, untilMs);
    };
    runUntil(c.startMs + kHourMs);
    scheduler.SelectNextAlarm();
    scheduler.ArmPlaybackTimer();
    runUntil(endMs);

    EXPECT_EQ(rings, c.rings);
}

INSTANTIATE_TEST_SUITE_P(
    Nights, ClocksChange,
    ::testing::Values(
        // 02:00 CET becomes 03:00 CEST at 01:00 UTC: 02:00 is the jump itself,
        // 02:30 counts as 03:30.
        NightCase{"BerlinSpring",
                  "Europe/Berlin",
                  Utc(2024, 3, 30, 20, 0),
                  {{"jump", 2, 0}, {"skipped", 2, 30}, {"after", 3, 10}, {"later", 3, 45}},
                  {{"jump", Utc(2024, 3, 31, 1, 0)},
                   {"after", Utc(2024, 3, 31, 1, 10)},
                   {"skipped", Utc(2024, 3, 31, 1, 30)},
                   {"later", Utc(2024, 3, 31, 1, 45)}}},
        // 03:00 CEST becomes 02:00 CET at 01:00 UTC: the hour's times ring
        // once, in its first pass.
        NightCase{"BerlinAutumn",
                  "Europe/Berlin",
                  Utc(2024, 10, 26, 20, 0),
                  {{"before", 1, 50}, {"repeated", 2, 30}, {"after", 3, 10}},
                  {{"before", Utc(2024, 10, 26, 23, 50)},
                   {"repeated", Utc(2024, 10, 27, 0, 30)},
                   {"after", Utc(2024, 10, 27, 2, 10)}}},
        // 02:00 EST becomes 03:00 EDT at 07:00 UTC.
        NightCase{"NewYorkSpring",
                  "America/New_York",
                  Utc(2024, 3, 10, 2, 0),
                  {{"skipped", 2, 30}, {"after", 3, 10}},
                  {{"after", Utc(2024, 3, 10, 7, 10)}, {"skipped", Utc(2024, 3, 10, 7, 30)}}},
        // 02:00 EDT becomes 01:00 EST at 06:00 UTC.
        NightCase{"NewYorkAutumn",
                  "America/New_York",
                  Utc(2024, 11, 2, 22, 0),
                  {{"repeated", 1, 30}, {"after", 2, 10}},
                  {{"repeated", Utc(2024, 11, 3, 5, 30)}, {"after", Utc(2024, 11, 3, 7, 10)}}},
        // Midnight CST becomes 01:00 CDT at 05:00 UTC.
        NightCase{"HavanaSpring",
                  "America/Havana",
                  Utc(2024, 3, 9, 23, 0),
                  {{"midnight", 0, 0}, {"skipped", 0, 30}, {"after", 1, 10}},
                  {{"midnight", Utc(2024, 3, 10, 5, 0)},
                   {"after", Utc(2024, 3, 10, 5, 10)},
                   {"skipped", Utc(2024, 3, 10, 5, 30)}}},
        // 02:00 AEST becomes 03:00 AEDT at 16:00 UTC the day before.
        NightCase{"SydneySpring",
                  "Australia/Sydney",
                  Utc(2024, 10, 5, 10, 0),
                  {{"skipped", 2, 30}, {"after", 3, 10}},
                  {{"after", Utc(2024, 10, 5, 16, 10)}, {"skipped", Utc(2024, 10, 5, 16, 30)}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
