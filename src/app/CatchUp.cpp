#include "CatchUp.h"

#include "AlarmBook.h"
#include "AlarmFile.h"
#include "DateTime.h"
#include "Exception.h"
#include "LateAlarms.h"
#include "RingingController.h"
#include "Timer.h"

#include <QDateTime>

#include <algorithm>

namespace dormix {

CatchUp::CatchUp(AlarmBook& book, RingingController& ringing, SettingsFile& settings,
                 std::function<int()> lateMinutes, QObject* parent)
    : QObject(parent), book_(book), ringing_(ringing), settings_(settings),
      lateMinutes_(std::move(lateMinutes)) {
    connect(&book_.PlaybackTimer(), &TTimer::OnTimer, this, &CatchUp::Ticked);
    connect(&book_, &AlarmBook::AlarmRemoving, this, [this](const TAlarm* alarm) {
        if (alarm == nullptr)
            waiting_.clear();
        else
            std::erase(waiting_, alarm);
    });
    // Nothing is written before Start (State() is empty until then).
    connect(&ringing_, &RingingController::SnoozesChanged, this, &CatchUp::Record);
}

namespace {

// The kept snooze's alarm: the one in the row its section names.
const TAlarm* SnoozedAlarm(const AlarmBook& book, const StoredSnooze& snooze, std::size_t& row) {
    for (int i = 0; i < book.Count(); ++i) {
        if (AlarmSectionName(i) == snooze.Section) {
            row = static_cast<std::size_t>(i);
            return book.Alarms()[row].get();
        }
    }
    return nullptr;
}

} // namespace

void CatchUp::Start() {
    const RunState state = settings_.ReadState();
    const std::int64_t startMs = book_.Scheduler().ReferenceMs();
    dealtWithMs_ = state.DealtWithMs.value_or(startMs);
    std::vector<TDueOccurrence> late;
    if (state.DealtWithMs && *state.DealtWithMs < startMs)
        late = OccurrencesBetween(book_.Alarms(), *state.DealtWithMs, startMs);
    for (const StoredSnooze& snooze : state.Snoozes) {
        std::size_t row = 0;
        const TAlarm* alarm = SnoozedAlarm(book_, snooze, row);
        if (alarm == nullptr)
            continue;
        if (snooze.DueMs > startMs)
            ringing_.SnoozeUntil(*alarm, QDateTime::fromMSecsSinceEpoch(snooze.DueMs));
        else
            late.push_back({row, EpochMsToLocal(snooze.DueMs), snooze.DueMs});
    }
    std::stable_sort(late.begin(), late.end(),
                     [](const auto& a, const auto& b) { return a.DueEpochMs < b.DueEpochMs; });
    const TLateOccurrences sorted = SortLate(late, NowEpochMs(), lateMinutes_());
    // Each alarm is told once, however many of its moments passed: the
    // notification says its time of day, the same for all of them.
    std::vector<std::size_t> told;
    for (const TDueOccurrence& missed : sorted.Missed) {
        if (std::ranges::find(told, missed.Index) != told.end())
            continue;
        told.push_back(missed.Index);
        ringing_.TellMissed(*book_.Alarms()[missed.Index]);
    }
    for (const TDueOccurrence& due : sorted.Ring)
        waiting_.push_back(book_.Alarms()[due.Index].get());
    started_ = true;
}

void CatchUp::Ticked() {
    lastTickMs_ = NowEpochMs();
    if (!std::exchange(ticked_, true)) {
        for (const TAlarm* alarm : std::exchange(waiting_, {}))
            ringing_.Ring(*alarm);
    }
    Record();
}

std::int64_t CatchUp::DealtUpTo() const {
    // Before the first tick, what fell due since the last run's moment has
    // not rung yet.
    if (!ticked_)
        return dealtWithMs_;
    const std::int64_t nowMs = NowEpochMs();
    const std::int16_t armed = book_.Scheduler().NextAlarmIndex;
    if (armed >= 0 && armed < book_.Count() &&
        LocalToEpochMs(book_.Alarms()[static_cast<std::size_t>(armed)]->NextTime) <= nowMs) {
        // Its tick has not come yet.
        return lastTickMs_;
    }
    return nowMs;
}

std::optional<RunState> CatchUp::State() const {
    if (closed_ || !started_)
        return std::nullopt;
    RunState state;
    state.DealtWithMs = DealtUpTo();
    for (const RingingController::PendingSnooze& snooze : ringing_.Snoozes()) {
        const int row = book_.IndexOf(snooze.Alarm);
        if (row >= 0)
            state.Snoozes.push_back({snooze.Due.toMSecsSinceEpoch(), AlarmSectionName(row)});
    }
    return state;
}

void CatchUp::Record() {
    const std::optional<RunState> state = State();
    if (!state)
        return;
    try {
        settings_.WriteState(*state);
    } catch (const Exception&) {
        // Tried again at the next tick, snooze or close.
    }
}

void CatchUp::Close() {
    closed_ = true;
}

} // namespace dormix
