// Snooze as the main window runs it, with the real sound layer on a private
// sound server: the tray menu's Snooze stops the ringing alarm and rings it
// again once the snooze time is over (shortened here through SnoozeLength),
// which leaves its weekly schedule alone; while a snooze is pending the tray
// icon's tooltip, the status bar and the tray menu say so; Cancel Snooze and
// deleting the alarm drop it.
#include "MainWindowSupport.h"
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "RingingController.h"
#include "Unit1.h"

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

// 4 March 2024 was a Monday (day 1, Sunday first).
const TDateTime kStart = EncodeDateTime(2024, 3, 4, 10, 0, 0);
const TDateTime kDue = EncodeDateTime(2024, 3, 4, 10, 0, 30);

class RingingForm {
public:
    explicit RingingForm(ServerKind kind = ServerKind::PulseAudio)
        : server(1, kind), clock(kStart) {
        ResumeSound();
        WriteSine(tone, 20.0, 440);
        WriteAlarmFile(dir.AlarmFile(), {{"ring", kDue, {1}, true, tone}});
        form = std::make_unique<TForm1>(nullptr, dir.Path());
        form->ConfirmDelete = [](const QString&, const QString&) { return true; };
        QObject::connect(form->Ringing, &RingingController::Started, [this] {
            ++starts;
            // What a person presses once the alarm is heard.
            if (onStart)
                onStart();
        });
        clock.Advance(5);
        emit form->TimerPlayback->OnTimer(); // selects and arms
    }

    // The alarm's tick: it hands the alarm to the ringing controller, which
    // rings it until onStart's press ends it.
    void Ring() {
        clock.Value = form->AlarmList[0]->NextTime;
        clock.Advance(1);
        emit form->TimerPlayback->OnTimer();
    }
    // The same, returning once that sound has ended.
    testing::AssertionResult RingAndWait() {
        const int before = starts;
        Ring();
        if (!QTest::qWaitFor([&] { return starts > before && form->Ringing->Quiet(); }, 10000))
            return testing::AssertionFailure() << "the alarm did not ring and end";
        return testing::AssertionSuccess();
    }

    bool SnoozePending() const {
        return form->pmTray->actions().contains(form->CancelSnooze1) &&
               form->TrayIcon1->Hint().contains("Snoozed: ring at ") &&
               form->StatusBar1->PanelText(0).startsWith("Snoozed: ring at ");
    }
    bool NoSnooze() const {
        return !form->pmTray->actions().contains(form->CancelSnooze1) &&
               form->TrayIcon1->Hint() == "Dormix" &&
               !form->findChild<TTimer*>("SnoozeTimer")->Enabled();
    }

    PulseServer server;
    TempDir sounds;
    std::string tone = sounds.File("tone.wav");
    TempDir dir;
    FixedClock clock;
    std::unique_ptr<TForm1> form;
    int starts = 0;
    std::function<void()> onStart;
};

class MainWindowRingingOn : public ::testing::TestWithParam<ServerKind> {};

} // namespace

TEST_P(MainWindowRingingOn, SnoozeRingsTheSameAlarmAgainAndLeavesItsScheduleAlone) {
    RingingForm w(GetParam());
    w.form->Ringing->SnoozeLength = 1s;
    w.onStart = [&] {
        // Stop and Snooze exist only while it rings.
        EXPECT_TRUE(w.form->pmTray->actions().contains(w.form->StopAlarm1));
        EXPECT_TRUE(w.form->pmTray->actions().contains(w.form->SnoozeAlarm1));
        if (w.starts == 1)
            w.form->SnoozeAlarm1->trigger();
        else
            w.form->StopAlarm1->trigger();
    };
    ASSERT_TRUE(w.RingAndWait());
    EXPECT_EQ(w.starts, 1);
    EXPECT_FALSE(w.form->pmTray->actions().contains(w.form->StopAlarm1));
    EXPECT_TRUE(w.SnoozePending());
    // Played once: it moved on a week, the snooze aside.
    EXPECT_DOUBLE_EQ(w.form->AlarmList[0]->NextTime, kDue + 7);

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.starts == 2 && !w.form->Ringing->Active(); }, 10000))
        << "the snoozed alarm did not ring again";
    EXPECT_TRUE(w.NoSnooze());
    EXPECT_DOUBLE_EQ(w.form->AlarmList[0]->NextTime, kDue + 7);
}

