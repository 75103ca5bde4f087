// The alarm scheduler driven by a fake clock and a fake timer that follows the
// toolkit's timer rules. Ticks are delivered by calling the tick handler at the
// moments the timer would fire; the fake player moves the clock on by the
// sound's length.
#include "Scheduler.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dormix;
using dormix::test::FakeRows;
using dormix::test::FakeTimer;
using dormix::test::ScopedTimeZone;
using FakeClock = dormix::test::WallClock;

constexpr std::int64_t kDayMs = 86400000;

constexpr std::int64_t At(int h, int m, int s, int ms = 0) {
    return ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

constexpr std::array<bool, 7> kAllDays{true, true, true, true, true, true, true};

std::array<bool, 7> OnlyDay(int sundayFirstIndex) {
    std::array<bool, 7> days{};
    days[static_cast<std::size_t>(sundayFirstIndex)] = true;
    return days;
}

struct Play {
    std::string description;
    std::int64_t atMs;
    bool operator==(const Play&) const = default;
};

void PrintTo(const Play& p, std::ostream* os) {
    *os << p.description << "@" << p.atMs;
}

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() : tz_("UTC0"), clock(EncodeDateTime(2024, 1, 17)), timer(clock.ms) {}

    static void SetTimeOfDay(TAlarm& alarm, std::int64_t ms) {
        alarm.Time = EncodeDateTime(2003, 3, 1, static_cast<int>(ms / 3600000),
                                    static_cast<int>(ms / 60000 % 60),
                                    static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    }

    TAlarm& AddAlarm(const std::string& description, std::int64_t timeOfDayMs,
                     std::array<bool, 7> days = kAllDays, bool enabled = true) {
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = description;
        SetTimeOfDay(*alarm, timeOfDayMs);
        alarm->Days = days;
        alarm->Enabled = enabled;
        alarms.push_back(std::move(alarm));
        return *alarms.back();
    }

    // Start-up: the scheduler is created with the timer on its first period,
    // then loading works out every next due time and fills the rows.
    void Start(std::int64_t atMs) {
        clock.ms = atMs;
        timer.Reset(atMs);
        scheduler = std::make_unique<TAlarmScheduler>(alarms, timer, rows, [this](const TAlarm& a) {
            plays.push_back({a.Description, clock.ms});
            const auto it = soundMs.find(a.Description);
            if (soundsAwaited) {
                clock.ms += it == soundMs.end() ? defaultSoundMs : it->second;
            }
            if (duringSound) {
                duringSound(a);
            }
        });
        for (auto& alarm : alarms) {
            alarm->UpdateNextTime(Now());
        }
        rows.Fill(alarms);
    }

    // What every list command does last.
    void ListChange() {
        scheduler->SelectNextAlarm();
        scheduler->ArmPlaybackTimer();
    }

    // Delivers the timer's ticks, as the message loop would, up to endMs.
    void RunUntil(std::int64_t endMs) {
        for (;;) {
            const auto next = timer.NextTickMs();
            if (!next) {
                break;
            }
            const std::int64_t at = std::max(*next, clock.ms);
            if (at > endMs) {
                break;
            }
            clock.ms = at;
            timer.Ticked(at);
            ticks.push_back(at);
            scheduler->TimerPlaybackTimer();
        }
        clock.ms = std::max(clock.ms, endMs);
    }

    std::int64_t NextMs(std::size_t i) const { return clock.MsOf(alarms[i]->NextTime); }

    ScopedTimeZone tz_;
    FakeClock clock;
    FakeTimer timer;
    FakeRows rows;
    TAlarmList alarms;
    std::unique_ptr<TAlarmScheduler> scheduler;
    std::vector<Play> plays;
    std::vector<std::int64_t> ticks;
    std::map<std::string, std::int64_t> soundMs;
    std::int64_t defaultSoundMs = 3000;
    // The player returns when the sound has ended; otherwise at once (the
    // sound plays from a queue of its own).
    bool soundsAwaited = true;
    // Runs at the end of each sound, before the player returns.
    std::function<void(const TAlarm&)> duringSound;
};

TEST_F(SchedulerTest, FirstTickOnlySelectsAndArmsFromStartUpMoment) {
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 59, 0, 300));
    EXPECT_EQ(scheduler->NextAlarmIndex, -1);

    RunUntil(At(6, 59, 5, 300));

    EXPECT_EQ(ticks, std::vector<std::int64_t>{At(6, 59, 5, 300)});
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), At(6, 59, 0, 300));
    // 59.7 s from the start-up moment, truncated; the on/off switch untouched.
    ASSERT_EQ(timer.changes.size(), 1u);
    EXPECT_TRUE(timer.changes[0].interval);
    EXPECT_EQ(timer.Interval(), 59000);
    EXPECT_TRUE(timer.changes[0].restarted);
    EXPECT_TRUE(timer.Enabled());
}

struct LateCase {
    std::int64_t startBeforeDueMs;
    std::int64_t soundMs;
    std::int64_t lateMs;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << "start " << c.startBeforeDueMs << " ms before due, sound " << c.soundMs << " ms";
}

class FirstAlarmAfterStartUp : public SchedulerTest,
                               public ::testing::WithParamInterface<LateCase> {};

TEST_P(FirstAlarmAfterStartUp, SoundsFourToFiveSecondsLateAndMovesOn) {
    const LateCase& c = GetParam();
    const std::int64_t due = At(7, 0, 0);
    AddAlarm("A", due);
    defaultSoundMs = c.soundMs;
    Start(due - c.startBeforeDueMs);

    RunUntil(due + 10000);

    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].atMs - due, c.lateMs);
    // Played (also when the sound returned at once) and moved on.
    EXPECT_EQ(NextMs(0), due + kDayMs);
    EXPECT_EQ(rows.texts[0], alarms[0]->GetDisplayText());
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), due);
    // Armed for the next day's moment from the end of the sound.
    EXPECT_EQ(timer.Interval(), kDayMs - c.lateMs - c.soundMs);
}

