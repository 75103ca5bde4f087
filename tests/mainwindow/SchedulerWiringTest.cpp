// The scheduler as the main window runs it: its playback timer, its list rows
// and its sound. The clock is fixed; ticks are the timer's own signal.
#include "MainWindowSupport.h"
#include "Probes.h"
#include "PulseServer.h"
#include "RingingController.h"
#include "TimerFds.h"
#include "Unit1.h"
#include "WaveOut.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace dormix;
using namespace dormix::test;

namespace {

// 4 March 2024 was a Monday (day 1, Sunday first).
const TDateTime kStart = EncodeDateTime(2024, 3, 4, 10, 0, 0);
const TDateTime kDue = EncodeDateTime(2024, 3, 4, 10, 0, 30);

struct Played {
    std::string Description;
    TAudioSettings Settings;
};

// A window whose sounds are recorded instead of played.
class WiredForm {
public:
    explicit WiredForm(const std::vector<AlarmEntry>& alarms) : clock(kStart) {
        WriteAlarmFile(dir.AlarmFile(), alarms);
        form = std::make_unique<TForm1>(nullptr, dir.Path());
        form->SoundPlayer = [this](const TAudioSettings& settings, const TAlarm& alarm) {
            played.push_back({alarm.Description, settings});
        };
    }
    void Tick() { emit form->TimerPlayback->OnTimer(); }

    TempDir dir;
    FixedClock clock;
    std::unique_ptr<TForm1> form;
    std::vector<Played> played;
};

AlarmEntry MondayAlarm(const std::string& description, TDateTime time, bool enabled = true) {
    return {description, time, {1}, enabled, "/nowhere/" + description + ".wav"};
}

} // namespace

TEST(MainWindowScheduler, TimersAreSetUpFromTheWindowDefinition) {
    WiredForm w({});
    EXPECT_EQ(w.form->TimerPlayback->Clock(), TimerClock::Boot);
    EXPECT_EQ(w.form->TimerPlayback->Interval(), 5000);
    EXPECT_TRUE(w.form->TimerPlayback->Enabled());
    for (const TTimer* timer : {w.form->TimerMinimize, w.form->UpdateTimer}) {
        SCOPED_TRACE(timer->objectName().toStdString());
        EXPECT_EQ(timer->Clock(), TimerClock::Precise);
        EXPECT_EQ(timer->Interval(), 1000);
        EXPECT_TRUE(timer->Enabled());
    }
}

TEST(MainWindowScheduler, FirstTickSelectsAndArmsWithoutPlaying) {
    WiredForm w({MondayAlarm("later", EncodeDateTime(2003, 3, 1, 11, 0, 0)),
                 MondayAlarm("off", kDue, false), MondayAlarm("soon", kDue)});
    w.clock.Advance(5);
    w.Tick();
    EXPECT_TRUE(w.played.empty());
    EXPECT_EQ(w.form->NextAlarmIndex(), 2);
    // Counted from the start-up moment: 30 s, though the tick came 5 s later.
    EXPECT_EQ(w.form->TimerPlayback->Interval(), 30000);
    EXPECT_TRUE(w.form->TimerPlayback->Enabled());
}

TEST(MainWindowScheduler, TickPlaysTheArmedAlarmWithTheCurrentSettingsAndRewritesItsRow) {
    WiredForm w(
        {MondayAlarm("other", EncodeDateTime(2003, 3, 1, 12, 0, 0)), MondayAlarm("due", kDue)});
    w.clock.Advance(5);
    w.Tick();
    ASSERT_EQ(w.form->NextAlarmIndex(), 1);
    w.form->clbAlarms->setCurrentRow(0);
    const QString before = w.form->clbAlarms->item(1)->text();
    QSignalSpy checks(w.form->clbAlarms, &TCheckListBox::ClickCheck);
    // The options dialog changes the settings in place; the sound reads them.
    w.form->AudioSettings = {1, 90, true};

    // The tick comes a second after the due time (a fixed clock stands still
    // while the sound plays).
    w.clock.Value = kDue;
    w.clock.Advance(1);
    w.Tick();
    ASSERT_EQ(w.played.size(), 1u);
    EXPECT_EQ(w.played[0].Description, "due");
    EXPECT_EQ(w.played[0].Settings.Device, 1);
    EXPECT_EQ(w.played[0].Settings.Volume, 90);
    EXPECT_TRUE(w.played[0].Settings.VolumeOverride);

    // Moved on a week; its row shows that, keeping check mark and selection.
    const TAlarm& played = *w.form->AlarmList[1];
    EXPECT_DOUBLE_EQ(played.NextTime, kDue + 7);
    const QString after = w.form->clbAlarms->item(1)->text();
    EXPECT_NE(after, before);
    EXPECT_EQ(after.toStdString(), played.GetDisplayText());
    EXPECT_TRUE(w.form->clbAlarms->Checked(1));
    EXPECT_EQ(w.form->clbAlarms->ItemIndex(), 0);
    EXPECT_EQ(checks.count(), 0);
    EXPECT_DOUBLE_EQ(w.form->ReferenceTime(), kDue);

    // Next: "other" at 12:00, armed for its moment from the end of the sound.
    EXPECT_EQ(w.form->NextAlarmIndex(), 0);
    EXPECT_EQ(w.form->TimerPlayback->Interval(), (2 * 3600 - 31) * 1000);
    EXPECT_TRUE(w.form->TimerPlayback->Enabled());
}

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int Count = 0;
};

