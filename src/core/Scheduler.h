// The alarm scheduler: picks the enabled alarm nearest to a reference moment,
// arms the playback timer for it, and on each tick plays the armed alarm,
// moves it on and arms again. It owns no widgets: the main window owns the
// alarm list, the timer and the list rows and hands them in through the seams
// below, and delegates its playback timer's tick to TimerPlaybackTimer().
#pragma once

#include "Alarms.h"
#include "DateTime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dormix {

// The repeating timer that drives playback. Implementations follow the
// toolkit's rules: setting a period that differs from the one in force restarts
// the countdown from that moment; setting the period in force again, or the
// on/off state in force, changes nothing; switching on when off starts the
// countdown; a period of 0 gives no ticks.
class IPlaybackTimer {
public:
    virtual ~IPlaybackTimer() = default;
    virtual int Interval() const = 0;
    virtual void SetInterval(int ms) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool on) = 0;
};

// The rows of the alarm list box; row i shows alarm i.
class IAlarmRows {
public:
    virtual ~IAlarmRows() = default;
    // Replaces the text of row index, keeping its check mark and the list's
    // selected row.
    virtual void SetRowText(int index, const std::string& text) = 0;
    // Sets the check mark of row index without raising the check-box event.
    virtual void SetRowChecked(int index, bool checked) = 0;
};

// Plays the alarm's sound and returns when it has ended, or starts it and
// returns at once (the sound then plays from a queue of its own): the
// scheduler keeps time either way. It swallows every failure (a missing file
// returns at once) and must not change the alarm list.
using PlayAlarmFunc = std::function<void(const TAlarm&)>;

using TAlarmList = std::vector<std::unique_ptr<TAlarm>>;

class TAlarmScheduler {
public:
    // The playback timer starts switched on with this period; its first tick
    // only selects and arms.
    static constexpr int kFirstTickMs = 5000;
    // The timer is never armed for less than this.
    static constexpr int kMinPeriodMs = 1000;
    // A tick this much later than the moment it was counted towards (the
    // machine slept, or the clock was set forward) chooses the next alarm
    // measured from now rather than from that stale moment.
    static constexpr std::int64_t kLateTickMs = 60000;
    // Positions in the list are 16-bit; alarms beyond this index take no part
    // in the choice.
    static constexpr std::size_t kMaxIndex = INT16_MAX;

    // Sets NextAlarmIndex to -1 and ReferenceTime to now. The timer is not
    // touched: the main window creates it switched on with kFirstTickMs.
    TAlarmScheduler(TAlarmList& alarmList, IPlaybackTimer& timer, IAlarmRows& rows,
                    PlayAlarmFunc playAlarm);
    TAlarmScheduler(const TAlarmScheduler&) = delete;
    TAlarmScheduler& operator=(const TAlarmScheduler&) = delete;

    // Index of the armed alarm, -1 when none is armed.
    std::int16_t NextAlarmIndex = -1;
    // The moment the next alarm is chosen from: the start-up moment, then the
    // due time of the alarm played last (or now when the next alarm is due
    // within the same second, after a late tick and after a clock change).
    // The timer itself is armed from now, except at the first tick.
    TDateTime ReferenceTime;
    // The instant of ReferenceTime (epoch ms).
    std::int64_t ReferenceMs() const;

    // Refreshes every alarm's NextTime and its row, then stores the enabled
    // alarm nearest to ReferenceTime (the upper one on equal whole seconds) in
    // NextAlarmIndex, or -1.
    void SelectNextAlarm();
    // Arms the timer for the alarm in NextAlarmIndex, measured from now, for at
    // least kMinPeriodMs; switches it off when none is armed.
    void ArmPlaybackTimer();
    // The playback timer's tick: plays the armed alarm and, one after another,
    // every enabled alarm that fell due since its moment, while the sounds
    // played or before a late tick (a suspend, a clock set forward), or that
    // is due at the same second as one played (in order of due time, the
    // upper row first for equal times), each once; each played alarm moves on
    // to its next occurrence and its row is rewritten. Then it chooses the
    // next alarm nearest to the due time of the alarm played last (to now
    // after a tick more than kLateTickMs late) and arms the timer for that
    // alarm's own moment measured from now, its countdown restarted, so that
    // the sounds' length is never carried into later alarms. A tick that comes
    // a second or more before the armed alarm is due plays nothing and arms
    // again in the same way. The first tick, when no list change came before
    // it, plays in the same way the enabled alarms that fell due since
    // ReferenceTime (the start-up moment), those due before it never; when it
    // plays nothing it only selects and arms, measuring from ReferenceTime
    // while its countdown starts at the tick.
    void TimerPlaybackTimer();

