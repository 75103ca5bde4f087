// Alarms that fall due together, heard end to end: the installed program plays
// on a private sound server, whose sink's monitor is recorded. Each alarm has
// a tone of its own pitch, so the recording tells which alarm sounded when.
//   - Two alarms at the same second: both are heard, the upper one first, the
//     lower one right after it.
//   - An alarm due while another's sound plays: heard right after that sound.
//   - An alarm due four seconds after start-up: heard at the first tick, five
//     seconds after the start.
// The first alarm after start-up comes four to five seconds late (its
// distance is counted from the start-up moment, the countdown from the first
// tick five seconds later).
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "Probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kLocale = "en_GB.UTF-8";
constexpr double kWindowSeconds = 0.02;

struct Tone {
    const char* description;
    int dueAfterSeconds; // after the first due time
    double frequency;
    double seconds;
};

// A stretch of the recording at one pitch.
struct Heard {
    double frequency;
    double startS; // seconds after the first due time
    double endS;
};

// Some sample of channel 0 in [from, to) is loud.
bool Loud(const Recording& heard, std::size_t from, std::size_t to) {
    for (std::size_t f = from; f < to; ++f)
        if (std::fabs(heard.Samples[f * static_cast<std::size_t>(heard.Channels)]) > 0.05f)
            return true;
    return false;
}

// The recording cut into stretches of the tones' pitches, in 20 ms windows;
// windows that are partly silent or match no tone (a change of stream) are
// left out.
std::vector<Heard> Stretches(const Recording& heard, const std::vector<Tone>& tones,
                             std::int64_t dueNs) {
    std::vector<Heard> stretches;
    const auto window = static_cast<std::size_t>(kWindowSeconds * heard.Rate);
    const std::size_t edge = window / 8;
    for (std::size_t from = 0; from + window <= heard.Frames(); from += window) {
        if (!Loud(heard, from, from + edge) || !Loud(heard, from + window - edge, from + window))
            continue;
        const double f = heard.Frequency(from, from + window);
        const Tone* match = nullptr;
        for (const Tone& tone : tones)
            if (std::fabs(f - tone.frequency) < tone.frequency * 0.1)
                match = &tone;
        if (match == nullptr)
            continue;
        const double at = static_cast<double>(heard.TimeOfFrameNs(from) - dueNs) / 1e9;
        if (!stretches.empty() && stretches.back().frequency == match->frequency &&
            at - stretches.back().endS < 0.1) {
            stretches.back().endS = at + kWindowSeconds;
        } else {
            stretches.push_back({match->frequency, at, at + kWindowSeconds});
        }
    }
    return stretches;
}

struct TurnCase {
    const char* name;
    std::vector<Tone> tones; // in row order
    std::vector<std::size_t> heardOrder;
    // The first alarm is due this long after the program starts (whole
    // seconds of the clock on), and is heard this long after its due time.
    int dueAfterStartSeconds = 8;
    double firstHeardFromS = 3.8;
    double firstHeardToS = 5.3;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmsDueTogether : public ::testing::TestWithParam<TurnCase> {};

TEST_P(AlarmsDueTogether, AreHeardOneAfterAnotherEachOnce) {
    const TurnCase& c = GetParam();
    InstalledProgram program({.locale = kLocale});
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    const std::int64_t dueEpochMs = (WallMs() / 1000 + c.dueAfterStartSeconds) * 1000;
    std::vector<std::unique_ptr<TAlarm>> alarms;
    for (const Tone& tone : c.tones) {
        const TDateTime due = EpochMsToLocal(dueEpochMs + tone.dueAfterSeconds * 1000LL);
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = tone.description;
        alarm->Time = due;
        alarm->Enabled = true;
        alarm->Days = {};
        alarm->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
        alarm->SoundFile = program.File(std::string(tone.description) + ".wav");
        WriteSine(alarm->SoundFile, tone.seconds, tone.frequency);
        alarms.push_back(std::move(alarm));
    }
    SaveAlarmFile(program.File("Dormis.ini"), alarms);

    MonitorRecorder recorder(program.Pulse()->MonitorName(0));
    const std::int64_t dueNs = MonotonicNs() + (dueEpochMs - WallMs()) * 1000000LL;
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u) << "no window " << InstalledProgram::Caption();
    ASSERT_LT(WallMs(), dueEpochMs) << "the program started after the first due time";

    double total = 0;
    for (const Tone& tone : c.tones)
        total += tone.seconds;
    while (MonotonicNs() < dueNs + static_cast<std::int64_t>((6.5 + total) * 1e9))
        std::this_thread::sleep_for(100ms);
    Recording heard = recorder.Stop();
    // On the quiet stretch before the first sound.
    heard.AnchorBefore(dueNs + static_cast<std::int64_t>((c.firstHeardFromS - 0.3) * 1e9));
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));

    const std::vector<Heard> stretches = Stretches(heard, c.tones, dueNs);
    for (const Heard& h : stretches)
        std::printf("heard %.0f Hz from %+.3f s to %+.3f s after the first due time\n", h.frequency,
                    h.startS, h.endS);
    ASSERT_EQ(stretches.size(), c.heardOrder.size()) << "each alarm heard once, nothing else";
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const Tone& tone = c.tones[c.heardOrder[k]];
        SCOPED_TRACE(tone.description);
        EXPECT_EQ(stretches[k].frequency, tone.frequency);
        EXPECT_NEAR(stretches[k].endS - stretches[k].startS, tone.seconds, 0.15);
        if (k == 0) {
            EXPECT_GE(stretches[k].startS, c.firstHeardFromS);
            EXPECT_LE(stretches[k].startS, c.firstHeardToS);
        } else {
            // Right after the previous sound.
            EXPECT_GE(stretches[k].startS, stretches[k - 1].endS - 0.05);
            EXPECT_LE(stretches[k].startS, stretches[k - 1].endS + 0.5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, AlarmsDueTogether,
    ::testing::Values(
        TurnCase{"SameSecond", {{"Work", 0, 440, 1.0}, {"Pills", 0, 880, 1.0}}, {0, 1}},
        // Due six seconds after the first: the first sounds from
        // four to five seconds after its due time, for three.
        TurnCase{"DueDuringAnothersSound", {{"Later", 6, 880, 1.0}, {"Long", 0, 440, 3.0}}, {1, 0}},
        // Due in the first five seconds: the first tick, five seconds after
        // the start (which came before the due time), plays it.
        TurnCase{"DueBeforeTheFirstTick", {{"Early", 0, 660, 1.0}}, {0}, 4, 0.9, 5.3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
