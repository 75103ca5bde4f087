// A ringing alarm: its sound plays on the sound thread while the window stays
// alive (TRinging); Stop and Snooze on the tray menu, the icon's activation,
// Escape and the notification; the notification while it rings and for a
// sound that could not play; the snoozes; and the close asked for meanwhile.
#include "Unit1.h"

#include "Application.h"
#include "DateTime.h"
#include "Notifications.h"
#include "Ringing.h"
#include "SoundTypes.h"
#include "TrayIcon.h"

#include <QTimer>

#include <algorithm>

namespace {

// How often something that waits for the sound to end looks again.
constexpr int kQuietRetryMs = 100;
// What sounds need is loaded this long before the alarm timer ticks.
constexpr int kPrepareSoundLeadMs = 3000;

QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

// The alarm's time of day and description, as the notification says them.
QString RingingBody(const dormix::TAlarm& alarm) {
    return Local(dormix::TimeToStr(alarm.Time)) + " " + Local(alarm.Description);
}

// Why no sound came; empty when one did or it was stopped.
QString FailureText(const dormix::TAlarm& alarm, dormix::PlayOutcome outcome) {
    switch (outcome) {
    case dormix::PlayOutcome::NoFile:
        return "Sound file not found: " + Local(alarm.SoundFile);
    case dormix::PlayOutcome::BadFile:
        return "Sound file cannot be played: " + Local(alarm.SoundFile);
    case dormix::PlayOutcome::NoOutput:
        return "No sound output";
    case dormix::PlayOutcome::NoModule:
        return Local(dormix::SoundModuleFault());
    case dormix::PlayOutcome::Played:
    case dormix::PlayOutcome::Stopped:
    case dormix::PlayOutcome::Ceiling:
        break;
    }
    return {};
}

} // namespace

void TForm1::ConnectRinging() {
    Ringing = new TRinging(this);
    Ringing->setObjectName("Ringing");
    // The tray icon's window and its menu take input during a sound.
    Ringing->PassesInput = [this](const QWidget* window) {
        return window == pmTray || TTrayIcon::IsOwnWindow(window);
    };

    StopAlarm1 = new QAction("Stop Alarm", this);
    StopAlarm1->setObjectName("StopAlarm1");
    SnoozeAlarm1 = new QAction("Snooze 10 Minutes", this);
    SnoozeAlarm1->setObjectName("SnoozeAlarm1");
    CancelSnooze1 = new QAction("Cancel Snooze", this);
    CancelSnooze1->setObjectName("CancelSnooze1");
    // They join the menu only while they apply (see ShowTrayItem).
    connect(StopAlarm1, &QAction::triggered, this, [this] { StopAlarmClick(); });
    connect(SnoozeAlarm1, &QAction::triggered, this, [this] { SnoozeAlarmClick(); });
    connect(CancelSnooze1, &QAction::triggered, this,
            [this] { Guarded([this] { CancelSnoozeClick(); }); });

    // The icon's activation stops a ringing alarm instead of restoring.
    TrayIcon1->ActivationTaken = [this] {
        if (!Ringing->Active())
            return false;
        StopAlarmClick();
        return true;
    };

    prepareSound_ = new QTimer(this);
    prepareSound_->setObjectName("PrepareSound");
    prepareSound_->setSingleShot(true);
    prepareSound_->setTimerType(Qt::PreciseTimer);
    connect(prepareSound_, &QTimer::timeout, this, [] { dormix::PrepareSound(); });

    snoozeTimer_ = new TTimer(this, TimerClock::Boot, 0, false);
    snoozeTimer_->setObjectName("SnoozeTimer");
    connect(snoozeTimer_, &TTimer::OnTimer, this, [this] { Guarded([this] { SnoozeDue(); }); });
}

// --- the sound ---

