// The main window's start-up and close on the offscreen platform (no window
// frame there, so the outer size is the window's size): the caption, the
// settings file read key by key, the alarm file into the list, and what the
// close writes.
#include "LateAlarms.h"
#include "LocaleGuards.h"
#include "MainWindowSupport.h"
#include "Unit1.h"

#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dormix;
using namespace dormix::test;

namespace {

// 4 March 2024 was a Monday.
const TDateTime kMonday10 = EncodeDateTime(2024, 3, 4, 10, 0, 0);

std::vector<AlarmEntry> ThreeAlarms() {
    return {
        {.Description = "Wake up",
         .Time = EncodeDateTime(2003, 3, 1, 7, 0, 0),
         .Days = {1, 3},
         .Enabled = true,
         .SoundFile = "/sounds/a.wav"},
        {.Description = "Tea",
         .Time = EncodeDateTime(2003, 3, 1, 16, 30, 0),
         .Days = {0, 6},
         .Enabled = false,
         .SoundFile = "/sounds/b.wav"},
        {.Description = "Bed",
         .Time = EncodeDateTime(2003, 3, 1, 22, 15, 0),
         .Days = {1, 2, 3, 4, 5},
         .Enabled = true,
         .SoundFile = ""},
    };
}

} // namespace

// A fresh folder holds no settings file, so the window opens at its defaults: frame at (100, 100)
// sized 500 by 400, device 0, volume 25, no override. The grammar table below repeats these values
// in every column a row does not change.
TEST(MainWindowStartup, WithoutSettingsFileOpensAtTheDefaults) {
    TempDir dir;
    TForm1 form(nullptr, dir.Path());
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Dormix Version 1.1.0.0");
    // The offscreen platform draws no frame, so the outer geometry equals the default position and
    // size exactly.
    EXPECT_EQ(form.frameGeometry(), QRect(100, 100, 500, 400));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.AudioSettings.Device, 0);
    EXPECT_EQ(form.AudioSettings.Volume, 25);
    EXPECT_FALSE(form.AudioSettings.VolumeOverride);
    EXPECT_FALSE(form.Minimized);
    EXPECT_TRUE(form.AlarmList.empty());
    EXPECT_EQ(form.clbAlarms->count(), 0);
    // Start-up writes nothing; nothing is armed until the first tick.
    EXPECT_FALSE(std::filesystem::exists(dir.SettingsFile()));
    EXPECT_FALSE(std::filesystem::exists(dir.AlarmFile()));
    // -1 means no alarm is armed; the alarm file is absent, and even when it is present start-up
    // does not arm, as the loading test shows.
    EXPECT_EQ(form.NextAlarmIndex(), -1);
}

