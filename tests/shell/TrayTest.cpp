// Hiding the whole program to the tray icon and bringing it back: through the
// main window's minimise, the icon's clicks, the tray menu and the start-up
// timer; what the clock and the settings file see of it; which activation
// restores on which kind of tray host; a dialog open while hidden.
#include "Aoptions.h"
#include "Doptions.h"
#include "Exception.h"
#include "ShellTestSupport.h"
#include "TestApplication.h"
#include "TrayIcon.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace dormix;
using namespace dormix::test;

namespace {

// A fixed evening instant; its time 21:05:07 is what the status bar shows at start.
const TDateTime kEvening = EncodeDateTime(2024, 3, 4, 21, 5, 7);

bool IsMinimizedState(const QWidget& w) {
    return (w.windowState() & Qt::WindowMinimized) != 0;
}

// The window system's minimise command on the main window.
void MinimizeByWindowSystem(TForm1& form) {
    // Adds the minimised flag to the state as the window system would; the hide that follows is
    // checked by waiting, not at once.
    form.setWindowState(form.windowState() | Qt::WindowMinimized);
}

} // namespace

// The form is built without being shown, so the icon, its hint and its three-item menu are in
// place from construction on.
TEST(Tray, IconIsThereFromStartWithTooltipAndMenu) {
    TempDir dir;
    TForm1 form(nullptr, dir.Path());
    EXPECT_TRUE(form.TrayIcon1->Visible());
    EXPECT_EQ(form.TrayIcon1->Hint(), "Dormix");
    EXPECT_FALSE(form.TrayIcon1->icon().isNull());
    ASSERT_EQ(form.TrayIcon1->PopupMenu(), form.pmTray);
    QStringList items;
    for (QAction* action : form.pmTray->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"Restore", "Options", "Exit"}));
}

TEST(Tray, WithoutNotificationAreaTheWindowCannotBeBuilt) {
    TempDir dir;
    // Tells the test application that no notification area exists; the form's constructor is then
    // expected to throw.
    TTestApplication::Instance().SetSystemTrayAvailable(false);
    try {
        TForm1 form(nullptr, dir.Path());
        // ADD_FAILURE rather than FAIL, so the test goes on and the availability is always reset
        // below for later tests.
        ADD_FAILURE() << "the window was built without a notification area";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot Create System Shell Notification Icon");
    }
    // std::nullopt returns the test application to its default answer about the notification area.
    TTestApplication::Instance().SetSystemTrayAvailable(std::nullopt);
    // Nothing of the half-built window is left on the screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

TEST(Tray, MinimiseHidesEveryWindowAndDoubleClickBringsThemBackAsTheyWere) {
    TempDir dir;
    FixedClock clock(kEvening);
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    // Maximised first, so the restore can be checked to bring back the maximised state and not
    // just show the window.
    form->showMaximized();
    // A second top-level window of the program, to show that minimising hides every window, not
    // only the main one.
    QWidget other;
    other.setWindowTitle("another window of the program");
    other.show();

    MinimizeByWindowSystem(*form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(form->Minimized);
    // While hidden, the status bar's update timer is stopped, and the tray icon stays shown.
    EXPECT_FALSE(form->UpdateTimer->Enabled());
    EXPECT_TRUE(form->TrayIcon1->Visible());

    // A single click, the middle button and the menu request do not restore.
    for (auto reason :
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}) {
        emit form->TrayIcon1->activated(reason);
        // Events are processed so that a restore queued by the activation would already have shown
        // the window.
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->isVisible()) << "activation reason " << reason;
        EXPECT_TRUE(form->Minimized);
    }

    // Unlike the reasons above, a double click restores at once, with no event processing needed
    // before the checks.
    emit form->TrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(other.isVisible());
    EXPECT_TRUE(form->isMaximized());
    EXPECT_FALSE(IsMinimizedState(*form));
    EXPECT_FALSE(form->Minimized);
    EXPECT_TRUE(form->UpdateTimer->Enabled());
}