INSTANTIATE_TEST_SUITE_P(Timing, FirstAlarmAfterStartUp,
                         ::testing::Values(LateCase{60000, 3000, 5000}, LateCase{59700, 3000, 4300},
                                           LateCase{59001, 3000, 4999}, LateCase{59999, 0, 4001},
                                           LateCase{60000, 0, 5000},
                                           // 5 s from start-up equals the first
                                           // period: no restart, next tick 5 s on.
                                           LateCase{5500, 3000, 4500}));

class DueWithinFirstFiveSeconds : public SchedulerTest,
                                  public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(DueWithinFirstFiveSeconds, PlaysAtTheFirstTickThenMovesOn) {
    const std::int64_t start = At(6, 59, 58);
    const std::int64_t due = start + GetParam();
    AddAlarm("A", due);
    Start(start);
    ASSERT_EQ(NextMs(0), due);

    RunUntil(start + 5000);

    EXPECT_EQ(plays, std::vector<Play>{(Play{"A", start + 5000})});
    EXPECT_EQ(NextMs(0), due + kDayMs);
    EXPECT_EQ(rows.texts[0], alarms[0]->GetDisplayText());
    EXPECT_TRUE(rows.checks[0]);
    // Chosen from the due time played and armed for its moment from the end
    // of the sound, as after any tick.
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), due);
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
    EXPECT_EQ(timer.Interval(), due + kDayMs - (start + 5000 + defaultSoundMs));

    RunUntil(start + 60000);
    EXPECT_EQ(plays.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Timing, DueWithinFirstFiveSeconds, ::testing::Values(0, 2000, 4900, 5000));

TEST_F(SchedulerTest, FirstTickPlaysWhatFellDueSinceStartUpInOrderOfDueTime) {
    const std::int64_t start = At(6, 59, 58);
    AddAlarm("second", start + 2500);
    AddAlarm("off", start + 1000, kAllDays, false);
    AddAlarm("first", start + 1000);
    AddAlarm("same", start + 2500);   // the second's time, a lower row
    AddAlarm("during", start + 5400); // falls due during the first sound
    AddAlarm("before", start - 500);  // due before start-up: tomorrow
    Start(start);
    ASSERT_EQ(NextMs(5), start - 500 + kDayMs);

    RunUntil(start + 5000);

    EXPECT_EQ(plays, (std::vector<Play>{{"first", start + 5000},
                                        {"second", start + 8000},
                                        {"same", start + 11000},
                                        {"during", start + 14000}}));
    EXPECT_EQ(alarms[1]->NextTime, 0); // disabled, not played
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        if (alarms[i]->Enabled) {
            EXPECT_GT(NextMs(i), start + kDayMs - 1000) << alarms[i]->Description;
        }
        EXPECT_EQ(rows.texts[i], alarms[i]->GetDisplayText()) << i;
    }
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), start + 5400);
    // "before" tomorrow, the nearest to the due time played last.
    EXPECT_EQ(scheduler->NextAlarmIndex, 5);
    EXPECT_EQ(timer.Interval(), start - 500 + kDayMs - (start + 17000));
}

struct EarlyChangeCase {
    const char* name;
    std::int64_t changeTo;   // the wall clock after the change, from start-up
    std::vector<Play> plays; // at the first tick, 4 s after the change
    std::int16_t armed;      // after the first tick
    std::int64_t armedForMs;
};

void PrintTo(const EarlyChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ClockChangeBeforeTheFirstTick : public SchedulerTest,
                                      public ::testing::WithParamInterface<EarlyChangeCase> {};

// A clock step or a zone event one second after start-up only moves the
// reference moment; the first tick plays what fell due since then and makes
// the first selection.
TEST_P(ClockChangeBeforeTheFirstTick, OnlyMovesTheReferenceTime) {
    const EarlyChangeCase& c = GetParam();
    const std::int64_t start = At(6, 0, 0);
    AddAlarm("A", start + 3000);
    AddAlarm("C", start + 3602000);
    AddAlarm("D", start + 7200000);
    Start(start);

    clock.ms = start + c.changeTo;
    scheduler->ClockChanged();

    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), start + c.changeTo);
    EXPECT_EQ(scheduler->NextAlarmIndex, -1);
    EXPECT_TRUE(timer.changes.empty());
    EXPECT_TRUE(rows.writes.empty());

    // The boot-time countdown of the first period goes on across the change.
    clock.ms += 4000;
    timer.Ticked(clock.ms);
    scheduler->TimerPlaybackTimer();

    EXPECT_EQ(plays, c.plays);
    EXPECT_EQ(scheduler->NextAlarmIndex, c.armed);
    EXPECT_EQ(timer.Interval(), c.armedForMs);
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        EXPECT_GT(NextMs(i), clock.ms) << alarms[i]->Description;
        EXPECT_EQ(rows.texts[i], alarms[i]->GetDisplayText()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ClockChangeBeforeTheFirstTick,
    ::testing::Values(
        // A zone event that changed nothing: A, due 3 s after start-up, plays.
        EarlyChangeCase{"ZoneEvent", 1000, {{"A", At(6, 0, 5)}}, 1, 3594000},
        // Set forward an hour: A was passed and moves on unplayed, C fell due
        // since the change and plays.
        EarlyChangeCase{"Forward", 3600000, {{"C", At(7, 0, 4)}}, 2, 3593000},
        // Set back an hour: nothing is due yet; A is nearest to the new moment.
        EarlyChangeCase{"Back", -3600000, {}, 0, 3603000}),
    [](const auto& info) { return std::string(info.param.name); });