TEST(MainWindowScheduler, AlarmsPlayedOneAfterAnotherShowTheirNewTimesAndTheWindowRedraws) {
    WiredForm w({MondayAlarm("first", kDue), MondayAlarm("second", kDue),
                 MondayAlarm("during", kDue + 2.0 / kSecondsPerDay)});
    w.form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->isVisible(); }));
    w.clock.Advance(5);
    w.Tick();
    ASSERT_EQ(w.form->NextAlarmIndex(), 0);
    QCoreApplication::processEvents();

    // What the window shows as each sound starts; each sound lasts 3 s.
    struct Seen {
        std::vector<std::string> Rows;
        std::string Clock;
        int Paints;
    };
    std::vector<Seen> seen;
    PaintCount paints(w.form->StatusBar1);
    w.form->SoundPlayer = [&](const TAudioSettings&, const TAlarm& alarm) {
        w.played.push_back({alarm.Description, {}});
        std::vector<std::string> rows;
        for (int i = 0; i < w.form->clbAlarms->count(); ++i)
            rows.push_back(w.form->clbAlarms->item(i)->text().toStdString());
        seen.push_back({rows, w.form->StatusBar1->PanelText(2).toStdString(), paints.Count});
        w.clock.Advance(3);
    };
    std::vector<std::string> before;
    for (int i = 0; i < w.form->clbAlarms->count(); ++i)
        before.push_back(w.form->clbAlarms->item(i)->text().toStdString());
    w.clock.Value = kDue;
    w.Tick();

    ASSERT_EQ(w.played.size(), 3u);
    EXPECT_EQ(w.played[0].Description, "first");
    EXPECT_EQ(w.played[1].Description, "second");
    EXPECT_EQ(w.played[2].Description, "during");
    for (std::size_t i = 0; i < 3; ++i) {
        const TAlarm& alarm = *w.form->AlarmList[i];
        EXPECT_DOUBLE_EQ(alarm.NextTime, (i == 2 ? kDue + 2.0 / kSecondsPerDay : kDue) + 7) << i;
        EXPECT_EQ(w.form->clbAlarms->item(static_cast<int>(i))->text().toStdString(),
                  alarm.GetDisplayText());
        EXPECT_TRUE(w.form->clbAlarms->Checked(static_cast<int>(i)));
    }
    // As each later sound starts, the alarms played before it show their new
    // next time, the status bar the time of the pause, and the window has
    // been painted again since the previous sound.
    for (std::size_t sound = 1; sound < seen.size(); ++sound) {
        SCOPED_TRACE("sound " + std::to_string(sound));
        for (std::size_t row = 0; row < 3; ++row) {
            const std::string& expected =
                row < sound ? w.form->AlarmList[row]->GetDisplayText() : before[row];
            EXPECT_EQ(seen[sound].Rows[row], expected) << "row " << row;
        }
        EXPECT_EQ(seen[sound].Clock, TimeToStr(kDue + 3.0 * sound / kSecondsPerDay));
        EXPECT_GT(seen[sound].Paints, seen[sound - 1].Paints);
    }
}

struct ClockChangeCase {
    const char* name;
    void (TClockWatch::*signal)();
};

