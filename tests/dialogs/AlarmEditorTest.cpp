// The alarm editor: what it shows of an alarm, what OK writes back, what every
// other way out leaves alone, the sound file browser and the test button.
#include "Aoptions.h"
#include "DialogTestSupport.h"
#include "Playback.h"
#include "Probes.h"
#include "PulseServer.h"
#include "TestFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace dormix;
using namespace dormix::test;

namespace {

// The boxes are listed Sunday first, in the same order as TAlarm::Days, so index i of this vector
// and index i of Days describe the same weekday.
std::vector<QCheckBox*> DayBoxes(TAlarmOptions& d) {
    return {d.cbSunday,   d.cbMonday, d.cbTuesday, d.cbWednesday,
            d.cbThursday, d.cbFriday, d.cbSaturday};
}

// Each call builds an equal, fresh alarm, so a later call serves as the untouched reference to
// compare an edited copy against. The sound file name has a space in it, and NextTime is a day
// after Time.
TAlarm SampleAlarm() {
    TAlarm alarm;
    alarm.Description = "Get up";
    alarm.Time = EncodeDateTime(2024, 7, 15, 6, 45, 30);
    alarm.NextTime = EncodeDateTime(2024, 7, 16, 6, 45, 30);
    alarm.Enabled = false;
    alarm.Days = {false, true, true, false, true, false, true};
    alarm.SoundFile = "/music/wake up.wav";
    return alarm;
}

// Compares the six fields the editor shows or could write.
bool SameAlarm(const TAlarm& a, const TAlarm& b) {
    return a.Description == b.Description && a.Time == b.Time && a.NextTime == b.NextTime &&
           a.Enabled == b.Enabled && a.Days == b.Days && a.SoundFile == b.SoundFile;
}

// Changes every control.
void EditEverything(TAlarmOptions& d) {
    // Toggling, rather than setting, makes every box and the enabled flag end up opposite to what
    // was shown, whatever the alarm held.
    d.Description->setText("Gym");
    d.DTPTime->setTime(QTime(18, 30, 5));
    d.cbEnabled->setChecked(!d.cbEnabled->isChecked());
    for (QCheckBox* box : DayBoxes(d))
        box->setChecked(!box->isChecked());
    d.eAudioFile->setText("/other/bell.wav");
}

// An empty file that passes for a sound file in the file dialog.
std::string Touch(const TempDir& folder, const std::string& name) {
    const std::string file = folder.File(name);
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // bytes before the name is returned; an existing file is what the ExistingFile mode asks for.
    std::ofstream(file) << "RIFF";
    return file;
}

} // namespace

// Sets the shown controls from the sample, checks each one, then changes every control and presses
// OK.
TEST(AlarmEditor, ShowFillsTheControlsAndOkWritesEveryFieldOnTheEditorsDate) {
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    dialog.Alarm = &alarm;
    ASSERT_EQ(ExecWith(dialog,
                       [&] {
                           EXPECT_EQ(dialog.Description->text(), "Get up");
                           EXPECT_EQ(dialog.DTPTime->time(), QTime(6, 45, 30));
                           EXPECT_FALSE(dialog.cbEnabled->isChecked());
                           std::array<bool, 7> shown{};
                           for (std::size_t i = 0; i < 7; ++i)
                               shown[i] = DayBoxes(dialog)[i]->isChecked();
                           EXPECT_EQ(shown, alarm.Days);
                           EXPECT_EQ(dialog.eAudioFile->text(), "/music/wake up.wav");
                           EditEverything(dialog);
                           dialog.BitBtn1->click();
                       }),
              QDialog::Accepted);
    EXPECT_EQ(alarm.Description, "Gym");
    // OK stores the picked time of day on day 37681, which the next check decodes as 1 March 2003
    // rather than the alarm's own date. 18:30:05 is 66605 seconds, so Time is 37681 + 66605/86400.
    EXPECT_EQ(alarm.Time, 37681.0 + (18 * 3600 + 30 * 60 + 5) / 86400.0);
    const DateTimeFields f = DecodeDateTime(alarm.Time);
    EXPECT_EQ((std::vector<int>{f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond}),
              (std::vector<int>{2003, 3, 1, 18, 30, 5, 0}));
    EXPECT_TRUE(alarm.Enabled);
    // The inverse of the sample's {false, true, true, false, true, false, true}, since
    // EditEverything toggled each box.
    EXPECT_EQ(alarm.Days, (std::array<bool, 7>{true, false, false, true, false, true, false}));
    EXPECT_EQ(alarm.SoundFile, "/other/bell.wav");
    // NextTime is not the editor's.
    EXPECT_EQ(alarm.NextTime, SampleAlarm().NextTime);
}

