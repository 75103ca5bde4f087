#include "RingingController.h"

#include "DateTime.h"
#include "Notifications.h"
#include "ScreenWake.h"
#include "SleepInhibitor.h"
#include "SoundThread.h"
#include "Timer.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <climits>
#include <utility>

namespace dormix {

namespace {

// A snooze this close to its time rings now rather than arming for the rest.
constexpr qint64 kSnoozeSlackMs = 100;

QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

// The alarm's time of day and description, as the notification says them.
QString RingingBody(const TAlarm& alarm) {
    return Local(TimeToStr(alarm.Time)) + " " + Local(alarm.Description);
}

// Why no sound came; empty when one did or it was stopped.
QString FailureText(const TAlarm& alarm, PlayOutcome outcome) {
    switch (outcome) {
    case PlayOutcome::NoFile:
        return RingingController::tr("Sound file not found: %1").arg(Local(alarm.SoundFile));
    case PlayOutcome::BadFile:
        return RingingController::tr("Sound file cannot be played: %1").arg(Local(alarm.SoundFile));
    case PlayOutcome::NoOutput:
        return RingingController::tr("No sound output");
    case PlayOutcome::NoModule:
        return Local(SoundModuleFault());
    case PlayOutcome::Played:
    case PlayOutcome::Stopped:
    case PlayOutcome::Ceiling:
        break;
    }
    return {};
}

} // namespace

RingingController::RingingController(const TAudioSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings),
      snoozeTimer_(new TTimer(this, TimerClock::Boot, 0, false)) {
    snoozeTimer_->setObjectName("SnoozeTimer");
    connect(snoozeTimer_, &TTimer::OnTimer, this, &RingingController::SnoozeDue);
}

RingingController::~RingingController() {
    // A sound still playing ends (its device put back) before the journal goes.
    sound_.reset();
    LetSleep();
}

// --- the queue ---

void RingingController::Ring(const TAlarm& alarm) {
    queue_.push_back(&alarm);
    PlayNext();
}

void RingingController::TestSound(const std::string& path) {
    if (playing_)
        return;
    TAlarm alarm;
    alarm.SoundFile = path;
    Start(alarm, false);
}

void RingingController::PlayNext() {
    // A sound that ends at once (a test's player, a missing file) is followed
    // by the loop below, not by a call inside its own end.
    if (playingQueue_)
        return;
    const QScopedValueRollback<bool> turn(playingQueue_, true);
    while (!playing_ && !queue_.empty()) {
        const TAlarm* alarm = queue_.front();
        queue_.pop_front();
        if (MayStart && !MayStart())
            continue;
        Start(*alarm, true);
    }
}

void RingingController::Start(const TAlarm& alarm, bool isAlarm) {
    current_.CopyFrom(alarm);
    ringing_ = isAlarm ? &alarm : nullptr;
    isAlarm_ = isAlarm;
    playing_ = true;
    snoozeRequested_ = false;
    ++serial_;
    if (isAlarm)
        KeepAwake();
    emit RingingChanged();
    if (!SoundPlayer) {
        StartOnThread(current_);
        return;
    }
    try {
        SoundPlayer(settings_, alarm);
    } catch (...) {
        Finish(PlayOutcome::Stopped);
        throw;
    }
    Finish(PlayOutcome::Played);
}

void RingingController::StartOnThread(const TAlarm& alarm) {
    // The sound thread tells of its start and end through posted calls; the
    // thread is joined before this object goes, so none outlives it.
    const unsigned serial = serial_;
    SoundThread::Listener listener;
    listener.Started = [this, serial] {
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial_ == serial && playing_) {
                    ShowRinging();
                    emit Started();
                }
            },
            Qt::QueuedConnection);
    };
    listener.Finished = [this, serial](PlayOutcome outcome) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, outcome] {
                if (serial_ == serial && playing_)
                    Finish(outcome);
            },
            Qt::QueuedConnection);
    };
    sound_ = std::make_unique<SoundThread>(settings_, alarm, std::move(listener), Journal);
}

