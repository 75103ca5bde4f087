// The alarm file on real files: numbering, what is kept, exact layout, and a
// save that cannot write.
#include "AlarmFile.h"
#include "Exception.h"
#include "FileCapabilities.h"
#include "IniFile.h"
#include "LocaleGuards.h"
#include "TestFiles.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dormix {
namespace {

using test::DropFileCapabilities;
using test::ReadBytes;
using test::TempDir;
using test::ThreadLocale;
using test::WriteBytes;

using AlarmList = std::vector<std::unique_ptr<TAlarm>>;

// Every load uses this fixed now, so NextTime results are fixed too. A Monday and Wednesday alarm
// at 07:00 comes out as Monday 22 January 07:00, because Wednesday's own 07:00 has passed by noon.
const double kNow = EncodeDateTime(2024, 1, 17, 12); // a Wednesday noon

// Builds a heap alarm of the kind the list holds. Day numbers index Days from Sunday as 0, so {1,
// 3} flags Monday and Wednesday, and unlisted days keep the constructor's value.
std::unique_ptr<TAlarm> NewAlarm(const std::string& description, double time,
                                 std::initializer_list<int> days, bool enabled,
                                 const std::string& sound) {
    auto a = std::make_unique<TAlarm>();
    a->Description = description;
    a->Time = time;
    for (const int d : days)
        a->Days[static_cast<std::size_t>(d)] = true;
    a->Enabled = enabled;
    a->SoundFile = sound;
    return a;
}

// Raw text of one numbered section whose time has no date and whose only day key is Monday. The
// description also names the sound, so "A" gives /s/A.wav.
std::string Section(int i, const std::string& description) {
    return "[Dormi" + std::to_string(i) + "]\nDescription=" + description +
           "\nTime=07:30:00\nEnabled=1\nMonday=1\nSoundFile=/s/" + description + ".wav\n";
}

// Collects descriptions in list order, so one comparison checks both which alarms loaded and in
// what order.
std::vector<std::string> Descriptions(const AlarmList& list) {
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back(a->Description);
    return out;
}

// A file that does not exist is not an error: the load gives an empty list.
TEST(AlarmFile, MissingFileLoadsNothing) {
    TempDir dir;
    EXPECT_TRUE(LoadAlarmFile(dir.File("Dormis.ini"), kNow).empty());
}

TEST(AlarmFile, ExampleSectionIsWrittenExactly) {
    // The locale decides how dates are written; under en_GB, 1 March 2003 is written 01/03/03.
    ThreadLocale locale("en_GB.UTF-8");
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    AlarmList list;
    list.push_back(NewAlarm("Wake up", EncodeDateTime(2003, 3, 1, 7), {1, 3}, true,
                            "/opt/dormix/Sounds/ding.wav"));
    // A midnight time is written as the date alone, and empty strings are still written as keys
    // with no value.
    list.push_back(NewAlarm("", EncodeDateTime(2003, 3, 1), {}, false, ""));
    SaveAlarmFile(path, list);
    // Sections are numbered from 0 in list order, every key is written, and the seven days run
    // from Sunday to Saturday.
    EXPECT_EQ(ReadBytes(path), "[Dormi0]\n"
                               "Description=Wake up\n"
                               "Time=01/03/03 07:00:00\n"
                               "Enabled=1\n"
                               "Sunday=0\n"
                               "Monday=1\n"
                               "Tuesday=0\n"
                               "Wednesday=1\n"
                               "Thursday=0\n"
                               "Friday=0\n"
                               "Saturday=0\n"
                               "SoundFile=/opt/dormix/Sounds/ding.wav\n"
                               "[Dormi1]\n"
                               "Description=\n"
                               "Time=01/03/03\n"
                               "Enabled=0\n"
                               "Sunday=0\n"
                               "Monday=0\n"
                               "Tuesday=0\n"
                               "Wednesday=0\n"
                               "Thursday=0\n"
                               "Friday=0\n"
                               "Saturday=0\n"
                               "SoundFile=\n");
    // Loading under the same locale restores each saved field; only NextTime is computed fresh.
    const AlarmList back = LoadAlarmFile(path, kNow);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->Description, "Wake up");
    EXPECT_EQ(back[0]->Time, EncodeDateTime(2003, 3, 1, 7));
    EXPECT_TRUE(back[0]->Enabled);
    EXPECT_EQ(back[0]->Days, (std::array<bool, 7>{false, true, false, true, false, false, false}));
    EXPECT_EQ(back[0]->SoundFile, "/opt/dormix/Sounds/ding.wav");
    EXPECT_EQ(back[0]->NextTime, EncodeDateTime(2024, 1, 22, 7)); // computed on load
    EXPECT_EQ(back[1]->Description, "");
    EXPECT_EQ(back[1]->Time, EncodeDateTime(2003, 3, 1)); // date alone, 00:00
    EXPECT_FALSE(back[1]->Enabled);
    EXPECT_EQ(back[1]->SoundFile, "");
    // A disabled alarm is not scheduled, so its NextTime stays 0.
    EXPECT_EQ(back[1]->NextTime, 0.0);
}

