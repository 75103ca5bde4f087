#include "Unit1.h"

#include "AlarmFile.h"
#include "AppPaths.h"
#include "Application.h"
#include "IniFile.h"
#include "MainKeys.h"
#include "Playback.h"
#include "Ringing.h"
#include "ForcedDeviceKeeper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// A window placement as the settings file holds it (outer frame), in 64 bits:
// stored values are any 32-bit numbers, and their sums overflow an int.
struct TPlacement {
    std::int64_t left, top, width, height;
};

std::int64_t Clamp(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::max(low, std::min(value, high));
}

// How far a point lies from a screen (0 on it), squared; in floating point,
// since the distance of a stored point can be near 2^32 and its square
// overflows 64 bits.
double Distance2(const QRect& screen, std::int64_t x, std::int64_t y) {
    const auto dx =
        static_cast<double>(std::max<std::int64_t>({screen.left() - x, 0, x - screen.right()}));
    const auto dy =
        static_cast<double>(std::max<std::int64_t>({screen.top() - y, 0, y - screen.bottom()}));
    return dx * dx + dy * dy;
}

// The placement lies wholly on the screens together (a window spread over two
// monitors side by side, say).
bool OnScreensTogether(const TPlacement& p) {
    constexpr std::int64_t kLow = INT_MIN / 2, kHigh = INT_MAX / 2;
    if (p.left < kLow || p.top < kLow || p.width < 1 || p.height < 1 || p.left + p.width > kHigh ||
        p.top + p.height > kHigh)
        return false;
    QRegion screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens += screen->geometry();
    const QRect rect(static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.width),
                     static_cast<int>(p.height));
    return QRegion(rect).subtracted(screens).isEmpty();
}

// The stored placement when it fits a screen (no larger than the screen, with
// its centre on it) or lies on the screens together. Otherwise the window goes
// onto the screen nearest its centre, no larger than the screen's free area and
// wholly inside it.
QRect PlacementOnScreen(const TPlacement& p) {
    if (OnScreensTogether(p))
        return QRect(static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.width),
                     static_cast<int>(p.height));
    const std::int64_t cx = p.left + p.width / 2;
    const std::int64_t cy = p.top + p.height / 2;
    const QScreen* nearest = nullptr;
    double best = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        if (p.width <= area.width() && p.height <= area.height() && area.contains(cx, cy))
            return QRect(static_cast<int>(p.left), static_cast<int>(p.top),
                         static_cast<int>(p.width), static_cast<int>(p.height));
        const double d = Distance2(area, cx, cy);
        if (nearest == nullptr || d < best) {
            nearest = screen;
            best = d;
        }
    }
    if (nearest == nullptr) // no screen to measure against
        return QRect(static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.width),
                     static_cast<int>(p.height));
    const QRect area = nearest->availableGeometry();
    const std::int64_t width = Clamp(p.width, 1, area.width());
    const std::int64_t height = Clamp(p.height, 1, area.height());
    const std::int64_t left = Clamp(p.left, area.left(), area.left() + area.width() - width);
    const std::int64_t top = Clamp(p.top, area.top(), area.top() + area.height() - height);
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                 static_cast<int>(height));
}

// Device and Volume keep the low 16 bits of the integer read, as a signed number.
std::int16_t Low16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// The program's modal windows that are open, each told to end as cancelled,
// those hidden with the application in the tray among them.
int RejectModalDialogs(TTrayIcon& tray) {
    int count = tray.CancelHeldModalWindows();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal()) {
            ++count;
            dialog->reject();
        }
    }
    return count;
}

// A modal window of the program is open, shown or hidden in the tray.
bool ModalWindowOpen(const TTrayIcon& tray) {
    return QApplication::activeModalWidget() != nullptr || tray.HoldsModalWindows();
}

} // namespace

// The scheduler's view of the window: its playback timer and its list rows.
class TForm1::SchedulerSeams : public dormix::IPlaybackTimer, public dormix::IAlarmRows {
public:
    explicit SchedulerSeams(TForm1& form) : form_(form) {}

    int Interval() const override { return form_.TimerPlayback->Interval(); }
    void SetInterval(int ms) override {
        form_.TimerPlayback->SetInterval(ms);
        form_.PlanSoundPreparation();
    }
    bool Enabled() const override { return form_.TimerPlayback->Enabled(); }
    void SetEnabled(bool on) override {
        form_.TimerPlayback->SetEnabled(on);
        form_.PlanSoundPreparation();
    }

    void SetRowText(int index, const std::string& text) override {
        form_.clbAlarms->SetRowText(index, QString::fromLocal8Bit(text));
    }
    void SetRowChecked(int index, bool checked) override {
        form_.clbAlarms->SetChecked(index, checked);
    }

private:
    TForm1& form_;
};

TForm1::TForm1(QWidget* owner) : TForm1(owner, dormix::ExeDirectory()) {}

