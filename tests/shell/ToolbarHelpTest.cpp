// The toolbar's picture buttons (Options, About, Help) with their hover
// highlight, the tray menu's Options, and help on F1 for the focused control
// and for the highlighted item of an open pop-up menu.
#include "About.h"
#include "Doptions.h"
#include "HelpViewer.h"
#include "PulseServer.h"
#include "ShellTestSupport.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace dormix;
using namespace dormix::test;

namespace {

// A frame counts as highlighted only when it has a frame shape and a raised shadow; with NoFrame
// its shadow setting is not looked at.
bool Raised(const QFrame* frame) {
    return frame->frameShape() != QFrame::NoFrame && frame->frameShadow() == QFrame::Raised;
}

// The program's dialogs, as the entry point creates them, for the scope.
class Dialogs {
public:
    // Points the program-wide dialog pointers at this object's members, so commands that open the
    // options or the About dialog find them.
    Dialogs() {
        DormixOptions = &options;
        fAbout = &about;
    }
    // Resets the pointers before the members are destroyed, so no later test sees a dangling
    // dialog.
    ~Dialogs() {
        DormixOptions = nullptr;
        fAbout = nullptr;
    }
    // Copying is deleted: a copy would leave the globals pointing at the first object's members.
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    TDormixOptions options;
    TfAbout about;
};

// Runs `inside` once a modal window is up, then closes it with `close`;
// returns the modal window seen, null when none came within the time.
QWidget* WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside,
                    int timeoutMs = 3000) {
    QWidget* seen = nullptr;
    QElapsedTimer waited;
    waited.start();
    QTimer timer;
    timer.setInterval(20);
    // The handler runs every 20 ms, also inside the nested event loop that a modal dialog's exec()
    // starts, so `inside` runs while `open` is still blocked; the timer stops on the first modal
    // window it sees, or once timeoutMs has passed with none.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer.stop();
            seen = modal;
            inside(modal);
        } else if (waited.elapsed() > timeoutMs) {
            timer.stop();
        }
    });
    timer.start();
    // When the command opens a modal window, this call returns only after `inside` has closed it.
    open();
    // A command that opened nothing returns at once; wait for the timer to
    // give up so that a late window is still caught.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, timeoutMs + 1000));
    return seen;
}

} // namespace

TEST(Toolbar, HoverHighlightFollowsTheTable) {
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    // At start no frame is highlighted.
    EXPECT_FALSE(Raised(form->Panel2));
    EXPECT_FALSE(Raised(form->Panel3));
    EXPECT_FALSE(Raised(form->Panel4));

    const QPoint centre(-1, -1);
    const QPoint frameEdge(1, 1);
    struct Case {
        const char* what;
        QWidget* before; // sets the starting highlight
        QWidget* over;
        QPoint pos;
        // Which frames are raised afterwards.
        bool options, about, help;
    };
    const Case cases[] = {
        // clang-format off
        {.what = "toolbar",                        .before = form->Image2, .over = form->Panel1,                .pos = QPoint(150, 20), .options = false, .about = false, .help = false},
        {.what = "alarm list",                     .before = form->Image3, .over = form->clbAlarms->viewport(), .pos = centre,          .options = false, .about = false, .help = false},
        {.what = "Options frame",                  .before = form->Image2, .over = form->Panel2,                .pos = frameEdge,       .options = true,  .about = false, .help = false},
        {.what = "Options picture",                .before = form->Panel4, .over = form->Image3,                .pos = centre,          .options = true,  .about = false, .help = false},
        {.what = "Help frame straight onto About", .before = form->Panel4, .over = form->Image2,                .pos = centre,          .options = false, .about = true,  .help = false},
        {.what = "Help frame",                     .before = form->Image3, .over = form->Panel4,                .pos = frameEdge,       .options = false, .about = false, .help = true},
        {.what = "About frame: unchanged",         .before = form->Image2, .over = form->Panel3,                .pos = frameEdge,       .options = false, .about = true,  .help = false},
        {.what = "About frame: unchanged",         .before = form->Panel4, .over = form->Panel3,                .pos = frameEdge,       .options = false, .about = false, .help = true},
        {.what = "Help picture: unchanged",        .before = form->Image3, .over = form->Image4,                .pos = centre,          .options = true,  .about = false, .help = false},
        {.what = "logo: unchanged",                .before = form->Panel4, .over = form->Image1,                .pos = centre,          .options = false, .about = false, .help = true},
        {.what = "status bar: unchanged",          .before = form->Image2, .over = form->StatusBar1,            .pos = centre,          .options = false, .about = true,  .help = false},
        // clang-format on
    };
    // Each case first hovers `before` to set a known highlight, then `over`: the toolbar and the
    // list clear it, a frame or picture of Options or Help raises that one, the About picture
    // raises About, and the About frame, the Help picture, the logo and the status bar leave it as
    // `before` set it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frames are hovered at their edge and everything else at its centre.
        MoveOver(c.before,
                 c.before == form->Panel4 || c.before == form->Panel2 ? frameEdge : centre);
        MoveOver(c.over, c.pos);
        EXPECT_EQ(Raised(form->Panel2), c.options);
        EXPECT_EQ(Raised(form->Panel3), c.about);
        EXPECT_EQ(Raised(form->Panel4), c.help);
    }
}