// Each row writes one settings file, opens and closes a window on it, then checks what the window
// read and what the close wrote back.
TEST(MainWindowStartup, SettingsValuesFollowTheProfileGrammar) {
    struct Case {
        const char* what;
        std::string file;
        // The frame is expected as QRect(left, top, width, height), so the row's top and left swap
        // places when compared.
        int top, left, height, width;
        bool maximized, minimized;
        // Device and volume are 16-bit fields, so rows expect wrap-around: 32768 reads as -32768,
        // 0xFFFFFFFF as -1, and 65561 minus 65536 leaves 25.
        std::int16_t device, volume;
        bool override;
        // The options of ringing, their defaults unless a row says otherwise.
        bool repeat = false;
        // Rows that stop before these members keep these initializers, so only the option rows
        // need to spell them out.
        std::int32_t repeatMinutes = 5, snooze = 10, fadeIn = 0, late = 15;
    };
    // Hex is accepted with 0x or $ (0x20 and $20 are 32). No number, an empty value, trailing text
    // or more than 32 bits fall back to Top 100. Blanks and a sign are accepted. Maximized 2
    // counts as on, but RepeatSound 2 is no flag. Option ranges follow the rows: SnoozeMinutes 1
    // and LateMinutes 1440 or 0 are kept, SnoozeMinutes 61, LateMinutes 1441, RepeatMinutes 0 and
    // FadeInSeconds -1 revert to defaults. A bad key never spoils its neighbours, as Top=7 and
    // Device=1 beside SnoozeMinutes=61 show.
    const Case cases[] = {
        {"hex with 0x", "[Form]\nTop=0x20\n", 32, 100, 400, 500, false, false, 0, 25, false},
        {"hex with $", "[Form]\nTop=$20\n", 32, 100, 400, 500, false, false, 0, 25, false},
        {"not a number", "[Form]\nTop=abc\n", 100, 100, 400, 500, false, false, 0, 25, false},
        {"empty", "[Form]\nTop=\n", 100, 100, 400, 500, false, false, 0, 25, false},
        {"beyond 32 bits", "[Form]\nTop=2147483648\n", 100, 100, 400, 500, false, false, 0, 25,
         false},
        {"trailing garbage", "[Form]\nLeft=12px\n", 100, 100, 400, 500, false, false, 0, 25, false},
        {"blanks and a sign", "[Form]\nLeft= +7\nTop=-3\n", -3, 7, 400, 500, false, false, 0, 25,
         false},
        {"size", "[Form]\nHeight=321\nWidth=456\n", 100, 100, 321, 456, false, false, 0, 25, false},
        {"maximized 2 is on", "[Form]\nMaximized=2\n", 100, 100, 400, 500, true, false, 0, 25,
         false},
        {"maximized 0 is off", "[Form]\nMaximized=0\n", 100, 100, 400, 500, false, false, 0, 25,
         false},
        {"minimized", "[Form]\nMinimized=1\n", 100, 100, 400, 500, false, true, 0, 25, false},
        {"device above 16 bits", "[Options]\nDevice=32768\n", 100, 100, 400, 500, false, false,
         -32768, 25, false},
        {"device FFFFFFFF", "[Options]\nDevice=0xFFFFFFFF\n", 100, 100, 400, 500, false, false, -1,
         25, false},
        {"volume low 16 bits", "[Options]\nVolume=65561\n", 100, 100, 400, 500, false, false, 0, 25,
         false},
        {"volume and override", "[Options]\nVolume=200\nVolumeOverride=7\n", 100, 100, 400, 500,
         false, false, 0, 200, true},
        {"keys in another section", "[Other]\nTop=5\nVolume=9\n", 100, 100, 400, 500, false, false,
         0, 25, false},
        {"options in range",
         "[Options]\nRepeatSound=1\nRepeatMinutes=60\nSnoozeMinutes=1\n"
         "FadeInSeconds=$3C\nLateMinutes=1440\n",
         100, 100, 400, 500, false, false, 0, 25, false, true, 60, 1, 60, 1440},
        {"repeat 2 is no flag", "[Options]\nRepeatSound=2\nVolume=200\n", 100, 100, 400, 500, false,
         false, 0, 200, false},
        {"repeat minutes 0", "[Options]\nRepeatSound=1\nRepeatMinutes=0\n", 100, 100, 400, 500,
         false, false, 0, 25, false, true},
        {"snooze 61 beside good keys", "[Form]\nTop=7\n[Options]\nSnoozeMinutes=61\nDevice=1\n", 7,
         100, 400, 500, false, false, 1, 25, false},
        {"snooze not a number", "[Options]\nSnoozeMinutes=ten\nLateMinutes=0\n", 100, 100, 400, 500,
         false, false, 0, 25, false, false, 5, 10, 0, 0},
        {"fade-in negative", "[Options]\nFadeInSeconds=-1\nVolumeOverride=1\n", 100, 100, 400, 500,
         false, false, 0, 25, true},
        {"late beyond a day", "[Options]\nLateMinutes=1441\nFadeInSeconds=3\n", 100, 100, 400, 500,
         false, false, 0, 25, false, false, 5, 10, 3},
        {"late beyond 32 bits", "[Options]\nLateMinutes=4294967311\n", 100, 100, 400, 500, false,
         false, 0, 25, false},
        {"options in another section", "[Other]\nSnoozeMinutes=3\nRepeatSound=1\n", 100, 100, 400,
         500, false, false, 0, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so no file from an earlier row is read.
        TempDir dir;
        WriteBytes(dir.SettingsFile(), c.file);
        {
            // The window lives in its own block so it is gone before the file is read back; the
            // read then sees only what the close left.
            TForm1 form(nullptr, dir.Path());
            form.show();
            EXPECT_EQ(form.isMaximized(), c.maximized);
            // A maximized window takes the screen's geometry, not the file's, so the frame is
            // compared only for rows that stay normal.
            if (!c.maximized) {
                EXPECT_EQ(form.frameGeometry(), QRect(c.left, c.top, c.width, c.height));
            }
            EXPECT_EQ(form.Minimized, c.minimized);
            EXPECT_EQ(form.AudioSettings.Device, c.device);
            EXPECT_EQ(form.AudioSettings.Volume, c.volume);
            EXPECT_EQ(form.AudioSettings.VolumeOverride, c.override);
            EXPECT_EQ(form.AudioSettings.RepeatSound, c.repeat);
            EXPECT_EQ(form.AudioSettings.RepeatMinutes, c.repeatMinutes);
            EXPECT_EQ(form.AudioSettings.SnoozeMinutes, c.snooze);
            EXPECT_EQ(form.AudioSettings.FadeInSeconds, c.fadeIn);
            EXPECT_EQ(form.AudioSettings.LateMinutes, c.late);
            // The close must be accepted, since the file checked below is written by it.
            ASSERT_TRUE(form.close());
        }
        // Written back as read: 16-bit values sign-extended, flags as 0 or 1.
        const TIniFile written(dir.SettingsFile());
        // A wrapped device is written as its signed value, so the FFFFFFFF row expects "-1" in the
        // file.
        EXPECT_EQ(written.ReadString("Options", "Device", "?"), std::to_string(c.device));
        EXPECT_EQ(written.ReadString("Options", "Volume", "?"), std::to_string(c.volume));
        EXPECT_EQ(written.ReadString("Options", "VolumeOverride", "?"), c.override ? "1" : "0");
        EXPECT_EQ(written.ReadString("Form", "Minimized", "?"), c.minimized ? "1" : "0");
        EXPECT_EQ(written.ReadString("Form", "Maximized", "?"), c.maximized ? "1" : "0");
        // The options as in use: a bad value gives way to its default.
        EXPECT_EQ(written.ReadString("Options", "RepeatSound", "?"), c.repeat ? "1" : "0");
        // A rejected value comes back as its default, such as 5 for RepeatMinutes 0, so one bad
        // start leaves a valid file.
        EXPECT_EQ(written.ReadString("Options", "RepeatMinutes", "?"),
                  std::to_string(c.repeatMinutes));
        EXPECT_EQ(written.ReadString("Options", "SnoozeMinutes", "?"), std::to_string(c.snooze));
        EXPECT_EQ(written.ReadString("Options", "FadeInSeconds", "?"), std::to_string(c.fadeIn));
        EXPECT_EQ(written.ReadString("Options", "LateMinutes", "?"), std::to_string(c.late));
    }
}

TEST(MainWindowClose, WritesItsKeysInOrderAndInTheirTextForms) {
    TempDir dir;
    TForm1 form(nullptr, dir.Path());
    form.show();
    // Placed by its outer frame.
    const QSize frame = form.frameGeometry().size() - form.size();
    form.move(30, 40);
    form.resize(QSize(420, 310) - frame);
    ASSERT_EQ(form.frameGeometry(), QRect(30, 40, 420, 310));
    // Each value differs from its default, so every key in the file proves it came from the field
    // and not the fallback.
    form.AudioSettings = {.Device = -1,
                          .Volume = 200,
                          .VolumeOverride = true,
                          .RepeatSound = true,
                          .RepeatMinutes = 12,
                          .SnoozeMinutes = 3,
                          .FadeInSeconds = 45,
                          .LateMinutes = 0};
    form.Minimized = true;
    int closedSignals = 0;
    // Counting the Closed signal shows one close emits it exactly once.
    QObject::connect(&form, &TForm1::Closed, [&] { ++closedSignals; });
    ASSERT_TRUE(form.close());
    EXPECT_EQ(closedSignals, 1);
    // The expected order is Form keys, then Options keys, then the State header; the line after it
    // is checked apart.
    const std::vector<std::string> expected = {
        "[Form]",           "Top=40",          "Left=30",          "Height=310",
        "Width=420",        "Maximized=0",     "Minimized=1",      "[Options]",
        "Device=-1",        "Volume=200",      "VolumeOverride=1", "RepeatSound=1",
        "RepeatMinutes=12", "SnoozeMinutes=3", "FadeInSeconds=45", "LateMinutes=0",
        "[State]"};
    std::vector<std::string> lines = ReadLines(dir.SettingsFile());
    // Then the moment the alarms were dealt with up to, for the next start.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    // If the line held no '=', find would return npos and npos + 1 wraps to 0, so the whole line
    // would be parsed; the prefix check below still fails it.
    EXPECT_TRUE(ParseMoment(lines.back().substr(lines.back().find('=') + 1))) << lines.back();
    EXPECT_TRUE(lines.back().starts_with("DealtWith=")) << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, expected);
}

