// The alarm list's commands on a real main window with the real alarm editor:
// where each command puts an alarm, what the menu offers, what every way out of
// a dialog leaves alone, and that every change re-arms the playback timer
// measured from now.
#include "CommandsSupport.h"

#include "AppPaths.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>

#include <gtest/gtest.h>

using namespace dormix;
using namespace dormix::test;

namespace {

// InsertHandler runs the Insert handler directly: the menu offers Insert only
// while a row is selected.
enum class Command { Add, Insert, InsertHandler, Duplicate, Delete, EnableDisable, DoubleClick };

// Gives each command the text that SCOPED_TRACE prints, so a failing case names the command it
// ran. "?" is returned only for a value that no case of the enum covers.
const char* Name(Command c) {
    switch (c) {
    case Command::Add:
        return "Add";
    case Command::Insert:
        return "Insert";
    case Command::InsertHandler:
        return "Insert handler";
    case Command::Duplicate:
        return "Duplicate";
    case Command::Delete:
        return "Delete";
    case Command::EnableDisable:
        return "Enable/Disable";
    case Command::DoubleClick:
        return "double click";
    }
    return "?";
}

// Opens the list's menu as a right click does and clicks one of its items.
// An item that is disabled does nothing, and the menu is closed again.
void ChooseFromMenu(CommandForm& w, QAction* item) {
    // The list has one shared context menu. Popping it up at (5, 5) of the list's viewport places
    // it over the list, as a right click near the top-left corner would.
    QMenu& menu = *w.form->pmAlarms;
    menu.popup(w.form->clbAlarms->viewport()->mapToGlobal(QPoint(5, 5)));
    // The click must wait until the menu is on screen, or it could land on a window that is not
    // mapped yet. On failure, ASSERT_TRUE returns from this helper early and no click happens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The click goes to the centre of the item's own rectangle. A chosen enabled item runs its
    // handler and the menu closes itself. A disabled item runs nothing and the menu stays open.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    // This closes the menu only when a disabled item left it open, so the next popup starts from a
    // closed menu.
    if (menu.isVisible())
        menu.close();
}

// Runs a command the way a user does: the menu's items by a click, the double
// click on the selected row (on the list's empty part when none is selected).
void RunCommand(CommandForm& w, Command command) {
    // Every branch returns, so the switch needs no break statements. The Insert handler case runs
    // the handler directly, which is how the tests reach Insert with no row selected.
    TForm1& f = *w.form;
    switch (command) {
    case Command::Add:
        return ChooseFromMenu(w, f.pmAlarmsAdd);
    case Command::Insert:
        return ChooseFromMenu(w, f.pmAlarmsInsert);
    case Command::InsertHandler:
        return f.pmAlarmsInsertClick();
    case Command::Duplicate:
        return ChooseFromMenu(w, f.pmAlarmsDuplicate);
    case Command::Delete:
        return ChooseFromMenu(w, f.pmAlarmsDelete);
    case Command::EnableDisable:
        return ChooseFromMenu(w, f.pmAlarmsEnableDisable);
    case Command::DoubleClick: {
        // ItemIndex() is -1 when no row is selected, so the click then goes to the point below the
        // rows.
        const int p = f.clbAlarms->ItemIndex();
        // With a row selected, the click lands on that row's text. Otherwise it lands 20 px from
        // the left and 5 px above the bottom of the viewport, in the list's empty part.
        const QPoint at =
            p >= 0 ? w.RowTextPoint(p) : QPoint(20, f.clbAlarms->viewport()->height() - 5);
        // A double click both selects and opens, so clicking the already selected row leaves the
        // selection where the table expects it.
        QTest::mouseDClick(f.clbAlarms->viewport(), Qt::LeftButton, {}, at);
        return;
    }
    }
}

// These commands answer through the alarm editor when they do anything. Delete's dialog is the
// confirmation instead, and Duplicate and Enable/Disable open no dialog at all.
bool UsesEditor(Command c) {
    return c == Command::Add || c == Command::Insert || c == Command::InsertHandler ||
           c == Command::DoubleClick;
}

// In the editor: the alarm becomes "new", due at 10:05 on Mondays, then OK.
void EditToNewAndOk(QWidget& modal) {
    // Any other modal window is closed rather than answered, so an unexpected dialog cannot block
    // the test.
    TAlarmOptions* e = AsEditor(modal);
    if (e == nullptr)
        return void(modal.close());
    e->Description->setText("new");
    e->DTPTime->setTime(QTime(10, 5, 0));
    e->cbMonday->setChecked(true);
    // BitBtn1 is the editor's OK button. The Add rows expect PeriodFor(5), so 10:05 lies five
    // minutes after kStart.
    e->BitBtn1->click();
}

// Minutes from kStart (plus the 2 s the clock moves before a command) to the
// playback timer's period.
int PeriodFor(int minutes) {
    // Example: PeriodFor(5) = (300 - 2) * 1000 = 298000 ms. The 2 s matches the clock.Advance(2)
    // each case makes before its command.
    return (minutes * 60 - 2) * 1000;
}

} // namespace