void RingingController::Finish(PlayOutcome outcome) {
    sound_.reset(); // joins: the thread has finished
    LetSleep();
    playing_ = false;
    ShowEnded(outcome);
    if (snoozeRequested_ && ringing_ != nullptr)
        AddSnooze(ringing_);
    snoozeRequested_ = false;
    ringing_ = nullptr;
    emit Ended(outcome);
    emit RingingChanged();
    PlayNext();
    if (Quiet() && !quietWaiters_.empty() && !quietCheckPosted_) {
        quietCheckPosted_ = true;
        QMetaObject::invokeMethod(this, &RingingController::RunQuietWaiters, Qt::QueuedConnection);
    }
}

// --- Stop and Snooze ---

void RingingController::Stop() {
    // The machine may sleep again at once: the sound's own end follows.
    LetSleep();
    if (sound_)
        sound_->Stop();
}

void RingingController::Snooze() {
    if (!playing_ || ringing_ == nullptr)
        return;
    snoozeRequested_ = true;
    Stop();
}

void RingingController::StopAll() {
    queue_.clear();
    Stop();
}

void RingingController::Forget(const TAlarm* alarm) {
    const auto gone = [alarm](const TAlarm* a) { return alarm == nullptr || a == alarm; };
    std::erase_if(queue_, gone);
    const auto dropped =
        std::erase_if(snoozes_, [&gone](const Snoozed& s) { return gone(s.Alarm); });
    for (MissedNote& note : missedNotes_)
        if (note.Alarm != nullptr && gone(note.Alarm))
            note.Alarm = nullptr;
    if (ringing_ != nullptr && gone(ringing_)) {
        ringing_ = nullptr;
        emit RingingChanged();
    }
    if (dropped > 0) {
        ArmSnoozeTimer();
        emit SnoozesChanged();
    }
}

// --- the quiet gate ---

void RingingController::WhenQuiet(std::function<void()> fn) {
    if (Quiet()) {
        fn();
        return;
    }
    quietWaiters_.push_back(std::move(fn));
}

void RingingController::RunQuietWaiters() {
    quietCheckPosted_ = false;
    while (Quiet() && !quietWaiters_.empty()) {
        const std::function<void()> fn = std::move(quietWaiters_.front());
        quietWaiters_.erase(quietWaiters_.begin());
        fn();
    }
}

// --- keeping the machine awake ---

void RingingController::KeepAwake() {
    // Both ask asynchronously, and neither fails without logind or a screen
    // saver: the sound never waits for them.
    inhibitor_ =
        std::make_unique<SleepInhibitor>(SystemBus ? *SystemBus : QDBusConnection::systemBus());
    if (screenWake_ == nullptr)
        screenWake_ =
            new ScreenWake(SessionBus ? *SessionBus : QDBusConnection::sessionBus(), this);
    screenWake_->Wake();
}

void RingingController::LetSleep() {
    inhibitor_.reset(); // released now, or as logind's answer arrives
}

// --- the notification ---

TNotifications* RingingController::Notifier() {
    // Made at the first alarm heard: the bus is not asked at start-up.
    if (notifications_ == nullptr) {
        notifications_ =
            new TNotifications(this, SessionBus ? *SessionBus : QDBusConnection::sessionBus());
        connect(notifications_, &TNotifications::StopPressed, this, [this](int ticket) {
            if (ticket == ringingTicket_)
                Stop();
        });
        connect(notifications_, &TNotifications::SnoozePressed, this, [this](int ticket) {
            if (ticket == ringingTicket_)
                Snooze();
            else
                SnoozeMissed(ticket);
        });
        connect(notifications_, &TNotifications::Dismissed, this, &RingingController::DropMissed);
    }
    return notifications_;
}

void RingingController::ShowRinging() {
    // The notification goes out once the sound is heard; the bus never holds
    // the sound up.
    if (isAlarm_)
        ringingTicket_ =
            Notifier()->ShowRinging(Local(current_.Description), Local(TimeToStr(current_.Time)));
}

void RingingController::ShowEnded(PlayOutcome outcome) {
    if (!isAlarm_)
        return;
    if (ringingTicket_ != 0) {
        Notifier()->Close(ringingTicket_);
        ringingTicket_ = 0;
    }
    // Stopping or snoozing answers the alarm; any other end leaves it missed.
    if (outcome != PlayOutcome::Stopped && !snoozeRequested_)
        AddMissed(ringing_, current_, FailureText(current_, outcome));
}

// --- missed alarms ---

void RingingController::TellMissed(const TAlarm& alarm) {
    AddMissed(&alarm, alarm, {});
}