TEST(MainWindowClose, KeepsForeignKeysSectionsAndComments) {
    TempDir dir;
    WriteBytes(dir.SettingsFile(), "; my notes\n"
                                   "[Other]\n"
                                   "Colour=blue\n"
                                   "[Form]\n"
                                   "Top=20\n"
                                   "Extra=keep me\n"
                                   "[Options]\n"
                                   "Volume=40\n"
                                   "Unknown=1\n");
    {
        TForm1 form(nullptr, dir.Path());
        form.show();
        ASSERT_TRUE(form.close());
    }
    const std::vector<std::string> lines = ReadLines(dir.SettingsFile());
    // The lines the window does not own stay, in their places.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "; my notes");
    EXPECT_EQ(lines[1], "[Other]");
    EXPECT_EQ(lines[2], "Colour=blue");
    EXPECT_EQ(lines[3], "[Form]");
    // A count of exactly one shows a foreign key was neither dropped nor written twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Extra=keep me"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unknown=1"), 1);
    const TIniFile ini(dir.SettingsFile());
    EXPECT_EQ(ini.ReadString("Form", "Top", "?"), "20");
    // Left is absent from the file, so the close writes the default 100; Device likewise becomes
    // 0.
    EXPECT_EQ(ini.ReadString("Form", "Left", "?"), "100");
    EXPECT_EQ(ini.ReadString("Options", "Volume", "?"), "40");
    EXPECT_EQ(ini.ReadString("Options", "Device", "?"), "0");
    // The window's nine keys, the five options, the moment dealt with and the
    // two foreign keys, once each.
    EXPECT_EQ(lines.size(), 1u + 1u + 4u + 9u + 5u + 1u + 2u); // comment, Colour, headers, keys
}