// Each case starts from a fresh form with 0 or 3 alarms and one selection. It runs one command
// whose dialogs answer yes or OK, then checks the order, the selection, the rows against the
// alarms, and the timer period.
TEST(ListCommands, EachCommandPutsTheAlarmWhereTheListSaysAndReArms) {
    // "after" holds the descriptions in list order. selectedAfter is -2 where the check of the
    // selection is skipped.
    struct Case {
        Command command;
        int rows;     // 0: empty list, 3: a, b, c
        int selected; // -1: none
        std::vector<std::string> after;
        bool dialog; // the editor or the confirmation came up
        int selectedAfter;
        int period; // ms; 5000 when nothing was re-armed
    };
    // 5000 ms is the interval a form keeps when no command re-arms the timer, the same value that
    // TheSpaceBarWithoutASelectedRowChangesNothing checks.
    const int none = 5000;
    using enum Command;
    // Reading the rows: Add with a selected row puts the new alarm just below that row and keeps
    // the selection. Insert puts it above the row, and the selection follows the old row down by
    // one, for example 0 to 1. Without a selected row, Add appends and the Insert handler puts the
    // alarm first.
    const std::vector<Case> cases = {
        // clang-format off
        {.command = Add,           .rows = 0, .selected = -1, .after = {"new"},                .dialog = true,  .selectedAfter = -1, .period = PeriodFor(5)},
        {.command = Add,           .rows = 3, .selected = -1, .after = {"a", "b", "c", "new"}, .dialog = true,  .selectedAfter = -1, .period = PeriodFor(5)},
        {.command = Add,           .rows = 3, .selected =  0, .after = {"a", "new", "b", "c"}, .dialog = true,  .selectedAfter =  0, .period = PeriodFor(5)},
        {.command = Add,           .rows = 3, .selected =  1, .after = {"a", "b", "new", "c"}, .dialog = true,  .selectedAfter =  1, .period = PeriodFor(5)},
        {.command = Add,           .rows = 3, .selected =  2, .after = {"a", "b", "c", "new"}, .dialog = true,  .selectedAfter =  2, .period = PeriodFor(5)},
        {.command = Insert,        .rows = 0, .selected = -1, .after = {},                     .dialog = false, .selectedAfter = -1, .period = none},
        {.command = Insert,        .rows = 3, .selected = -1, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter = -1, .period = none},
        {.command = InsertHandler, .rows = 0, .selected = -1, .after = {"new"},                .dialog = true,  .selectedAfter = -1, .period = PeriodFor(5)},
        {.command = InsertHandler, .rows = 3, .selected = -1, .after = {"new", "a", "b", "c"}, .dialog = true,  .selectedAfter = -1, .period = PeriodFor(5)},
        {.command = Insert,        .rows = 3, .selected =  0, .after = {"new", "a", "b", "c"}, .dialog = true,  .selectedAfter =  1, .period = PeriodFor(5)},
        {.command = Insert,        .rows = 3, .selected =  1, .after = {"a", "new", "b", "c"}, .dialog = true,  .selectedAfter =  2, .period = PeriodFor(5)},
        {.command = Insert,        .rows = 3, .selected =  2, .after = {"a", "b", "new", "c"}, .dialog = true,  .selectedAfter =  3, .period = PeriodFor(5)},
        {.command = Duplicate,     .rows = 0, .selected = -1, .after = {},                     .dialog = false, .selectedAfter = -1, .period = none},
        {.command = Duplicate,     .rows = 3, .selected = -1, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter = -1, .period = none},
        {.command = Duplicate,     .rows = 3, .selected =  0, .after = {"a", "a", "b", "c"},   .dialog = false, .selectedAfter =  0, .period = PeriodFor(60)},
        {.command = Duplicate,     .rows = 3, .selected =  1, .after = {"a", "b", "b", "c"},   .dialog = false, .selectedAfter =  1, .period = PeriodFor(60)},
        {.command = Duplicate,     .rows = 3, .selected =  2, .after = {"a", "b", "c", "c"},   .dialog = false, .selectedAfter =  2, .period = PeriodFor(60)},
        {.command = Delete,        .rows = 0, .selected = -1, .after = {},                     .dialog = false, .selectedAfter = -1, .period = none},
        {.command = Delete,        .rows = 3, .selected = -1, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter = -1, .period = none},
        {.command = Delete,        .rows = 3, .selected =  0, .after = {"b", "c"},             .dialog = true,  .selectedAfter = -2, .period = PeriodFor(120)},
        {.command = Delete,        .rows = 3, .selected =  1, .after = {"a", "c"},             .dialog = true,  .selectedAfter = -2, .period = PeriodFor(60)},
        {.command = Delete,        .rows = 3, .selected =  2, .after = {"a", "b"},             .dialog = true,  .selectedAfter = -2, .period = PeriodFor(60)},
        {.command = EnableDisable, .rows = 0, .selected = -1, .after = {},                     .dialog = false, .selectedAfter = -1, .period = none},
        {.command = EnableDisable, .rows = 3, .selected = -1, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter = -1, .period = none},
        {.command = EnableDisable, .rows = 3, .selected =  0, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter =  0, .period = PeriodFor(120)},
        {.command = EnableDisable, .rows = 3, .selected =  2, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter =  2, .period = PeriodFor(60)},
        {.command = DoubleClick,   .rows = 0, .selected = -1, .after = {},                     .dialog = false, .selectedAfter = -1, .period = none},
        {.command = DoubleClick,   .rows = 3, .selected = -1, .after = {"a", "b", "c"},        .dialog = false, .selectedAfter = -1, .period = none},
        {.command = DoubleClick,   .rows = 3, .selected =  1, .after = {"a", "new", "c"},      .dialog = true,  .selectedAfter =  1, .period = PeriodFor(5)},
        {.command = DoubleClick,   .rows = 3, .selected =  2, .after = {"a", "b", "new"},      .dialog = true,  .selectedAfter =  2, .period = PeriodFor(5)},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.command)) + ", " + std::to_string(c.rows) +
                     " rows, selected " + std::to_string(c.selected));
        // A brand-new CommandForm for each case keeps one case's clock, timer and writes out of
        // the next.
        CommandForm w(c.rows == 0 ? std::vector<AlarmEntry>{} : ThreeAlarms());
        w.Select(c.selected);
        std::vector<QString> asked;
        w.form->ConfirmDelete = [&](const QString& caption, const QString&) {
            asked.push_back(caption);
            return true;
        };
        // The clock advances before the command, so a re-arm measured from now gives a period 2 s
        // shorter than one measured from kStart.
        w.clock.Advance(2);
        bool editorShown = false;
        {
            // While `editor` is in scope, each modal window is answered by EditToNewAndOk. The
            // inner block ends the watch before the checks, so later code cannot trigger it.
            WhenModal editor(EditToNewAndOk);
            RunCommand(w, c.command);
            editorShown = editor.Shown();
        }
        // A dialog is any editor window or any recorded question. A command that should have done
        // nothing must have shown neither.
        EXPECT_EQ(editorShown || !asked.empty(), c.dialog);
        // Only the editor commands may show the editor, and only in rows that expect a dialog.
        EXPECT_EQ(editorShown, c.dialog && UsesEditor(c.command));
        EXPECT_EQ(w.Descriptions(), c.after);
        // The visible rows must match the alarm list after every command, including the ones that
        // do nothing.
        w.ExpectRowsMirrorAlarms();
        // -2: the list control's choice after a delete; the invariant is
        // checked above either way.
        if (c.selectedAfter != -2) {
            // -2 leaves the selection after a delete to the list control. -1 still means no row is
            // selected.
            EXPECT_EQ(w.form->clbAlarms->ItemIndex(), c.selectedAfter);
        }
        // The timer stays enabled in every case, whether or not a command re-armed it.
        EXPECT_EQ(w.form->TimerPlayback->Interval(), c.period);
        EXPECT_TRUE(w.form->TimerPlayback->Enabled());
        // Check marks set by the program are never reported as the user's.
        EXPECT_EQ(w.checks->count(), 0);
    }
}

