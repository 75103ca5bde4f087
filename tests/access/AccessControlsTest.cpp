// The controls for the keyboard and for screen readers, as Qt's accessibility
// layer hands them to AT-SPI: the list's keys, the toolbar's pictures as
// buttons, the status bar's panels and their changes, the Tab order, and the
// dialogs' fields named by their labels.
#include "Aoptions.h"
#include "Controls.h"
#include "Doptions.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

std::string Name(QObject* object) {
    return Accessible(object)->text(QAccessible::Name).toStdString();
}

// Shows a window and waits until it has the keyboard.
bool ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Shows and activates a window; the widget with the focus then, and after
// each of `count` presses of Tab, by name.
std::vector<std::string> TabStops(QWidget* window, int count) {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {"(the window did not become active)"};
    std::vector<std::string> names;
    for (int i = 0; i <= count; ++i) {
        QWidget* focus = QApplication::focusWidget();
        names.push_back(focus != nullptr ? focus->objectName().toStdString() : "(none)");
        if (focus != nullptr && i < count)
            QTest::keyClick(focus, Qt::Key_Tab);
    }
    return names;
}

} // namespace

TEST(KeyboardList, ArrowsSelectEvenTheOnlyRowAndReturnOrF2OpenIt) {
    TCheckListBox list;
    list.AddRow("only", true);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy open(&list, &TCheckListBox::DblClick);
    // Nothing selected: nothing to open.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(open.count(), 0);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home}) {
        list.clearSelection();
        ASSERT_EQ(list.ItemIndex(), -1);
        QTest::keyClick(&list, key);
        EXPECT_EQ(list.ItemIndex(), 0) << "key " << key;
    }
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2})
        QTest::keyClick(&list, key);
    EXPECT_EQ(open.count(), 3);
    // The list's items tell their text and their switch.
    QAccessibleInterface* item = Accessible(&list)->child(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "only");
    EXPECT_TRUE(item->state().checkable);
    EXPECT_TRUE(item->state().checked);
}

TEST(PictureButton, TheKeyboardAndScreenReadersPressIt) {
    struct Case {
        Qt::FocusPolicy policy;
        QAccessible::Role role;
        int clicks; // Space, Enter, Return and the action
    };
    for (const Case& c :
         {Case{Qt::TabFocus, QAccessible::Button, 4}, Case{Qt::NoFocus, QAccessible::Graphic, 0}}) {
        TImage image;
        image.setFocusPolicy(c.policy);
        image.setToolTip("Options");
        image.setStatusTip("Options");
        image.resize(32, 32);
        image.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&image));
        QSignalSpy clicks(&image, &TImage::Click);
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Enter, Qt::Key_Return})
            QTest::keyClick(&image, key);
        QAccessibleInterface* a = Accessible(&image);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), "Options");
        // The hint says nothing more than the name: no description.
        EXPECT_EQ(a->text(QAccessible::Description), "");
        QAccessibleActionInterface* actions = a->actionInterface();
        ASSERT_NE(actions, nullptr);
        if (c.clicks > 0) {
            EXPECT_EQ(actions->actionNames(),
                      QStringList{QAccessibleActionInterface::pressAction()});
            actions->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents(); // the click comes after the call
            EXPECT_TRUE(a->state().focusable);
        } else {
            EXPECT_TRUE(actions->actionNames().isEmpty());
        }
        EXPECT_EQ(clicks.count(), c.clicks);
    }
}

TEST(StatusBarPanels, EachIsALabelOverItsPanelNamedByItsText) {
    TStatusBar bar;
    bar.setPanelTexts({"Hints", "Time", "Date"});
    bar.setPanelWidths({"100", "50", "50"});
    bar.resize(250, 19);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QAccessibleInterface* a = Accessible(&bar);
    EXPECT_EQ(a->role(), QAccessible::StatusBar);
    ASSERT_EQ(a->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->child(i)->role(), QAccessible::StaticText);
        EXPECT_EQ(a->child(i)->text(QAccessible::Name), bar.PanelText(i));
        EXPECT_EQ(a->child(i)->rect(),
                  QRect(bar.mapToGlobal(bar.PanelRect(i).topLeft()), bar.PanelRect(i).size()));
    }
    // A new text is the label's new name (the change itself reaches AT-SPI
    // only on a desktop with a screen reader's bus: see tests/e2e).
    bar.SetPanelText(0, "Unable to write to /x/Dormis.ini");
    EXPECT_EQ(Name(a->child(0)->object()), "Unable to write to /x/Dormis.ini");
    bar.SetPanelWidth(0, 80);
    EXPECT_EQ(a->child(1)->rect().left(), bar.mapToGlobal(QPoint(80, 0)).x());
}

TEST(MainWindowKeys, TheListComesFirstThenTheToolbarsPictures) {
    TForm1 form;
    // The list has the focus at first; Tab goes round the toolbar's pictures.
    EXPECT_EQ(TabStops(&form, 4),
              (std::vector<std::string>{"clbAlarms", "Image3", "Image2", "Image4", "clbAlarms"}));
    for (QWidget* picture : {form.Image3, form.Image2, form.Image4})
        EXPECT_EQ(Accessible(picture)->role(), QAccessible::Button) << Name(picture);
    EXPECT_EQ(Name(form.Image3), "Options");
    EXPECT_EQ(Name(form.Image2), "About");
    EXPECT_EQ(Name(form.Image4), "Help");
    EXPECT_EQ(Name(form.clbAlarms), "Alarms");
}