TEST(MainWindowClose, MaximizedStateRoundTrips) {
    TempDir dir;
    WriteBytes(dir.SettingsFile(), "[Form]\nMaximized=1\n");
    QRect maximizedFrame;
    {
        TForm1 form(nullptr, dir.Path());
        form.show();
        // Maximized=1 reads as on, like any nonzero value in the grammar table.
        ASSERT_TRUE(form.isMaximized());
        maximizedFrame = form.frameGeometry();
        ASSERT_TRUE(form.close());
    }
    const TIniFile ini(dir.SettingsFile());
    EXPECT_EQ(ini.ReadString("Form", "Maximized", "?"), "1");
    // The maximized position and size are what is written.
    EXPECT_EQ(ini.ReadInteger("Form", "Top", -1), maximizedFrame.top());
    EXPECT_EQ(ini.ReadInteger("Form", "Left", -1), maximizedFrame.left());
    EXPECT_EQ(ini.ReadInteger("Form", "Height", -1), maximizedFrame.height());
    EXPECT_EQ(ini.ReadInteger("Form", "Width", -1), maximizedFrame.width());
    // Without this the test could not tell the maximized frame from the 500 by 400 default.
    EXPECT_NE(maximizedFrame.size(), QSize(500, 400));

    TForm1 again(nullptr, dir.Path());
    again.show();
    EXPECT_TRUE(again.isMaximized());
    // Restoring before the close makes it write Maximized=0, showing the flag follows the window's
    // state at close.
    again.showNormal();
    ASSERT_TRUE(again.close());
    EXPECT_EQ(TIniFile(dir.SettingsFile()).ReadString("Form", "Maximized", "?"), "0");
}