// Row 1 is selected with a, b and c loaded, and the clock advances 7 s after the first tick. Then
// each way out of the editor, and No to the delete question, must leave the alarms, the rows, the
// selection, the period and the next alarm as they were.
TEST(ListCommands, EveryWayOutOfTheDialogChangesNothingAndArmsNothing) {
    enum class Way { Cancel, Escape, CloseBox, No };
    struct Case {
        Command command;
        Way way;
    };
    const std::vector<Case> cases = {
        {Command::Add, Way::Cancel},           {Command::Add, Way::Escape},
        {Command::Add, Way::CloseBox},         {Command::Insert, Way::Cancel},
        {Command::Insert, Way::Escape},        {Command::Insert, Way::CloseBox},
        {Command::DoubleClick, Way::Cancel},   {Command::DoubleClick, Way::Escape},
        {Command::DoubleClick, Way::CloseBox}, {Command::Delete, Way::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.command)) + " closed by way " +
                     std::to_string(static_cast<int>(c.way)));
        CommandForm w(ThreeAlarms());
        // FirstTick arms the timer once, so `period` is a value a re-arm after Advance(7) would no
        // longer give.
        w.FirstTick();
        const int period = w.form->TimerPlayback->Interval();
        ASSERT_EQ(w.form->NextAlarmIndex(), 0);
        w.Select(1);
        std::vector<std::string> before;
        for (int i = 0; i < 3; ++i)
            before.push_back(w.form->clbAlarms->item(i)->text().toStdString());
        // This is a copy, not a reference, so the later comparison sees b as it was before the
        // editor touched anything.
        const TAlarm beforeB = *w.form->AlarmList[1];
        // Delete's question is answered No without a box. The editor handler never runs for
        // Delete, since Delete opens no editor.
        w.form->ConfirmDelete = [](const QString&, const QString&) { return false; };
        w.clock.Advance(7); // a re-arm would now give another period
        {
            WhenModal editor([&](QWidget& modal) {
                TAlarmOptions* e = AsEditor(modal);
                if (e == nullptr)
                    return void(modal.close());
                e->Description->setText("edited");
                e->cbEnabled->setChecked(false);
                // The editor's fields are changed first, so a way out that kept them would show up
                // in b's description or its Enabled flag.
                switch (c.way) {
                case Way::Escape:
                    QTest::keyClick(e, Qt::Key_Escape);
                    break;
                case Way::CloseBox:
                    e->close();
                    break;
                // BitBtn2 is the editor's Cancel button. This branch serves Way::Cancel, and
                // Way::No only ever pairs with Delete.
                default:
                    e->BitBtn2->click();
                }
            });
            RunCommand(w, c.command);
            EXPECT_EQ(editor.Shown(), UsesEditor(c.command));
        }
        EXPECT_EQ(w.Descriptions(), (std::vector<std::string>{"a", "b", "c"}));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.form->clbAlarms->item(i)->text().toStdString(), before[i]);
        const TAlarm& b = *w.form->AlarmList[1];
        EXPECT_EQ(b.Description, beforeB.Description);
        // b was enabled before, and the editor cleared its check box, so true here shows that the
        // change was thrown away.
        EXPECT_TRUE(b.Enabled);
        EXPECT_EQ(b.Time, beforeB.Time);
        EXPECT_EQ(b.NextTime, beforeB.NextTime);
        EXPECT_EQ(w.form->clbAlarms->ItemIndex(), 1);
        // If the command had re-armed the timer, the 7 s step would have changed the interval.
        EXPECT_EQ(w.form->TimerPlayback->Interval(), period);
        EXPECT_EQ(w.form->NextAlarmIndex(), 0);
        w.ExpectRowsMirrorAlarms();
        // The editor keeps no pointer to an alarm that is gone.
        EXPECT_EQ(w.editor->Alarm, nullptr);
    }
}

