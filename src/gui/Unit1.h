// The main window: its controls, menus, tray icon and timers, showing the
// parts (AlarmBook, SettingsFile, RingingController) and forwarding to them.
// Unit1.cpp (start-up, scheduler, close) calls down into Unit1Ringing.cpp,
// Unit1Shell.cpp, Unit1Persist.cpp and Unit1Commands.cpp; none calls back up.
#pragma once

#include "AudioSettings.h"
#include "ClockWatch.h"
#include "DateTime.h"
#include "ExeVersion.h"
#include "Scheduler.h"
#include "ScreenPlacement.h"
#include "Timer.h"
#include "TrayIcon.h"
#include "ui_Unit1.h"

#include <QMenu>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dormix {
class AlarmBook;
class CatchUp;
class ForcedDeviceKeeper;
class RingingController;
class SettingsFile;
class THelpKeys;
} // namespace dormix
class TCloseDeferral;

// Unit1.ui's controls (Panel1..4, Image1..4, clbAlarms, StatusBar1, items).
class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    // Dormis.ini and Dormix.ini in the executable's directory, or `directory`.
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
    // How a sound plays; tests put a function that returns at the sound's end.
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

    // The tray menu's ringing items while they apply (Unit1Ringing.cpp).
    QAction* StopAlarm1;
    QAction* SnoozeAlarm1;
    QAction* CancelSnooze1;

    // Unit1Persist.cpp: the failed write at a change, and the idle hint.
    void SettingsChanged();
    const QString& WriteFailure() const { return writeFailure_; }
    QString IdleHint() const;

    // Writes both files, then the alarms go; throws, releasing nothing.
    void FormClose();
    void Exit1Click();
    void CommitFiles(); // writes both files as the close does, and runs on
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
    void CloseAfterRinging();

    std::unique_ptr<dormix::SettingsFile> settings_;
    dormix::CatchUp* catchUp_ = nullptr;
    TFramePlacement placement_;
    TCloseDeferral* closeDeferral_ = nullptr;
    dormix::THelpKeys* HelpKeys_ = nullptr;
    QString writeFailure_;
    bool closed_ = false;
    bool closing_ = false; // its files are being written, or its box is up
    bool closeAfterRinging_ = false;
    bool sessionOver_ = false;
};

extern TForm1* Form1;