void RingingController::AddMissed(const TAlarm* alarm, const TAlarm& shown, const QString& reason) {
    QString body = RingingBody(shown);
    if (!reason.isEmpty())
        body += "\n" + reason;
    const int ticket = Notifier()->ShowMissed(body);
    missedNotes_.push_back({ticket, alarm});
    missed_.Add(ticket, Local(TimeToStr(shown.Time)), Local(shown.Description));
}

void RingingController::SnoozeMissed(int ticket) {
    const auto it = std::find_if(missedNotes_.begin(), missedNotes_.end(),
                                 [ticket](const MissedNote& n) { return n.Ticket == ticket; });
    if (it == missedNotes_.end())
        return;
    const TAlarm* alarm = it->Alarm;
    Notifier()->Close(ticket);
    DropMissed(ticket);
    if (alarm != nullptr)
        AddSnooze(alarm);
}

void RingingController::DropMissed(int ticket) {
    std::erase_if(missedNotes_, [ticket](const MissedNote& n) { return n.Ticket == ticket; });
    missed_.Drop(ticket);
}

// --- snoozes ---

void RingingController::AddSnooze(const TAlarm* alarm) {
    // Snoozing again pushes it on from now.
    std::erase_if(snoozes_, [alarm](const Snoozed& s) { return s.Alarm == alarm; });
    const std::chrono::milliseconds length =
        SnoozeLength.count() > 0 ? SnoozeLength : std::chrono::minutes(settings_.SnoozeMinutes);
    AddSnoozeAt(alarm, QDateTime::currentDateTime().addMSecs(length.count()));
}

void RingingController::SnoozeUntil(const TAlarm& alarm, const QDateTime& due) {
    std::erase_if(snoozes_, [&alarm](const Snoozed& s) { return s.Alarm == &alarm; });
    AddSnoozeAt(&alarm, due);
}

std::vector<RingingController::PendingSnooze> RingingController::Snoozes() const {
    std::vector<PendingSnooze> pending;
    for (const Snoozed& s : snoozes_)
        pending.push_back({s.Alarm, s.Due});
    return pending;
}

void RingingController::AddSnoozeAt(const TAlarm* alarm, const QDateTime& due) {
    const auto ms = QDateTime::currentDateTime().msecsTo(due);
    snoozes_.push_back({alarm, due, Now() + static_cast<double>(ms) / 86400000.0});
    std::sort(snoozes_.begin(), snoozes_.end(),
              [](const Snoozed& a, const Snoozed& b) { return a.Due < b.Due; });
    ArmSnoozeTimer();
    emit SnoozesChanged();
}

void RingingController::ArmSnoozeTimer() {
    snoozeTimer_->SetEnabled(false);
    if (snoozes_.empty())
        return;
    const qint64 ms =
        std::max<qint64>(1, QDateTime::currentDateTime().msecsTo(snoozes_.front().Due));
    snoozeTimer_->SetInterval(static_cast<int>(std::min<qint64>(ms, INT32_MAX)));
    snoozeTimer_->SetEnabled(true);
}

void RingingController::SnoozeDue() {
    snoozeTimer_->SetEnabled(false);
    const QDateTime now = QDateTime::currentDateTime();
    if (snoozes_.empty() || snoozes_.front().Due > now.addMSecs(kSnoozeSlackMs)) {
        ArmSnoozeTimer();
        return;
    }
    const TAlarm* alarm = snoozes_.front().Alarm;
    snoozes_.erase(snoozes_.begin());
    ArmSnoozeTimer();
    emit SnoozesChanged();
    // The alarm as it is when its turn comes (an edit keeps the snooze).
    Ring(*alarm);
}

void RingingController::CancelSnoozes() {
    if (snoozes_.empty())
        return;
    snoozes_.clear();
    ArmSnoozeTimer();
    emit SnoozesChanged();
}

QString RingingController::SnoozeText() const {
    QStringList lines;
    for (const Snoozed& snooze : snoozes_)
        lines << tr("Snoozed: %1 at %2")
                     .arg(Local(snooze.Alarm->Description), Local(TimeToStr(snooze.DueText)));
    return lines.join('\n');
}

QString RingingController::ToldText() const {
    QStringList parts;
    for (const QString& part : {missed_.Text(), SnoozeText()})
        if (!part.isEmpty())
            parts << part;
    return parts.join('\n');
}

} // namespace dormix
