// The ringing controller: what rings now, what waits for its turn, Stop,
// Snooze and the pending snoozes, the ringing alarm's notification, and the
// hand-off of each sound to the sound's own thread.
//
// Due alarms are handed in (Ring) and play one after another, in the order
// they came, each once; nothing here waits for a sound to end, so every
// window of the program stays usable while one plays. A waiting alarm is read
// when its turn comes: an alarm edited meanwhile rings as edited, one that
// left the list (Forget) does not ring at all.
//
// Whatever must wait for silence (a close, a change of the clock) goes
// through WhenQuiet: it runs once no sound plays and none waits.
//
//   tick (AlarmBook) --Ring--> queue --> SoundThread --> Ended
//   tray / notification / Escape --Stop, Snooze--> the sound that plays
//   snooze timer --Ring--> queue
//
// An alarm whose sound ended without Stop or Snooze (played to its end, its
// ceiling reached, or it could not play) is missed: its ringing notification
// gives way to one that stays until dismissed, with Snooze and Dismiss, and
// Missed() lists it until the person has seen it.
//
// While an alarm rings, the machine is kept from sleeping (a logind
// inhibitor, released as soon as the ringing ends) and the screen saver is
// told the person is active, so that the screen lights up; a test sound does
// neither. Without logind or a screen saver the alarm rings all the same.
#pragma once

#include "Alarms.h"
#include "AudioSettings.h"
#include "MissedAlarms.h"
#include "SoundTypes.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TNotifications;
class TTimer;

namespace dormix {

class ForcedDeviceJournal;
class ScreenWake;
class SleepInhibitor;
class SoundThread;

class RingingController : public QObject {
    Q_OBJECT

public:
    // Each sound plays with `settings` as they are when it starts.
    explicit RingingController(const TAudioSettings& settings, QObject* parent = nullptr);
    ~RingingController() override;

    // Where a forced device is recorded while a sound holds it; none when null.
    ForcedDeviceJournal* Journal = nullptr;
    // How a sound plays: on the sound thread when empty. Tests put a function
    // here that plays (or pretends to play) the sound and returns when it has
    // ended.
    std::function<void(const TAudioSettings&, const TAlarm&)> SoundPlayer;
    // Whether a sound may start now; an alarm whose turn comes while it says
    // no is passed over (as played). Always when empty.
    std::function<bool()> MayStart;
    // How long a snooze lasts: as the settings' SnoozeMinutes say while this
    // is zero (a test may shorten it).
    std::chrono::milliseconds SnoozeLength{0};
    // The buses the ringing is told on: logind's (the system bus) and the
    // desktop's (the session bus: the notifications and the screen saver).
    // The process's own when empty, connected when the first alarm rings,
    // not at start-up. Set before the first alarm rings.
    std::optional<QDBusConnection> SystemBus;
    std::optional<QDBusConnection> SessionBus;

    // The alarm is due: it rings once the alarms handed in before it have.
    void Ring(const TAlarm& alarm);
    // Plays any sound file with the settings (the alarm editor's Test button),
    // unless a sound plays already.
    void TestSound(const std::string& path);
    // Stops the sound that plays (an alarm counts as played); nothing when
    // none does.
    void Stop();
    // Stops the ringing alarm and rings it again SnoozeLength from now.
    void Snooze();
    // Stops the sound and drops every alarm waiting for its turn (the close).
    void StopAll();
    // Drops every pending snooze.
    void CancelSnoozes();
    // Rings the alarm again at `due` (a snooze kept from an earlier run).
    void SnoozeUntil(const TAlarm& alarm, const QDateTime& due);
    // The pending snoozes, in the order they fall due.
    struct PendingSnooze {
        const TAlarm* Alarm;
        QDateTime Due;
    };
    std::vector<PendingSnooze> Snoozes() const;
    // Tells an alarm as missed without ringing it (it fell due too long ago).
    void TellMissed(const TAlarm& alarm);
    // The missed alarms not yet seen; the window clears them when restored.
    MissedAlarms& Missed() { return missed_; }
    const MissedAlarms& Missed() const { return missed_; }
    // An alarm leaves the list: its waiting rings and its snooze go (null:
    // every alarm's). One that rings now plays on, and cannot be snoozed.
    void Forget(const TAlarm* alarm);

