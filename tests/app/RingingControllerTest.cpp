// The ringing controller alone, with real sounds on a private sound server's
// null sink: due alarms ring one after another in the order they came while
// the event loop runs on; a waiting alarm that left the list is dropped, one
// edited meanwhile rings as edited; Stop, Snooze and its pending text; an
// alarm nobody answered is missed, one stopped or snoozed is not; the
// quiet gate runs what waits for silence once nothing plays or waits; and,
// against logind and a screen saver mocked on private buses, a ringing alarm
// holds a sleep inhibitor until it ends however it ends and wakes the screen,
// a test sound does neither, and without them an alarm rings as ever.
#include "RingingController.h"
#include "Alarms.h"
#include "BusConnection.h"
#include "DateTime.h"
#include "DbusMock.h"
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "SessionBus.h"
#include "SleepInhibitor.h"
#include "TestAlarms.h"
#include "TestFiles.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace dormix {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::WriteSine;

// Long enough for several short tones on a loaded machine.
constexpr int kWaitMs = 20000;

class RingingControllerTest : public ::testing::Test {
protected:
    RingingControllerTest() : server_(1) {
        ResumeSound();
        WriteSine(shortTone_, 0.3, 440);
        WriteSine(longTone_, 20.0, 660);
        QObject::connect(&ringing_, &RingingController::Started, [this] {
            const TAlarm* alarm = ringing_.RingingAlarm();
            heard_.push_back(alarm != nullptr ? alarm->Description : "(test sound)");
            if (onStart_)
                onStart_();
        });
        QObject::connect(&ringing_, &RingingController::Ended,
                         [this](PlayOutcome outcome) { outcomes_.push_back(outcome); });
    }

    std::unique_ptr<TAlarm> Alarm(const std::string& description, const std::string& sound) {
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = description;
        alarm->SoundFile = sound;
        return alarm;
    }

    bool AwaitQuiet() {
        return QTest::qWaitFor([&] { return ringing_.Quiet(); }, kWaitMs);
    }

    test::PulseServer server_;
    TempDir folder_;
    std::string shortTone_ = folder_.File("short.wav");
    std::string longTone_ = folder_.File("long.wav");
    TAudioSettings settings_;
    RingingController ringing_{settings_};
    std::vector<std::string> heard_;
    std::vector<PlayOutcome> outcomes_;
    std::function<void()> onStart_;
};

TEST_F(RingingControllerTest, AlarmsHandedInRingOneAfterAnotherInTheirOrderWhileEventsFlow) {
    const auto a = Alarm("a", shortTone_), b = Alarm("b", shortTone_), c = Alarm("c", shortTone_);
    ringing_.Ring(*a);
    // Ring returns at once: the sound plays on its own thread.
    EXPECT_TRUE(ringing_.Active());
    EXPECT_EQ(ringing_.RingingAlarm(), a.get());
    ringing_.Ring(*b);
    ringing_.Ring(*c);
    EXPECT_FALSE(ringing_.Quiet());
    // A timer of the event loop fires while they play.
    bool timerFired = false;
    QTimer::singleShot(50, [&] { timerFired = ringing_.Active(); });
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(heard_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(outcomes_, std::vector<PlayOutcome>(3, PlayOutcome::Played));
    EXPECT_EQ(ringing_.RingingAlarm(), nullptr);
}

TEST_F(RingingControllerTest, AWaitingAlarmThatLeftTheListIsDroppedAndAnEditedOneRingsAsEdited) {
    const auto a = Alarm("a", shortTone_), b = Alarm("b", shortTone_), c = Alarm("c", shortTone_);
    onStart_ = [&] {
        if (heard_.size() != 1)
            return;
        // While the first rings: b is deleted, c edited to a file that is gone.
        ringing_.Forget(b.get());
        c->Description = "c edited";
        c->SoundFile = folder_.File("gone.wav");
    };
    ringing_.Ring(*a);
    ringing_.Ring(*b);
    ringing_.Ring(*c);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"a"}));
    // c rang with its new file, which could not play.
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::Played, PlayOutcome::NoFile}));
}