TEST(Tray, MenuRestoreShowsTheHiddenWindowAndKeepsAShownOneShown) {
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);

    // Already shown: stays shown, Minimized stays false.
    form->Restore1->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Minimized);
    EXPECT_TRUE(form->UpdateTimer->Enabled());

    // The icon's own Minimize hides the program at once, with no wait.
    form->TrayIcon1->Minimize();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Minimized);
    form->Restore1->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(IsMinimizedState(*form));
    EXPECT_FALSE(form->Minimized);
    EXPECT_TRUE(form->UpdateTimer->Enabled());
}

TEST(Tray, TheTrayMenuOpenedBeforeTheHideStaysOpenAndWorksOtherMenusClose) {
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    // The window's own context menu, and the icon's menu opened by the user
    // before the minimise command has been carried out.
    form->pmAlarms->popup(form->mapToGlobal(QPoint(10, 10)));
    form->pmTray->popup(QPoint(400, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pmTray->isVisible(); }));

    form->TrayIcon1->Minimize();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->pmAlarms->isVisible());
    // Only the tray menu survives the hide; the window's own menu closes with it.
    EXPECT_TRUE(form->pmTray->isVisible());
    EXPECT_TRUE(form->Minimized);

    // Its items still work on the hidden program.
    form->pmTray->setActiveAction(form->Restore1);
    // Return on the highlighted Restore runs that item on the hidden program and closes the menu.
    QTest::keyClick(form->pmTray, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }));
    EXPECT_FALSE(form->pmTray->isVisible());
    EXPECT_FALSE(form->Minimized);
}

TEST(Tray, ClockStandsStillWhileHiddenAndCatchesUpAfterRestore) {
    TempDir dir;
    ProcessLocale locale("en_GB.UTF-8");
    ASSERT_TRUE(locale.Ok());
    FixedClock clock(kEvening);
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->StatusBar1->PanelText(2), "21:05:07");

    MinimizeByWindowSystem(*form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
    // The fixed clock jumps one hour while the program is hidden.
    clock.Advance(3600);
    // Well over one tick of the clock.
    QTest::qWait(1600);
    EXPECT_EQ(form->StatusBar1->PanelText(2), "21:05:07");

    form->Restore1->trigger();
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->StatusBar1->PanelText(2) == "22:05:07"; }, 3000));
    // The new time has to appear within two seconds of the restore.
    EXPECT_LT(since.elapsed(), 2000);
}

TEST(Tray, TimerMinimizeHidesOnlyWhenClosedHiddenAndStopsForGood) {
    // Both values of the flag run on a fresh form, since the handler hides the program when the
    // flag is set.
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "Minimized on" : "Minimized off");
        TempDir dir;
        auto form = ShowForm(dir);
        ASSERT_TRUE(form);
        form->Minimized = minimized;
        // Called directly as if the start-up timer fired; it switches its timer off in both cases,
        // so it hides at most once.
        form->TimerMinimizeTimer();
        EXPECT_FALSE(form->TimerMinimize->Enabled());
        // With the flag off the program stays shown, and the tray icon's hidden state and the
        // update timer both follow the flag.
        EXPECT_EQ(form->isVisible(), !minimized);
        EXPECT_EQ(form->TrayIcon1->Hidden(), minimized);
        EXPECT_EQ(form->UpdateTimer->Enabled(), !minimized);
        EXPECT_EQ(form->Minimized, minimized);
    }
}