TEST(MainWindowStartup, LoadsTheAlarmFileIntoTheListWithoutArming) {
    TempDir dir;
    // Now is pinned to Monday 10:00 so due times are known.
    FixedClock clock(kMonday10);
    WriteAlarmFile(dir.AlarmFile(), ThreeAlarms());
    TForm1 form(nullptr, dir.Path());
    // The list is filled by construction alone, before any show.
    ASSERT_EQ(form.AlarmList.size(), 3u);
    ASSERT_EQ(form.clbAlarms->count(), 3);
    const char* descriptions[] = {"Wake up", "Tea", "Bed"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TAlarm& alarm = *form.AlarmList[static_cast<std::size_t>(i)];
        EXPECT_EQ(alarm.Description, descriptions[i]);
        EXPECT_EQ(form.clbAlarms->item(i)->text().toStdString(), alarm.GetDisplayText());
        EXPECT_EQ(form.clbAlarms->Checked(i), alarm.Enabled);
    }
    // Next due times are worked out from now: Bed is due tonight.
    EXPECT_DOUBLE_EQ(form.AlarmList[2]->NextTime, EncodeDateTime(2024, 3, 4, 22, 15, 0));
    // Due times are worked out, yet no alarm is armed until the timer first ticks.
    EXPECT_EQ(form.NextAlarmIndex(), -1);
    EXPECT_DOUBLE_EQ(form.ReferenceTime(), kMonday10);
    // The timer is running at 5000 ms; its first tick is what arms an alarm.
    EXPECT_TRUE(form.TimerPlayback->Enabled());
    EXPECT_EQ(form.TimerPlayback->Interval(), 5000);
}