TEST(MainWindowKeys, CtrlHHidesTheProgramToTheTray) {
    TForm1 form;
    ASSERT_TRUE(ShowActive(&form));
    QTest::keyClick(form.clbAlarms, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(form.TrayIcon1->Hidden());
    EXPECT_FALSE(form.isVisible());
    form.TrayIcon1->Restore();
    EXPECT_TRUE(form.isVisible());
}

TEST(MainWindowKeys, TheTrayMenuShowsTheRingingKeys) {
    TForm1 form;
    EXPECT_EQ(form.StopAlarm1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(form.SnoozeAlarm1->shortcut(), QKeySequence(Qt::Key_S));
    EXPECT_EQ(form.StopAlarm1->shortcut().toString(QKeySequence::NativeText), "Esc");
    EXPECT_EQ(form.SnoozeAlarm1->shortcut().toString(QKeySequence::NativeText), "S");
}

TEST(MainWindowKeys, WithNothingRingingTheSnoozeKeyIsTheListsOwn) {
    TForm1 form;
    form.clbAlarms->AddRow(QStringLiteral("Tea"));
    form.clbAlarms->AddRow(QStringLiteral("Sleep"));
    ASSERT_TRUE(ShowActive(&form));
    form.clbAlarms->setCurrentRow(0);
    // The list finds the row starting with the letter.
    QTest::keyClick(form.clbAlarms, Qt::Key_S);
    EXPECT_EQ(form.clbAlarms->ItemIndex(), 1);
    EXPECT_TRUE(form.isVisible());
}

// Enter is OK and Escape is Cancel wherever the focus is in a dialog.
TEST(DialogKeys, EnterIsOkAndEscapeIsCancelFromEveryField) {
    TAlarmOptions editor;
    TDormixOptions options;
    const std::vector<std::pair<QDialog*, std::vector<QWidget*>>> dialogs = {
        {&editor,
         {editor.DTPTime, editor.cbEnabled, editor.Description, editor.cbSunday,
          editor.eAudioFile}},
        {&options, {options.cbDeviceNumber, options.cbOverrideMixer, options.tbVolume}},
    };
    for (const auto& [dialog, fields] : dialogs) {
        for (QWidget* field : fields) {
            for (const auto& [key, result] : {std::pair{Qt::Key_Return, QDialog::Accepted},
                                              std::pair{Qt::Key_Enter, QDialog::Accepted},
                                              std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
                SCOPED_TRACE(field->objectName().toStdString() + " key " + std::to_string(key));
                dialog->setResult(-1);
                ASSERT_TRUE(ShowActive(dialog));
                field->setFocus();
                QTest::keyClick(QApplication::focusWidget(), key);
                EXPECT_EQ(dialog->result(), result);
                EXPECT_FALSE(dialog->isVisible());
            }
        }
    }
}

TEST(DialogFields, NamedByTheirLabelsAndReachedByTheirMnemonics) {
    TDormixOptions options;
    EXPECT_EQ(Name(options.cbDeviceNumber), "Output Device Number");
    EXPECT_EQ(Name(options.tbVolume), "Mixer Wave-Out Volume");
    EXPECT_EQ(Name(options.cbRepeatSound), "Repeat the sound until stopped");
    EXPECT_EQ(Name(options.seRepeatMinutes), "for at most N minutes");
    EXPECT_EQ(Name(options.seSnoozeMinutes), "Snooze for N minutes");
    EXPECT_EQ(Name(options.seFadeInSeconds), "Start quietly and grow louder over N seconds");
    EXPECT_EQ(Name(options.seLateMinutes),
              "Ring an alarm that is late by at most N minutes; tell of one that is later as "
              "missed");
    // The ceiling of the repeat is passed over while the repeat is off.
    EXPECT_EQ(TabStops(&options, 9),
              (std::vector<std::string>{"cbDeviceNumber", "cbOverrideMixer", "tbVolume",
                                        "cbRepeatSound", "seSnoozeMinutes", "seFadeInSeconds",
                                        "seLateMinutes", "BitBtn2", "BitBtn1", "cbDeviceNumber"}));
    // Each number is reached by the mnemonic in its sentence, the ceiling of
    // the repeat once the repeat is on.
    const std::vector<std::pair<Qt::Key, QWidget*>> mnemonics = {
        {Qt::Key_R, options.cbRepeatSound},   {Qt::Key_M, options.seRepeatMinutes},
        {Qt::Key_S, options.seSnoozeMinutes}, {Qt::Key_Q, options.seFadeInSeconds},
        {Qt::Key_L, options.seLateMinutes},   {Qt::Key_D, options.cbDeviceNumber},
    };
    options.cbRepeatSound->setChecked(true);
    for (const auto& [key, field] : mnemonics) {
        QTest::keyClick(&options, key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), field) << field->objectName().toStdString();
    }
    options.hide();
    TAlarmOptions editor;
    EXPECT_EQ(Name(editor.Description), "Description");
    EXPECT_EQ(Name(editor.DTPTime), "Time");
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    QTest::keyClick(&editor, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), editor.Description);
    QTest::keyClick(&editor, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), editor.DTPTime);
}