// The user hid the program before the start-up hide came, then opened a
// window from the icon's menu: the start-up hide leaves it on the screen,
// modal and answering, and the program hidden.
TEST(Tray, TheStartUpHideLeavesWhatWasOpenedWhileHiddenOnTheScreen) {
    TDormixOptions options;
    // The options command finds its dialog through this global pointer; it is reset at the end of
    // the test.
    DormixOptions = &options;
    const std::pair<const char*, std::function<void(TForm1&)>> cases[] = {
        {"options dialog", [](TForm1& form) { form.Options1Click(); }},
        {"box of a failed close",
         [](TForm1&) {
             // This case puts up a message box like the one of a failed close, with no command of
             // the form.
             QMessageBox box(QMessageBox::Critical, "Dormix", "Unable to write to x.",
                             QMessageBox::Ok);
             box.exec();
         }},
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        auto form = ShowForm(dir);
        ASSERT_TRUE(form);
        MinimizeByWindowSystem(*form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->TrayIcon1->Hidden(); }));
        QWidget* shown = nullptr;
        bool stayed = false;
        // A zero-time single shot runs inside the modal loop that `open` starts, while the program
        // is already hidden.
        QTimer::singleShot(0, form.get(), [&] {
            shown = QApplication::activeModalWidget();
            if (shown == nullptr)
                return;
            // The start-up hide fires while the modal window is up; it has to leave that window
            // shown, modal and not held by the tray icon.
            form->TimerMinimizeTimer();
            stayed = shown->isVisible() && QApplication::activeModalWidget() == shown &&
                     !form->TrayIcon1->HoldsModalWindows();
            // Rejecting ends the dialog's exec, so `open` returns; QMessageBox derives from
            // QDialog, so the cast holds for both cases.
            static_cast<QDialog*>(shown)->reject();
        });
        open(*form);
        ASSERT_NE(shown, nullptr) << "no modal window came up";
        EXPECT_TRUE(stayed) << "the start-up hide took it off the screen";
        EXPECT_TRUE(form->TrayIcon1->Hidden());
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->TimerMinimize->Enabled());
    }
    DormixOptions = nullptr;
}

// "Exit" fails (the settings file cannot be written) and its box is up; the
// program is hidden with the box, the file put right, and "Exit" chosen from
// the icon's menu: the held box ends and the program closes.
TEST(Tray, ExitWhileTheBoxOfAFailedExitIsHiddenCloses) {
    TempDir dir;
    // A directory where the settings file should be makes writing the settings fail, so the first
    // Exit ends in an error box.
    std::filesystem::create_directory(dir.SettingsFile());
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    QSignalSpy closed(form.get(), &TForm1::Closed);
    bool held = false;
    // Runs inside the error box's modal loop: it hides the program with the box, then makes the
    // file writable and chooses Exit again.
    QTimer::singleShot(0, form.get(), [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        MinimizeByWindowSystem(*form);
        // The box has to be hidden with the program and held by the tray icon, not ended.
        held = QTest::qWaitFor([&] { return form->TrayIcon1->Hidden(); }) && !box->isVisible() &&
               form->TrayIcon1->HoldsModalWindows();
        std::filesystem::remove(dir.SettingsFile());
        form->Exit1->trigger();
    });
    // Returns once the box's loop has ended.
    form->Exit1->trigger();
    EXPECT_TRUE(held) << "the box was not hidden with the program";
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 3000)) << "not closed";
    // The second Exit wrote the settings as a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.SettingsFile()));
}

TEST(Tray, ExitWhileHiddenSavesMinimizedAndTheNextStartHidesAfterAboutASecond) {
    TempDir dir;
    {
        auto form = ShowForm(dir);
        ASSERT_TRUE(form);
        MinimizeByWindowSystem(*form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
        form->Exit1->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir.SettingsFile()); }));
    }
    const auto lines = ReadLines(dir.SettingsFile());
    // Exiting while hidden stores the hidden state in the settings.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Minimized=1"), lines.end());

    QElapsedTimer started;
    started.start();
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->Minimized);
    // The next start still shows the window at first, with the Minimized flag already set from the
    // settings.
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 4000));
    const qint64 shownFor = started.elapsed();
    // The start-up hide comes between 0.9 and 2.5 seconds after the start.
    EXPECT_GE(shownFor, 900);
    EXPECT_LE(shownFor, 2500);
    EXPECT_TRUE(form->TrayIcon1->Hidden());
    EXPECT_FALSE(form->TimerMinimize->Enabled());

    // Once per start: brought back, it stays.
    form->Restore1->trigger();
    QTest::qWait(1500);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Minimized);
}

