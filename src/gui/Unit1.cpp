#include "Unit1.h"

#include "AlarmBook.h"
#include "AppPaths.h"
#include "Application.h"
#include "CatchUp.h"
#include "CloseDeferral.h"
#include "ForcedDeviceKeeper.h"
#include "MainKeys.h"
#include "NextAlarmWake.h"
#include "RingingController.h"
#include "SettingsFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner) : TForm1(owner, dormix::ExeDirectory()) {}

TForm1::TForm1(QWidget* owner, const std::string& directory)
    : QWidget(owner), Book(new dormix::AlarmBook(directory, this)), AlarmList(Book->Alarms()),
      Ringing(new dormix::RingingController(AudioSettings, this)),
      SoundPlayer(Ringing->SoundPlayer),
      settings_(std::make_unique<dormix::SettingsFile>(directory)), placement_(*this) {
    // 1. The window definition, with its timers counting from here.
    InitGuiResources();
    setupUi(this);

    pmAlarms = new QMenu(this);
    pmAlarms->setObjectName("pmAlarms");
    pmAlarms->addActions({pmAlarmsEnableDisable, N1, pmAlarmsDuplicate, Paste1, pmAlarmsInsert,
                          pmAlarmsDelete, pmAlarmsAdd});
    connect(clbAlarms, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        pmAlarms->popup(clbAlarms->viewport()->mapToGlobal(pos));
    });

    pmTray = new QMenu(this);
    pmTray->setObjectName("pmTray");
    pmTray->addActions({Restore1, Options1, Exit1});

    TimerMinimize = new TTimer(this, TimerClock::Precise, 1000, true);
    TimerMinimize->setObjectName("TimerMinimize");
    TimerPlayback = &Book->PlaybackTimer();
    UpdateTimer = new TTimer(this, TimerClock::Precise, 1000, true);
    UpdateTimer->setObjectName("UpdateTimer");

    ExeVersion = new TExeVersion(this);
    ExeVersion->setObjectName("ExeVersion");

    // What fell due while the program was not running rings at the first
    // tick, before what that tick brings.
    catchUp_ = new dormix::CatchUp(
        *Book, *Ringing, *settings_, [this] { return AudioSettings.LateMinutes; }, this);
    // The alarm timer's tick hands what is due to the ringing controller and
    // returns at once; sounds never hold a timer up.
    connect(TimerPlayback, &TTimer::OnTimer, this,
            [this] { Guarded([this] { TimerPlaybackTimer(); }); });
    connect(TimerMinimize, &TTimer::OnTimer, this,
            [this] { Guarded([this] { TimerMinimizeTimer(); }); });
    connect(UpdateTimer, &TTimer::OnTimer, this,
            [this] { Guarded([this] { UpdateTimerTimer(); }); });
    connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });
    ConnectCommands();
    ConnectShell();
    closeDeferral_ = new TCloseDeferral(*this, *TrayIcon1, [this] { return closed_; });
    ConnectRinging();
    ConnectBook();
    // A sleeping machine wakes for the alarm the book arms for.
    new dormix::NextAlarmWake(*Book, Book);
    InstallMainKeys(this);

    // A device forced by a sound is recorded in the settings file meanwhile.
    Ringing->setObjectName("Ringing");
    Ringing->Journal = ForcedDeviceJournal();
    connect(Book, &dormix::AlarmBook::AlarmRemoving, Ringing, &dormix::RingingController::Forget);

    // 2. Nothing armed; distances measured from now. 3. AlarmList is empty.
    Book->SetPlayer([this](const dormix::TAlarm& alarm) { PlayAlarm(alarm); });
    Book->Scheduler().BetweenSounds = [this] { RedrawBetweenSounds(); };
    // Too late to ring after a suspend or a clock step: told as missed.
    Book->Scheduler().LateMinutes = [this] { return AudioSettings.LateMinutes; };
    Book->Scheduler().MissAlarm = [this](const dormix::TAlarm& alarm) {
        Ringing->TellMissed(alarm);
    };
    ClockWatch = new TClockWatch(this);
    ClockWatch->setObjectName("ClockWatch");
    // A change of the clock is acted on at once, sounds or not: what it
    // brings joins the ringing controller's queue.
    connect(ClockWatch, &TClockWatch::ClockStepped, this,
            [this] { Guarded([this] { Book->Scheduler().ClockChanged(); }); });
    connect(ClockWatch, &TClockWatch::ZoneChanged, this, [this] {
        Guarded([this] {
            dormix::ReloadTimeZoneRules();
            Book->Scheduler().ClockChanged();
        });
    });

    // 4. The caption from the version information.
    setWindowTitle(tr("%1 Version %2")
                       .arg(QString::fromLocal8Bit(ExeVersion->ProductName),
                            QString::fromLocal8Bit(ExeVersion->FileVersion)));

    // 5.-9. Placement and audio settings; 10. the alarms.
    ReadSettings();
    // A record a run left behind puts its device back from the start.
    settings_->Keeper().Check();
    LoadAlarms();
    catchUp_->Start();
}