TEST_F(RingingControllerTest, StopEndsTheSoundAndTheNextOneRings) {
    const auto a = Alarm("a", longTone_), b = Alarm("b", shortTone_);
    onStart_ = [&] {
        if (heard_.size() == 1)
            ringing_.Stop();
    };
    ringing_.Ring(*a);
    ringing_.Ring(*b);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::Stopped, PlayOutcome::Played}));
}

TEST_F(RingingControllerTest, SnoozeStopsTheAlarmAndRingsItAgainOnceTheSnoozeIsOver) {
    ringing_.SnoozeLength = 500ms;
    const auto a = Alarm("wake", longTone_);
    QSignalSpy snoozes(&ringing_, &RingingController::SnoozesChanged);
    onStart_ = [&] {
        if (heard_.size() == 1)
            ringing_.Snooze();
        else
            ringing_.Stop();
    };
    ringing_.Ring(*a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ringing_.SnoozePending(); }, kWaitMs));
    EXPECT_TRUE(ringing_.SnoozeText().startsWith("Snoozed: wake at "));
    EXPECT_FALSE(ringing_.SnoozeText().contains('\n'));
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::Stopped}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return heard_.size() == 2 && ringing_.Quiet(); }, kWaitMs));
    EXPECT_EQ(heard_, (std::vector<std::string>{"wake", "wake"}));
    EXPECT_FALSE(ringing_.SnoozePending());
    EXPECT_TRUE(ringing_.SnoozeText().isEmpty());
    EXPECT_EQ(snoozes.count(), 2); // added, then rung
}

TEST_F(RingingControllerTest, ATestSoundCannotBeSnoozedAndNoneStartsOverARingingAlarm) {
    const auto a = Alarm("a", longTone_);
    onStart_ = [&] {
        ringing_.Snooze(); // nothing: a test sound has no alarm
        ringing_.Stop();
    };
    ringing_.TestSound(shortTone_);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"(test sound)"}));
    EXPECT_FALSE(ringing_.SnoozePending());

    onStart_ = [&] { ringing_.TestSound(shortTone_); };
    ringing_.Ring(*a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard_.size() == 2; }, kWaitMs));
    ringing_.Stop();
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"(test sound)", "a"}));
}

TEST_F(RingingControllerTest, WhatWaitsForSilenceRunsOnceNothingPlaysOrWaits) {
    int ran = 0;
    ringing_.WhenQuiet([&] { ++ran; });
    EXPECT_EQ(ran, 1) << "quiet already: it runs at once";

    const auto a = Alarm("a", shortTone_), b = Alarm("b", shortTone_);
    bool quietWhenRun = false;
    std::size_t heardWhenRun = 0;
    ringing_.Ring(*a);
    ringing_.Ring(*b);
    ringing_.WhenQuiet([&] {
        ++ran;
        quietWhenRun = ringing_.Quiet();
        heardWhenRun = heard_.size();
    });
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 2; }, kWaitMs));
    EXPECT_TRUE(quietWhenRun);
    EXPECT_EQ(heardWhenRun, 2u) << "it ran before the waiting alarm had rung";
}

TEST_F(RingingControllerTest, StopAllDropsWhatWaitsAndAnAlarmRefusedToStartIsPassedOver) {
    const auto a = Alarm("a", longTone_), b = Alarm("b", shortTone_), c = Alarm("c", shortTone_);
    onStart_ = [&] { ringing_.StopAll(); };
    ringing_.Ring(*a);
    ringing_.Ring(*b);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"a"}));

    onStart_ = nullptr;
    ringing_.MayStart = [&] { return false; };
    ringing_.Ring(*c);
    EXPECT_TRUE(ringing_.Quiet());
    ringing_.MayStart = nullptr;
    ringing_.Ring(*c);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"a", "c"}));
}