    // The wall clock was stepped or the local time zone changed: an armed
    // alarm whose time the change brought (with every alarm due since, as at
    // a late tick) plays as its tick would; then distances are measured from
    // now, the next alarm is selected again and the timer is armed afresh
    // for its moment, its countdown restarted. Before the first tick (and
    // before any list change) only ReferenceTime moves to now: the first tick
    // still makes the first selection.
    void ClockChanged();

    // Called between two sounds of one tick, after the played alarm's row was
    // rewritten, so the window can redraw; may be empty. It must not change
    // the alarm list.
    std::function<void()> BetweenSounds;

    // The late window: at a late tick (a suspend, a clock set forward) an
    // alarm late by at most LateMinutes() minutes plays as above; one later
    // than that is handed to MissAlarm instead of played, and moves on all the
    // same, so that each is rung or told exactly once. Without both, every
    // late alarm plays.
    std::function<int()> LateMinutes;
    PlayAlarmFunc MissAlarm;

    // Whole seconds between two local date-time values on the real time line
    // (daylight-saving changes counted), never negative, saturated.
    static std::int32_t Seconds(TDateTime a, TDateTime b);
    // The timer period for a count of whole seconds: at least kMinPeriodMs,
    // at most the largest period the timer can hold.
    static int PeriodMs(std::int32_t seconds);

private:
    // ReferenceTime := now, with the instant it was read at: a wall-clock
    // value in the hour the clocks repeat names two instants.
    void ReferToNow();
    // Whole seconds between two instants (epoch ms), as Seconds counts them.
    static std::int32_t SecondsMs(std::int64_t a, std::int64_t b);
    TAlarm* ArmedAlarm() const;
    // The alarm's due time lies a whole second or more after now.
    static bool NotYetDue(const TAlarm& alarm);
    // Plays the armed alarm, then every alarm that falls due in turn (see
    // TimerPlaybackTimer); alarms due before sinceMs (epoch) that are not at
    // the armed alarm's second, and all due before floorMs, are left to the
    // refresh pass. Alarms due before missBeforeMs are told as missed rather
    // than played.
    void PlayInTurn(std::int64_t sinceMs, std::int64_t floorMs = INT64_MIN,
                    std::int64_t missBeforeMs = INT64_MIN);
    // The moment (epoch ms) before which an alarm is too late to ring at a
    // tick at tickMs; INT64_MIN when every late alarm rings.
    std::int64_t MissBefore(std::int64_t tickMs) const;
    // The first tick: arms the earliest enabled alarm due from ReferenceTime
    // up to nowMs (epoch) and plays the turn from there, if there is one.
    // Returns whether anything played.
    bool PlayDueSinceStart(std::int64_t nowMs);
    // Moves a played alarm on past its due time and rewrites its row's text.
    void MoveOn(std::size_t index, TDateTime due);
    // The moment (epoch ms) an alarm's next occurrence is worked out from:
    // now, or for an alarm played before its due time the end of that due
    // second.
    std::int64_t MoveOnFrom(const TAlarm& alarm) const;
    // Arms the timer for the armed alarm's own moment, measured from now to
    // the millisecond (at least kMinPeriodMs), its countdown restarted
    // whatever the period in force; switches it off when none is armed.
    void ArmForMoment();

    TAlarmList& AlarmList;
    IPlaybackTimer& TimerPlayback;
    IAlarmRows& Rows;
    PlayAlarmFunc PlayAlarm;
    // ReferenceTime as last set from now, and the instant it was read at.
    std::pair<TDateTime, std::int64_t> ReferenceSet{0, 0};
    // No tick and no arming has come yet: the next tick is the first one.
    bool BeforeFirstTick = true;
    // Alarms whose sound ended before their due second was over, with the end
    // of that second and the moment the sound ended (epoch ms); kept until
    // the end of the second.
    struct PlayedBefore {
        const TAlarm* alarm;
        std::int64_t afterMs;
        std::int64_t playedMs;
    };
    std::vector<PlayedBefore> PlayedEarly;
};

} // namespace dormix