// The editor shows b as stored, and OK writes every changed field back. It keeps b's time of day
// but not its 2031 date. The row is then redrawn with its check mark.
TEST(ListCommands, OkWritesTheEditorsValuesOnFirstMarch2003AndRedrawsTheRow) {
    // b starts disabled, with a date in 2031 and one day flag set. a is due 60 minutes after
    // kStart.
    CommandForm w(
        {Due("a", 60), {"b", EncodeDateTime(2031, 12, 24, 7, 8, 9), {1}, false, "/b.wav"}});
    w.Select(1);
    {
        WhenModal editor([](QWidget& modal) {
            TAlarmOptions* e = AsEditor(modal);
            if (e == nullptr)
                return void(modal.close());
            // The alarm as it is, then every field changed but the time.
            EXPECT_EQ(e->Description->text(), "b");
            // The editor shows only the time of day, not the date.
            EXPECT_EQ(e->DTPTime->time(), QTime(7, 8, 9));
            EXPECT_FALSE(e->cbEnabled->isChecked());
            e->Description->setText("b edited");
            e->cbEnabled->setChecked(true);
            e->cbMonday->setChecked(false);
            e->cbSaturday->setChecked(true);
            e->eAudioFile->setText("/other.wav");
            e->BitBtn1->click();
        });
        RunCommand(w, Command::DoubleClick);
        ASSERT_TRUE(editor.Shown());
    }
    const TAlarm& b = *w.form->AlarmList[1];
    EXPECT_EQ(b.Description, "b edited");
    // Time is a day count plus the day's fraction. The fraction here is 25689 / 86400 for
    // 07:08:09, and the whole part is the editor's day, so the 2031 date is not kept.
    EXPECT_EQ(b.Time, 37681.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0);
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.Days, (std::array<bool, 7>{false, false, false, false, false, false, true}));
    EXPECT_EQ(b.SoundFile, "/other.wav");
    // Next Saturday, 9 March 2024, 07:08:09.
    EXPECT_EQ(b.NextTime, EncodeDateTime(2024, 3, 9, 7, 8, 9));
    // The row's check mark follows the Enabled flag that the editor turned on.
    EXPECT_TRUE(w.form->clbAlarms->Checked(1));
    w.ExpectRowsMirrorAlarms();

    // A new alarm left as the editor shows it: the defaults, its time of day
    // on the editor's day.
    w.Select(-1);
    {
        WhenModal editor([](QWidget& modal) {
            if (TAlarmOptions* e = AsEditor(modal))
                e->BitBtn1->click();
            else
                modal.close();
        });
        RunCommand(w, Command::Add);
    }
    // With no row selected, Add appends, so the new alarm is the third and last.
    ASSERT_EQ(w.form->AlarmList.size(), 3u);
    const TAlarm& added = *w.form->AlarmList[2];
    EXPECT_EQ(added.Description, "Description");
    // With the editor left untouched, the time is the editor's day at 10:00, that is 10 / 24 of a
    // day.
    EXPECT_EQ(added.Time, 37681.0 + 10 / 24.0);
    EXPECT_TRUE(added.Enabled);
    // The default alarm has no day flags set.
    EXPECT_EQ(added.Days, (std::array<bool, 7>{}));
    EXPECT_EQ(added.SoundFile, DefaultSoundFile());
    w.ExpectRowsMirrorAlarms();
}

