#include "Scheduler.h"

#include <algorithm>
#include <climits>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dormix {

TAlarmScheduler::TAlarmScheduler(TAlarmList& alarmList, IPlaybackTimer& timer, IAlarmRows& rows,
                                 PlayAlarmFunc playAlarm)
    : AlarmList(alarmList), TimerPlayback(timer), Rows(rows), PlayAlarm(std::move(playAlarm)) {
    if (!PlayAlarm) {
        throw std::invalid_argument("TAlarmScheduler needs a play-alarm function");
    }
    ReferToNow();
}

void TAlarmScheduler::ReferToNow() {
    const std::int64_t nowMs = NowEpochMs();
    ReferenceTime = EpochMsToLocal(nowMs);
    ReferenceSet = {ReferenceTime, nowMs};
}

std::int64_t TAlarmScheduler::ReferenceMs() const {
    return ReferenceTime == ReferenceSet.first ? ReferenceSet.second
                                               : LocalToEpochMs(ReferenceTime);
}

std::int32_t TAlarmScheduler::SecondsMs(std::int64_t a, std::int64_t b) {
    const std::int64_t seconds = (a > b ? a - b : b - a) / 1000;
    return seconds >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(seconds);
}

std::int32_t TAlarmScheduler::Seconds(TDateTime a, TDateTime b) {
    // Counted between instants, so an alarm armed across a daylight-saving
    // change rings at its local time.
    const std::int32_t s = RealSecondsBetween(a, b);
    if (s >= 0) {
        return s;
    }
    return s == INT32_MIN ? INT32_MAX : -s;
}