TForm1::TForm1(QWidget* owner, const std::string& directory)
    : QWidget(owner), alarmFile_(directory + "/Dormis.ini"),
      settingsFile_(directory + "/Dormix.ini") {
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
    TimerPlayback = new TTimer(this, TimerClock::Boot, 5000, true);
    TimerPlayback->setObjectName("TimerPlayback");
    UpdateTimer = new TTimer(this, TimerClock::Precise, 1000, true);
    UpdateTimer->setObjectName("UpdateTimer");

    ExeVersion = new TExeVersion(this);
    ExeVersion->setObjectName("ExeVersion");

    // While a sound plays the shell's timers are dropped (they come again);
    // the alarm timer's tick waits for the sound (PlaybackTicked).
    connect(TimerPlayback, &TTimer::OnTimer, this,
            [this] { Guarded([this] { PlaybackTicked(); }); });
    connect(TimerMinimize, &TTimer::OnTimer, this, [this] {
        if (!Ringing->Active())
            Guarded([this] { TimerMinimizeTimer(); });
    });
    connect(UpdateTimer, &TTimer::OnTimer, this, [this] {
        if (!Ringing->Active())
            Guarded([this] { UpdateTimerTimer(); });
    });
    connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });
    ConnectCommands();
    ConnectShell();
    ConnectRinging();
    InstallMainKeys(this);
    ConnectPersist();

    // A device forced by a sound is recorded in the settings file meanwhile.
    CreateForcedDeviceJournal();
    Ringing->Journal = ForcedDeviceJournal();
    SoundPlayer = [this](const dormix::TAudioSettings& settings, const dormix::TAlarm& alarm) {
        RingAlarm(settings, alarm);
    };

    // 2. Nothing armed; distances measured from now. 3. AlarmList is empty.
    seams_ = std::make_unique<SchedulerSeams>(*this);
    scheduler_ = std::make_unique<dormix::TAlarmScheduler>(
        AlarmList, *seams_, *seams_, [this](const dormix::TAlarm& alarm) { PlayAlarm(alarm); });
    scheduler_->BetweenSounds = [this] { RedrawBetweenSounds(); };
    ClockWatch = new TClockWatch(this);
    ClockWatch->setObjectName("ClockWatch");
    // A change of the clock during a sound is acted on when it has ended.
    connect(ClockWatch, &TClockWatch::ClockStepped, this,
            [this] { WhenQuiet([this] { Guarded([this] { scheduler_->ClockChanged(); }); }); });
    connect(ClockWatch, &TClockWatch::ZoneChanged, this, [this] {
        WhenQuiet([this] {
            Guarded([this] {
                dormix::ReloadTimeZoneRules();
                scheduler_->ClockChanged();
            });
        });
    });

    // 4. The caption from the version information.
    setWindowTitle(
        QString::fromLocal8Bit(ExeVersion->ProductName + " Version " + ExeVersion->FileVersion));

    // 5.-9. Placement and audio settings; 10. the alarms.
    ReadSettings();
    PutBackForcedDevice();
    LoadAlarms();
}

TForm1::~TForm1() = default;

std::int16_t TForm1::NextAlarmIndex() const {
    return scheduler_->NextAlarmIndex;
}

dormix::TDateTime TForm1::ReferenceTime() const {
    return scheduler_->ReferenceTime;
}

// --- settings file ---

void TForm1::ReadSettings() {
    const dormix::TIniFile ini(settingsFile_);
    // Read in this order, then applied in the same order: as stored when the
    // placement fits a screen, else brought onto the nearest one.
    TPlacement stored{};
    stored.top = ini.ReadInteger("Form", "Top", 100);
    stored.left = ini.ReadInteger("Form", "Left", 100);
    stored.height = ini.ReadInteger("Form", "Height", 400);
    stored.width = ini.ReadInteger("Form", "Width", 500);
    const QRect frame = PlacementOnScreen(stored);
    SetFrameTop(frame.top());
    SetFrameLeft(frame.left());
    SetFrameHeight(frame.height());
    SetFrameWidth(frame.width());
    pendingFrameSize_ = frameGeometry().size();
    if (ini.ReadBool("Form", "Maximized", false))
        setWindowState(windowState() | Qt::WindowMaximized);
    Minimized = ini.ReadBool("Form", "Minimized", false);
    AudioSettings.Device = Low16(ini.ReadInteger("Options", "Device", 0));
    AudioSettings.Volume = Low16(ini.ReadInteger("Options", "Volume", 25));
    AudioSettings.VolumeOverride = ini.ReadBool("Options", "VolumeOverride", false);
}

