// The window's side of a ringing alarm: the tray menu's "Stop Alarm",
// "Snooze 10 Minutes" and "Cancel Snooze", the icon's activation, and Escape
// and S in the main window, each asking the ringing controller; the missed
// alarms and the pending snoozes in the tooltip and the hint panel; and the
// sound's preparation ahead of the alarm timer.
#include "Unit1.h"

#include "AlarmBook.h"
#include "Application.h"
#include "MainKeys.h"
#include "RingingController.h"
#include "SoundTypes.h"
#include "TrayIcon.h"

#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

// What sounds need is loaded this long before the alarm timer ticks.
constexpr int kPrepareSoundLeadMs = 3000;

// Escape pressed anywhere in the main window stops what rings and S snoozes
// it; every other key and click reaches the windows as at any other time, and
// a key in a dialog that is shown is the dialog's.
class TRingingKeys : public QObject {
public:
    // Looks at the keys only while a sound plays.
    explicit TRingingKeys(TForm1& form) : QObject(&form), form_(form) {
        connect(form.Ringing, &dormix::RingingController::RingingChanged, this, [this] {
            if (form_.Ringing->Active())
                qApp->installEventFilter(this);
            else
                qApp->removeEventFilter(this);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // (No ringing controller any more while the window is destroyed.)
        if (event->type() != QEvent::KeyPress || form_.Ringing == nullptr ||
            !form_.Ringing->Active())
            return false;
        const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
        if (key != kStopKey && key != kSnoozeKey)
            return false;
        // A window that is not shown any more (a dialog just closed) may still
        // hold the keyboard focus: what goes to it was meant for this one.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || (widget->window() != &form_ && widget->window()->isVisible()))
            return false;
        if (key == kStopKey)
            form_.Ringing->Stop();
        else
            form_.Ringing->Snooze();
        return true;
    }

private:
    TForm1& form_;
};

// Puts an item on the tray menu or takes it off, keeping the order "Stop
// Alarm", "Snooze 10 Minutes", "Cancel Snooze", then the menu's own items.
// Taken off rather than hidden, so the menu holds only what applies now.
void ShowTrayItem(TForm1& form, QAction* item, bool shown) {
    QMenu& menu = *form.pmTray;
    if (menu.actions().contains(item) == shown)
        return;
    if (!shown) {
        menu.removeAction(item);
        return;
    }
    const QList<QAction*> order{form.StopAlarm1, form.SnoozeAlarm1, form.CancelSnooze1,
                                form.Restore1};
    QAction* before = form.Restore1;
    for (qsizetype i = order.indexOf(item) + 1; i < order.size(); ++i) {
        if (menu.actions().contains(order[i])) {
            before = order[i];
            break;
        }
    }
    menu.insertAction(before, item);
}

void ShowSnoozes(TForm1& form) {
    ShowTrayItem(form, form.CancelSnooze1, form.Ringing->SnoozePending());
    const QString text = form.Ringing->ToldText();
    form.TrayIcon1->SetHint(text.isEmpty() ? QStringLiteral("Dormix") : "Dormix\n" + text);
    form.StatusBar1->SetPanelText(0, form.IdleHint());
}

// The alarm timer was armed: what sounds need is loaded a moment before it
// ticks, so that the sound does not wait for the load. Armed just now, its
// interval counts from now; a period kept from before ticks sooner, and its
// sound then loads what it needs itself.
void PlanSoundPreparation(const TTimer& playback, QTimer& prepare) {
    if (!playback.Enabled() || playback.Interval() <= 0) {
        prepare.stop();
        return;
    }
    prepare.start(std::max(0, playback.Interval() - kPrepareSoundLeadMs));
}

// "Snooze 10 Minutes", with the snooze length the options give.
QString SnoozeCaption(int minutes) {
    return minutes == 1 ? TForm1::tr("Snooze 1 Minute")
                        : TForm1::tr("Snooze %1 Minutes").arg(minutes);
}

QAction* TrayItem(TForm1& form, const QString& text, const char* name) {
    auto* item = new QAction(text, &form);
    item->setObjectName(name);
    return item;
}

} // namespace

void TForm1::ConnectRinging() {
    // They join the menu only while they apply (see ShowTrayItem).
    StopAlarm1 = TrayItem(*this, tr("Stop Alarm"), "StopAlarm1");
    SnoozeAlarm1 = TrayItem(*this, SnoozeCaption(AudioSettings.SnoozeMinutes), "SnoozeAlarm1");
    CancelSnooze1 = TrayItem(*this, tr("Cancel Snooze"), "CancelSnooze1");
    connect(StopAlarm1, &QAction::triggered, Ringing, &dormix::RingingController::Stop);
    connect(SnoozeAlarm1, &QAction::triggered, Ringing, &dormix::RingingController::Snooze);
    connect(CancelSnooze1, &QAction::triggered, Ringing,
            [this] { Guarded([this] { Ringing->CancelSnoozes(); }); });
    connect(Ringing, &dormix::RingingController::RingingChanged, this, [this] {
        ShowTrayItem(*this, StopAlarm1, Ringing->Active());
        SnoozeAlarm1->setText(SnoozeCaption(AudioSettings.SnoozeMinutes));
        ShowTrayItem(*this, SnoozeAlarm1, Ringing->RingingAlarm() != nullptr);
    });
    connect(Ringing, &dormix::RingingController::SnoozesChanged, this,
            [this] { ShowSnoozes(*this); });
    // The missed alarms are told until the window is restored.
    connect(&Ringing->Missed(), &dormix::MissedAlarms::Changed, this,
            [this] { ShowSnoozes(*this); });
    connect(TrayIcon1, &TTrayIcon::OnRestore, &Ringing->Missed(), &dormix::MissedAlarms::Clear);

    // The icon's activation stops a ringing alarm instead of restoring.
    TrayIcon1->ActivationTaken = [this] {
        if (!Ringing->Active())
            return false;
        Ringing->Stop();
        return true;
    };
    new TRingingKeys(*this); // child

    auto* prepare = new QTimer(this);
    prepare->setObjectName("PrepareSound");
    prepare->setSingleShot(true);
    prepare->setTimerType(Qt::PreciseTimer);
    connect(prepare, &QTimer::timeout, this, [] { dormix::PrepareSound(); });
    connect(Book, &dormix::AlarmBook::Armed, prepare,
            [this, prepare] { PlanSoundPreparation(*TimerPlayback, *prepare); });
}
