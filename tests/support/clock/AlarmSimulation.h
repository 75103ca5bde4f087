// Months of alarms on a virtual clock: the real scheduler and the real
// next-occurrence rule, driven by a playback timer with the toolkit's rules,
// through clock steps and suspends, and what rang checked against the alarms'
// occurrences worked out apart from the program's own rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dormix::test {

// What becomes of an occurrence whose moment passed while nothing could ring
// (the machine slept, the wall clock was set forward across it). This is the
// one place the simulation states the rule for late alarms: each is rung or
// told as missed exactly once.
enum class LateFate {
    // Rings once when the program can ring again, together with the other
    // occurrences of the same alarm that the same sleep or step passed, and
    // those due while the sounds rung at resume, its own included, play.
    RingAtResume,
    // Later than the late window: told as missed at resume instead of rung,
    // once for the same occurrences a ring would stand for.
    ToldMissed,
};
// lateMinutes: the late window; negative when there is none (every late one
// rings).
LateFate FateOfLate(std::int64_t lateByMs, int lateMinutes);

struct SimulationOptions {
    const char* zone = "UTC0";
    std::uint32_t seed = 1;
    int alarms = 250;
    int days = 366;
    int startYear = 2024;
    // The sound lengths the alarms are given, at random.
    std::vector<std::int64_t> soundsMs{0, 800, 5000, 20000};
    // The player returns when the sound has ended; otherwise at once, the
    // sound playing from a queue of its own.
    bool blockingSounds = true;
    // Wall-clock steps (forward and back, small and over a day) and suspends
    // (an hour, a day), about one every this many days; 0 for none.
    int daysPerDisturbance = 0;
    // The late window in minutes; negative: none, every late alarm rings.
    int lateMinutes = -1;
};

struct SimulationFigures {
    std::int64_t occurrences = 0; // that should ring (late ones merged as the rule says)
    std::int64_t rung = 0;        // of those, rung (or told as missed)
    std::int64_t dropped = 0;     // never rung
    std::int64_t extra = 0;       // rings that no occurrence asked for (twice, or unasked)
    std::int64_t early = 0;       // rings before their occurrence's moment
    // Rings later than the moment, or than the end of a sleep or step across
    // it, by more than the sounds playing meanwhile explain.
    std::int64_t overdue = 0;
    std::int64_t lateRung = 0;   // occurrences passed by a sleep or step, rung at resume
    std::int64_t toldMissed = 0; // of those, told as missed instead
    // Passed ones rung that the late window says to tell as missed, or told
    // that it says to ring, and on-time ones told as missed.
    std::int64_t wrongFate = 0;
    std::int64_t disturbances = 0;
    double meanLatenessMs = 0; // of the rings of occurrences not passed by a sleep or step
    std::int64_t worstLatenessMs = 0;
    // The first few faults, told in words.
    std::vector<std::string> faults;
};

SimulationFigures Simulate(const SimulationOptions& options);

// One line of figures, for a test's or a benchmark's output.
std::string Describe(const SimulationOptions& options, const SimulationFigures& figures);

} // namespace dormix::test