int TAlarmScheduler::PeriodMs(std::int32_t seconds) {
    if (seconds < 1) {
        return kMinPeriodMs;
    }
    const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

TAlarm* TAlarmScheduler::ArmedAlarm() const {
    // A stale index (the list changed without a new selection) counts as none
    // rather than reaching outside the list.
    if (NextAlarmIndex < 0 || static_cast<std::size_t>(NextAlarmIndex) >= AlarmList.size()) {
        return nullptr;
    }
    return AlarmList[static_cast<std::size_t>(NextAlarmIndex)].get();
}

void TAlarmScheduler::SelectNextAlarm() {
    // Refresh pass: now is read afresh for each alarm. A disabled alarm always
    // reports a change, so its row is rewritten at every pass.
    std::erase_if(PlayedEarly, [](const PlayedBefore& p) { return p.afterMs <= NowEpochMs(); });
    // The local time of the moment read last, kept while the reading stays.
    std::pair<std::int64_t, TDateTime> local{INT64_MIN, 0};
    for (std::size_t i = 0; i < AlarmList.size(); ++i) {
        TAlarm& alarm = *AlarmList[i];
        const std::int64_t fromMs = MoveOnFrom(alarm);
        if (fromMs != local.first) {
            local = {fromMs, EpochMsToLocal(fromMs)};
        }
        if (alarm.UpdateNextTime(local.second, fromMs)) {
            const int row = static_cast<int>(i);
            Rows.SetRowText(row, alarm.GetDisplayText());
            Rows.SetRowChecked(row, alarm.Enabled);
        }
    }

    // Choice on whole seconds from ReferenceTime; the upper alarm wins a tie.
    const std::int64_t referenceMs = ReferenceMs();
    std::int32_t best = INT32_MAX;
    std::int16_t candidate = -1;
    const std::size_t count = std::min(AlarmList.size(), kMaxIndex + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const TAlarm& alarm = *AlarmList[i];
        if (!alarm.Enabled) {
            continue;
        }
        const std::int32_t s = SecondsMs(referenceMs, LocalToEpochMs(alarm.NextTime));
        if (s < best) {
            best = s;
            candidate = static_cast<std::int16_t>(i);
        }
    }
    NextAlarmIndex = candidate;
}

void TAlarmScheduler::ArmPlaybackTimer() {
    BeforeFirstTick = false;
    const TAlarm* alarm = ArmedAlarm();
    if (alarm == nullptr) {
        TimerPlayback.SetEnabled(false);
        return;
    }
    const std::int64_t ms = LocalToEpochMs(alarm->NextTime) - NowEpochMs();
    const std::int64_t seconds = (ms < 0 ? -ms : ms) / 1000;
    TimerPlayback.SetInterval(
        PeriodMs(seconds > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(seconds)));
    TimerPlayback.SetEnabled(true);
}

std::int64_t TAlarmScheduler::MoveOnFrom(const TAlarm& alarm) const {
    std::int64_t from = NowEpochMs();
    for (const PlayedBefore& p : PlayedEarly) {
        if (p.alarm == &alarm) {
            from = std::max(from, p.afterMs);
        }
    }
    return from;
}

void TAlarmScheduler::ClockChanged() {
    // A clock set back before the moment an alarm played brings that moment
    // again, and the alarm with it.
    std::erase_if(PlayedEarly, [](const PlayedBefore& p) { return p.playedMs > NowEpochMs(); });
    if (BeforeFirstTick) {
        // Nothing is armed yet and the first tick comes on its boot-time
        // countdown: it measures from the moment on the new clock.
        ReferToNow();
        return;
    }
    const TAlarm* armed = ArmedAlarm();
    if (armed != nullptr && TimerPlayback.Enabled() &&
        LocalToEpochMs(armed->NextTime) <= NowEpochMs()) {
        // The change brought the armed alarm's time (waking from a suspend
        // counts as a step too, and may be told before the overdue tick): it
        // plays as its tick would have played it. One due a moment later
        // waits for its tick.
        TimerPlaybackTimer();
    }
    // ReferenceTime is a wall-clock value of the old clock or zone.
    ReferToNow();
    SelectNextAlarm();
    // The running countdown was counted on the old clock: a period equal to
    // the one in force must start again too.
    ArmForMoment();
}

void TAlarmScheduler::ArmForMoment() {
    BeforeFirstTick = false;
    const TAlarm* alarm = ArmedAlarm();
    if (alarm == nullptr) {
        TimerPlayback.SetEnabled(false);
        return;
    }
    const std::int64_t ms = LocalToEpochMs(alarm->NextTime) - NowEpochMs();
    const int period = ms < kMinPeriodMs ? kMinPeriodMs
                       : ms > INT_MAX    ? INT_MAX
                                         : static_cast<int>(ms);
    TimerPlayback.SetEnabled(false);
    TimerPlayback.SetInterval(period);
    TimerPlayback.SetEnabled(true);
}

bool TAlarmScheduler::NotYetDue(const TAlarm& alarm) {
    return LocalToEpochMs(alarm.NextTime) - NowEpochMs() >= 1000;
}

void TAlarmScheduler::MoveOn(std::size_t index, TDateTime due) {
    TAlarm& alarm = *AlarmList[index];
    // Past its due second, so a sound that ended before the due time (a tick
    // up to a second early, a short sound, a missing file) does not leave the
    // played occurrence in place to be played again.
    const std::int64_t afterMs = LocalToEpochMs(due) + 1000;
    const std::int64_t nowMs = NowEpochMs();
    if (afterMs > nowMs) {
        // Until then the refresh pass must not bring the played occurrence
        // back.
        PlayedEarly.push_back({&alarm, afterMs, nowMs});
    }
    if (alarm.UpdateNextTimeAt(MoveOnFrom(alarm))) {
        // Text only: the check mark of the played alarm stays as it is.
        Rows.SetRowText(static_cast<int>(index), alarm.GetDisplayText());
    }
}

namespace {

// An enabled alarm's due time (epoch ms) and row; ordered by due time, the
// upper row first for equal times.
struct DueAlarm {
    std::int64_t ms;
    std::size_t index;
    auto operator<=>(const DueAlarm&) const = default;
};

// The alarms of the turn of sounds: due at the armed alarm's second, or since
// sinceMs; none due before floorMs or after untilMs.
struct Turn {
    std::int64_t armedMs;
    std::int64_t sinceMs;
    std::int64_t floorMs;
    std::int64_t untilMs;
};

// The earliest occurrence of the turn not yet played, or `order.end()`.
std::vector<DueAlarm>::const_iterator NextInTurn(const std::vector<DueAlarm>& order,
                                                 const Turn& turn) {
    const std::int64_t fromMs = std::max(turn.floorMs, std::min(turn.sinceMs, turn.armedMs - 999));
    const auto first = std::lower_bound(order.begin(), order.end(), DueAlarm{fromMs, 0});
    const auto last = std::upper_bound(first, order.end(), DueAlarm{turn.untilMs, SIZE_MAX});
    const auto next = std::find_if(first, last, [&](const DueAlarm& d) {
        const bool armedSecond = d.ms > turn.armedMs - 1000 && d.ms < turn.armedMs + 1000;
        return armedSecond || d.ms >= turn.sinceMs;
    });
    return next == last ? order.end() : next;
}

// Replaces an alarm's occurrence in the order with its next one.
void MoveInOrder(std::vector<DueAlarm>& order, DueAlarm from, std::int64_t toMs) {
    order.erase(std::lower_bound(order.begin(), order.end(), from));
    const DueAlarm to{toMs, from.index};
    order.insert(std::upper_bound(order.begin(), order.end(), to), to);
}

} // namespace

std::int64_t TAlarmScheduler::MissBefore(std::int64_t tickMs) const {
    if (!LateMinutes || !MissAlarm) {
        return INT64_MIN;
    }
    constexpr std::int64_t kMsPerMinute = 60000;
    return tickMs - std::max(0, LateMinutes()) * kMsPerMinute;
}

void TAlarmScheduler::PlayInTurn(std::int64_t sinceMs, std::int64_t floorMs,
                                 std::int64_t missBeforeMs) {
    // Only played alarms change their NextTime during the turn; one whose
    // next occurrence falls due while the sounds play (a daily alarm rung
    // late after a long sleep) plays again for it.
    std::vector<DueAlarm> order;
    const std::size_t count = std::min(AlarmList.size(), kMaxIndex + 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (AlarmList[i]->Enabled) {
            order.push_back({LocalToEpochMs(AlarmList[i]->NextTime), i});
        }
    }
    std::sort(order.begin(), order.end());

    auto index = static_cast<std::size_t>(NextAlarmIndex);
    Turn turn{LocalToEpochMs(AlarmList[index]->NextTime), sinceMs, floorMs, 0};
    std::int64_t lastMs = turn.armedMs;
    for (;;) {
        const TDateTime due = AlarmList[index]->NextTime;
        const std::int64_t dueMs = LocalToEpochMs(due);
        if (dueMs < missBeforeMs) {
            MissAlarm(*AlarmList[index]);
        } else {
            PlayAlarm(*AlarmList[index]);
        }
        // The due time it was played for, taken before it is moved on.
        ReferenceTime = due;
        lastMs = std::max(lastMs, dueMs);
        MoveOn(index, due);
        MoveInOrder(order, {dueMs, index}, LocalToEpochMs(AlarmList[index]->NextTime));
        if (!TimerPlayback.Enabled()) {
            return; // switched off during the sound: the window is closing
        }
        // What fell due while the sounds played, and what is due within the
        // second after the alarm played last.
        turn.untilMs = std::max(NowEpochMs(), lastMs + 999);
        const auto next = NextInTurn(order, turn);
        if (next == order.end()) {
            return;
        }
        if (BetweenSounds) {
            BetweenSounds();
        }
        index = next->index;
    }
}

bool TAlarmScheduler::PlayDueSinceStart(std::int64_t nowMs) {
    const std::int64_t startMs = ReferenceMs();
    std::optional<DueAlarm> earliest;
    const std::size_t count = std::min(AlarmList.size(), kMaxIndex + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const TAlarm& alarm = *AlarmList[i];
        if (!alarm.Enabled) {
            continue;
        }
        const DueAlarm due{LocalToEpochMs(alarm.NextTime), i};
        if (due.ms >= startMs && due.ms <= nowMs && (!earliest || due < *earliest)) {
            earliest = due;
        }
    }
    if (!earliest) {
        return false;
    }
    NextAlarmIndex = static_cast<std::int16_t>(earliest->index);
    PlayInTurn(startMs, startMs);
    return true;
}

void TAlarmScheduler::TimerPlaybackTimer() {
    const bool firstTick = std::exchange(BeforeFirstTick, false);
    TAlarm* armed = ArmedAlarm();
    const std::int64_t tickMs = NowEpochMs();
    // The moment this tick was counted towards: the armed alarm's due time, or
    // for the first tick the end of its first period.
    const std::int64_t expectedMs =
        armed != nullptr ? LocalToEpochMs(armed->NextTime) : ReferenceMs() + kFirstTickMs;
    const bool lateTick = tickMs - expectedMs > kLateTickMs;
    // Whether the next countdown is measured from now: after any sound, and
    // after a tick that came too early.
    bool fromNow = armed != nullptr;
    if (armed != nullptr && NotYetDue(*armed)) {
        // The tick came a second or more before the armed alarm is due: the
        // timer kept its running countdown when it was re-armed with the period
        // in force, or the clock was set back. Nothing plays; the timer is armed
        // again measured from now.
        armed = nullptr;
        ReferToNow();
    }
    if (armed != nullptr) {
        // However late the tick (the machine slept, the clock was set
        // forward), every alarm that fell due since the armed one's moment
        // is rung (or, beyond the late window, told as missed), each once, in
        // order of due time.
        PlayInTurn(expectedMs, INT64_MIN, lateTick ? MissBefore(tickMs) : INT64_MIN);
    } else if (firstTick && !lateTick) {
        // Alarms due in the first seconds after start-up play at the first
        // tick rather than being moved on by its refresh pass.
        fromNow = PlayDueSinceStart(tickMs);
    }

    if (lateTick) {
        // Measuring from a due time long past would put every later alarm
        // late by the same amount (days, after a suspend).
        ReferToNow();
    }

    SelectNextAlarm();
    const TAlarm* next = ArmedAlarm();
    if (next == nullptr) {
        TimerPlayback.SetEnabled(false);
        return;
    }

    std::int32_t s = SecondsMs(ReferenceMs(), LocalToEpochMs(next->NextTime));
    if (s < 1) {
        // Due within the same second as the reference (an alarm due just
        // after the turn of sounds ended): measure from now and tick again in
        // one second.
        s = 1;
        ReferToNow();
        SelectNextAlarm();
    }
    if (fromNow && TimerPlayback.Enabled()) {
        // The sounds took their time (or the tick came early): the countdown
        // is restarted for the next alarm's own moment, so that no sound's
        // length is carried into the alarms after it.
        ArmForMoment();
        return;
    }
    // The first tick measures from the start-up moment, while its countdown
    // starts at the tick. The timer is on, since it ticked (or it was switched
    // off during a sound, and stays off); a period equal to the one in force
    // keeps the running countdown.
    TimerPlayback.SetInterval(PeriodMs(s));
}

} // namespace dormix