TEST(MainWindowScheduler, ClockStepOrZoneChangeSelectsAndArmsAgainAtOnce) {
    for (const ClockChangeCase& c : {ClockChangeCase{"step", &TClockWatch::ClockStepped},
                                     ClockChangeCase{"zone", &TClockWatch::ZoneChanged}}) {
        SCOPED_TRACE(c.name);
        WiredForm w({MondayAlarm("soon", kDue),
                     MondayAlarm("later", EncodeDateTime(2003, 3, 1, 11, 0, 0))});
        w.clock.Advance(5);
        w.Tick();
        ASSERT_EQ(w.form->NextAlarmIndex(), 0);
        ASSERT_EQ(w.form->TimerPlayback->Interval(), 30000);

        // The wall clock reads 10:00:20: "soon" is 10 s away from now, and
        // the countdown starts again.
        w.clock.Value = EncodeDateTime(2024, 3, 4, 10, 0, 20);
        (w.form->ClockWatch->*c.signal)();
        EXPECT_TRUE(w.played.empty());
        EXPECT_EQ(w.form->NextAlarmIndex(), 0);
        EXPECT_DOUBLE_EQ(w.form->ReferenceTime(), w.clock.Value);
        EXPECT_EQ(w.form->TimerPlayback->Interval(), 10000);
        const auto before = TimerFds();
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const TimerFd& t) {
            return t.clockId == 7 && t.intervalMs == 10000 && t.valueMs > 9000;
        })) << "the boot-time countdown did not start again";

        // The wall clock reads 10:10, within the late window: the change
        // passed "soon", which plays at once as its tick would; "later" is 50
        // minutes away from now.
        w.clock.Value = EncodeDateTime(2024, 3, 4, 10, 10, 0);
        (w.form->ClockWatch->*c.signal)();

        ASSERT_EQ(w.played.size(), 1u);
        EXPECT_EQ(w.played[0].Description, "soon");
        EXPECT_DOUBLE_EQ(w.form->AlarmList[0]->NextTime, kDue + 7);
        EXPECT_EQ(w.form->clbAlarms->item(0)->text().toStdString(),
                  w.form->AlarmList[0]->GetDisplayText());
        EXPECT_EQ(w.form->NextAlarmIndex(), 1);
        EXPECT_DOUBLE_EQ(w.form->ReferenceTime(), w.clock.Value);
        EXPECT_EQ(w.form->TimerPlayback->Interval(), 3000000);
        EXPECT_TRUE(w.form->TimerPlayback->Enabled());

        // The wall clock reads 11:30, beyond the late window (15 minutes by
        // default) of "later": it is told as missed, not played.
        w.clock.Value = EncodeDateTime(2024, 3, 4, 11, 30, 0);
        (w.form->ClockWatch->*c.signal)();
        EXPECT_EQ(w.played.size(), 1u) << "an alarm beyond the late window rang";
        EXPECT_TRUE(w.form->TrayIcon1->Hint().contains(
            "Missed: " + QString::fromStdString(TimeToStr(w.form->AlarmList[1]->Time)) + " later"))
            << w.form->TrayIcon1->Hint().toStdString();
        EXPECT_EQ(w.form->NextAlarmIndex(), 0);
    }
}

TEST(MainWindowScheduler, NoEnabledAlarmSwitchesTheTimerOff) {
    const std::vector<AlarmEntry> lists[] = {
        {},
        {MondayAlarm("off", kDue, false), MondayAlarm("off too", kDue, false)},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.size());
        WiredForm w(list);
        w.clock.Advance(5);
        w.Tick();
        EXPECT_EQ(w.form->NextAlarmIndex(), -1);
        EXPECT_FALSE(w.form->TimerPlayback->Enabled());
        EXPECT_TRUE(w.played.empty());
        // The rows of disabled alarms are rewritten without a check-box report.
        for (int i = 0; i < w.form->clbAlarms->count(); ++i) {
            EXPECT_FALSE(w.form->clbAlarms->Checked(i));
            EXPECT_EQ(w.form->clbAlarms->item(i)->text().toStdString(),
                      w.form->AlarmList[static_cast<std::size_t>(i)]->GetDisplayText());
        }
    }
}