INSTANTIATE_TEST_SUITE_P(Servers, MainWindowRingingOn, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST(MainWindowRinging, CancelSnoozeOrDeletingTheAlarmDropsTheSnooze) {
    const std::function<void(TForm1&)> drops[] = {
        [](TForm1& form) { form.CancelSnooze1->trigger(); },
        [](TForm1& form) {
            form.clbAlarms->setCurrentRow(0);
            form.pmAlarmsDeleteClick();
        },
    };
    for (const auto& drop : drops) {
        RingingForm w;
        w.onStart = [&] { w.form->SnoozeAlarm1->trigger(); };
        ASSERT_TRUE(w.RingAndWait());
        ASSERT_EQ(w.starts, 1);
        ASSERT_TRUE(w.SnoozePending());
        drop(*w.form);
        EXPECT_TRUE(w.NoSnooze());
    }
}

// An alarm nobody answers is missed: the tray icon's tooltip and the hint
// panel say so, newest first, five lines and then how many more, until the
// window is restored.
TEST(MainWindowRinging, MissedAlarmsAreToldInTheTooltipAndHintUntilRestored) {
    std::vector<std::unique_ptr<TAlarm>> told;
    for (int i = 1; i <= 6; ++i) {
        told.push_back(std::make_unique<TAlarm>());
        told.back()->Description = "told " + std::to_string(i);
        told.back()->Time = (6 * 60 + i) / 1440.0; // 06:0i
    }
    RingingForm w;
    const std::string shortTone = w.sounds.File("short.wav");
    WriteSine(shortTone, 0.3, 440);
    w.form->AlarmList[0]->SoundFile = shortTone;
    ASSERT_TRUE(w.RingAndWait()); // played to its end
    const QString rung =
        "Missed: " + QString::fromStdString(TimeToStr(w.form->AlarmList[0]->Time)) + " ring";
    EXPECT_EQ(w.form->TrayIcon1->Hint(), "Dormix\n" + rung);
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), rung);

    for (const auto& alarm : told)
        w.form->Ringing->TellMissed(*alarm);
    QStringList expected;
    for (int i = 6; i >= 2; --i)
        expected << QString("Missed: %1 told %2")
                        .arg(QString::fromStdString(TimeToStr(told[i - 1]->Time)))
                        .arg(i);
    expected << "and 2 more";
    EXPECT_EQ(w.form->TrayIcon1->Hint(), "Dormix\n" + expected.join('\n'));
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), expected.join('\n'));

    emit w.form->TrayIcon1->OnRestore();
    EXPECT_EQ(w.form->TrayIcon1->Hint(), "Dormix");
    EXPECT_EQ(w.form->StatusBar1->PanelText(0), "");
}

// A close asked for while an alarm rings, with a dialog of the program open,
// waits for the sound and the dialog; when it then cannot write its files,
// the window runs on with its alarms armed again, and they ring.
TEST(MainWindowRinging, AlarmsSoundAgainAfterADelayedCloseFailed) {
    BoxWatch boxes;
    RingingForm w;
    QDialog dialog(w.form.get());
    dialog.setModal(true);
    w.onStart = [&] {
        // A folder in the alarm file's place: the close cannot write it.
        std::filesystem::remove(w.dir.AlarmFile());
        std::filesystem::create_directory(w.dir.AlarmFile());
        w.form->close();
    };
    QTimer::singleShot(0, &dialog, [&] { w.Ring(); });
    dialog.exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Boxes.size() == 1; }, 10000))
        << "the close did not fail";
    EXPECT_EQ(w.starts, 1);
    ASSERT_EQ(w.form->AlarmList.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->TimerPlayback->Enabled(); }, 5000))
        << "the alarms stayed off after the failed close";
    EXPECT_EQ(w.form->NextAlarmIndex(), 0);

    std::filesystem::remove(w.dir.AlarmFile());
    w.onStart = [&] { w.form->StopAlarm1->trigger(); };
    ASSERT_TRUE(w.RingAndWait());
    EXPECT_EQ(w.starts, 2);
}