// Whatever date the alarm had, OK without an edit keeps only the shown time of day and moves it
// onto 1 March 2003.
TEST(AlarmEditor, OkWithoutTouchingThePickerKeepsTheTimeOfDayOnFirstMarch2003) {
    struct Case {
        const char* what;
        TDateTime time;
        QTime shown;
    };
    const std::vector<Case> cases = {
        {"another date", EncodeDateTime(2031, 12, 24, 23, 59, 59), QTime(23, 59, 59)},
        {"milliseconds are not held", EncodeDateTime(2020, 2, 29, 7, 8, 9, 999), QTime(7, 8, 9)},
        {"midnight", EncodeDateTime(1999, 1, 1), QTime(0, 0, 0)},
        {"before day 0", -1.25, QTime(6, 0, 0)},
        {"the picker's own time", 37681.6614892477, QTime(15, 52, 32)},
    };
    // One dialog serves every case; each show reads the Alarm pointer set just before it.
    TAlarmOptions dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAlarm alarm = SampleAlarm();
        alarm.Time = c.time;
        dialog.Alarm = &alarm;
        QTime shown;
        ASSERT_EQ(ExecWith(dialog,
                           [&] {
                               shown = dialog.DTPTime->time();
                               dialog.BitBtn1->click();
                           }),
                  QDialog::Accepted);
        EXPECT_EQ(shown, c.shown);
        // For example, 23:59:59 gives 86399 seconds and a stored Time of 37681 + 86399/86400; the
        // 999 ms of the second case are gone from both the picker and the result.
        const int seconds = c.shown.msecsSinceStartOfDay() / 1000;
        EXPECT_EQ(alarm.Time, 37681.0 + seconds / 86400.0);
    }
}

// A Time text the alarm file kept because it did not convert is written back
// as found only until the person sets the time: OK drops it, any other way out
// keeps it.
TEST(AlarmEditor, OkReplacesATimeTextKeptFromTheFile) {
    TAlarmOptions dialog;
    // With Time 0 the picker shows midnight, so after OK the stored Time is exactly day 37681 and
    // the kept text is dropped.
    for (TClose how : {TClose::Ok, TClose::Cancel, TClose::Escape, TClose::CloseBox}) {
        SCOPED_TRACE(CloseName(how));
        TAlarm alarm = SampleAlarm();
        alarm.Time = 0;
        alarm.TimeText = "soon";
        alarm.TimeTextValue = 0;
        dialog.Alarm = &alarm;
        // BitBtn1 is passed as the OK button and BitBtn2 as Cancel; `how` picks which way the
        // dialog is closed.
        ExecWith(dialog, [&] { CloseDialog(dialog, dialog.BitBtn1, dialog.BitBtn2, how); });
        EXPECT_EQ(alarm.TimeText.has_value(), how != TClose::Ok);
        EXPECT_EQ(alarm.Time, how == TClose::Ok ? 37681.0 : 0.0);
    }
}