TEST(AlarmFile, GapsAreSkippedAndSaveRenumbers) {
    // The C locale writes dates as month/day/year, so day zero is written 12/30/99.
    ThreadLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    // Dormi9 has no keys and [Other] is foreign; both, and the comment, must come through the save
    // byte for byte.
    const std::string header = "; my alarms\n[Dormi9]\n\n[Other]\nkeep=me\n";
    // The load ignores Dormi1000 and Dormi01, and this tail checks that the save leaves them alone
    // too.
    const std::string tail = "[Dormi1000]\nDescription=Beyond\n"
                             "[Dormi01]\nDescription=Leading zero\n";
    WriteBytes(path,
               header + Section(7, "C") + Section(0, "A") + "; between\n" + Section(5, "B") + tail);
    // Sections load in order of their number (0, 5, 7), not in file order, which gives A, B, C.
    AlarmList list = LoadAlarmFile(path, kNow);
    EXPECT_EQ(Descriptions(list), (std::vector<std::string>{"A", "B", "C"}));
    for (const auto& a : list) {
        // A time with no date lands on day zero. With Monday flagged and now Wednesday noon, the
        // next time is Monday 22 January 07:30.
        EXPECT_EQ(a->Time, EncodeDateTime(1899, 12, 30, 7, 30));
        EXPECT_EQ(a->NextTime, EncodeDateTime(2024, 1, 22, 7, 30));
    }
    SaveAlarmFile(path, list);
    // Dormi0 is rewritten in place, 1 and 2 are new at the end; 5 and 7 are
    // gone; the key-less header, 1000, 01, comments and foreign sections stay.
    const std::string expectedSection0 =
        "[Dormi0]\nDescription=A\nTime=12/30/99 07:30:00\nEnabled=1\n"
        "Monday=1\nSoundFile=/s/A.wav\nSunday=0\nTuesday=0\n"
        "Wednesday=0\nThursday=0\nFriday=0\nSaturday=0\n"
        "; between\n";
    const std::string saved = ReadBytes(path);
    // The reused section keeps its own key order. Day keys the file lacked are added after
    // SoundFile, and the comment that followed the section stays in place.
    EXPECT_EQ(saved.substr(0, header.size() + expectedSection0.size()), header + expectedSection0);
    EXPECT_NE(saved.find(tail), std::string::npos);
    EXPECT_EQ(saved.find("[Dormi5]"), std::string::npos);
    EXPECT_EQ(saved.find("[Dormi7]"), std::string::npos);
    // The added sections are checked through the ini reader rather than at exact byte positions.
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Dormi1", "Description", "?"), "B");
    EXPECT_EQ(ini.ReadString("Dormi2", "Description", "?"), "C");
    EXPECT_EQ(ini.ReadString("Dormi2", "Time", "?"), "12/30/99 07:30:00");
    EXPECT_EQ(Descriptions(LoadAlarmFile(path, kNow)), (std::vector<std::string>{"A", "B", "C"}));

    // Saving an empty list erases every numbered section that has keys.
    SaveAlarmFile(path, {});
    // Only the key-less header and the tail remain, so the save added nothing of its own.
    EXPECT_EQ(ReadBytes(path), header + tail);
}