struct CollisionCase {
    const char* name;
    std::int64_t upperDue;
    std::int64_t lowerDue;
    std::int64_t soundMs;
    std::vector<Play> plays;
};

void PrintTo(const CollisionCase& c, std::ostream* os) {
    *os << c.name;
}

class CollidingAlarms : public SchedulerTest,
                        public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(CollidingAlarms, BothPlayOneAfterTheOtherEachOnce) {
    const CollisionCase& c = GetParam();
    AddAlarm("upper", c.upperDue);
    AddAlarm("lower", c.lowerDue);
    defaultSoundMs = c.soundMs;
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0));
    ListChange();
    rows.writes.clear();

    RunUntil(At(7, 1, 0));

    EXPECT_EQ(plays, c.plays);
    EXPECT_EQ(NextMs(0), c.upperDue + kDayMs);
    EXPECT_EQ(NextMs(1), c.lowerDue + kDayMs);
    // Each row shows its new next time; the played rows' check marks stay.
    for (int row : {0, 1}) {
        EXPECT_EQ(rows.texts[static_cast<std::size_t>(row)],
                  alarms[static_cast<std::size_t>(row)]->GetDisplayText());
        EXPECT_EQ(rows.Count(row, false), 1) << row;
        EXPECT_EQ(rows.Count(row, true), 0) << row;
    }
    // Measured from the due time of the alarm played last.
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime),
              c.plays.back().description == "upper" ? c.upperDue : c.lowerDue);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, CollidingAlarms,
    ::testing::Values(CollisionCase{"SameSecond",
                                    At(7, 0, 0),
                                    At(7, 0, 0),
                                    3000,
                                    {{"upper", At(7, 0, 0)}, {"lower", At(7, 0, 3)}}},
                      // Equal whole seconds from the reference: the upper one is armed
                      // although it is due later, and the lower one follows it.
                      CollisionCase{"UpperLaterWithinTheSecond",
                                    At(7, 0, 0, 400),
                                    At(7, 0, 0),
                                    3000,
                                    {{"upper", At(7, 0, 0)}, {"lower", At(7, 0, 3)}}},
                      CollisionCase{"LowerDueDuringAThreeSecondSound",
                                    At(7, 0, 0),
                                    At(7, 0, 2),
                                    3000,
                                    {{"upper", At(7, 0, 0)}, {"lower", At(7, 0, 3)}}},
                      CollisionCase{"UpperDueDuringAThreeSecondSound",
                                    At(7, 0, 2),
                                    At(7, 0, 0),
                                    3000,
                                    {{"lower", At(7, 0, 0)}, {"upper", At(7, 0, 3)}}},
                      // Due as the sound ends.
                      CollisionCase{"LowerDueAtTheEndOfTheSound",
                                    At(7, 0, 0),
                                    At(7, 0, 3),
                                    3000,
                                    {{"upper", At(7, 0, 0)}, {"lower", At(7, 0, 3)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, AlarmsDueWithinOneSoundPlayInOrderOfDueTimeEachOnce) {
    AddAlarm("long", At(7, 0, 0));
    AddAlarm("c", At(7, 0, 8));
    AddAlarm("a", At(7, 0, 2));
    AddAlarm("b", At(7, 0, 5));
    AddAlarm("b below", At(7, 0, 5));
    // Falls due during b's sound, after the first sound ended.
    AddAlarm("d", At(7, 0, 13));
    AddAlarm("next", At(7, 30, 0));
    soundMs["long"] = 10000;
    defaultSoundMs = 1000;
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0));
    ListChange();
    std::vector<std::int64_t> dues;
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        dues.push_back(NextMs(i));
    }
    std::vector<std::vector<std::string>> shown; // the rows at each pause between sounds
    scheduler->BetweenSounds = [&] { shown.push_back(rows.texts); };

    RunUntil(At(7, 1, 0));

    EXPECT_EQ(plays, (std::vector<Play>{{"long", At(7, 0, 0)},
                                        {"a", At(7, 0, 10)},
                                        {"b", At(7, 0, 11)},
                                        {"b below", At(7, 0, 12)},
                                        {"c", At(7, 0, 13)},
                                        {"d", At(7, 0, 14)}}));
    for (std::size_t i = 0; i + 1 < alarms.size(); ++i) {
        EXPECT_EQ(NextMs(i), dues[i] + kDayMs) << i;
        EXPECT_EQ(rows.texts[i], alarms[i]->GetDisplayText()) << i;
    }
    // Between two sounds every alarm played so far already shows its new
    // next time, and the ones still to play their old one.
    ASSERT_EQ(shown.size(), plays.size() - 1);
    const std::size_t playOrder[] = {0, 2, 3, 4, 1, 5};
    for (std::size_t pause = 0; pause < shown.size(); ++pause) {
        for (std::size_t k = 0; k < std::size(playOrder); ++k) {
            const std::size_t row = playOrder[k];
            const bool moved = shown[pause][row] == alarms[row]->GetDisplayText();
            EXPECT_EQ(moved, k <= pause) << "pause " << pause << ", row " << row;
        }
    }
    // Then "next", armed for its moment as the last sound ended: on time.
    EXPECT_EQ(scheduler->NextAlarmIndex, 6);
    EXPECT_EQ(timer.Interval(), At(7, 30, 0) - At(7, 0, 15));
    RunUntil(At(7, 31, 0));
    EXPECT_EQ(plays.back(), (Play{"next", At(7, 30, 0)}));
}

