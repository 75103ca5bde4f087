// What became of the alarms while the program could not ring them: the
// machine slept, the wall clock jumped forward, or the program was not
// running. Each occurrence that fell due in that time is either rung late or
// told as missed, by how late it is.
#pragma once

#include "Alarms.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dormix {

// One occurrence of an alarm: the alarm's position in the list and its due
// moment, as a local wall-clock value and on the real time line.
struct TDueOccurrence {
    std::size_t Index = 0;
    TDateTime Due = 0;
    std::int64_t DueEpochMs = 0;
};

// The occurrences of the enabled alarms due after afterEpochMs and at or
// before nowEpochMs, oldest first (the upper row first for equal moments).
// Each alarm's occurrences are those its next-occurrence rule gives; the
// alarms themselves are not changed.
std::vector<TDueOccurrence> OccurrencesBetween(const std::vector<std::unique_ptr<TAlarm>>& alarms,
                                               std::int64_t afterEpochMs, std::int64_t nowEpochMs);

struct TLateOccurrences {
    std::vector<TDueOccurrence> Ring;   // late by at most the allowance, oldest first
    std::vector<TDueOccurrence> Missed; // later than that, oldest first
};

// Sorts late occurrences by the allowance in minutes (0: every late one is
// missed).
TLateOccurrences SortLate(const std::vector<TDueOccurrence>& occurrences, std::int64_t nowEpochMs,
                          int allowanceMinutes);

// A moment as ISO 8601 local date and time with its offset from UTC, to the
// second: "2026-03-29T03:30:00+02:00". The local time follows the local
// time-zone rules.
std::string FormatMoment(std::int64_t epochMs);
// Reads what FormatMoment writes (any offset, "Z" for UTC); nothing when the
// text is not such a moment.
std::optional<std::int64_t> ParseMoment(const std::string& text);

} // namespace dormix
