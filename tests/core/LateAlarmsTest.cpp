// Late alarms: which occurrences fell due in a span, how late each is, and the
// moment text the program keeps between runs.
#include "LateAlarms.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dormix {
namespace {

using test::ScopedTimeZone;

// One minute in milliseconds.
constexpr std::int64_t kMinute = 60000;

// Builds an alarm whose time of day is hour:minute. Only index 1 is set in kMonday, and alarms
// built with it fall due on Monday 12 January 2026.
std::unique_ptr<TAlarm> Alarm(int hour, int minute, std::array<bool, 7> days, bool enabled = true) {
    auto alarm = std::make_unique<TAlarm>();
    alarm->Time = EncodeDateTime(2003, 3, 1, hour, minute);
    alarm->Days = days;
    alarm->Enabled = enabled;
    return alarm;
}

// Converts a local wall-clock time to epoch milliseconds in the zone currently in force, so each
// test sets its zone before calling it.
std::int64_t At(int year, int month, int day, int hour, int minute, int second = 0) {
    return LocalToEpochMs(EncodeDateTime(year, month, day, hour, minute, second));
}

constexpr std::array<bool, 7> kEveryDay{true, true, true, true, true, true, true};
constexpr std::array<bool, 7> kMonday{false, true, false, false, false, false, false};

// Reduces occurrences to (alarm index, due epoch ms) pairs so that whole lists compare in one
// expectation.
std::vector<std::pair<std::size_t, std::int64_t>> Found(const std::vector<TDueOccurrence>& all) {
    std::vector<std::pair<std::size_t, std::int64_t>> found;
    for (const TDueOccurrence& o : all)
        found.emplace_back(o.Index, o.DueEpochMs);
    return found;
}

// The span excludes its start and includes its end, so 11 January 07:00 is absent and 13 January
// 07:00 is present. The disabled alarm at index 2 gives nothing, and equal moments keep the
// alarms' row order, 0 before 3.
TEST(LateAlarms, OccurrencesInASpanComeOldestFirstTheUpperRowFirstOnEqualMoments) {
    const ScopedTimeZone zone("Europe/Berlin");
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(Alarm(7, 0, kEveryDay));
    alarms.push_back(Alarm(8, 0, kMonday));
    alarms.push_back(Alarm(6, 0, kEveryDay, false)); // off: never late
    alarms.push_back(Alarm(7, 0, kMonday));
    // Sunday 11 January 2026 06:00 to Tuesday 13 January 07:00, both ends in
    // the span's sense: after the first, up to and with the second.
    const auto found =
        Found(OccurrencesBetween(alarms, At(2026, 1, 11, 7, 0), At(2026, 1, 13, 7, 0)));
    const std::vector<std::pair<std::size_t, std::int64_t>> expected{
        {0, At(2026, 1, 12, 7, 0)},
        {3, At(2026, 1, 12, 7, 0)},
        {1, At(2026, 1, 12, 8, 0)},
        {0, At(2026, 1, 13, 7, 0)},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(alarms[0]->NextTime, 0) << "the alarms themselves are not moved on";
}

TEST(LateAlarms, TheRepeatedAutumnHourGivesAnOccurrenceOnceAndTheSpanCountsRealTime) {
    const ScopedTimeZone zone("Europe/Berlin");
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(Alarm(2, 30, kEveryDay));
    // 25 October 2026: 03:00 summer time goes back to 02:00.
    const auto found = OccurrencesBetween(alarms, At(2026, 10, 25, 0, 0), At(2026, 10, 25, 5, 0));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Due, EncodeDateTime(2026, 10, 25, 2, 30));
    // A span whose start equals its end holds no occurrence.
    EXPECT_TRUE(OccurrencesBetween(alarms, At(2026, 10, 25, 5, 0), At(2026, 10, 25, 5, 0)).empty());
}

TEST(LateAlarms, AYearAwayGivesEveryOccurrence) {
    const ScopedTimeZone zone("Australia/Sydney");
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(Alarm(9, 15, kMonday));
    const auto found = OccurrencesBetween(alarms, At(2025, 12, 31, 23, 0), At(2026, 12, 31, 23, 0));
    // In Sydney the Due values stay exactly seven days apart, even across the year's two clock
    // changes, because Due is the local date-time value.
    EXPECT_EQ(found.size(), 52u); // the Mondays of 2026
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_EQ(found[i].Due - found[i - 1].Due, 7.0);
}

// An occurrence rings if it is late by no more than the allowance in minutes, and is missed
// otherwise. With 15 minutes, exactly 15 minutes late rings but one second more is missed. An
// allowance of zero rings only on time, and a negative allowance misses even one second late.
TEST(LateAlarms, TheAllowanceSortsRungFromMissed) {
    const std::int64_t now = 1'800'000'000'000;
    struct Case {
        int allowance;
        std::int64_t late;
        bool rung;
    };
    for (const Case c :
         {Case{15, 10 * kMinute, true}, Case{15, 15 * kMinute, true},
          Case{15, 15 * kMinute + 1000, false}, Case{0, 0, true}, Case{0, 1000, false},
          Case{1440, 1440 * kMinute, true}, Case{-5, 1000, false}}) {
        const auto sorted = SortLate({{0, 0, now - c.late}}, now, c.allowance);
        EXPECT_EQ(sorted.Ring.size(), c.rung ? 1u : 0u) << c.allowance << " " << c.late;
        EXPECT_EQ(sorted.Missed.size(), c.rung ? 0u : 1u) << c.allowance << " " << c.late;
    }
}

TEST(LateAlarms, TheMomentTextCarriesTheLocalTimeAndItsOffset) {
    struct Case {
        const char* zone;
        int month;
        const char* text;
    };
    for (const Case c : {Case{"Europe/Berlin", 1, "2026-01-12T07:00:00+01:00"},
                         Case{"Europe/Berlin", 7, "2026-07-12T07:00:00+02:00"},
                         Case{"Asia/Kolkata", 7, "2026-07-12T07:00:00+05:30"},
                         Case{"America/Havana", 1, "2026-01-12T07:00:00-05:00"}}) {
        const ScopedTimeZone zone(c.zone);
        const std::int64_t moment = At(2026, c.month, 12, 7, 0);
        // The 999 extra milliseconds do not show in the text, so parsing it back gives the whole
        // second.
        EXPECT_EQ(FormatMoment(moment + 999), c.text) << c.zone;
        EXPECT_EQ(ParseMoment(c.text), moment) << c.zone;
    }
    const ScopedTimeZone zone("Asia/Kolkata");
    // A trailing Z reads as UTC, so 01:30Z is 07:00 in Kolkata at +05:30.
    EXPECT_EQ(ParseMoment("2026-07-12T01:30:00Z"), At(2026, 7, 12, 7, 0));
}

TEST(LateAlarms, TextsThatAreNoMomentReadAsNothing) {
    // These texts fail for a missing offset, a blank instead of T, an impossible date, hour 24, a
    // trailing blank, a one-digit offset hour, or a leading extra character.
    for (const char* text :
         {"", "2026-07-12", "2026-07-12T07:00:00", "2026-07-12 07:00:00+02:00",
          "2026-02-30T07:00:00+01:00", "2026-13-01T07:00:00+01:00", "2026-07-12T24:00:00+01:00",
          "2026-07-12T07:00:00+01:00 ", "2026-07-12T07:00:00+1:00", "x2026-07-12T07:00:00Z"})
        EXPECT_EQ(ParseMoment(text), std::nullopt) << text;
}

} // namespace
} // namespace dormix