struct DriftCase {
    const char* name;
    bool awaited;
    std::int64_t firstSoundMs;
    std::vector<std::int64_t> lateMs; // of the three alarms 40 s apart
};

void PrintTo(const DriftCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundLength : public SchedulerTest, public ::testing::WithParamInterface<DriftCase> {};

// A sound's length is never carried into the alarms after it: each rings at
// its own moment, or as the sound it fell due during ends.
TEST_P(SoundLength, IsNotCarriedIntoTheAlarmsAfterIt) {
    const DriftCase& c = GetParam();
    AddAlarm("first", At(7, 0, 0));
    AddAlarm("second", At(7, 0, 40));
    AddAlarm("third", At(7, 1, 20));
    soundMs["first"] = c.firstSoundMs;
    soundsAwaited = c.awaited;
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0));
    ListChange();

    RunUntil(At(7, 5, 0));

    ASSERT_EQ(plays.size(), 3u);
    const std::int64_t dues[] = {At(7, 0, 0), At(7, 0, 40), At(7, 1, 20)};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plays[i].atMs - dues[i], c.lateMs[i]) << plays[i].description;
    }
}

INSTANTIATE_TEST_SUITE_P(Timing, SoundLength,
                         ::testing::Values(DriftCase{"TwentySeconds", true, 20000, {0, 0, 0}},
                                           // The second falls due during the first sound.
                                           DriftCase{
                                               "LongerThanTheGap", true, 50000, {0, 10000, 0}},
                                           DriftCase{"Queued", false, 20000, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Alarms close together, each with a sound of a fair length: none is late,
// and so none is dropped as if the machine had slept.
TEST_F(SchedulerTest, ManyAlarmsWithSoundsEachRingOnceOnTime) {
    constexpr int kCount = 40;
    std::vector<Play> expected;
    for (int i = 0; i < kCount; ++i) {
        const std::int64_t due = At(7, 0, 0) + i * 30000;
        AddAlarm("alarm " + std::to_string(i), due);
        expected.push_back({"alarm " + std::to_string(i), due});
    }
    defaultSoundMs = 10000;
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0));
    ListChange();

    RunUntil(At(8, 0, 0));

    EXPECT_EQ(plays, expected);
}

TEST_F(SchedulerTest, TurnOfSoundsEndsWhenTheTimerIsSwitchedOffDuringASound) {
    AddAlarm("upper", At(7, 0, 0));
    AddAlarm("lower", At(7, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0));
    ListChange();
    // The window closes while the first sound plays.
    duringSound = [&](const TAlarm&) { timer.SetEnabled(false); };
    scheduler->BetweenSounds = [&] { ADD_FAILURE() << "no pause after the last sound"; };

    RunUntil(At(7, 1, 0));

    EXPECT_EQ(plays, std::vector<Play>{(Play{"upper", At(7, 0, 0)})});
    EXPECT_EQ(NextMs(0), At(7, 0, 0) + kDayMs);
    EXPECT_FALSE(timer.Enabled());
}

struct ShortSoundCase {
    const char* name;
    int alarmCount;
    std::int64_t soundMs; // 0: a missing file returns at once
};

void PrintTo(const ShortSoundCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortSoundBeforeDueTime : public SchedulerTest,
                                public ::testing::WithParamInterface<ShortSoundCase> {};

TEST_P(ShortSoundBeforeDueTime, EachPlaysOnceAndMovesOn) {
    const ShortSoundCase& c = GetParam();
    AddAlarm("upper", At(7, 0, 0));
    if (c.alarmCount == 2) {
        AddAlarm("lower", At(7, 0, 0));
    }
    defaultSoundMs = c.soundMs;
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0, 500));
    ListChange();
    EXPECT_EQ(timer.Interval(), 59000); // the tick comes up to a second early

    RunUntil(At(6, 59, 59, 999));

    std::vector<Play> expected{{"upper", At(6, 59, 59, 500)}};
    if (c.alarmCount == 2) {
        expected.push_back({"lower", At(6, 59, 59, 500) + c.soundMs});
    }
    ASSERT_EQ(plays, expected);
    // Moved on although the sounds ended before the due time.
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        EXPECT_EQ(NextMs(i), At(7, 0, 0) + kDayMs) << i;
        EXPECT_EQ(rows.texts[i], alarms[i]->GetDisplayText()) << i;
    }
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), At(7, 0, 0));
    const std::int64_t soundsEnd = At(6, 59, 59, 500) + c.alarmCount * c.soundMs;
    EXPECT_EQ(timer.Interval(), At(7, 0, 0) + kDayMs - soundsEnd);

    // Nothing more that day, also after a list change within the due second
    // or just after it.
    RunUntil(At(7, 0, 0, 300));
    ListChange();
    RunUntil(At(7, 0, 1, 500));
    ListChange();
    RunUntil(At(23, 0, 0));
    EXPECT_EQ(plays, expected);
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        EXPECT_EQ(NextMs(i), At(7, 0, 0) + kDayMs) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Timing, ShortSoundBeforeDueTime,
                         ::testing::Values(ShortSoundCase{"ShortSound", 1, 200},
                                           ShortSoundCase{"MissingFile", 1, 0},
                                           ShortSoundCase{"TwoShortSounds", 2, 200},
                                           ShortSoundCase{"TwoMissingFiles", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, EarlyTickArmsAgainFromNowInsteadOfPlaying) {
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 0, 5));
    ASSERT_EQ(scheduler->NextAlarmIndex, 0);

    // A tick thirty seconds before the due time (a kept countdown, a clock
    // set back): nothing plays, and the timer is armed from now.
    clock.ms = At(6, 59, 30, 200);
    timer.Ticked(clock.ms);
    scheduler->TimerPlaybackTimer();

    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(NextMs(0), At(7, 0, 0));
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), At(6, 59, 30, 200));
    EXPECT_EQ(timer.Interval(), 29800);
}

