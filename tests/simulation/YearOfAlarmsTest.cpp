// A year of alarms through the real scheduler and the real next-occurrence
// rule on a virtual clock: in a zone whose clocks change at 02:00 both ways,
// one that changes at midnight, one in the southern hemisphere and one half
// an hour off with no daylight saving; with sounds awaited and queued; with
// wall-clock steps and suspends at random moments. Every occurrence rings
// once, none before its moment, none later than the sounds before it or the
// sleep or step that passed it explain, and what a sleep or step passed rings
// as the rule for late alarms says: without a late window it rings, with one
// it rings when late by at most the window and is told as missed otherwise,
// each exactly once.
#include "AlarmSimulation.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

using dormix::test::Describe;
using dormix::test::SimulationFigures;
using dormix::test::SimulationOptions;

struct YearCase {
    const char* name;
    const char* zone;
    std::uint32_t seed;
    bool awaited;
    int daysPerDisturbance;
    int lateMinutes = -1;
};

void PrintTo(const YearCase& c, std::ostream* os) {
    *os << c.name;
}

class YearOfAlarms : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearOfAlarms, EveryOccurrenceRingsOnceAndOnTime) {
    const YearCase& c = GetParam();
    SimulationOptions options;
    options.zone = c.zone;
    options.seed = c.seed;
    options.blockingSounds = c.awaited;
    options.daysPerDisturbance = c.daysPerDisturbance;
    options.lateMinutes = c.lateMinutes;

    const SimulationFigures f = dormix::test::Simulate(options);

    std::cout << Describe(options, f) << "\n";
    for (const std::string& fault : f.faults) {
        ADD_FAILURE() << fault;
    }
    EXPECT_GT(f.occurrences, 30000);
    EXPECT_EQ(f.rung, f.occurrences);
    EXPECT_EQ(f.dropped, 0);
    EXPECT_EQ(f.extra, 0);
    EXPECT_EQ(f.early, 0);
    EXPECT_EQ(f.overdue, 0);
    EXPECT_EQ(f.wrongFate, 0);
    if (c.daysPerDisturbance > 0) {
        EXPECT_GT(f.lateRung, 0) << "no sleep or step passed an alarm";
    }
    if (c.lateMinutes < 0) {
        EXPECT_EQ(f.toldMissed, 0);
    } else if (c.daysPerDisturbance > 0) {
        EXPECT_GT(f.toldMissed, 0) << "no sleep or step passed an alarm by more than the window";
        EXPECT_GT(f.lateRung, f.toldMissed) << "none passed was rung within the window";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, YearOfAlarms,
    ::testing::Values(YearCase{"NewYork", "America/New_York", 1, true, 0},
                      YearCase{"NewYorkDisturbed", "America/New_York", 2, true, 4},
                      YearCase{"Berlin", "Europe/Berlin", 3, true, 0},
                      YearCase{"HavanaDisturbed", "America/Havana", 4, true, 4},
                      YearCase{"SydneyDisturbed", "Australia/Sydney", 5, true, 4},
                      YearCase{"KolkataQueued", "Asia/Kolkata", 6, false, 4},
                      YearCase{"BerlinQueuedDisturbed", "Europe/Berlin", 7, false, 4},
                      YearCase{"BerlinLateWindow", "Europe/Berlin", 8, true, 2, 15},
                      YearCase{"NewYorkQueuedLateWindow", "America/New_York", 9, false, 2, 15}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