    // A sound plays (an alarm's or a test sound).
    bool Active() const { return playing_; }
    // The alarm that rings now; null while none does (or a test sound plays).
    const TAlarm* RingingAlarm() const { return ringing_; }
    // No sound plays and none waits for its turn.
    bool Quiet() const { return !playing_ && queue_.empty(); }
    // Runs fn now when quiet, else once it is.
    void WhenQuiet(std::function<void()> fn);

    // "Snoozed: <description> at <time>" for each pending snooze, in the order
    // they fall due, one a line; empty when none is pending.
    QString SnoozeText() const;
    bool SnoozePending() const { return !snoozes_.empty(); }
    // What the tooltip and the hint panel tell: the missed alarms' lines
    // (MissedAlarms::Text), then SnoozeText; empty when neither has any.
    QString ToldText() const;

signals:
    // A sound began or ended: Active() and RingingAlarm() changed.
    void RingingChanged();
    // The sound's first samples went out.
    void Started();
    // The sound has ended (played to its end, stopped, or could not play).
    void Ended(dormix::PlayOutcome outcome);
    // A snooze was added, rung or dropped.
    void SnoozesChanged();

private:
    struct Snoozed {
        const TAlarm* Alarm;
        QDateTime Due;
        TDateTime DueText; // the same moment, as the status bar shows it
    };

    void PlayNext();
    void Start(const TAlarm& alarm, bool isAlarm);
    void StartOnThread(const TAlarm& alarm);
    void Finish(PlayOutcome outcome);
    // Keeps the machine and the screen awake while an alarm rings, and lets
    // them sleep again.
    void KeepAwake();
    void LetSleep();
    void ShowRinging();
    void ShowEnded(PlayOutcome outcome);
    // Shows `shown` as missed, with why no sound came (empty: none said);
    // Snooze on its notification snoozes `alarm` (none when null).
    void AddMissed(const TAlarm* alarm, const TAlarm& shown, const QString& reason);
    void SnoozeMissed(int ticket);
    void DropMissed(int ticket);
    TNotifications* Notifier();
    void AddSnooze(const TAlarm* alarm);
    void AddSnoozeAt(const TAlarm* alarm, const QDateTime& due);
    void ArmSnoozeTimer();
    void SnoozeDue();
    void RunQuietWaiters();

    const TAudioSettings& settings_;
    std::deque<const TAlarm*> queue_;
    std::unique_ptr<SoundThread> sound_;
    std::unique_ptr<SleepInhibitor> inhibitor_; // held while an alarm rings
    ScreenWake* screenWake_ = nullptr;          // made at the first alarm
    // A copy of what plays, for its notification: the alarm itself may be
    // edited or deleted meanwhile.
    TAlarm current_;
    const TAlarm* ringing_ = nullptr;
    bool playing_ = false;
    bool isAlarm_ = false; // what plays is an alarm, not a test sound
    bool playingQueue_ = false;
    bool snoozeRequested_ = false;
    unsigned serial_ = 0;
    TNotifications* notifications_ = nullptr;
    int ringingTicket_ = 0;
    TTimer* snoozeTimer_;
    std::vector<Snoozed> snoozes_;
    std::vector<std::function<void()>> quietWaiters_;
    MissedAlarms missed_;
    // The missed alarms' notifications and the alarm each snoozes.
    struct MissedNote {
        int Ticket;
        const TAlarm* Alarm;
    };
    std::vector<MissedNote> missedNotes_;
    bool quietCheckPosted_ = false;
};

} // namespace dormix