TEST(Toolbar, OptionsFromPictureAndTrayMenuEditTheWindowsAudioSettings) {
    PulseServer server(2);
    Dialogs dialogs;
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    struct Way {
        const char* what;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"Options picture", [&] { QTest::mouseClick(form->Image3, Qt::LeftButton); }},
        {"tray menu Options", [&] { form->Options1->trigger(); }},
    };
    std::int16_t volume = 100;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Each pass starts from device 1 with its own volume, 100 and then 40, so the dialog's
        // starting thumb shows it read the form's current settings.
        form->AudioSettings = {1, volume, false};
        TAudioSettings* shownOn = nullptr;
        int devices = -1, thumb = -1;
        QWidget* modal = WhileModal(way.open, [&](QWidget*) {
            shownOn = dialogs.options.Settings;
            devices = dialogs.options.cbDeviceNumber->count();
            thumb = dialogs.options.tbVolume->value();
            // The volume thumb is inverted against the stored volume: thumb 0 is the top and
            // stores 255.
            dialogs.options.tbVolume->setValue(0); // the top: loudest
            dialogs.options.cbOverrideMixer->setChecked(true);
            dialogs.options.BitBtn2->click();
        });
        // The modal window has to be the global options dialog, and it has to edit the form's own
        // settings object.
        EXPECT_EQ(modal, &dialogs.options);
        EXPECT_EQ(shownOn, &form->AudioSettings);
        EXPECT_EQ(devices, 2);
        // For volume 100 the thumb starts at 155, and for 40 at 215.
        EXPECT_EQ(thumb, 255 - volume);
        // The device is kept as it was, while the volume and the override take the values set in
        // the dialog.
        EXPECT_EQ(form->AudioSettings.Device, 1);
        EXPECT_EQ(form->AudioSettings.Volume, 255);
        EXPECT_TRUE(form->AudioSettings.VolumeOverride);
        volume = 40;
    }
}

TEST(Toolbar, AboutAndHelpPicturesAndFramesOutsideThem) {
    Dialogs dialogs;
    SetApplicationHelpFile(DORMIX_HELP_FILE);
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);

    // The About dialog is closed from inside its own modal loop with its OK button.
    QWidget* modal = WhileModal([&] { QTest::mouseClick(form->Image2, Qt::LeftButton); },
                                [&](QWidget*) { dialogs.about.btnOK->click(); });
    EXPECT_EQ(modal, &dialogs.about);

    // A click on a frame outside its picture does nothing.
    for (TPanel* frame : {form->Panel2, form->Panel3, form->Panel4}) {
        SCOPED_TRACE(frame->objectName().toStdString());
        QWidget* opened = WhileModal(
            [&] {
                // A click at (1,1) lands on the frame outside its picture; any window that does
                // come is closed, and the 300 ms limit is short since none is expected.
                QTest::mouseClick(frame, Qt::LeftButton, {}, {1, 1});
            },
            [](QWidget* w) { w->close(); }, 300);
        EXPECT_EQ(opened, nullptr);
    }
    // None of the frame clicks opened help either.
    EXPECT_EQ(form->HelpKeys()->Viewer()->HelpWindow(), nullptr);

    // Help: the help file's contents.
    QTest::mouseClick(form->Image4, Qt::LeftButton);
    QWidget* help = form->HelpKeys()->Viewer()->HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The Help picture opens the help file at its contents, context 0.
    EXPECT_EQ(form->HelpKeys()->Viewer()->Browser()->CurrentContext(), 0);
    // The help file is cleared again so later tests start without one.
    SetApplicationHelpFile({});
}

TEST(Help, F1ShowsTheFocusedControlsTopicAndTheHighlightedMenuItems) {
    SetApplicationHelpFile(DORMIX_HELP_FILE);
    TempDir dir;
    WriteAlarmFile(dir.AlarmFile(),
                   {{"Wake up", EncodeDateTime(2003, 3, 1, 7, 0, 0), {1, 3}, true, ""}});
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    // F1 reaches the focused control only in an active window, so the test waits for activation
    // first.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    THelpViewer* viewer = form->HelpKeys()->Viewer();

    form->clbAlarms->setFocus();
    form->clbAlarms->setCurrentRow(0);
    ASSERT_EQ(QApplication::focusWidget(), form->clbAlarms);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ASSERT_NE(viewer->Browser(), nullptr);
    // F1 on the alarm list shows the list's topic, 16.
    EXPECT_EQ(viewer->Browser()->CurrentContext(), 16);

    struct Item {
        QAction* action;
        int context;
    };
    const Item items[] = {
        {form->pmAlarmsEnableDisable, 17}, {form->pmAlarmsDuplicate, 18},
        {form->pmAlarmsInsert, 19},        {form->pmAlarmsDelete, 20},
        {form->pmAlarmsAdd, 21},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.action->text().toStdString());
        // The menu is reopened for each item because each pass closes it at the end.
        form->pmAlarms->popup(form->clbAlarms->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->pmAlarms));
        form->pmAlarms->setActiveAction(item.action);
        ASSERT_EQ(form->pmAlarms->activeAction(), item.action);
        // With the menu open, F1 shows the topic of the highlighted item, 17 to 21 in the order
        // above, not the list's topic.
        QTest::keyClick(form->pmAlarms, Qt::Key_F1);
        EXPECT_EQ(viewer->Browser()->CurrentContext(), item.context);
        form->pmAlarms->close();
    }
    SetApplicationHelpFile({});
}