TEST(Tray, WhichActivationRestoresFollowsTheKindOfHost) {
    struct Row {
        TTrayHost host;
        QSystemTrayIcon::ActivationReason reason;
        bool restores;
    };
    // Each kind of tray host restores the program on exactly one activation reason: XEmbed on a
    // double click, StatusNotifier on Trigger.
    const Row rows[] = {
        // An XEmbed icon: Qt's Trigger is a single left click.
        {TTrayHost::XEmbed, QSystemTrayIcon::DoubleClick, true},
        {TTrayHost::XEmbed, QSystemTrayIcon::Trigger, false},
        {TTrayHost::XEmbed, QSystemTrayIcon::MiddleClick, false},
        {TTrayHost::XEmbed, QSystemTrayIcon::Context, false},
        // A StatusNotifierItem host's primary activation is Qt's Trigger.
        {TTrayHost::StatusNotifier, QSystemTrayIcon::Trigger, true},
        {TTrayHost::StatusNotifier, QSystemTrayIcon::DoubleClick, false},
        {TTrayHost::StatusNotifier, QSystemTrayIcon::MiddleClick, false},
        {TTrayHost::StatusNotifier, QSystemTrayIcon::Context, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TTrayIcon::RestoresOn(r.host, r.reason), r.restores)
            << (r.host == TTrayHost::XEmbed ? "XEmbed" : "StatusNotifier") << " reason "
            << r.reason;
}

TEST(Tray, WithoutAStatusNotifierWatcherTheHostIsAnXEmbedOne) {
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    // No session bus here, hence no watcher: Qt embeds its own icon window.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(form->TrayIcon1->Host(), TTrayHost::XEmbed);
}

namespace {

// The main window with one alarm and the alarm editor, as the program has them.
struct EditorForm {
    // One enabled alarm whose sound file does not exist is written, and row 0 is selected so that
    // a double click on the list edits it.
    EditorForm() {
        WriteAlarmFile(dir.AlarmFile(), {{.Description = "Wake up",
                                          .Time = EncodeDateTime(2024, 3, 4, 7, 0, 0),
                                          .Days = {1},
                                          .Enabled = true,
                                          .SoundFile = "/nonexistent/alarm.wav"}});
        form = ShowForm(dir);
        // The alarm editor command finds its dialog through this global pointer, which the
        // destructor clears before the members are destroyed.
        AlarmOptions = &editor;
        form->clbAlarms->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    ~EditorForm() { AlarmOptions = nullptr; }

    // Members are destroyed in reverse order, so the editor goes first, then the form, and the
    // directory last, after everything that uses its files.
    TempDir dir;
    std::unique_ptr<TForm1> form;
    TAlarmOptions editor;
};

} // namespace

TEST(Tray, TheEditorHiddenWithTheProgramComesBackAsItWasAndItsOkCounts) {
    EditorForm f;
    ASSERT_TRUE(f.form);
    bool hiddenStillOpen = false, backModal = false;
    QString backText;
    // Runs inside the editor's modal loop: it types, hides the program, restores it, records the
    // state and presses the editor's BitBtn1.
    QTimer::singleShot(0, &f.editor, [&] {
        f.editor.Description->setText("Half typed");
        MinimizeByWindowSystem(*f.form);
        // Hidden, the editor is off the screen but still open: the tray icon holds it, and no
        // modal window is active.
        hiddenStillOpen = QTest::qWaitFor([&] { return !f.form->isVisible(); }) &&
                          !f.editor.isVisible() && f.form->TrayIcon1->HoldsModalWindows() &&
                          QApplication::activeModalWidget() == nullptr;
        f.form->Restore1->trigger();
        // After the restore the editor is shown again as the active modal window, with the text
        // typed before the hide.
        backModal = f.editor.isVisible() && QApplication::activeModalWidget() == &f.editor;
        backText = f.editor.Description->text();
        f.editor.BitBtn1->click();
    });
    // Returns once the editor has closed.
    f.form->clbAlarmsDblClick();
    EXPECT_TRUE(hiddenStillOpen) << "the editor ended when the program was hidden";
    EXPECT_TRUE(backModal) << "the editor did not come back modal";
    EXPECT_EQ(backText, "Half typed");
    ASSERT_EQ(f.form->AlarmList.size(), 1u);
    // The text typed before the hide reaches both the alarm and its row in the list.
    EXPECT_EQ(f.form->AlarmList[0]->Description, "Half typed");
    EXPECT_TRUE(f.form->clbAlarms->item(0)->text().startsWith("Half typed"));
}

TEST(Tray, ExitWhileTheEditorIsHiddenCancelsItAndCloses) {
    EditorForm f;
    ASSERT_TRUE(f.form);
    QSignalSpy closed(f.form.get(), &TForm1::Closed);
    // Runs inside the editor's modal loop: it types, hides the program and exits it while the
    // editor is held.
    QTimer::singleShot(0, &f.editor, [&] {
        f.editor.Description->setText("Half typed");
        f.form->TrayIcon1->Minimize();
        f.form->Exit1->trigger();
    });
    f.form->clbAlarmsDblClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }));
    // Exit ended the held editor, so the tray icon no longer holds it.
    EXPECT_FALSE(f.form->TrayIcon1->HoldsModalWindows());
    // Saved as the editor left it: cancelled; and closed while hidden.
    const auto alarms = ReadLines(f.dir.AlarmFile());
    // The alarm file keeps the old description, so the editor ended as if cancelled and its typed
    // text was dropped.
    EXPECT_NE(std::find(alarms.begin(), alarms.end(), "Description=Wake up"), alarms.end());
    const auto settings = ReadLines(f.dir.SettingsFile());
    EXPECT_NE(std::find(settings.begin(), settings.end(), "Minimized=1"), settings.end());
}

