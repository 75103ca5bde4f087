// The window's side of a ringing alarm: the tray menu's "Stop Alarm",
// "Snooze 10 Minutes" and "Cancel Snooze", the icon's activation and Escape
// in the main window, each asking the ringing controller; the pending snoozes
// in the tooltip and the hint panel; and the sound's preparation ahead of the
// alarm timer.
#include "Unit1.h"

#include "AlarmBook.h"
#include "Application.h"
#include "RingingController.h"
#include "SoundTypes.h"
#include "TrayIcon.h"

#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

// What sounds need is loaded this long before the alarm timer ticks.
constexpr int kPrepareSoundLeadMs = 3000;

// Escape pressed anywhere in the main window stops what rings; every key and
// click still reaches the windows as at any other time.
class TEscapeStops : public QObject {
public:
    explicit TEscapeStops(TForm1& form) : QObject(&form), form_(form) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !form_.Ringing->Active() ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != &form_)
            return false;
        form_.StopAlarmClick();
        return true;
    }

private:
    TForm1& form_;
};

} // namespace

void TForm1::ConnectRinging() {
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
    connect(Ringing, &dormix::RingingController::RingingChanged, this, [this] {
        ShowTrayItem(StopAlarm1, Ringing->Active());
        ShowTrayItem(SnoozeAlarm1, Ringing->RingingAlarm() != nullptr);
    });
    connect(Ringing, &dormix::RingingController::SnoozesChanged, this, [this] { ShowSnoozes(); });

    // The icon's activation stops a ringing alarm instead of restoring.
    TrayIcon1->ActivationTaken = [this] {
        if (!Ringing->Active())
            return false;
        StopAlarmClick();
        return true;
    };
    new TEscapeStops(*this); // child

    prepareSound_ = new QTimer(this);
    prepareSound_->setObjectName("PrepareSound");
    prepareSound_->setSingleShot(true);
    prepareSound_->setTimerType(Qt::PreciseTimer);
    connect(prepareSound_, &QTimer::timeout, this, [] { dormix::PrepareSound(); });
    connect(Book, &dormix::AlarmBook::Armed, this, [this] { PlanSoundPreparation(); });
}

void TForm1::PlanSoundPreparation() {
    // Armed just now, so its interval counts from now; a period kept from
    // before ticks sooner, and its sound then loads what it needs itself.
    if (!TimerPlayback->Enabled() || TimerPlayback->Interval() <= 0) {
        prepareSound_->stop();
        return;
    }
    prepareSound_->start(std::max(0, TimerPlayback->Interval() - kPrepareSoundLeadMs));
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

void TForm1::ShowSnoozes() {
    ShowTrayItem(CancelSnooze1, Ringing->SnoozePending());
    const QString text = Ringing->SnoozeText();
    TrayIcon1->SetHint(text.isEmpty() ? QStringLiteral("Dormix") : "Dormix\n" + text);
    StatusBar1->SetPanelText(0, IdleHint());
}

void TForm1::StopAlarmClick() {
    Ringing->Stop();
}

void TForm1::SnoozeAlarmClick() {
    Ringing->Snooze();
}

void TForm1::CancelSnoozeClick() {
    Ringing->CancelSnoozes();
}