// "Missed: <time> <description>", as the tooltip and the hint panel say it.
QString MissedLine(const TAlarm& alarm) {
    return QString("Missed: %1 %2")
        .arg(QString::fromLocal8Bit(TimeToStr(alarm.Time)),
             QString::fromLocal8Bit(alarm.Description));
}

TEST_F(RingingControllerTest, AnAlarmNobodyAnsweredIsMissedOneStoppedOrSnoozedIsNot) {
    ringing_.SnoozeLength = 1h;
    const auto played = Alarm("played", shortTone_), stopped = Alarm("stopped", longTone_),
               snoozed = Alarm("snoozed", longTone_);
    played->Time = 7.0 / 24 + 5.0 / 1440; // 07:05
    onStart_ = [&] {
        if (ringing_.RingingAlarm() == stopped.get())
            ringing_.Stop();
        else if (ringing_.RingingAlarm() == snoozed.get())
            ringing_.Snooze();
    };
    QSignalSpy told(&ringing_.Missed(), &MissedAlarms::Changed);
    ringing_.Ring(*stopped);
    ringing_.Ring(*snoozed);
    ringing_.Ring(*played);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"stopped", "snoozed", "played"}));
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::Stopped, PlayOutcome::Stopped,
                                                   PlayOutcome::Played}));
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(ringing_.Missed().Text(), MissedLine(*played));
    // The tooltip's and the hint panel's text: the missed one, then the snooze.
    const QStringList lines = ringing_.ToldText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], MissedLine(*played));
    EXPECT_TRUE(lines[1].startsWith("Snoozed: snoozed at ")) << lines[1].toStdString();

    ringing_.Missed().Clear(); // seen
    EXPECT_TRUE(ringing_.ToldText().startsWith("Snoozed: "));
    ringing_.CancelSnoozes();
    EXPECT_TRUE(ringing_.ToldText().isEmpty());
}

TEST_F(RingingControllerTest, AnAlarmWhoseSoundCouldNotPlayIsMissedAndOneTooLateIsToldUnrung) {
    const auto lost = Alarm("lost", folder_.File("no-such.wav"));
    const auto late = Alarm("late", shortTone_);
    ringing_.Ring(*lost);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::NoFile}));
    EXPECT_EQ(ringing_.Missed().Text(), MissedLine(*lost));

    ringing_.TellMissed(*late);
    EXPECT_TRUE(ringing_.Quiet()) << "an alarm told as missed does not ring";
    EXPECT_EQ(ringing_.Missed().Text(), MissedLine(*late) + "\n" + MissedLine(*lost));
    EXPECT_EQ(outcomes_.size(), 1u);
}

TEST_F(RingingControllerTest, ATestSoundThatPlaysToItsEndIsNoMissedAlarm) {
    ringing_.TestSound(shortTone_);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::Played}));
    EXPECT_TRUE(ringing_.Missed().Empty());
}

// The same controller with logind mocked on a private bus that stands for the
// system bus and a screen saver on a private session bus, each started by the
// test that wants it.
class RingingAwakeTest : public RingingControllerTest {
protected:
    RingingAwakeTest() {
        ringing_.SystemBus = *system_;
        ringing_.SessionBus = *session_;
    }

    void StartServices() {
        logind_.Start();
        saver_.Start();
    }
    bool AwaitInhibitor(bool listed) {
        return logind_.AwaitInhibitor(SleepInhibitor::kWho, listed, kWait);
    }

    static constexpr std::chrono::milliseconds kWait{kWaitMs};
    test::SessionBus systemBus_{test::BusActivation::None};
    test::SessionBus sessionBus_{test::BusActivation::None};
    test::BusConnection system_{systemBus_};
    test::BusConnection session_{sessionBus_};
    test::DbusMock logind_{test::MockedService::Logind, systemBus_};
    test::DbusMock saver_{test::MockedService::ScreenSaver, sessionBus_};
};

// How a ringing alarm ends.
enum class Ending { Stop, Snooze, PlaysToItsEnd };