TEST(AlarmEditor, EveryWayOutButOkLeavesTheAlarmExactlyAsItWas) {
    TAlarmOptions dialog;
    for (TClose how : {TClose::Cancel, TClose::Escape, TClose::CloseBox}) {
        SCOPED_TRACE(CloseName(how));
        TAlarm alarm = SampleAlarm();
        dialog.Alarm = &alarm;
        // Each of these exits makes exec return Rejected and hides the dialog, even though every
        // control was changed first.
        EXPECT_EQ(ExecWith(dialog,
                           [&] {
                               EditEverything(dialog);
                               CloseDialog(dialog, dialog.BitBtn1, dialog.BitBtn2, how);
                           }),
                  QDialog::Rejected);
        EXPECT_TRUE(SameAlarm(alarm, SampleAlarm()));
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(AlarmEditor, EachShowReadsTheAlarmAgain) {
    // An edit cancelled on one show does not come back on the next.
    TAlarmOptions dialog;
    TAlarm first = SampleAlarm();
    dialog.Alarm = &first;
    ExecWith(dialog, [&] {
        EditEverything(dialog);
        dialog.BitBtn2->click();
    });
    // Differs from the sample in every shown field, with all seven days ticked and an empty sound
    // file, so anything left over from the cancelled edit would show.
    TAlarm second;
    second.Description = "Second";
    second.Time = EncodeDateTime(2025, 1, 2, 12, 0, 1);
    second.Enabled = true;
    second.Days.fill(true);
    second.SoundFile = "";
    dialog.Alarm = &second;
    ExecWith(dialog, [&] {
        EXPECT_EQ(dialog.Description->text(), "Second");
        EXPECT_EQ(dialog.DTPTime->time(), QTime(12, 0, 1));
        EXPECT_TRUE(dialog.cbEnabled->isChecked());
        for (QCheckBox* box : DayBoxes(dialog))
            EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(dialog.eAudioFile->text(), "");
        dialog.BitBtn2->click();
    });
}

TEST(AlarmEditor, OkWithNoDayTickedStoresSevenFalseAndAcceptsEmptyTexts) {
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    dialog.Alarm = &alarm;
    ExecWith(dialog, [&] {
        for (QCheckBox* box : DayBoxes(dialog))
            box->setChecked(false);
        dialog.Description->clear();
        dialog.eAudioFile->clear();
        dialog.BitBtn1->click();
    });
    // A value-initialised array is seven false entries; OK with no day ticked and empty texts is
    // not refused.
    EXPECT_EQ(alarm.Days, (std::array<bool, 7>{}));
    EXPECT_EQ(alarm.Description, "");
    EXPECT_EQ(alarm.SoundFile, "");
}

TEST(AlarmEditor, ShownCentredOnTheScreen) {
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    dialog.Alarm = &alarm;
    QPoint centre, screenCentre;
    ExecWith(dialog, [&] {
        centre = dialog.geometry().center();
        screenCentre = dialog.screen()->availableGeometry().center();
        dialog.BitBtn2->click();
    });
    // Allows 40 pixels of summed horizontal and vertical offset between the dialog's centre and
    // the centre of the screen's available area.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 40);
}

// --- the sound file browser ---

TEST(AlarmEditor, BrowseOpensTheWaveFileDialogAtTheCurrentFile) {
    TempDir folder;
    const std::string current = Touch(folder, "current.wav");
    const std::string chosen = Touch(folder, "chosen.wav");
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    dialog.Alarm = &alarm;
    int runs = 0;
    // Run stands in for the file dialog's exec: it gets the dialog as the editor set it up, and
    // its return value says whether a file was confirmed.
    dialog.ODSounds.Run = [&](QFileDialog& fd) {
        ++runs;
        EXPECT_EQ(fd.windowTitle(), "Select Sound File");
        EXPECT_EQ(fd.nameFilters(), (QStringList{"Wave Files (*.wav)", "All Files (*.*)"}));
        EXPECT_EQ(fd.selectedNameFilter(), "Wave Files (*.wav)");
        EXPECT_EQ(fd.defaultSuffix(), "wav");
        EXPECT_EQ(fd.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(fd.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(fd.isSizeGripEnabled());
        // The browser opens in the folder of the file currently in the edit field, with that file
        // already selected.
        EXPECT_EQ(fd.directory().absolutePath().toStdString(), folder.Path().string());
        EXPECT_EQ(fd.selectedFiles(), QStringList{QString::fromStdString(current)});
        fd.selectFile(QString::fromStdString(chosen));
        return true;
    };
    ExecWith(dialog, [&] {
        dialog.eAudioFile->setText(QString::fromStdString(current));
        dialog.btnBrowse->click();
        EXPECT_EQ(dialog.eAudioFile->text().toStdString(), chosen);
        dialog.BitBtn1->click();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(alarm.SoundFile, chosen);
}

TEST(AlarmEditor, BrowseWithAnEmptyFileNamePresetsNoFile) {
    TempDir folder;
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    alarm.SoundFile = Touch(folder, "before.wav");
    dialog.Alarm = &alarm;
    // Starts as a list no file dialog would give, so the final check fails if Run was never
    // called.
    QStringList preset = {"not run"};
    dialog.ODSounds.Run = [&](QFileDialog& fd) {
        preset = fd.selectedFiles();
        return false;
    };
    ExecWith(dialog, [&] {
        // A browse from a file first, so that nothing carries over.
        dialog.btnBrowse->click();
        dialog.eAudioFile->clear();
        // The first browse presets before.wav; this second one, from an empty field, must preset
        // nothing. Run refuses both times, so the field stays empty.
        dialog.btnBrowse->click();
        EXPECT_EQ(dialog.eAudioFile->text(), "");
        dialog.BitBtn2->click();
    });
    EXPECT_EQ(preset, QStringList());
}

TEST(AlarmEditor, BrowseThenCancelLeavesTheSoundFileAlone) {
    TempDir folder;
    const std::string chosen = Touch(folder, "chosen.wav");
    struct Case {
        const char* what;
        bool confirm;  // in the file dialog
        TClose editor; // then the editor
        std::string shown, stored;
    };
    const std::string before = SampleAlarm().SoundFile;
    const std::vector<Case> cases = {
        {"file chosen, editor cancelled", true, TClose::Cancel, chosen, before},
        {"file chosen, editor escaped", true, TClose::Escape, chosen, before},
        {"file dialog cancelled, editor OK", false, TClose::Ok, before, before},
    };
    TAlarmOptions dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAlarm alarm = SampleAlarm();
        dialog.Alarm = &alarm;
        // Each case selects the same file; only the returned confirmation differs, and the field
        // and stored value follow from it.
        dialog.ODSounds.Run = [&](QFileDialog& fd) {
            fd.selectFile(QString::fromStdString(chosen));
            return c.confirm;
        };
        ExecWith(dialog, [&] {
            dialog.btnBrowse->click();
            EXPECT_EQ(dialog.eAudioFile->text().toStdString(), c.shown);
            CloseDialog(dialog, dialog.BitBtn1, dialog.BitBtn2, c.editor);
        });
        EXPECT_EQ(alarm.SoundFile, c.stored);
    }
}

TEST(AlarmEditor, TheRealFileDialogTakesAnExistingFileOnly) {
    TempDir folder;
    const std::string chosen = Touch(folder, "real.wav");
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    alarm.SoundFile = folder.File("start.wav");
    dialog.Alarm = &alarm;
    bool refusedMissing = false;
    ExecWith(dialog, [&] {
        // Drives the file dialog once it is up, as a user would.
        QTimer::singleShot(0, &dialog, [&] {
            // No Run hook is set here, so the real, non-native dialog is modal; this timer fires
            // inside its event loop, where it is the active modal widget.
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(fd, nullptr);
            auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // A file that does not exist is refused with a message; the file
            // dialog stays open.
            QTimer::singleShot(0, fd, [&] {
                if (QWidget* box = QApplication::activeModalWidget(); box != fd) {
                    refusedMissing = true;
                    box->close();
                }
            });
            name->setText(QString::fromStdString(folder.File("missing.wav")));
            QTest::keyClick(name, Qt::Key_Return);
            // After the message closes, the missing name is still refused and the file dialog
            // stays up; the existing file then closes it with that file chosen.
            EXPECT_TRUE(fd->isVisible());
            name->setText(QString::fromStdString(chosen));
            QTest::keyClick(name, Qt::Key_Return);
        });
        dialog.btnBrowse->click();
        dialog.BitBtn1->click();
    });
    EXPECT_TRUE(refusedMissing);
    EXPECT_EQ(alarm.SoundFile, chosen);
}

// --- the test button ---

TEST(AlarmEditor, TestPlaysTheEditedFileNameAndLeavesTheAlarmAlone) {
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    dialog.Alarm = &alarm;
    std::vector<std::string> played;
    // Records each file the button asks to play, instead of sounding it.
    dialog.TestSound = [&](const std::string& file) { played.push_back(file); };
    ExecWith(dialog, [&] {
        // Before any edit this plays the alarm's stored file as shown; after the edit, the field's
        // new text.
        dialog.btnTest->click();
        dialog.eAudioFile->setText("/edited/ring.wav");
        dialog.btnTest->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.BitBtn2->click();
    });
    EXPECT_EQ(played, (std::vector<std::string>{"/music/wake up.wav", "/edited/ring.wav"}));
    EXPECT_TRUE(SameAlarm(alarm, SampleAlarm()));
}

TEST(AlarmEditor, TestSoundsTheEditedFileOnTheSoundServer) {
    PulseServer server(1);
    const TempDir folder;
    const std::string stored = folder.File("stored.wav"), edited = folder.File("edited.wav");
    // Two tones far enough apart that the recorded frequency tells which file was played: 440 lies
    // well outside the 1000 ± 20 that is accepted.
    WriteSine(stored, 0.4, 440);
    WriteSine(edited, 0.4, 1000);
    TAlarmOptions dialog;
    TAlarm alarm = SampleAlarm();
    alarm.SoundFile = stored;
    dialog.Alarm = &alarm;
    const TAudioSettings settings;
    dialog.TestSound = [&](const std::string& file) { dormix::TestSound(settings, file); };
    Recording recording;
    ExecWith(dialog, [&] {
        dialog.eAudioFile->setText(QString::fromStdString(edited));
        // Started just before the click, so the recording holds only the test sound.
        MonitorRecorder recorder(server.MonitorName(0));
        dialog.btnTest->click(); // returns when the sound has ended
        recording = recorder.Stop();
        dialog.BitBtn2->click();
    });
    // The recording is measured only between the first sample above 1e-5 and the end of the
    // audible part, leaving the silence around it out.
    const auto first = recording.FirstAudible(1e-5f), end = recording.EndOfAudible(1e-5f);
    ASSERT_TRUE(first && end);
    EXPECT_NEAR(recording.Frequency(*first, *end), 1000, 20);
    // Playing the edited file and then cancelling leaves the stored sound file as it was.
    EXPECT_EQ(alarm.SoundFile, stored);
}