void TForm1::PlayAlarm(const dormix::TAlarm& alarm) {
    ringingAlarm_ = &alarm;
    snoozeRequested_ = false;
    SoundPlayer(AudioSettings, alarm);
    ringingAlarm_ = nullptr;
    if (snoozeRequested_) {
        snoozeRequested_ = false;
        // Snoozing again pushes it on from now.
        std::erase_if(snoozes_, [&alarm](const TSnooze& s) { return s.Alarm == &alarm; });
        const auto ms = SnoozeLength.count();
        snoozes_.push_back({&alarm, QDateTime::currentDateTime().addMSecs(ms),
                            dormix::Now() + static_cast<double>(ms) / 86400000.0});
        SnoozesChanged();
    }
}

void TForm1::TestSound(const std::string& path) {
    dormix::TAlarm alarm;
    alarm.SoundFile = path;
    SoundPlayer(AudioSettings, alarm);
}

void TForm1::RingAlarm(const dormix::TAudioSettings& settings, const dormix::TAlarm& alarm) {
    const dormix::TAlarm* ringing = ringingAlarm_;
    ShowRingMenu(true);
    // The notification goes out once the sound is heard; the bus never holds
    // the sound up.
    const auto started = connect(Ringing, &TRinging::Started, this, [this, ringing, &alarm] {
        if (ringing != nullptr)
            ShowRinging(alarm);
    });
    const dormix::PlayOutcome outcome = Ringing->Ring(settings, alarm);
    disconnect(started);
    ShowRingMenu(false);
    if (ringing != nullptr)
        RingingEnded(alarm, outcome);
    if (closeAfterRinging_) {
        closeAfterRinging_ = false;
        QTimer::singleShot(0, this, [this] {
            close();
            if (!closed_ && !closeDeferred_) {
                // The close failed: the alarms go on.
                SelectNextAlarm();
                ArmPlaybackTimer();
            }
        });
    }
}

void TForm1::ShowRinging(const dormix::TAlarm& alarm) {
    if (TNotifications* notifier = Notifier())
        ringingTicket_ =
            notifier->ShowRinging(Local(alarm.Description), Local(dormix::TimeToStr(alarm.Time)));
}

void TForm1::RingingEnded(const dormix::TAlarm& alarm, dormix::PlayOutcome outcome) {
    TNotifications* notifier = Notifier();
    if (notifier == nullptr)
        return;
    if (ringingTicket_ != 0) {
        notifier->Close(ringingTicket_);
        ringingTicket_ = 0;
    }
    const QString failure = FailureText(alarm, outcome);
    if (!failure.isEmpty())
        notifier->ShowMessage(RingingBody(alarm) + "\n" + failure);
}

TNotifications* TForm1::Notifier() {
    // Made at the first alarm: the bus is not asked at start-up.
    if (notifications_ == nullptr) {
        notifications_ = new TNotifications(this);
        connect(notifications_, &TNotifications::StopPressed, this, [this](int ticket) {
            if (ticket == ringingTicket_)
                StopAlarmClick();
        });
        connect(notifications_, &TNotifications::SnoozePressed, this, [this](int ticket) {
            if (ticket == ringingTicket_)
                SnoozeAlarmClick();
        });
    }
    return notifications_;
}

void TForm1::ShowRingMenu(bool ringing) {
    ShowTrayItem(StopAlarm1, ringing);
    // A test sound has nothing to snooze.
    ShowTrayItem(SnoozeAlarm1, ringing && ringingAlarm_ != nullptr);
    // No dialog opens while a sound plays.
    Options1->setEnabled(!ringing);
}

// Puts an item on the tray menu or takes it off, keeping the order "Stop
// Alarm", "Snooze 10 Minutes", "Cancel Snooze", then the menu's own items.
// Taken off rather than hidden, so the menu holds only what applies now.
void TForm1::ShowTrayItem(QAction* item, bool shown) {
    if (pmTray->actions().contains(item) == shown)
        return;
    if (!shown) {
        pmTray->removeAction(item);
        return;
    }
    const QList<QAction*> order{StopAlarm1, SnoozeAlarm1, CancelSnooze1, Restore1};
    QAction* before = Restore1;
    for (qsizetype i = order.indexOf(item) + 1; i < order.size(); ++i) {
        if (pmTray->actions().contains(order[i])) {
            before = order[i];
            break;
        }
    }
    pmTray->insertAction(before, item);
}