class RingingAwakeEndingTest : public RingingAwakeTest,
                               public ::testing::WithParamInterface<Ending> {};

TEST_P(RingingAwakeEndingTest, AnAlarmKeepsTheMachineAwakeAndWakesTheScreenUntilItsRingingEnds) {
    StartServices();
    const auto a = Alarm("a", longTone_);
    bool heldWhilePlaying = false;
    if (GetParam() == Ending::PlaysToItsEnd)
        // A sound that ends by itself once the inhibitor is held.
        ringing_.SoundPlayer = [&](const TAudioSettings&, const TAlarm&) {
            heldWhilePlaying = AwaitInhibitor(true);
        };
    ringing_.Ring(*a);
    if (GetParam() == Ending::PlaysToItsEnd) {
        EXPECT_TRUE(heldWhilePlaying) << "logind never listed the inhibitor";
    } else {
        ASSERT_TRUE(AwaitInhibitor(true)) << "logind never listed the inhibitor";
        EXPECT_TRUE(ringing_.Active());
        if (GetParam() == Ending::Stop)
            ringing_.Stop();
        else
            ringing_.Snooze();
    }
    EXPECT_EQ(logind_.CountCalls("An alarm is ringing"), 1u);
    EXPECT_TRUE(saver_.AwaitCall("SimulateUserActivity")) << "the screen was not woken";
    EXPECT_TRUE(AwaitInhibitor(false)) << "the inhibitor outlived the ringing";
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{GetParam() == Ending::PlaysToItsEnd
                                                       ? PlayOutcome::Played
                                                       : PlayOutcome::Stopped}));
}

INSTANTIATE_TEST_SUITE_P(Endings, RingingAwakeEndingTest,
                         ::testing::Values(Ending::Stop, Ending::Snooze, Ending::PlaysToItsEnd),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             switch (info.param) {
                             case Ending::Stop:
                                 return "Stop";
                             case Ending::Snooze:
                                 return "Snooze";
                             case Ending::PlaysToItsEnd:
                                 break;
                             }
                             return "PlaysToItsEnd";
                         });

TEST_F(RingingAwakeTest, AControllerThatGoesWhileAnAlarmRingsLetsTheMachineSleep) {
    StartServices();
    auto controller = std::make_unique<RingingController>(settings_);
    controller->SystemBus = *system_;
    controller->SessionBus = *session_;
    const auto a = Alarm("a", longTone_);
    controller->Ring(*a);
    ASSERT_TRUE(AwaitInhibitor(true));
    controller.reset();
    EXPECT_TRUE(AwaitInhibitor(false));
}

TEST_F(RingingAwakeTest, ATestSoundKeepsNothingAwake) {
    StartServices();
    ringing_.TestSound(shortTone_);
    ASSERT_TRUE(AwaitQuiet());
    // An alarm after it: its requests follow any of the test sound's on the
    // same connections, so they are the only ones when the test sound made
    // none.
    const auto a = Alarm("a", longTone_);
    ringing_.Ring(*a);
    ASSERT_TRUE(AwaitInhibitor(true));
    ASSERT_TRUE(saver_.AwaitCall("SimulateUserActivity"));
    ringing_.Stop();
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(logind_.CountCalls("An alarm is ringing"), 1u);
    EXPECT_EQ(saver_.CountCalls("SimulateUserActivity"), 1u);
}

TEST_F(RingingAwakeTest, WithoutLogindOrAScreenSaverAlarmsRingAndEndAsEver) {
    const auto a = Alarm("a", shortTone_), b = Alarm("b", longTone_);
    onStart_ = [&] {
        if (heard_.size() == 2)
            ringing_.Stop();
    };
    ringing_.Ring(*a);
    ringing_.Ring(*b);
    ASSERT_TRUE(AwaitQuiet());
    EXPECT_EQ(heard_, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(outcomes_, (std::vector<PlayOutcome>{PlayOutcome::Played, PlayOutcome::Stopped}));
}

} // namespace
} // namespace dormix