TEST(MainWindowScheduler, ListChangesSelectAndArmMeasuredFromNow) {
    WiredForm w({MondayAlarm("due", kDue), MondayAlarm("off", kDue, false)});
    QSignalSpy checks(w.form->clbAlarms, &TCheckListBox::ClickCheck);
    // A command switches the second alarm on (row first, as the list does).
    w.clock.Advance(10);
    w.form->AlarmList[1]->Enabled = true;
    w.form->AlarmList[1]->Time = EncodeDateTime(2003, 3, 1, 10, 0, 25);
    w.form->SelectNextAlarm();
    w.form->ArmPlaybackTimer();
    EXPECT_EQ(w.form->NextAlarmIndex(), 1);
    EXPECT_TRUE(w.form->clbAlarms->Checked(1));
    EXPECT_EQ(w.form->clbAlarms->item(1)->text().toStdString(),
              w.form->AlarmList[1]->GetDisplayText());
    EXPECT_EQ(w.form->TimerPlayback->Interval(), 15000);
    EXPECT_EQ(checks.count(), 0);

    // Every alarm switched off: the timer goes off.
    for (auto& alarm : w.form->AlarmList)
        alarm->Enabled = false;
    w.form->SelectNextAlarm();
    w.form->ArmPlaybackTimer();
    EXPECT_EQ(w.form->NextAlarmIndex(), -1);
    EXPECT_FALSE(w.form->TimerPlayback->Enabled());
    EXPECT_FALSE(w.form->clbAlarms->Checked(0));
}

TEST(MainWindowScheduler, TestSoundPlaysTheFileWithTheCurrentSettingsAndLeavesTheListAlone) {
    WiredForm w({MondayAlarm("due", kDue)});
    w.form->AudioSettings = {0, 55, true};
    std::string file;
    w.form->SoundPlayer = [&](const TAudioSettings& settings, const TAlarm& alarm) {
        file = alarm.SoundFile;
        w.played.push_back({alarm.Description, settings});
    };
    w.form->TestSound("/music/test.wav");
    ASSERT_EQ(w.played.size(), 1u);
    EXPECT_EQ(file, "/music/test.wav");
    EXPECT_EQ(w.played[0].Settings.Volume, 55);
    EXPECT_EQ(w.form->AlarmList.size(), 1u);
    EXPECT_EQ(w.form->AlarmList[0]->Description, "due");
    EXPECT_EQ(w.form->NextAlarmIndex(), -1);
    EXPECT_EQ(w.form->TimerPlayback->Interval(), 5000);
}

// The real sound layer on a private sound server with two null sinks.
TEST(MainWindowScheduler, TickSoundsTheAlarmOnTheChosenDevice) {
    // An end signal raised by another test of this program stops sounds for
    // the rest of the process.
    ResetPlaybackInterrupt();
    PulseServer server(2);
    const TempDir sounds;
    const std::string tone = sounds.File("tone.wav");
    constexpr double kLength = 0.6;
    WriteSine(tone, kLength, 440);

    TempDir dir;
    FixedClock clock(kStart);
    WriteAlarmFile(dir.AlarmFile(), {{"ring", kDue, {1}, true, tone}});
    // The chosen device is the one the override forces; with the override off
    // the sound goes where the sound server routes it (the default, s0).
    WriteBytes(dir.SettingsFile(), "[Options]\nDevice=1\nVolumeOverride=1\n");
    TForm1 form(nullptr, dir.Path());
    clock.Advance(5);
    emit form.TimerPlayback->OnTimer();
    ASSERT_EQ(form.NextAlarmIndex(), 0);

    MonitorRecorder rec0(server.MonitorName(0)), rec1(server.MonitorName(1));
    clock.Value = kDue;
    clock.Advance(1);
    emit form.TimerPlayback->OnTimer();
    // The tick hands the alarm over; the sound plays on while events flow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Ringing->Quiet(); }, 5000));
    const Recording heard0 = rec0.Stop();
    const Recording heard1 = rec1.Stop();

    EXPECT_EQ(heard0.Peak(), 0.0f);
    const auto first = heard1.FirstAudible(1e-5f);
    const auto end = heard1.EndOfAudible(1e-5f);
    ASSERT_TRUE(first && end) << "nothing on device 1";
    EXPECT_NEAR(static_cast<double>(*end - *first) / heard1.Rate, kLength, 0.05);
    EXPECT_DOUBLE_EQ(form.AlarmList[0]->NextTime, kDue + 7);
}

TEST(MainWindowShellTimers, ClockWritesDateAndTimeAndTheMinimizeTimerRunsOnce) {
    WiredForm w({});
    emit w.form->UpdateTimer->OnTimer();
    EXPECT_EQ(w.form->StatusBar1->PanelText(1).toStdString(), DateToStr(kStart));
    EXPECT_EQ(w.form->StatusBar1->PanelText(2).toStdString(), TimeToStr(kStart));
    EXPECT_EQ(w.form->StatusBar1->PanelText(0).toStdString(), "Hints");
    EXPECT_TRUE(w.form->UpdateTimer->Enabled());

    emit w.form->TimerMinimize->OnTimer();
    EXPECT_FALSE(w.form->TimerMinimize->Enabled());
}