// A key the alarm does not own survives when its section is reused, and the keys it does own are
// updated where they stand.
TEST(AlarmFile, ForeignKeysInAReusedSectionStay) {
    ThreadLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    WriteBytes(path, "[Dormi0]\nColour=red\nDescription=Old\nEnabled=0\n");
    AlarmList list;
    // 0.25 is 06:00 on day zero, and day 0 flags Sunday.
    list.push_back(NewAlarm("New", 0.25, {0}, true, "/x.wav"));
    SaveAlarmFile(path, list);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Dormi0", "Colour", "?"), "red");
    EXPECT_EQ(ini.ReadString("Dormi0", "Description", "?"), "New");
    EXPECT_TRUE(ini.ReadBool("Dormi0", "Enabled", false));
    // rfind starting at position 0 tests that the file begins with exactly this text.
    EXPECT_EQ(ReadBytes(path).rfind("[Dormi0]\nColour=red\nDescription=New\nEnabled=1\n", 0), 0u);
}

TEST(AlarmFile, MissingAndOddValuesFallBack) {
    ThreadLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    // Dormi0 has only a description, Dormi1 has no description but odd values, and Dormi2 has
    // every value empty.
    WriteBytes(path, "[Dormi0]\nDescription=Only a name\n"
                     "[Dormi1]\nEnabled=5\nSunday=0x1\nMonday=yes\nTime=31.12.2023 07:00:00\n"
                     "[Dormi2]\nDescription=\nEnabled=\nTime=\nSoundFile=\n");
    const AlarmList list = LoadAlarmFile(path, kNow);
    ASSERT_EQ(list.size(), 3u);
    const TAlarm& only = *list[0];
    EXPECT_EQ(only.Description, "Only a name");
    // Missing keys give 0, disabled, no days and no sound. Because the alarm is disabled, NextTime
    // is 0 and the list line ends with "not scheduled".
    EXPECT_EQ(only.Time, 0.0);
    EXPECT_FALSE(only.Enabled);
    EXPECT_EQ(only.Days, (std::array<bool, 7>{}));
    EXPECT_EQ(only.SoundFile, "");
    EXPECT_EQ(only.NextTime, 0.0);
    EXPECT_EQ(only.GetDisplayText(),
              "Only a name;   due 00:00:00 on smtwtfs;   sound = ;   not scheduled");
    const TAlarm& odd = *list[1];
    // A missing description gives this fixed text, unlike the empty value in Dormi2, which stays
    // empty.
    EXPECT_EQ(odd.Description, "Description Read Error");
    // Any nonzero number enables the alarm. For the days, 0x1 reads as true and yes reads as
    // false.
    EXPECT_TRUE(odd.Enabled);
    EXPECT_TRUE(odd.Days[0]);
    EXPECT_FALSE(odd.Days[1]);
    // Written under another locale: does not convert, but keeps its time of day.
    EXPECT_EQ(odd.Time, EncodeDateTime(1899, 12, 30, 7));
    // Only Sunday is flagged, so from Wednesday noon the next time is Sunday 21 January 07:00.
    EXPECT_EQ(odd.NextTime, EncodeDateTime(2024, 1, 21, 7));
    const TAlarm& empty = *list[2];
    EXPECT_EQ(empty.Description, "");
    // Empty values give an empty description and a disabled alarm.
    EXPECT_FALSE(empty.Enabled);
}

TEST(AlarmFile, MillisecondsDoNotSurviveAndLocaleChangesKeepTheTimeOfDay) {
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    AlarmList list;
    // The time is 800 milliseconds past 07:00; only whole seconds reach the file.
    list.push_back(NewAlarm("x", EncodeDateTime(2003, 3, 1, 7, 0, 0, 800), {3}, true, ""));
    {
        // Saved and loaded under the same locale, the date converts back and only the milliseconds
        // are lost.
        ThreadLocale locale("de_DE.UTF-8");
        SaveAlarmFile(path, list);
        const AlarmList back = LoadAlarmFile(path, kNow);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]->Time, EncodeDateTime(2003, 3, 1, 7));
    }
    // Under en_US, the date written under de_DE does not parse, yet its time of day is kept.
    ThreadLocale locale("en_US.UTF-8");
    const AlarmList back = LoadAlarmFile(path, kNow);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->Time, EncodeDateTime(1899, 12, 30, 7)); // the date does not convert
}