// The file dialog is stubbed to pick a file that exists. Browse must then fill the field, and
// Cancel afterwards must leave a's sound file and row text as before.
TEST(ListCommands, BrowseThenCancelLeavesTheSoundFileAlone) {
    CommandForm w(ThreeAlarms());
    // The file is created inside the test's temporary folder, so the stubbed dialog selects a real
    // path.
    const std::string chosen = w.dir.File("chosen.wav");
    WriteBytes(chosen, "RIFF");
    // Run replaces showing the dialog. It selects the file and reports acceptance, just as the
    // user pressing Open would.
    w.editor->ODSounds.Run = [&](QFileDialog& fd) {
        fd.selectFile(QString::fromStdString(chosen));
        return true;
    };
    w.Select(0);
    // The row text is saved so the check after Cancel catches any redraw that used the browsed
    // file.
    const std::string row = w.form->clbAlarms->item(0)->text().toStdString();
    {
        WhenModal editor([&](QWidget& modal) {
            TAlarmOptions* e = AsEditor(modal);
            if (e == nullptr)
                return void(modal.close());
            e->btnBrowse->click();
            // Browse fills only the editor's field. The alarm itself changes only on OK.
            EXPECT_EQ(e->eAudioFile->text().toStdString(), chosen);
            e->BitBtn2->click();
        });
        RunCommand(w, Command::DoubleClick);
        ASSERT_TRUE(editor.Shown());
    }
    EXPECT_EQ(w.form->AlarmList[0]->SoundFile, "/sounds/a.wav");
    EXPECT_EQ(w.form->clbAlarms->item(0)->text().toStdString(), row);
}