namespace {

// A modal window of a command, hidden with the program and brought back.
struct HeldDialogCase {
    const char* name;
    // Runs the command that shows the dialog modally; returns when it closed.
    std::function<void(TForm1&)> command;
    // Changes the dialog as a user does, and later confirms it.
    std::function<void(QWidget& dialog)> edit;
    // Called inside the dialog's modal loop after the restore; it ends the dialog, so `command`
    // returns.
    std::function<void(QWidget& dialog)> confirm;
    // What the confirmed command did.
    std::function<bool(const TForm1&)> done;
};

} // namespace

TEST(Tray, TheOptionsDialogAndTheDeleteQuestionComeBackAsTheyWereAndStillCount) {
    TDormixOptions options;
    DormixOptions = &options;
    // The options dialog turns on the volume override, and the delete question is answered Yes,
    // which deletes the only alarm.
    const HeldDialogCase cases[] = {
        {.name = "options dialog",
         .command = [](TForm1& form) { form.Options1Click(); },
         .edit = [](QWidget&) { DormixOptions->cbOverrideMixer->setChecked(true); },
         .confirm = [](QWidget&) { DormixOptions->BitBtn2->click(); },
         .done = [](const TForm1& form) { return form.AudioSettings.VolumeOverride; }},
        {.name = "delete confirmation",
         .command = [](TForm1& form) { form.pmAlarmsDeleteClick(); },
         .edit = [](QWidget&) {},
         .confirm =
             [](QWidget& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click(); },
         .done = [](const TForm1& form) { return form.AlarmList.empty(); }},
    };
    for (const HeldDialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorForm f;
        ASSERT_TRUE(f.form);
        ASSERT_FALSE(c.done(*f.form));
        QWidget* shown = nullptr;
        bool held = false, backModal = false;
        // Runs inside the dialog's modal loop: it edits the dialog, hides and restores the
        // program, then confirms the dialog.
        QTimer::singleShot(0, f.form.get(), [&] {
            shown = QApplication::activeModalWidget();
            if (shown == nullptr)
                return;
            c.edit(*shown);
            MinimizeByWindowSystem(*f.form);
            held = QTest::qWaitFor([&] { return !f.form->isVisible(); }) && !shown->isVisible() &&
                   f.form->TrayIcon1->HoldsModalWindows();
            f.form->Restore1->trigger();
            backModal = shown->isVisible() && QApplication::activeModalWidget() == shown;
            c.confirm(*shown);
        });
        c.command(*f.form);
        ASSERT_NE(shown, nullptr) << "no modal window came up";
        EXPECT_TRUE(held) << "the dialog ended when the program was hidden";
        EXPECT_TRUE(backModal) << "the dialog did not come back modal";
        // Confirming after the hide and the restore still carries out the command.
        EXPECT_TRUE(c.done(*f.form)) << "its OK did not do what it does";
    }
    DormixOptions = nullptr;
}