void TForm1::WriteSettings() {
    const auto lock = LockSettingsFile();
    dormix::TIniFile ini(settingsFile_);
    const QRect frame = frameGeometry();
    ini.WriteInteger("Form", "Top", frame.top());
    ini.WriteInteger("Form", "Left", frame.left());
    ini.WriteInteger("Form", "Height", frame.height());
    ini.WriteInteger("Form", "Width", frame.width());
    ini.WriteBool("Form", "Maximized", isMaximized());
    ini.WriteBool("Form", "Minimized", Minimized);
    ini.WriteInteger("Options", "Device", AudioSettings.Device);
    ini.WriteInteger("Options", "Volume", AudioSettings.Volume);
    ini.WriteBool("Options", "VolumeOverride", AudioSettings.VolumeOverride);
    ini.UpdateFile();
}

// A window's position is that of its frame; its size is set without the frame.
void TForm1::SetFrameTop(int top) {
    move(frameGeometry().left(), top);
}

void TForm1::SetFrameLeft(int left) {
    move(left, frameGeometry().top());
}

void TForm1::SetFrameHeight(int height) {
    resize(width(), height - (frameGeometry().height() - this->height()));
}

void TForm1::SetFrameWidth(int width) {
    resize(width - (frameGeometry().width() - this->width()), height());
}

void TForm1::ApplyPendingFrameSize() {
    // The frame is known only once the platform has framed the window, after
    // the size was set from the settings file: without this, every run would
    // grow the window by its frame.
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    const QSize outer = *pendingFrameSize_;
    pendingFrameSize_.reset();
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0)
        resize(outer - frame);
}

bool TForm1::event(QEvent* event) {
    const bool result = QWidget::event(event);
    // Some platforms frame the window as it is shown, others once it is
    // mapped, before its first paint; after that the size is the user's.
    if (pendingFrameSize_ && (event->type() == QEvent::Show || event->type() == QEvent::Paint)) {
        ApplyPendingFrameSize();
        if (event->type() == QEvent::Paint)
            pendingFrameSize_.reset();
    }
    return result;
}

// --- alarm file ---

void TForm1::LoadAlarms() {
    auto alarms = dormix::LoadAlarmFile(alarmFile_, dormix::Now());
    AlarmList.reserve(alarms.size());
    for (auto& alarm : alarms) {
        const QString text = QString::fromLocal8Bit(alarm->GetDisplayText());
        const bool enabled = alarm->Enabled;
        AlarmList.push_back(std::move(alarm));
        clbAlarms->AddRow(text, enabled);
    }
}

void TForm1::SaveAlarms() {
    dormix::SaveAlarmFile(alarmFile_, AlarmList);
}

// --- scheduler ---

void TForm1::SelectNextAlarm() {
    scheduler_->SelectNextAlarm();
}

void TForm1::ArmPlaybackTimer() {
    scheduler_->ArmPlaybackTimer();
}

void TForm1::TimerPlaybackTimer() {
    scheduler_->TimerPlaybackTimer();
}

void TForm1::RedrawBetweenSounds() {
    // Painted at once: no event is handled until the sounds are over.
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
    writeTimer_->stop();
    // Both files are written: the alarms go, and no tick may reach them.
    TimerPlayback->SetEnabled(false);
    scheduler_->NextAlarmIndex = -1;
    DropSnooze(nullptr);
    AlarmList.clear();
    clbAlarms->clear();
}

void TForm1::Exit1Click() {
    if (closing_) {
        // The window system drops a close asked for during a close: the box
        // of the failed one ends as its OK would, then the close is tried
        // again.
        DeferClose();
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
    alarmsChanged_ = settingsChanged_ = false;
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
    if (Ringing->Active()) {
        // The sound stops first; the close follows once it has ended.
        CloseAfterRinging();
        return;
    }
    if (ModalWindowOpen(*TrayIcon1)) {
        DeferClose();
        return;
    }
    {
        const QScopedValueRollback<bool> closing(closing_, true);
        try {
            FormClose();
        } catch (...) {
            if (!sessionOver_) {
                // The window stays open with its alarms; the user may close
                // it again.
                ShowCurrentException();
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

void TForm1::DeferClose() {
    const int modal = RejectModalDialogs(*TrayIcon1);
    if (closeDeferred_)
        return;
    closeDeferred_ = true;
    // Each modal window runs one loop level above its command's; the main
    // loop is level 1.
    closeLoopLevel_ = std::max(1, QThread::currentThread()->loopLevel() - modal);
    QTimer::singleShot(0, this, &TForm1::RetryDeferredClose);
}

void TForm1::RetryDeferredClose() {
    if (closed_)
        return;
    if (ModalWindowOpen(*TrayIcon1) || QThread::currentThread()->loopLevel() > closeLoopLevel_) {
        // A command is still on its way back to the main loop.
        RejectModalDialogs(*TrayIcon1);
        QTimer::singleShot(10, this, &TForm1::RetryDeferredClose);
        return;
    }
    closeDeferred_ = false;
    close();
}
