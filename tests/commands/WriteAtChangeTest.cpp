// Every change to the list is on disk at once, as the close would write it; a
// run of quick changes shares a few writes; OK in the audio options writes the
// settings file; a write that fails at a change says so in the hint panel and
// asks nothing until the close. The process gives up root's permission
// overrides first, so that read-only files and folders stop it.
#include "AlarmFile.h"
#include "CommandsSupport.h"
#include "Doptions.h"
#include "FileCapabilities.h"
#include "IniFile.h"
#include "RenameWatch.h"

#include <QElapsedTimer>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace dormix;
using namespace dormix::test;

namespace {

// The editor renames the alarm and moves it to 10:45 on Monday, then OK.
void EditAndOk(QWidget& modal) {
    TAlarmOptions* e = AsEditor(modal);
    if (e == nullptr)
        return void(modal.close());
    e->Description->setText("edited");
    e->DTPTime->setTime({10, 45});
    e->cbMonday->setChecked(true);
    e->BitBtn1->click();
}

void Cancel(QWidget& modal) {
    modal.close();
}

// Picks a menu item with the selected row, answering the modal window it opens.
void Pick(CommandForm& w, QAction* item, std::function<void(QWidget&)> answer = Cancel) {
    WhenModal modal(std::move(answer));
    w.form->pmAlarmsPopup();
    item->trigger();
}

struct Change {
    const char* what;
    std::function<void(CommandForm&)> make;
    bool changes; // false: the list stays as it was
};

const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        {"add", [](CommandForm& w) { Pick(w, w.form->pmAlarmsAdd, EditAndOk); }, true},
        {"insert", [](CommandForm& w) { Pick(w, w.form->pmAlarmsInsert, EditAndOk); }, true},
        {"duplicate", [](CommandForm& w) { Pick(w, w.form->pmAlarmsDuplicate); }, true},
        {"delete",
         [](CommandForm& w) {
             w.form->ConfirmDelete = [](const QString&, const QString&) { return true; };
             Pick(w, w.form->pmAlarmsDelete);
         },
         true},
        {"edit with OK",
         [](CommandForm& w) {
             WhenModal modal(EditAndOk);
             w.form->clbAlarmsDblClick();
         },
         true},
        {"check box cleared",
         [](CommandForm& w) {
             QTest::mouseClick(w.form->clbAlarms->viewport(), Qt::LeftButton, {},
                               w.CheckBoxCentre(1));
         },
         true},
        {"Disable on the menu", [](CommandForm& w) { Pick(w, w.form->pmAlarmsEnableDisable); },
         true},
        {"add cancelled", [](CommandForm& w) { Pick(w, w.form->pmAlarmsAdd); }, false},
        {"edit cancelled",
         [](CommandForm& w) {
             WhenModal modal(Cancel);
             w.form->clbAlarmsDblClick();
         },
         false},
        {"delete answered No",
         [](CommandForm& w) {
             w.form->ConfirmDelete = [](const QString&, const QString&) { return false; };
             Pick(w, w.form->pmAlarmsDelete);
         },
         false},
    };
    return changes;
}

// The timer that holds changes back for the rest of a second.
QTimer& GatherTimer(CommandForm& w) {
    return *w.form->findChild<QTimer*>("writeTimer");
}

class WriteAtChange : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DropFileCapabilities()) << "cannot give up the permission overrides";
    }
};

TEST_F(WriteAtChange, EachChangeIsOnDiskAtOnceExactlyAsTheCloseWritesIt) {
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.what);
        CommandForm w(ThreeAlarms());
        w.FirstTick();
        const std::string before = ReadBytes(w.dir.AlarmFile());
        RenameWatch renames(w.dir.Path().string());
        w.Select(1);
        change.make(w);

        // Written before the command returned: no wait.
        const std::string atChange = ReadBytes(w.dir.AlarmFile());
        EXPECT_EQ(renames.Count("Dormis.ini"), change.changes ? 1 : 0);
        EXPECT_EQ(atChange != before, change.changes);
        const auto loaded = LoadAlarmFile(w.dir.AlarmFile(), kStart);
        std::vector<std::string> names;
        for (const auto& alarm : loaded)
            names.push_back(alarm->Description);
        EXPECT_EQ(names, w.Descriptions());

        // The close finds nothing left to write in the alarm file.
        ASSERT_TRUE(w.form->close());
        EXPECT_EQ(ReadBytes(w.dir.AlarmFile()), atChange);
        EXPECT_EQ(renames.Count("Dormis.ini"), change.changes ? 1 : 0);
    }
}

