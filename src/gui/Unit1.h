// The main window: toolbar, alarm list, status bar, the list's and the tray
// icon's pop-up menus, the three timers and the version-information reader.
// It shows the parts and forwards to them: the alarm book (alarms, scheduler,
// alarm file), the settings file and the ringing controller.
//
// Unit1.cpp: start-up, the scheduler's handlers and the close; below it, each
// calling only downwards: Unit1Ringing.cpp (Stop, Snooze, tray items),
// Unit1Shell.cpp (tray icon, status bar, toolbar), Unit1Persist.cpp (the
// rows, the settings file, a failed write) and Unit1Commands.cpp (the list's
// commands).
#pragma once

#include "Alarms.h"
#include "AudioSettings.h"
#include "ClockWatch.h"
#include "Controls.h"
#include "DateTime.h"
#include "ExeVersion.h"
#include "ScreenPlacement.h"
#include "Timer.h"
#include "TrayIcon.h"
#include "ui_Unit1.h"

#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dormix {
class AlarmBook;
class ForcedDeviceKeeper;
class RingingController;
class SettingsFile;
class THelpKeys;
using TAlarmList = std::vector<std::unique_ptr<TAlarm>>;
} // namespace dormix

// The controls of Unit1.ui are the public members of Ui_TForm1: Panel1..4,
// Image1..4, clbAlarms, StatusBar1 and the menu items of pmAlarms and pmTray.
class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    // Both files (Dormis.ini, Dormix.ini) in the executable's directory, or in
    // `directory` (no trailing "/").
    explicit TForm1(QWidget* owner = nullptr);
    TForm1(QWidget* owner, const std::string& directory);
    ~TForm1() override;

    QMenu* pmAlarms;         // the list's menu, at the pointer
    QMenu* pmTray;           // Restore, Options, Exit (and the ringing items)
    TTrayIcon* TrayIcon1;    // the application's icon, tooltip "Dormix"
    TTimer* TimerMinimize;   // hides to the tray once, 1000 ms after start
    TTimer* TimerPlayback;   // the alarm book's timer; counts suspended time
    TTimer* UpdateTimer;     // the status-bar clock, every 1000 ms
    TClockWatch* ClockWatch; // clock steps and zone changes: armed again
    TExeVersion* ExeVersion;

    dormix::AlarmBook* Book;
    dormix::TAlarmList& AlarmList; // row i of clbAlarms shows alarm i
    // Edited in place by the options dialog; every sound reads them afresh.
    dormix::TAudioSettings AudioSettings;
    dormix::RingingController* Ringing;
    // How a sound plays (the ringing controller's): tests put a function here
    // that returns when the sound has ended.
    std::function<void(const dormix::TAudioSettings&, const dormix::TAlarm&)>& SoundPlayer;
    bool Minimized = false; // hidden to the tray

    // The scheduler's armed alarm (-1: none) and its reference moment.
    std::int16_t NextAlarmIndex() const;
    dormix::TDateTime ReferenceTime() const;
    void LoadAlarms();
    void SaveAlarms(); // throws dormix::Exception("Unable to write to <path>")
    void SelectNextAlarm();
    void ArmPlaybackTimer();
    void TimerPlaybackTimer();
    void PlayAlarm(const dormix::TAlarm& alarm); // rings in its turn
    void TestSound(const std::string& path);     // the editor's Test button
    dormix::ForcedDeviceKeeper* ForcedDeviceJournal() const;

    // The alarm list's commands (Unit1Commands.cpp).
    void pmAlarmsPopup();
    void pmAlarmsAddClick();
    void pmAlarmsInsertClick();
    void pmAlarmsDuplicateClick();
    void pmAlarmsDeleteClick();
    void pmAlarmsEnableDisableClick();
    void clbAlarmsDblClick();
    void clbAlarmsClickCheck();
    // The delete question, true for Yes; a modal Yes/No box unless replaced.
    std::function<bool(const QString& caption, const QString& text)> ConfirmDelete;

    // Tray icon, status bar and toolbar (Unit1Shell.cpp).
    void TrayIcon1Minimize();
    void TrayIcon1Restore();
    void Restore1Click();
    void Options1Click();
    void TimerMinimizeTimer();
    void UpdateTimerTimer();
    void StatusBar1Resize();
    void Image3Click();
    void Image2Click();
    void Image4Click();
    void Panel1MouseMove();
    void Panel2MouseMove();
    void Image2MouseMove();
    void Panel4MouseMove();
    dormix::THelpKeys* HelpKeys() const { return HelpKeys_; }

    // A ringing alarm (Unit1Ringing.cpp): "Stop Alarm", "Snooze 10 Minutes"
    // and "Cancel Snooze" on the tray menu while they apply.
    QAction* StopAlarm1;
    QAction* SnoozeAlarm1;
    QAction* CancelSnooze1;
    void StopAlarmClick();
    void SnoozeAlarmClick();
    void CancelSnoozeClick();

    // Writes (Unit1Persist.cpp): "Unable to write to <path>" while the last
    // write at a change failed; the hint panel's text where no control has one.
    void SettingsChanged();
    const QString& WriteFailure() const { return writeFailure_; }
    QString IdleHint() const;

    // Closing: the alarm file, then the settings file, then the alarms go;
    // throws, releasing nothing, when a file cannot be written.
    void FormClose();
    void Exit1Click();
    // Writes both files as the close does and runs on (the session's save).
    void CommitFiles();
    // The session has ended: a close that cannot write ends all the same.
    void SetSessionOver() { sessionOver_ = true; }

signals:
    void Closed();      // both files written, the alarms released
    void CloseFailed(); // its box answered; the window runs on, armed again

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ConnectCommands();
    void ConnectShell();
    void ConnectRinging();
    void ConnectBook();
    void ReadSettings();
    void WriteSettings();
    void SetWriteFailure(const QString& text);
    void RedrawBetweenSounds();
    void ShowTrayItem(QAction* item, bool shown);
    void ShowSnoozes();
    void PlanSoundPreparation();
    void CloseAfterRinging();
    // A close while a modal window is open: they end as cancelled, and the
    // close runs once their commands have returned to the main loop.
    void DeferClose();
    void RetryDeferredClose();

    std::unique_ptr<dormix::SettingsFile> settings_;
    TFramePlacement placement_;
    QTimer* prepareSound_ = nullptr;
    dormix::THelpKeys* HelpKeys_ = nullptr;
    QString writeFailure_;
    bool closed_ = false;
    bool closing_ = false; // its files are being written, or its box is up
    bool closeDeferred_ = false;
    bool closeAfterRinging_ = false;
    int closeLoopLevel_ = 0;
    bool sessionOver_ = false;
};

extern TForm1* Form1;
