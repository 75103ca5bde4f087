// The windows while an alarm rings, with the real sound layer on a private
// sound server: a double click opens the alarm editor, what is typed there is
// kept and Return closes it with OK; the delete question is answered by its
// keyboard default and by a click on its other button; the sound rings on
// meanwhile and still stops from the tray menu.
#include "CommandsSupport.h"
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "RingingController.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using namespace dormix;
using namespace dormix::test;

namespace {

// A window left unanswered this long is taken for a dead one: it is closed
// so that the test fails rather than waits for ever.
constexpr int kUnansweredMs = 15000;

// A window whose first alarm rings now with a long sound.
class RingingCommandForm {
public:
    RingingCommandForm() : server(1) {
        ResumeSound();
        WriteSine(tone, 30.0, 440);
        w.form->SoundPlayer = nullptr; // the sound layer, as in the program
        w.form->AlarmList[0]->SoundFile = tone;
        w.FirstTick();
        QSignalSpy started(w.form->Ringing, &RingingController::Started);
        w.clock.Value = w.form->AlarmList[0]->NextTime;
        w.clock.Advance(1);
        emit w.form->TimerPlayback->OnTimer();
        heard = started.wait(10000);
    }
    ~RingingCommandForm() {
        // The sound ends before the window goes (the window's end waits for
        // it all the same).
        w.form->Ringing->StopAll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->Ringing->Quiet(); }, 10000));
    }

    // Stop on the tray menu ends the sound that still rings.
    testing::AssertionResult StillRingsAndStops() {
        if (!w.form->Ringing->Active() || w.form->Ringing->RingingAlarm() == nullptr)
            return testing::AssertionFailure() << "the alarm no longer rings";
        w.form->StopAlarm1->trigger();
        if (!QTest::qWaitFor([&] { return w.form->Ringing->Quiet(); }, 10000))
            return testing::AssertionFailure() << "Stop did not end the sound";
        return testing::AssertionSuccess();
    }

    PulseServer server;
    CommandForm w{ThreeAlarms()};
    std::string tone = w.dir.File("long.wav");
    bool heard = false;
};

// Closes `modal` as unanswered when it is still up after kUnansweredMs.
void RejectWhenUnanswered(QWidget& modal, bool& unanswered) {
    QTimer::singleShot(kUnansweredMs, &modal, [&modal, &unanswered] {
        unanswered = true;
        modal.close();
    });
}

} // namespace

TEST(DuringSound, TheAlarmEditorTakesTypingAndClosesWithOk) {
    RingingCommandForm r;
    ASSERT_TRUE(r.heard) << "the alarm did not ring";
    bool unanswered = false;
    {
        WhenModal editor([&](QWidget& modal) {
            TAlarmOptions* e = AsEditor(modal);
            if (e == nullptr)
                return void(modal.close());
            RejectWhenUnanswered(modal, unanswered);
            QTest::keyClick(e->Description, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(e->Description, "typed while ringing");
            QTest::keyClick(e->Description, Qt::Key_Return); // OK, the default button
        });
        QTest::mouseDClick(r.w.form->clbAlarms->viewport(), Qt::LeftButton, {},
                           r.w.RowTextPoint(1));
        EXPECT_TRUE(editor.Shown()) << "the double click did not open the editor";
    }
    EXPECT_FALSE(unanswered) << "the editor did not take Return";
    EXPECT_EQ(r.w.form->AlarmList[1]->Description, "typed while ringing");
    EXPECT_EQ(r.w.form->clbAlarms->item(1)->text().toStdString(),
              r.w.form->AlarmList[1]->GetDisplayText());
    EXPECT_TRUE(r.StillRingsAndStops());
}

TEST(DuringSound, TheDeleteQuestionIsAnsweredByKeyboardAndByMouse) {
    RingingCommandForm r;
    ASSERT_TRUE(r.heard) << "the alarm did not ring";
    bool unanswered = false;
    // Return takes the default, Yes: "c" goes.
    r.w.Select(2);
    {
        WhenModal question([&](QWidget& modal) {
            RejectWhenUnanswered(modal, unanswered);
            QTest::keyClick(&modal, Qt::Key_Return);
        });
        r.w.form->pmAlarmsDelete->trigger();
        EXPECT_TRUE(question.Shown());
    }
    EXPECT_FALSE(unanswered) << "Return was not taken";
    EXPECT_EQ(r.w.Descriptions(), (std::vector<std::string>{"a", "b"}));

    // A click on No: "b" stays.
    r.w.Select(1);
    {
        WhenModal question([&](QWidget& modal) {
            RejectWhenUnanswered(modal, unanswered);
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr) << "the modal window is not a message box";
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        r.w.form->pmAlarmsDelete->trigger();
        EXPECT_TRUE(question.Shown());
    }
    EXPECT_FALSE(unanswered) << "the click was not taken";
    EXPECT_EQ(r.w.Descriptions(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(r.StillRingsAndStops());
}