struct NoEnabledCase {
    const char* name;
    std::vector<bool> enabled;
};

void PrintTo(const NoEnabledCase& c, std::ostream* os) {
    *os << c.name;
}

class NoEnabledAlarm : public SchedulerTest, public ::testing::WithParamInterface<NoEnabledCase> {};

TEST_P(NoEnabledAlarm, TickSwitchesTimerOff) {
    for (bool on : GetParam().enabled) {
        AddAlarm("A", At(7, 0, 0), kAllDays, on);
    }
    Start(At(6, 0, 0));

    RunUntil(At(23, 0, 0));

    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(scheduler->NextAlarmIndex, -1);
    EXPECT_FALSE(timer.Enabled());
}

INSTANTIATE_TEST_SUITE_P(Lists, NoEnabledAlarm,
                         ::testing::Values(NoEnabledCase{"Empty", {}},
                                           NoEnabledCase{"OneDisabled", {false}},
                                           NoEnabledCase{"AllDisabled", {false, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, ListChangeSwitchesOffAndArmsAgainFromNow) {
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 10, 0));
    ASSERT_TRUE(timer.Enabled());

    alarms[0]->Enabled = false;
    ListChange();
    EXPECT_EQ(scheduler->NextAlarmIndex, -1);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(rows.checks[0]);
    RunUntil(At(6, 30, 0, 250));

    alarms[0]->Enabled = true;
    timer.changes.clear();
    ListChange();
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
    EXPECT_EQ(timer.Interval(), 1799000);
    ASSERT_FALSE(timer.changes.empty());
    EXPECT_TRUE(timer.changes.back().restarted); // switched on: the countdown starts now
    RunUntil(At(7, 1, 0));
    EXPECT_EQ(plays, std::vector<Play>{(Play{"A", At(6, 59, 59, 250)})});
}

class ListChangeJustBeforeDue : public SchedulerTest,
                                public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(ListChangeJustBeforeDue, ArmsOneSecondNeverZero) {
    const std::int64_t change = At(7, 0, 0) - GetParam();
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(change);
    ListChange();

    EXPECT_EQ(timer.Interval(), 1000);
    RunUntil(At(7, 0, 30));
    EXPECT_EQ(plays, std::vector<Play>{(Play{"A", change + 1000})});
}

INSTANTIATE_TEST_SUITE_P(Timing, ListChangeJustBeforeDue, ::testing::Values(600, 1, 0));

struct RhythmCase {
    const char* name;
    std::int64_t editAt;
    std::int64_t newDue;
    bool restarted;
    std::int64_t playedAt;
};

void PrintTo(const RhythmCase& c, std::ostream* os) {
    *os << c.name;
}

class ReArmAfterEdit : public SchedulerTest, public ::testing::WithParamInterface<RhythmCase> {};

TEST_P(ReArmAfterEdit, SamePeriodKeepsTheRunningCountdown) {
    const RhythmCase& c = GetParam();
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 59, 0));
    ListChange();
    ASSERT_EQ(timer.Interval(), 60000);
    RunUntil(c.editAt);

    SetTimeOfDay(*alarms[0], c.newDue);
    timer.changes.clear();
    ListChange();

    ASSERT_EQ(timer.changes.size(), 2u);
    EXPECT_EQ(timer.changes[0].restarted, c.restarted);
    EXPECT_FALSE(timer.changes[1].restarted); // switching on while on changes nothing
    RunUntil(At(7, 5, 0));
    EXPECT_EQ(plays, std::vector<Play>{(Play{"A", c.playedAt})});
    EXPECT_EQ(NextMs(0), c.newDue + kDayMs);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, ReArmAfterEdit,
    ::testing::Values(
        // The tick keeps the old rhythm and comes less than a second early.
        RhythmCase{"SamePeriod", At(6, 59, 0, 600), At(7, 0, 0, 600), false, At(7, 0, 0)},
        RhythmCase{"OtherPeriod", At(6, 59, 0, 600), At(7, 0, 1, 600), true, At(7, 0, 1, 600)},
        // The kept rhythm brings the tick 50 s early: it plays nothing and
        // arms again from now, so the alarm sounds once, on time.
        RhythmCase{"SamePeriodTickFarTooEarly", At(6, 59, 50), At(7, 0, 50), false, At(7, 0, 50)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, RowRewrites) {
    AddAlarm("on", At(7, 0, 0));
    AddAlarm("off", At(8, 0, 0), kAllDays, false);
    Start(At(6, 0, 0));

    scheduler->SelectNextAlarm();
    scheduler->SelectNextAlarm();
    // A disabled alarm's row, text and check mark, at every pass; an enabled
    // one only when its next due time changes.
    EXPECT_EQ(rows.Count(1, false), 2);
    EXPECT_EQ(rows.Count(1, true), 2);
    EXPECT_FALSE(rows.checks[1]);
    EXPECT_EQ(rows.texts[1], alarms[1]->GetDisplayText());
    EXPECT_EQ(rows.Count(0, false), 0);
    EXPECT_EQ(rows.Count(0, true), 0);

    scheduler->ArmPlaybackTimer();
    rows.writes.clear();
    RunUntil(At(7, 0, 30));

    ASSERT_EQ(plays, std::vector<Play>{(Play{"on", At(7, 0, 0)})});
    // The tick rewrites the played alarm's text only.
    EXPECT_EQ(rows.Count(0, false), 1);
    EXPECT_EQ(rows.Count(0, true), 0);
    EXPECT_EQ(rows.texts[0], alarms[0]->GetDisplayText());
    EXPECT_EQ(rows.Count(1, false), 1);
    EXPECT_EQ(rows.Count(1, true), 1);
}

struct ChoiceCase {
    const char* name;
    std::int64_t upperDue;
    bool upperEnabled;
    std::int64_t lowerDue;
    std::int16_t chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class Choice : public SchedulerTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choice, NearestToReferenceInWholeSecondsEitherSide) {
    const ChoiceCase& c = GetParam();
    AddAlarm("upper", c.upperDue, kAllDays, c.upperEnabled);
    AddAlarm("lower", c.lowerDue);
    Start(At(6, 0, 0));
    scheduler->ReferenceTime = clock.Value(At(7, 0, 0));

    scheduler->SelectNextAlarm();

    EXPECT_EQ(scheduler->NextAlarmIndex, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, Choice,
    ::testing::Values(ChoiceCase{"SameDistanceUpperBefore", At(6, 58, 20), true, At(7, 1, 40), 0},
                      ChoiceCase{"SameDistanceUpperAfter", At(7, 1, 40), true, At(6, 58, 20), 0},
                      ChoiceCase{"SameWholeSeconds", At(7, 1, 40, 900), true, At(7, 1, 40), 0},
                      ChoiceCase{"LowerNearerByOneSecond", At(7, 1, 41), true, At(6, 58, 20), 1},
                      ChoiceCase{"UpperDisabled", At(7, 0, 1), false, At(9, 0, 0), 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct DstCase {
    const char* name;
    const char* tz;
    int year, month, day; // a Saturday; the alarm is on Sunday at 07:00
    int hours;            // true distance from Saturday 22:00
    int naiveHours;
};

void PrintTo(const DstCase& c, std::ostream* os) {
    *os << c.name;
}

class DaylightSaving : public SchedulerTest, public ::testing::WithParamInterface<DstCase> {};

std::int64_t LocalEpochSeconds(int year, int month, int day, int hour) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

TEST_P(DaylightSaving, PeriodCountsRealTimeToLocalDueTime) {
    const DstCase& c = GetParam();
    ScopedTimeZone tz(c.tz);
    clock.SetBase(EncodeDateTime(c.year, c.month, c.day));
    AddAlarm("Sunday", At(7, 0, 0), OnlyDay(0));
    const std::int64_t reference = At(22, 0, 0);
    const std::int64_t due = At(7, 0, 0) + kDayMs;
    const std::int64_t trueMs = 1000 * (LocalEpochSeconds(c.year, c.month, c.day + 1, 7) -
                                        LocalEpochSeconds(c.year, c.month, c.day, 22));
    ASSERT_EQ(trueMs, c.hours * 3600000LL);
    ASSERT_EQ(SecondsBetween(clock.Value(reference), clock.Value(due)), c.naiveHours * 3600);

    // From the reference (the first tick measures from the start-up moment).
    Start(reference);
    RunUntil(reference + 5000);
    ASSERT_EQ(NextMs(0), due);
    EXPECT_EQ(timer.Interval(), trueMs);

    // From now (a list change).
    ListChange();
    EXPECT_EQ(timer.Interval(), trueMs - 5000);
}

constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kBerlinRule = "CET-1CEST,M3.5.0,M10.5.0/3";

INSTANTIATE_TEST_SUITE_P(
    Mend, DaylightSaving,
    ::testing::Values(DstCase{"SpringForward", kBerlin, 2024, 3, 30, 8, 9},
                      DstCase{"FallBack", kBerlin, 2024, 10, 26, 10, 9},
                      DstCase{"NoChange", kBerlin, 2024, 1, 13, 9, 9},
                      DstCase{"SpringForwardPosixRule", kBerlinRule, 2024, 3, 30, 8, 9},
                      DstCase{"FallBackPosixRule", kBerlinRule, 2024, 10, 26, 10, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, FarApartValuesSaturateInsteadOfWrapping) {
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 0, 0));
    // The first tick comes forty days late (the machine slept): the distance
    // is measured from now, not from the start-up moment forty days back.
    clock.ms = At(6, 0, 5) + 40 * kDayMs;
    scheduler->TimerPlaybackTimer();
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
    EXPECT_EQ(timer.Interval(), 3595000);
    EXPECT_TRUE(timer.Enabled());

    const TDateTime early = EncodeDateTime(1900, 1, 1);
    const TDateTime late = EncodeDateTime(2024, 1, 17);
    EXPECT_EQ(TAlarmScheduler::Seconds(early, late), INT32_MAX);
    EXPECT_EQ(TAlarmScheduler::Seconds(late, early), INT32_MAX);

    const std::pair<std::int32_t, int> periods[] = {{0, 1000},          {1, 1000},
                                                    {59, 59000},        {2147483, 2147483000},
                                                    {2147484, INT_MAX}, {INT32_MAX, INT_MAX}};
    for (const auto& [seconds, ms] : periods) {
        EXPECT_EQ(TAlarmScheduler::PeriodMs(seconds), ms) << seconds;
    }
}

struct IndexCase {
    std::size_t count;
    std::int16_t chosen;
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.count << " alarms";
}

class SixteenBitPositions : public SchedulerTest,
                            public ::testing::WithParamInterface<IndexCase> {};

TEST_P(SixteenBitPositions, IndexNeverWraps) {
    const IndexCase& c = GetParam();
    for (std::size_t i = 0; i + 1 < c.count; ++i) {
        AddAlarm("later", At(8, 0, 0));
    }
    AddAlarm("nearest, last", At(7, 0, 0));
    Start(At(6, 0, 0));

    scheduler->SelectNextAlarm();

    EXPECT_EQ(scheduler->NextAlarmIndex, c.chosen);
}

// 32768 alarms: the last index still fits. One more cannot be held in a
// 16-bit position and takes no part in the choice.
INSTANTIATE_TEST_SUITE_P(Limits, SixteenBitPositions,
                         ::testing::Values(IndexCase{32768, 32767}, IndexCase{32769, 0}));

TEST_F(SchedulerTest, StaleIndexPlaysNothing) {
    AddAlarm("A", At(7, 0, 0));
    Start(At(6, 0, 0));
    scheduler->NextAlarmIndex = 5;

    scheduler->ArmPlaybackTimer();
    EXPECT_FALSE(timer.Enabled());

    scheduler->TimerPlaybackTimer();
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
}

} // namespace

struct StepCase {
    const char* name;
    std::int64_t stepTo;     // the wall clock after the step
    std::int16_t armed;      // the alarm armed after it
    std::int64_t armedForMs; // measured from the new now
    std::vector<Play> plays; // from the start
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class ClockChange : public SchedulerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockChange, SelectsFromNowAndRestartsTheCountdown) {
    const StepCase& c = GetParam();
    AddAlarm("early", At(6, 30, 0));
    AddAlarm("played", At(11, 30, 0));
    AddAlarm("late", At(11, 45, 0));
    Start(At(6, 40, 0));
    RunUntil(At(11, 31, 0)); // "played" played; armed from the end of its sound
    ASSERT_EQ(plays, std::vector<Play>{(Play{"played", At(11, 30, 5)})});
    ASSERT_EQ(timer.Interval(), 892000);
    ASSERT_EQ(scheduler->NextAlarmIndex, 2);
    timer.changes.clear();

    clock.ms = c.stepTo;
    scheduler->ClockChanged();
    const std::int64_t after = clock.ms; // the end of any sound the change brought

    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), after);
    EXPECT_EQ(scheduler->NextAlarmIndex, c.armed);
    EXPECT_EQ(timer.Interval(), c.armedForMs);
    EXPECT_TRUE(timer.Enabled());
    // The countdown starts again at the change, whatever the period in force.
    ASSERT_FALSE(timer.changes.empty());
    EXPECT_TRUE(timer.changes.back().restarted);
    EXPECT_EQ(timer.NextTickMs(), after + c.armedForMs);
    // What the change passed is moved on; the armed alarm plays when the
    // change brought its time.
    EXPECT_EQ(plays, c.plays);
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        EXPECT_GE(NextMs(i), c.stepTo) << i;
        EXPECT_EQ(rows.texts[i], alarms[i]->GetDisplayText()) << i;
    }
}

const std::vector<Play> kPlayedBeforeTheStep{{"played", At(11, 30, 5)}};

INSTANTIATE_TEST_SUITE_P(Steps, ClockChange,
                         ::testing::Values(
                             // Set back to 06:00: "early" at 06:30 comes first, although "late" is
                             // nearer to the due time played last.
                             StepCase{"Back", At(6, 0, 0), 0, 1800000, kPlayedBeforeTheStep},
                             // Set forward past the armed "late": it plays at once, as its tick
                             // would have; then "early" is next, tomorrow, measured from the end of
                             // the sound.
                             StepCase{"ForwardPastTheArmedAlarm",
                                      At(12, 0, 0),
                                      0,
                                      (At(6, 30, 0) + kDayMs - At(12, 0, 3)) / 1000 * 1000,
                                      {{"played", At(11, 30, 5)}, {"late", At(12, 0, 0)}}},
                             // A step that leaves the period in force unchanged still restarts
                             // the countdown: "played" is as far away again.
                             StepCase{"SamePeriod", At(11, 15, 8), 1, 892000,
                                      kPlayedBeforeTheStep}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WakeCase {
    const char* name;
    bool stepToldFirst;
};

void PrintTo(const WakeCase& c, std::ostream* os) {
    *os << c.name;
}

class WakingFromASuspend : public SchedulerTest, public ::testing::WithParamInterface<WakeCase> {};

// Waking sets the wall clock (a step) and brings the overdue boot-time tick,
// in either order: each alarm that fell due during the sleep plays once.
TEST_P(WakingFromASuspend, EachMissedAlarmPlaysOnceWhicheverIsToldFirst) {
    AddAlarm("A", At(7, 0, 0));
    AddAlarm("B", At(9, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 0, 5));
    ASSERT_EQ(scheduler->NextAlarmIndex, 0);

    clock.ms = At(8, 0, 0) + 2 * kDayMs;
    timer.Ticked(clock.ms);
    if (GetParam().stepToldFirst) {
        scheduler->ClockChanged();
        scheduler->TimerPlaybackTimer();
    } else {
        scheduler->TimerPlaybackTimer();
        scheduler->ClockChanged();
    }

    // B's 09:00 of the first day passed during the sleep as well.
    const std::int64_t woke = At(8, 0, 0) + 2 * kDayMs;
    EXPECT_EQ(plays, (std::vector<Play>{{"A", woke}, {"B", woke + defaultSoundMs}}));
    EXPECT_EQ(scheduler->NextAlarmIndex, 1);
    RunUntil(At(9, 0, 30) + 2 * kDayMs);
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[2], (Play{"B", At(9, 0, 0) + 2 * kDayMs}));
}

INSTANTIATE_TEST_SUITE_P(Suspend, WakingFromASuspend,
                         ::testing::Values(WakeCase{"StepToldFirst", true},
                                           WakeCase{"TickFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, AfterASuspendTheWokenTickPlaysAndTheNextAlarmIsOnTime) {
    AddAlarm("A", At(7, 0, 0));
    AddAlarm("B", At(9, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 0, 5));
    ASSERT_EQ(scheduler->NextAlarmIndex, 0);

    // The machine sleeps from 06:30 until two days later at 08:00; the
    // boot-time timer delivers the overdue tick on waking.
    clock.ms = At(8, 0, 0) + 2 * kDayMs;
    timer.Ticked(clock.ms);
    scheduler->TimerPlaybackTimer();
    ASSERT_EQ(plays.size(), 2u);
    // B is due at 09:00 that day: armed from the end of the sounds, not from
    // A's due time two days back.
    EXPECT_EQ(scheduler->NextAlarmIndex, 1);
    EXPECT_EQ(timer.Interval(), 3600000 - 2 * static_cast<int>(defaultSoundMs));
    RunUntil(At(9, 0, 30) + 2 * kDayMs);
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[2], (Play{"B", At(9, 0, 0) + 2 * kDayMs}));
}

TEST_F(SchedulerTest, LateTickPlaysWhatFellDueWhileAsleepOnceEachInOrder) {
    AddAlarm("A", At(7, 0, 0));
    AddAlarm("missed", At(7, 30, 0)); // due while asleep
    AddAlarm("A too", At(7, 0, 0));   // at A's second
    AddAlarm("during", At(8, 0, 2));  // due during A's sound
    Start(At(6, 0, 0));
    RunUntil(At(6, 0, 5));
    ASSERT_EQ(scheduler->NextAlarmIndex, 0);

    // Asleep from 06:30 to 08:00; the overdue tick comes on waking.
    clock.ms = At(8, 0, 0);
    timer.Ticked(clock.ms);
    scheduler->TimerPlaybackTimer();

    EXPECT_EQ(plays, (std::vector<Play>{{"A", At(8, 0, 0)},
                                        {"A too", At(8, 0, 3)},
                                        {"missed", At(8, 0, 6)},
                                        {"during", At(8, 0, 9)}}));
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        EXPECT_GE(NextMs(i), At(7, 0, 0) + kDayMs) << alarms[i]->Description;
        EXPECT_EQ(rows.texts[i], alarms[i]->GetDisplayText()) << i;
    }
    // Measured from now: A tomorrow at 07:00.
    EXPECT_EQ(clock.MsOf(scheduler->ReferenceTime), At(8, 0, 12));
    EXPECT_EQ(scheduler->NextAlarmIndex, 0);
    EXPECT_EQ(timer.Interval(), At(7, 0, 0) + kDayMs - At(8, 0, 12));
}

// The late window: at a late tick (the machine slept, the clock was set
// forward) an alarm late by at most the window rings; one later than that is
// told as missed instead of rung, and moves on all the same. Each once.
struct WindowCase {
    const char* name;
    bool clockStep; // the clock was set forward; else the machine slept
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class LateWindow : public SchedulerTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    std::vector<Play> told;
};

TEST_P(LateWindow, RingsWhatIsLateWithinItAndTellsTheRestAsMissedEachOnce) {
    AddAlarm("long ago", At(7, 0, 0));
    AddAlarm("just gone", At(9, 50, 0));
    AddAlarm("at the edge", At(9, 45, 0));
    AddAlarm("still to come", At(11, 0, 0));
    Start(At(6, 0, 0));
    scheduler->LateMinutes = [] { return 15; };
    scheduler->MissAlarm = [this](const TAlarm& a) { told.push_back({a.Description, clock.ms}); };
    RunUntil(At(6, 30, 0));
    ASSERT_TRUE(plays.empty());
    ASSERT_EQ(scheduler->NextAlarmIndex, 0);

    // Back at 10:00, three hours after the armed alarm's moment.
    clock.ms = At(10, 0, 0);
    if (GetParam().clockStep) {
        scheduler->ClockChanged();
    } else {
        timer.Ticked(clock.ms); // the boot-clock timer's overdue tick
        scheduler->TimerPlaybackTimer();
    }

    EXPECT_EQ(told, (std::vector<Play>{{"long ago", At(10, 0, 0)}}));
    // The two within fifteen minutes ring in order of their moments; the
    // sounds take three seconds each.
    EXPECT_EQ(plays,
              (std::vector<Play>{{"at the edge", At(10, 0, 0)}, {"just gone", At(10, 0, 3)}}));
    // Each moved on, so nothing rings or is told again.
    RunUntil(At(10, 59, 0));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(plays.size(), 2u);
    EXPECT_EQ(NextMs(0), At(7, 0, 0) + kDayMs);
    EXPECT_EQ(NextMs(1), At(9, 50, 0) + kDayMs);
    EXPECT_EQ(NextMs(2), At(9, 45, 0) + kDayMs);
    EXPECT_EQ(scheduler->NextAlarmIndex, 3);
    RunUntil(At(11, 0, 10));
    EXPECT_EQ(plays.back(), (Play{"still to come", At(11, 0, 0)}));
}

TEST_F(SchedulerTest, WithoutALateWindowEveryLateAlarmRings) {
    AddAlarm("long ago", At(7, 0, 0));
    Start(At(6, 0, 0));
    RunUntil(At(6, 30, 0));
    clock.ms = At(10, 0, 0);
    scheduler->ClockChanged();
    EXPECT_EQ(plays, (std::vector<Play>{{"long ago", At(10, 0, 0)}}));
}

INSTANTIATE_TEST_SUITE_P(Resume, LateWindow,
                         ::testing::Values(WindowCase{"Suspend", false},
                                           WindowCase{"ClockSetForward", true}),
                         [](const auto& info) { return std::string(info.param.name); });