TForm1::~TForm1() {
    // A sound still playing ends before the settings file's records go.
    delete Ringing;
    Ringing = nullptr;
}

std::int16_t TForm1::NextAlarmIndex() const {
    return Book->Scheduler().NextAlarmIndex;
}

dormix::TDateTime TForm1::ReferenceTime() const {
    return Book->Scheduler().ReferenceTime;
}

bool TForm1::event(QEvent* event) {
    const bool result = QWidget::event(event);
    placement_.Seen(event->type());
    return result;
}

// --- alarm file ---

void TForm1::LoadAlarms() {
    Book->Load();
}

void TForm1::SaveAlarms() {
    Book->Save();
}

// --- scheduler ---

void TForm1::SelectNextAlarm() {
    Book->Scheduler().SelectNextAlarm();
}

void TForm1::ArmPlaybackTimer() {
    Book->Scheduler().ArmPlaybackTimer();
}

void TForm1::TimerPlaybackTimer() {
    Book->Scheduler().TimerPlaybackTimer();
}

void TForm1::PlayAlarm(const dormix::TAlarm& alarm) {
    Ringing->Ring(alarm);
}

void TForm1::TestSound(const std::string& path) {
    Ringing->TestSound(path);
}

void TForm1::RedrawBetweenSounds() {
    // Painted at once: a player that plays each sound to its end before it
    // returns (SoundPlayer) lets no event through until the turn is over.
    if (!isVisible())
        return;
    if (UpdateTimer->Enabled())
        UpdateTimerTimer();
    repaint();
}

// --- closing ---

void TForm1::FormClose() {
    SaveAlarms();
    WriteSettings();
    // Both files are written, with what the next start catches up: the
    // alarms go (with their snoozes and waiting rings), and no tick may reach
    // them.
    catchUp_->Close();
    Book->Clear();
}

void TForm1::Exit1Click() {
    if (closing_) {
        // The window system drops a close asked for during a close: the box
        // of the failed one ends as its OK would, then the close is tried
        // again.
        closeDeferral_->Defer();
        return;
    }
    close();
}

void TForm1::CommitFiles() {
    if (closed_)
        return;
    SaveAlarms();
    WriteSettings();
    // Whatever a change left unwritten is written now.
    SetWriteFailure({});
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closed_) {
        // Closing again as the application ends: nothing left to write.
        event->accept();
        return;
    }
    // The close completes only when both files are written.
    event->ignore();
    if (!Ringing->Quiet()) {
        // The sound stops first; the close follows once it has ended.
        CloseAfterRinging();
        return;
    }
    if (closeDeferral_->ModalWindowOpen()) {
        closeDeferral_->Defer();
        return;
    }
    {
        const QScopedValueRollback<bool> closing(closing_, true);
        try {
            FormClose();
        } catch (...) {
            if (!sessionOver_) {
                // The window stays open with its alarms, armed again (a close
                // delayed by a sound switched the timer off); the user may
                // close it again.
                ShowCurrentException();
                SelectNextAlarm();
                ArmPlaybackTimer();
                emit CloseFailed();
                return;
            }
            // The program ends with what could be written.
            std::fprintf(stderr, "dormix: %s\n",
                         ExceptionMessage(std::current_exception()).toLocal8Bit().constData());
        }
    }
    closed_ = true;
    event->accept();
    emit Closed();
}

void TForm1::CloseAfterRinging() {
    if (std::exchange(closeAfterRinging_, true))
        return;
    // Nothing more joins the queue; what rings stops, what waits is dropped,
    // and the close follows once all is quiet.
    TimerPlayback->SetEnabled(false);
    Ringing->StopAll();
    Ringing->WhenQuiet([this] {
        closeAfterRinging_ = false;
        Guarded([this] {
            close();
            if (!closed_ && !closeDeferral_->Pending()) {
                // The close did not complete: the alarms go on.
                SelectNextAlarm();
                ArmPlaybackTimer();
            }
        });
    });
}