// The item order comes from the window definition. Then, for each selection, the Enable/Disable
// caption and which items are enabled must follow the selected row.
TEST(ListCommands, TheMenuFollowsTheSelectedRow) {
    // "off" is a disabled alarm, so selecting it must show Enable.
    CommandForm w({Due("on", 60), Due("off", 120, false)});
    QMenu& menu = *w.form->pmAlarms;
    // The window definition's order.
    std::vector<std::string> order;
    // Separators appear as "-", so the expected order also pins where the separators sit.
    for (QAction* a : menu.actions())
        order.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Enable", "-", "Duplicate", "-", "Insert", "Delete",
                                               "Add"}));
    struct Case {
        int selected;
        const char* caption;
        bool rowItems; // Enable/Disable, Insert, Delete
    };
    // The cases run in order on one form. The last one shows that with no row selected, the
    // caption keeps "Disable" from the case before it.
    const Case cases[] = {
        {-1, "Enable", false}, {0, "Disable", true},   {1, "Enable", true},
        {0, "Disable", true},  {-1, "Disable", false}, // the caption stays as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        w.Select(c.selected);
        // The captions are read after the popup, so whatever runs when the menu opens has already
        // updated them.
        menu.popup(w.form->clbAlarms->viewport()->mapToGlobal(QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        EXPECT_EQ(w.form->pmAlarmsEnableDisable->text().toStdString(), c.caption);
        EXPECT_EQ(w.form->pmAlarmsEnableDisable->isEnabled(), c.rowItems);
        EXPECT_EQ(w.form->pmAlarmsInsert->isEnabled(), c.rowItems);
        EXPECT_EQ(w.form->pmAlarmsDelete->isEnabled(), c.rowItems);
        EXPECT_TRUE(w.form->pmAlarmsDuplicate->isEnabled());
        EXPECT_TRUE(w.form->pmAlarmsAdd->isEnabled());
        // Opening the menu leaves the selection where it was.
        EXPECT_EQ(w.form->clbAlarms->ItemIndex(), c.selected);
        menu.close();
    }
}

// A right click on row 2 while row 0 is selected, and a keyboard menu request, must both open the
// menu without changing the selection.
TEST(ListCommands, TheMenuOpensOnARightClickAndOnAKeyboardRequestWithoutMovingTheSelection) {
    CommandForm w(ThreeAlarms());
    QMenu& menu = *w.form->pmAlarms;
    w.Select(0);
    TCheckListBox& list = *w.form->clbAlarms;
    // Through the window, as the window system delivers a right click.
    const QPoint onRow2 = list.viewport()->mapTo(w.form.get(), w.RowTextPoint(2));
    QTest::mouseClick(w.form->windowHandle(), Qt::RightButton, {}, onRow2);
    // The menu may come up after the click returns, so the test waits up to 2 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    EXPECT_EQ(list.ItemIndex(), 0);
    // The caption follows row 0, the selected row, not row 2 under the pointer.
    EXPECT_EQ(w.form->pmAlarmsEnableDisable->text(), "Disable");
    menu.close();

    // The menu key: the window system turns it into a keyboard context-menu
    // request for the focused list.
    list.setFocus();
    // The Keyboard reason marks the event as the menu key, not as a mouse click.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10),
                              list.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&list, &menuKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    EXPECT_EQ(list.ItemIndex(), 0);
    menu.close();
}

// The caption and the text are built around the description, so an empty description leaves two
// spaces in the caption and nothing before the "?".
TEST(ListCommands, TheDeleteQuestionNamesTheAlarmEvenWithoutADescription) {
    struct Case {
        std::string description, caption, text;
    };
    const Case cases[] = {
        {"Gym", "Delete Gym Alarm?",
         "Are you sure you want to permanently and irrevocably delete Gym?"},
        {"", "Delete  Alarm?", "Are you sure you want to permanently and irrevocably delete ?"},
    };
    for (const Case& c : cases) {
        // A single alarm is enough, since selecting row 0 is all Delete needs.
        CommandForm w({{c.description, EncodeDateTime(2003, 3, 1, 11, 0, 0), {1}, true, ""}});
        w.Select(0);
        QString caption, text;
        // The question is answered No, so the one alarm must survive.
        w.form->ConfirmDelete = [&](const QString& cap, const QString& txt) {
            caption = cap;
            text = txt;
            return false;
        };
        RunCommand(w, Command::Delete);
        EXPECT_EQ(caption.toStdString(), c.caption);
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_EQ(w.form->AlarmList.size(), 1u);
    }
}

// The real box is checked for its title, text, buttons, default button and modality. Escape and No
// keep b, while Enter chooses the default, Yes, and deletes it.
TEST(ListCommands, TheRealDeleteQuestionIsAYesNoBoxWithYesAsDefault) {
    // All three cases share one form. The Enter case comes last because it deletes b, which the
    // earlier cases select.
    CommandForm w(ThreeAlarms());
    struct Case {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"Escape",
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
         {"a", "b", "c"}},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, {"a", "b", "c"}},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, {"a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // b is at row 1 for every case that runs while it exists.
        w.Select(1);
        bool looked = false;
        {
            WhenModal question([&](QWidget& modal) {
                // Any other modal window counts as a failure and is closed, so the test cannot
                // block.
                auto* box = qobject_cast<QMessageBox*>(&modal);
                if (box == nullptr) {
                    ADD_FAILURE() << "no message box";
                    return void(modal.close());
                }
                looked = true;
                EXPECT_EQ(box->windowTitle(), "Delete b Alarm?");
                EXPECT_EQ(box->text(),
                          "Are you sure you want to permanently and irrevocably delete b?");
                EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
                EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                // Since Yes is the default, Return deletes, as the Enter case shows.
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
                EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
                c.answer(*box);
            });
            RunCommand(w, Command::Delete);
        }
        EXPECT_TRUE(looked);
        EXPECT_EQ(w.Descriptions(), c.after);
        w.ExpectRowsMirrorAlarms();
    }
}

