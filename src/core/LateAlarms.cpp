/*
 * Lists the occurrences of enabled alarms that fell due between two instants, splits them into
 * those still to ring and those missed, and converts instants to and from ISO 8601 text with a UTC
 * offset. OccurrencesBetween walks a copy of each alarm through its next-occurrence rule and
 * orders the results by due instant, then by list position. SortLate then partitions that ordered
 * list by lateness at a given moment, keeping the order in both parts. FormatMoment and
 * ParseMoment stand alone.
 */
#include "LateAlarms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace dormix {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
// Day 0 of the date-time values is 30 December 1899, 25569 days before the
// Unix epoch.
constexpr double kEpochDay = 25569.0;

// An alarm's occurrences from afterEpochMs (exclusive) to nowEpochMs, walked
// on the wall clock, so that a repeated hour gives each occurrence once.
void AddOccurrences(const TAlarm& alarm, std::size_t index, std::int64_t afterEpochMs,
                    std::int64_t nowEpochMs, std::vector<TDueOccurrence>& into) {
    // Two milliseconds on: the rule takes a time of day within a millisecond
    // as still today's.
    constexpr TDateTime kStep = 2.0 / kMsPerDay;
    // A copy is stepped, so the listed alarm's NextTime stays as it is.
    TAlarm probe;
    probe.CopyFrom(alarm);
    // Each search starts just past the occurrence found last, so the walk advances on the wall
    // clock.
    for (TDateTime from = EpochMsToLocal(afterEpochMs) + kStep;; from = probe.NextTime + kStep) {
        probe.UpdateNextTime(from);
        const std::int64_t dueMs = LocalToEpochMs(probe.NextTime);
        if (dueMs > nowEpochMs)
            return;
        // A wall-clock value can map to an instant at or before afterEpochMs; it is skipped, but
        // the walk goes on from it.
        if (dueMs > afterEpochMs)
            into.push_back({index, probe.NextTime, dueMs});
    }
}

} // namespace

std::vector<TDueOccurrence> OccurrencesBetween(const std::vector<std::unique_ptr<TAlarm>>& alarms,
                                               std::int64_t afterEpochMs, std::int64_t nowEpochMs) {
    std::vector<TDueOccurrence> occurrences;
    for (std::size_t i = 0; i < alarms.size(); ++i)
        if (alarms[i] && alarms[i]->Enabled)
            AddOccurrences(*alarms[i], i, afterEpochMs, nowEpochMs, occurrences);
    // Ties on the instant keep list order: alarms 5 and 3 due at the same millisecond come out as
    // 3, then 5.
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const TDueOccurrence& a, const TDueOccurrence& b) {
                         return a.DueEpochMs != b.DueEpochMs ? a.DueEpochMs < b.DueEpochMs
                                                             : a.Index < b.Index;
                     });
    return occurrences;
}

TLateOccurrences SortLate(const std::vector<TDueOccurrence>& occurrences, std::int64_t nowEpochMs,
                          int allowanceMinutes) {
    TLateOccurrences sorted;
    // A negative allowance counts as 0. With 5 minutes, one exactly 300000 ms late rings, and one
    // 300001 ms late is missed.
    const std::int64_t allowanceMs = std::max(0, allowanceMinutes) * kMsPerMinute;
    for (const TDueOccurrence& occurrence : occurrences)
        (nowEpochMs - occurrence.DueEpochMs <= allowanceMs ? sorted.Ring : sorted.Missed)
            .push_back(occurrence);
    return sorted;
}

std::string FormatMoment(std::int64_t epochMs) {
    // Rounds toward the earlier second for negative instants too: -1500 ms gives -2 s, not -1.
    const std::int64_t seconds = epochMs >= 0 ? epochMs / 1000 : -((-epochMs + 999) / 1000);
    const TDateTime local = EpochMsToLocal(seconds * 1000);
    const DateTimeFields f = DecodeDateTime(local);
    // The local fields are read back as if they were UTC. Their distance from the real instant is
    // the offset: 03:30 local at 01:30 UTC gives +120 minutes.
    const std::int64_t asUtcMs = static_cast<std::int64_t>(std::llround(
        (EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second) - kEpochDay) *
        kMsPerDay));
    const long offsetMinutes = static_cast<long>((asUtcMs - seconds * 1000) / kMsPerMinute);
    const long size = std::labs(offsetMinutes);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", f.year, f.month,
                  f.day, f.hour, f.minute, f.second, offsetMinutes < 0 ? '-' : '+', size / 60,
                  size % 60);
    return text;
}

std::optional<std::int64_t> ParseMoment(const std::string& text) {
    static const std::regex kMoment(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):(\d{2})))");
    std::smatch m;
    if (!std::regex_match(text, m, kMoment))
        return std::nullopt;
    const auto number = [&m](std::size_t i) { return std::stoi(m[i].str()); };
    const int month = number(2), day = number(3), hour = number(4), minute = number(5),
              second = number(6);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const TDateTime asUtc = EncodeDateTime(number(1), month, day, hour, minute, second);
    // An impossible date rolls into the next month and changes the day.
    if (DecodeDateTime(asUtc).day != day) // 31 February and the like
        return std::nullopt;
    std::int64_t offsetMs = 0;
    if (m[7] != "Z") {
        if (number(9) > 23 || number(10) > 59)
            return std::nullopt;
        // Text is local time, so the offset is subtracted: 03:30+02:00 is 01:30 UTC.
        offsetMs = (number(9) * 60 + number(10)) * kMsPerMinute * (m[8] == "-" ? -1 : 1);
    }
    return static_cast<std::int64_t>(std::llround((asUtc - kEpochDay) * kMsPerDay)) - offsetMs;
}

} // namespace dormix