// Both ways out, the close box and the tray menu's Exit, run the same write and release.
TEST(MainWindowClose, WritesTheAlarmsThenReleasesThem) {
    struct Case {
        const char* what;
        std::function<void(TForm1&)> close;
    };
    const Case cases[] = {
        {"close box", [](TForm1& form) { form.close(); }},
        {"tray menu Exit", [](TForm1& form) { form.Exit1->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FixedClock clock(kMonday10);
        WriteAlarmFile(dir.AlarmFile(), ThreeAlarms());
        TForm1 form(nullptr, dir.Path());
        form.show();
        // The list is changed straight away: one description renamed, the last alarm dropped, and
        // its row deleted so list and rows stay in step.
        form.AlarmList[1]->Description = "Green tea";
        form.AlarmList.pop_back();
        form.clbAlarms->DeleteRow(2);
        c.close(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.AlarmList.empty());
        EXPECT_FALSE(form.TimerPlayback->Enabled());
        const TIniFile alarms(dir.AlarmFile());
        EXPECT_EQ(alarms.ReadString("Dormi0", "Description", "?"), "Wake up");
        EXPECT_EQ(alarms.ReadString("Dormi1", "Description", "?"), "Green tea");
        // Tea was disabled in the file, and the rename keeps that flag.
        EXPECT_EQ(alarms.ReadString("Dormi1", "Enabled", "?"), "0");
        // The dropped alarm's section does not survive, so the written file holds only the two
        // remaining alarms.
        EXPECT_FALSE(alarms.SectionExists("Dormi2"));
        EXPECT_TRUE(std::filesystem::exists(dir.SettingsFile()));
        // A second close (the application ending) writes nothing more.
        const std::string before = ReadBytes(dir.AlarmFile());
        // The list is already empty, so this close leaves the alarm file as it was.
        form.close();
        EXPECT_EQ(ReadBytes(dir.AlarmFile()), before);
    }
}

// Exit is chosen while two nested modal windows run their own loops; the window must cancel them
// and close only after the command that opened them returns.
TEST(MainWindowClose, ExitWhileModalWindowsAreOpenCancelsThemAndClosesAfterTheCommand) {
    TempDir dir;
    WriteAlarmFile(dir.AlarmFile(), ThreeAlarms());
    TForm1 form(nullptr, dir.Path());
    form.show();

    std::vector<std::string> log;
    int editorResult = -1;
    int confirmResult = -1;
    std::size_t alarmsWhenCommandReturned = 0;
    bool settingsWhenCommandReturned = true;
    // A command with two modal windows: an editor, and a delete confirmation
    // opened from it. Exit is chosen while the confirmation is up.
    const auto command = [&] {
        // The editor is modal and parented to the form, so its exec starts a nested loop.
        QDialog editor(&form);
        editor.setModal(true);
        QTimer::singleShot(0, &editor, [&] {
            QMessageBox confirm(QMessageBox::NoIcon, "Delete Tea Alarm?",
                                "Are you sure you want to permanently and irrevocably delete Tea?",
                                QMessageBox::Yes | QMessageBox::No, &editor);
            confirm.setDefaultButton(QMessageBox::Yes);
            // Exit is triggered from inside the confirmation's loop, the deepest point of the
            // nesting.
            QTimer::singleShot(0, &form, [&] { form.Exit1->trigger(); });
            // Exit cancels the confirmation, so the result is not Yes and the delete below does
            // not run.
            confirmResult = confirm.exec();
            log.push_back("confirmation answered");
            if (confirmResult == QMessageBox::Yes) {
                form.clbAlarms->DeleteRow(1);
                form.AlarmList.erase(form.AlarmList.begin() + 1);
            }
        });
        // The editor is cancelled too, and its exec returns Rejected.
        editorResult = editor.exec();
        log.push_back("command returned");
        // These are read once the command has returned: still three alarms and no settings file,
        // so nothing was written while the command ran.
        alarmsWhenCommandReturned = form.AlarmList.size();
        settingsWhenCommandReturned = std::filesystem::exists(dir.SettingsFile());
    };
    QEventLoop loop;
    // The Closed signal ends the outer loop and logs its place in the order.
    QObject::connect(&form, &TForm1::Closed, &loop, [&] {
        log.push_back("closed");
        loop.quit();
    });
    QTimer::singleShot(0, &loop, command);
    // The ten-second quit lets a hang fail the log check instead of blocking the test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();

    // The confirmation answers first, then the command returns, and only then does the window
    // close.
    EXPECT_EQ(log,
              (std::vector<std::string>{"confirmation answered", "command returned", "closed"}));
    EXPECT_NE(confirmResult, QMessageBox::Yes);
    EXPECT_EQ(editorResult, QDialog::Rejected);
    EXPECT_EQ(alarmsWhenCommandReturned, 3u);
    EXPECT_FALSE(settingsWhenCommandReturned);
    EXPECT_FALSE(form.isVisible());
    const TIniFile alarms(dir.AlarmFile());
    // The file still names Tea and keeps the third section, so the cancelled delete never reached
    // the saved alarms.
    EXPECT_EQ(alarms.ReadString("Dormi1", "Description", "?"), "Tea");
    EXPECT_TRUE(alarms.SectionExists("Dormi2"));
    EXPECT_TRUE(std::filesystem::exists(dir.SettingsFile()));
}

// Times written under another locale, or not times at all: the rows show the
// time of day found in them (midnight when there is none), and a start and a
// close leave the file byte for byte as it was.
TEST(MainWindowClose, TimeTextsTheLocaleCannotConvertAreWrittenBackAsFound) {
    // Builds one alarm section with every key given; only the description and the time text vary.
    const auto section = [](int i, const std::string& description, const std::string& time) {
        return "[Dormi" + std::to_string(i) + "]\nDescription=" + description + "\nTime=" + time +
               "\nEnabled=1\nSunday=0\nMonday=1\nTuesday=0\nWednesday=0\nThursday=0\n"
               "Friday=0\nSaturday=0\nSoundFile=/sounds/a.wav\n";
    };
    // The five time texts cover another order with PM, a word, an empty value, raw bytes, and a
    // dotted order.
    const std::string file = section(0, "American", "01/15/2024 07:05:09 PM") +
                             section(1, "Unreadable", "soon") + section(2, "Empty", "") +
                             section(3, "Bytes", "\xff\xfe 7 o'clock") +
                             section(4, "German", "01.03.2003 06:30:00");
    // The PM time shows as 19:05:09 and the dotted one as 06:30:00; the three with no readable
    // time show midnight.
    const char* rows[] = {"due 19:05:09", "due 00:00:00", "due 00:00:00", "due 00:00:00",
                          "due 06:30:00"};
    TempDir dir;
    FixedClock clock(kMonday10);
    // The thread runs under a German locale, so the texts cannot all match the locale's own time
    // form.
    ThreadLocale german("de_DE.UTF-8");
    WriteBytes(dir.AlarmFile(), file);
    TForm1 form(nullptr, dir.Path());
    form.show();
    ASSERT_EQ(form.clbAlarms->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(form.clbAlarms->item(i)->text().toStdString().find(rows[i]), std::string::npos)
            << form.clbAlarms->item(i)->text().toStdString();
    }
    form.close();
    // The settings file shows the close ran its writes; the alarm file must still equal the
    // original string byte for byte.
    EXPECT_TRUE(std::filesystem::exists(dir.SettingsFile())); // the close did its writing
    EXPECT_EQ(ReadBytes(dir.AlarmFile()), file);
}