// Loading stops after Dormi999, so of 1002 saved alarms only 1000 come back, the last being a999.
TEST(AlarmFile, MoreThanAThousandAlarms) {
    ThreadLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    AlarmList list;
    for (int i = 0; i < 1002; ++i)
        list.push_back(NewAlarm("a" + std::to_string(i), 0.5, {1}, true, ""));
    SaveAlarmFile(path, list);
    const AlarmList back = LoadAlarmFile(path, kNow);
    ASSERT_EQ(back.size(), 1000u);
    EXPECT_EQ(back.back()->Description, "a999");
    // Saving two alarms removes Dormi2 through Dormi999, while Dormi1000 and Dormi1001 stay in the
    // file untouched.
    list.resize(2);
    SaveAlarmFile(path, list);
    const TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("Dormi2"));
    EXPECT_FALSE(ini.SectionExists("Dormi999"));
    EXPECT_EQ(ini.ReadString("Dormi1000", "Description", "?"), "a1000");
    EXPECT_EQ(ini.ReadString("Dormi1001", "Description", "?"), "a1001");
}

TEST(AlarmFile, SaveIntoReadOnlyFolderFailsAndKeepsTheOldFile) {
    ThreadLocale locale("C");
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    // The CRLF line ending in the old file means any rewrite, even an identical one, would fail
    // the byte check below.
    const std::string old = "; old file\r\n" + Section(3, "Old");
    WriteBytes(path, old);
    AlarmList list;
    list.push_back(NewAlarm("New", 0.5, {1}, true, "/n.wav"));
    // A folder with no write permission refuses any new file, including a temporary file for the
    // save.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);

    // The save runs in a child process without the permission-override
    // capabilities (root in CI has them); the child reports through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        // Exit codes tell the parent which step failed: 10 when capabilities could not be dropped,
        // 11 when the folder still accepts a new file, 12 when the message did not fully reach the
        // pipe.
        if (!DropFileCapabilities())
            _exit(10);
        // Creating a probe file proves the folder refuses writes before the save is tried.
        const std::string probe = dir.File("probe");
        const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            _exit(11); // the folder is not read-only for this process
        std::string message;
        // Every outcome is turned into text so the parent can compare it with the expected
        // message.
        try {
            SaveAlarmFile(path, list);
            message = "<no exception>";
        } catch (const Exception& e) {
            message = e.Message();
        } catch (...) {
            message = "<other exception>";
        }
        const ssize_t written = write(fds[1], message.data(), message.size());
        // _exit ends the child without unwinding, so the copied TempDir destructor and the test
        // framework's exit handlers do not run in the child.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 12);
    }
    // The parent closes its write end so that read sees end of file once the child exits.
    close(fds[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    // Reads until end of file, since the message may arrive in more than one piece.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Permission is restored before any ASSERT can return early, so the directory can still be
    // removed afterwards.
    chmod(dir.Path().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: capset failed, 11: folder still writable";
    EXPECT_EQ(message, "Unable to write to " + path);
    EXPECT_EQ(ReadBytes(path), old);
    // Only the alarm file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left behind";
}

// A regular file where the folder should be makes the save fail with the same message.
TEST(AlarmFile, SaveWhereTheFolderIsAFileFails) {
    TempDir dir;
    const std::string blocker = dir.File("not-a-folder");
    WriteBytes(blocker, "x");
    AlarmList list;
    list.push_back(NewAlarm("New", 0.5, {1}, true, "/n.wav"));
    const std::string path = blocker + "/Dormis.ini";
    try {
        SaveAlarmFile(path, list);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
}

} // namespace
} // namespace dormix