void TForm1::StopAlarmClick() {
    Ringing->Stop();
}

void TForm1::SnoozeAlarmClick() {
    if (!Ringing->Active() || ringingAlarm_ == nullptr)
        return;
    snoozeRequested_ = true;
    Ringing->Stop();
}

// --- the alarm timer while sounds play ---

void TForm1::PlanSoundPreparation() {
    // Armed just now, so its interval counts from now; a period kept from
    // before ticks sooner, and its sound then loads what it needs itself.
    if (!TimerPlayback->Enabled() || TimerPlayback->Interval() <= 0) {
        prepareSound_->stop();
        return;
    }
    prepareSound_->start(std::max(0, TimerPlayback->Interval() - kPrepareSoundLeadMs));
}

void TForm1::PlaybackTicked() {
    // A tick during the tick's own sounds: the turn of sounds plays what falls
    // due meanwhile, and the timer is armed again after it.
    if (tickRunning_)
        return;
    if (Ringing->Active()) {
        // A snooze or a test sound plays: the tick follows when it has ended.
        WhenQuiet([this] { Guarded([this] { PlaybackTicked(); }); });
        return;
    }
    tickRunning_ = true;
    try {
        TimerPlaybackTimer();
    } catch (...) {
        tickRunning_ = false;
        throw;
    }
    tickRunning_ = false;
}

void TForm1::WhenQuiet(const std::function<void()>& fn) {
    if (!Ringing->Active() && !tickRunning_) {
        fn();
        return;
    }
    QTimer::singleShot(kQuietRetryMs, this, [this, fn] { WhenQuiet(fn); });
}

void TForm1::CloseAfterRinging() {
    closeAfterRinging_ = true;
    // The tick's turn of sounds ends with this one.
    if (tickRunning_)
        TimerPlayback->SetEnabled(false);
    Ringing->Stop();
}

// --- snoozes ---

void TForm1::SnoozesChanged() {
    std::sort(snoozes_.begin(), snoozes_.end(),
              [](const TSnooze& a, const TSnooze& b) { return a.Due < b.Due; });
    ShowTrayItem(CancelSnooze1, !snoozes_.empty());
    const QString text = SnoozeText();
    TrayIcon1->SetHint(text.isEmpty() ? QStringLiteral("Dormix") : "Dormix\n" + text);
    StatusBar1->SetPanelText(0, IdleHint());
    snoozeTimer_->SetEnabled(false);
    if (snoozes_.empty())
        return;
    const qint64 ms =
        std::max<qint64>(1, QDateTime::currentDateTime().msecsTo(snoozes_.front().Due));
    snoozeTimer_->SetInterval(static_cast<int>(std::min<qint64>(ms, INT32_MAX)));
    snoozeTimer_->SetEnabled(true);
}

QString TForm1::SnoozeText() const {
    QStringList lines;
    for (const TSnooze& snooze : snoozes_)
        lines << "Snoozed: " + Local(snooze.Alarm->Description) + " at " +
                     Local(dormix::TimeToStr(snooze.DueText));
    return lines.join('\n');
}

void TForm1::SnoozeDue() {
    snoozeTimer_->SetEnabled(false);
    if (Ringing->Active() || tickRunning_) {
        WhenQuiet([this] { Guarded([this] { SnoozeDue(); }); });
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (snoozes_.empty() || snoozes_.front().Due > now.addMSecs(kQuietRetryMs)) {
        SnoozesChanged();
        return;
    }
    const dormix::TAlarm* alarm = snoozes_.front().Alarm;
    snoozes_.erase(snoozes_.begin());
    SnoozesChanged();
    // The alarm as it is now (an edit keeps the snooze), with the override as set now.
    PlayAlarm(*alarm);
}

void TForm1::CancelSnoozeClick() {
    DropSnooze(nullptr);
}

void TForm1::DropSnooze(const dormix::TAlarm* alarm) {
    const auto dropped = std::erase_if(
        snoozes_, [alarm](const TSnooze& s) { return alarm == nullptr || s.Alarm == alarm; });
    if (dropped > 0)
        SnoozesChanged();
}