// Clicking the box, pressing Space and choosing Disable on the menu must give the same alarm, row,
// next alarm and period, and so must switching back.
TEST(ListCommands, TickingAndDisablingARowGiveTheSameResult) {
    enum class How { ClickOnBox, SpaceBar, Menu };
    for (How how : {How::ClickOnBox, How::SpaceBar, How::Menu}) {
        SCOPED_TRACE(static_cast<int>(how));
        CommandForm w(ThreeAlarms());
        TCheckListBox& list = *w.form->clbAlarms;
        // Another row is selected: the click on row 0's box selects row 0 first.
        w.Select(how == How::ClickOnBox ? 2 : 0);
        // Each switch comes 2 s after the last, so the periods count 2 s and then 4 s gone.
        w.clock.Advance(2);
        switch (how) {
        case How::ClickOnBox:
            // CheckBoxCentre aims at row 0's check box, so the click toggles the box as well as
            // selecting the row.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, w.CheckBoxCentre(0));
            break;
        case How::SpaceBar:
            list.setFocus();
            QTest::keyClick(&list, Qt::Key_Space);
            break;
        case How::Menu:
            ChooseFromMenu(w, w.form->pmAlarmsEnableDisable);
            break;
        }
        EXPECT_EQ(list.ItemIndex(), 0);
        EXPECT_FALSE(w.form->AlarmList[0]->Enabled);
        EXPECT_FALSE(list.Checked(0));
        // The row text marks a disabled alarm, which the rows-mirror check also compares.
        EXPECT_NE(list.item(0)->text().toStdString().find(";   disabled "), std::string::npos);
        w.ExpectRowsMirrorAlarms();
        // Passed over: b is next.
        EXPECT_EQ(w.form->NextAlarmIndex(), 1);
        // With a passed over, b is next. It is due 120 minutes after kStart, less the 2 s:
        // PeriodFor(120) = 7198000 ms.
        EXPECT_EQ(w.form->TimerPlayback->Interval(), PeriodFor(120));
        // A mouse click or Space is reported as the user's check. The menu sets the mark in code,
        // so it counts none.
        EXPECT_EQ(w.checks->count(), how == How::Menu ? 0 : 1);

        // And back on the same way.
        w.clock.Advance(2);
        // Each way switches back with the same action it used to switch off. The menu has stayed
        // on row 0.
        if (how == How::Menu)
            ChooseFromMenu(w, w.form->pmAlarmsEnableDisable);
        else if (how == How::SpaceBar)
            QTest::keyClick(&list, Qt::Key_Space);
        else
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, w.CheckBoxCentre(0));
        EXPECT_TRUE(w.form->AlarmList[0]->Enabled);
        EXPECT_EQ(w.form->NextAlarmIndex(), 0);
        // With a enabled again, it is next at 60 minutes. After two Advance(2) steps, 3600 - 4 =
        // 3596 s gives 3596000 ms.
        EXPECT_EQ(w.form->TimerPlayback->Interval(), (3600 - 4) * 1000);
        w.ExpectRowsMirrorAlarms();
    }
}

// Focus on row 1 without selecting it. Space must then tick nothing, report nothing and leave the
// timer's 5000 ms alone.
TEST(ListCommands, TheSpaceBarWithoutASelectedRowChangesNothing) {
    CommandForm w(ThreeAlarms());
    TCheckListBox& list = *w.form->clbAlarms;
    list.setFocus();
    list.setCurrentRow(1, QItemSelectionModel::NoUpdate); // the focus rectangle, not selected
    // The focused row is not the selected one, so ItemIndex() stays -1.
    ASSERT_EQ(list.ItemIndex(), -1);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(w.checks->count(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list.Checked(i));
    EXPECT_EQ(w.form->TimerPlayback->Interval(), 5000);
}