TEST_F(WriteAtChange, FiftyQuickTicksShareAFewWritesAndTheFileEndsRight) {
    CommandForm w(ThreeAlarms());
    RenameWatch renames(w.dir.Path().string());
    w.Select(1);
    QElapsedTimer run;
    run.start();
    // The first switch goes to the file at once (off); the last state (on)
    // within a second of the run.
    for (int i = 0; i < 50; ++i)
        Pick(w, w.form->pmAlarmsEnableDisable);
    const auto seconds = static_cast<int>(run.elapsed() / 1000);
    ASSERT_TRUE(w.form->AlarmList[1]->Enabled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !GatherTimer(w).isActive(); }, 3000));
    // One write at once, then at most one for each second the run took.
    const int writes = renames.Count("Dormis.ini");
    EXPECT_GE(writes, 2);
    EXPECT_TRUE(LoadAlarmFile(w.dir.AlarmFile(), kStart)[1]->Enabled);
    EXPECT_LE(writes, 2 + seconds) << "the quick changes were not gathered";
    ASSERT_TRUE(w.form->close());
    EXPECT_EQ(renames.Count("Dormis.ini"), writes) << "the close found something unwritten";
}

TEST_F(WriteAtChange, OkInTheAudioOptionsWritesTheSettingsWithThePlacement) {
    CommandForm w(ThreeAlarms());
    TDormixOptions options;
    DormixOptions = &options;
    w.form->move(140, 90);
    RenameWatch renames(w.dir.Path().string());
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        WhenModal modal([ok](QWidget& dialog) {
            auto* d = qobject_cast<TDormixOptions*>(&dialog);
            if (d == nullptr)
                return void(dialog.close());
            d->cbOverrideMixer->setChecked(true);
            d->cbRepeatSound->setChecked(true);
            d->seSnoozeMinutes->setValue(4);
            (ok ? d->BitBtn2 : d->BitBtn1)->click(); // OK, Cancel
        });
        w.form->Options1Click();
        EXPECT_EQ(renames.Count("Dormix.ini"), ok ? 1 : 0);
    }
    DormixOptions = nullptr;
    const TIniFile ini(w.dir.SettingsFile());
    EXPECT_TRUE(ini.ReadBool("Options", "VolumeOverride", false));
    EXPECT_EQ(ini.ReadString("Options", "RepeatSound", "?"), "1");
    EXPECT_EQ(ini.ReadString("Options", "SnoozeMinutes", "?"), "4");
    EXPECT_EQ(ini.ReadInteger("Form", "Left", -1), w.form->frameGeometry().left());
    EXPECT_EQ(ini.ReadInteger("Form", "Top", -1), w.form->frameGeometry().top());
    EXPECT_EQ(renames.Count("Dormis.ini"), 0);
}

TEST_F(WriteAtChange, AFailedWriteShowsInTheHintPanelUntilAWriteSucceeds) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> block, unblock;
    };
    const auto folder = [](const TempDir& d) { return d.Path().string(); };
    const std::vector<Case> cases = {
        {"read-only file", [](const TempDir& d) { ::chmod(d.AlarmFile().c_str(), 0444); },
         [](const TempDir& d) { ::chmod(d.AlarmFile().c_str(), 0644); }},
        {"read-only folder", [&](const TempDir& d) { ::chmod(folder(d).c_str(), 0555); },
         [&](const TempDir& d) { ::chmod(folder(d).c_str(), 0755); }},
        {"a folder in its place",
         [](const TempDir& d) {
             std::filesystem::remove(d.AlarmFile());
             std::filesystem::create_directory(d.AlarmFile());
         },
         [](const TempDir& d) { std::filesystem::remove(d.AlarmFile()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxWatch boxes;
        CommandForm w(ThreeAlarms());
        const std::string failure =
            "Unable to write to " + std::filesystem::absolute(w.dir.AlarmFile()).string();
        c.block(w.dir);
        const std::string blocked = std::filesystem::is_regular_file(w.dir.AlarmFile())
                                        ? ReadBytes(w.dir.AlarmFile())
                                        : std::string();
        w.Select(1);
        Pick(w, w.form->pmAlarmsDuplicate);
        EXPECT_EQ(w.Descriptions(), (std::vector<std::string>{"a", "b", "b", "c"}));
        EXPECT_EQ(w.form->WriteFailure().toStdString(), failure);
        EXPECT_EQ(w.form->StatusBar1->PanelText(0).toStdString(), failure);
        EXPECT_TRUE(boxes.Boxes.empty());
        if (std::filesystem::is_regular_file(w.dir.AlarmFile())) {
            EXPECT_EQ(ReadBytes(w.dir.AlarmFile()), blocked);
        }

        // The next change tries again, after the second of gathering.
        Pick(w, w.form->pmAlarmsEnableDisable);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !GatherTimer(w).isActive(); }, 3000));
        EXPECT_TRUE(boxes.Boxes.empty());
        // The close reports it as ever, and the window stays with its alarms.
        EXPECT_FALSE(w.form->close());
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text.toStdString(), failure + ".");
        EXPECT_EQ(w.form->AlarmList.size(), 4u);

        // Put right, a change writes and the hint goes.
        c.unblock(w.dir);
        QTest::qWait(0);
        w.Select(0);
        Pick(w, w.form->pmAlarmsDuplicate);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->WriteFailure().isEmpty(); }, 3000));
        EXPECT_NE(w.form->StatusBar1->PanelText(0).toStdString(), failure);
        EXPECT_EQ(LoadAlarmFile(w.dir.AlarmFile(), kStart).size(), 5u);
        EXPECT_TRUE(w.form->close());
    }
}

} // namespace
