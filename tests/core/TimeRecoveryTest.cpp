// A Time text that does not convert under the user's locale: its time of day
// is read anyway, and a text that cannot be read at all is written back
// exactly as it was found.
#include "AlarmFile.h"
#include "DateTime.h"
#include "IniFile.h"
#include "LocaleGuards.h"
#include "TestFiles.h"

#include <optional>

namespace dormix {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::ThreadLocale;
using test::WriteBytes;

// Pins the date to 1899-12-30 so the value holds only a clock time, which is how a recovered time
// of day and a recovered alarm's Time are compared below.
double Clock(int hour, int minute, int second = 0) {
    return EncodeDateTime(1899, 12, 30, hour, minute, second);
}

// Each text is read under its locale, and a case with no expected time must fail. A marker counts
// only when it belongs to the reader's locale, so 下午 gives 13:04:05 under zh_CN but 01:04:05 under
// de_DE. "PMT" is not a marker, and PM does not move an hour already past 12. Texts fail when a
// field is out of range (25, 60), the hour has three digits, the minute has one digit, there are
// four fields, or there is a date alone.
TEST(TimeOfDayRecovery, ReadsTheClockOfForeignTexts) {
    const struct {
        const char* locale; // the reader's
        const char* text;
        std::optional<double> time;
    } cases[] = {
        {"de_DE.UTF-8", "12/30/1899 07:00:00 AM", Clock(7, 0)},
        {"de_DE.UTF-8", "01/15/2024 07:05:09 PM", Clock(19, 5, 9)},
        {"de_DE.UTF-8", "01/15/2024 12:00:01 AM", Clock(0, 0, 1)},
        {"C", "01/15/2024 12:30:00 PM", Clock(12, 30)},
        {"C", "01/15/2024 12:30:00 pm", Clock(12, 30)},
        {"C", "15.01.2024 19:05:09", Clock(19, 5, 9)},
        {"C", " 5.01.2024  7:05:09", Clock(7, 5, 9)},
        {"C", "05.01.2024  1:04:05 PM", Clock(13, 4, 5)},
        {"C", "05.01.2024 13.04.05", Clock(13, 4, 5)},
        {"C", "05. jan. 2024 kl. 13.04 +0000", Clock(13, 4)},
        {"C", "PM 01:04:05", Clock(13, 4, 5)},
        {"C", "7:05", Clock(7, 5)},
        {"C", "07.05 PM", Clock(19, 5)},
        {"C", "13:00:00 PM", Clock(13, 0)},               // no 13 o'clock in the afternoon
        {"C", "01/15/2024 07:05:09 PMT", Clock(7, 5, 9)}, // not a marker
        {"zh_CN.UTF-8", "05/01/2024 01:04:05 下午", Clock(13, 4, 5)},
        {"zh_CN.UTF-8", "2024-01-05 下午 01:04:05", Clock(13, 4, 5)},
        {"de_DE.UTF-8", "05/01/2024 01:04:05 下午", Clock(1, 4, 5)}, // not de_DE's
        // No time of day in these.
        {"C", "", std::nullopt},
        {"C", "soon", std::nullopt},
        {"C", "15.01.2024", std::nullopt},
        {"C", "1.05.24", std::nullopt},
        {"C", "01/15/2024", std::nullopt},
        {"C", "25:00", std::nullopt},
        {"C", "07:60", std::nullopt},
        {"C", "07:00:60", std::nullopt},
        {"C", "123:45", std::nullopt},
        {"C", "07:5", std::nullopt},
        {"C", "07:00:00:00", std::nullopt},
        {"C", "2024.01.05", std::nullopt},
        {"C", "\xff\xfe:\x01", std::nullopt},
    };
    for (const auto& c : cases) {
        ThreadLocale locale(c.locale);
        // A failed read must leave this starting value in place. The second check therefore also
        // catches a failed read that wrote to the output anyway.
        double time = -7;
        const bool read = TryStrToTimeOfDay(c.text, time);
        EXPECT_EQ(read, c.time.has_value()) << c.locale << " '" << c.text << "'";
        EXPECT_EQ(time, c.time.value_or(-7)) << c.locale << " '" << c.text << "'";
    }
}

using AlarmList = std::vector<std::unique_ptr<TAlarm>>;

// Every alarm rings only on Days[3], which the NextTime checks below treat as Wednesday.
AlarmList AlarmsAt(const std::vector<double>& times) {
    AlarmList list;
    for (const double t : times) {
        list.push_back(std::make_unique<TAlarm>());
        list.back()->Time = t;
        list.back()->Days[3] = true;
    }
    return list;
}

const double kNow = EncodeDateTime(2024, 1, 17, 12); // a Wednesday noon

// Times of day of the editor's day: midnight (written as a date alone), the
// first second, morning, noon, after noon, the last second.
const std::vector<double> kTimes = {
    EncodeDateTime(2003, 3, 1),
    EncodeDateTime(2003, 3, 1, 0, 0, 1),
    EncodeDateTime(2003, 3, 1, 7),
    EncodeDateTime(2003, 3, 1, 12),
    EncodeDateTime(2003, 3, 1, 12, 30, 45),
    EncodeDateTime(2003, 3, 1, 13, 14, 15),
    EncodeDateTime(2003, 3, 1, 23, 59, 59),
};

// The US texts do not convert fully under de_DE or C, so only their clocks are read. Because the
// texts are kept, a save reproduces the file byte for byte, and en_US later reads the full dates
// again.
TEST(AlarmFileAcrossLocales, WrittenUnderEnUsReadUnderOthersKeepsEveryTimeOfDay) {
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    {
        ThreadLocale american("en_US.UTF-8");
        SaveAlarmFile(path, AlarmsAt(kTimes));
    }
    const std::string written = ReadBytes(path);
    // The US 12-hour form with its AM marker is what the other two locales fail to read as a whole
    // date.
    ASSERT_NE(written.find("Time=03/01/2003 07:00:00 AM\n"), std::string::npos) << written;
    for (const char* reader : {"de_DE.UTF-8", "C"}) {
        ThreadLocale locale(reader);
        const AlarmList back = LoadAlarmFile(path, kNow);
        ASSERT_EQ(back.size(), kTimes.size()) << reader;
        for (std::size_t i = 0; i < back.size(); ++i) {
            const DateTimeFields f = DecodeDateTime(kTimes[i]);
            // Only the clock survives, so the date becomes 1899-12-30. For 12:30:45 the hour is
            // not below 12, so the alarm is due today, 2024-01-17. For 07:00 it is due a week
            // later, on the 24th.
            EXPECT_EQ(back[i]->Time, Clock(f.hour, f.minute, f.second)) << reader << " " << i;
            // Due on Wednesdays: today from noon on, else next week.
            EXPECT_EQ(back[i]->NextTime,
                      EncodeDateTime(2024, 1, f.hour < 12 ? 24 : 17, f.hour, f.minute, f.second))
                << reader << " alarm " << i;
        }
        // Saved unchanged, the file keeps the texts it had.
        SaveAlarmFile(path, back);
        // The unchanged alarms are written with the texts they were loaded from, not re-formatted
        // in the reader's locale.
        EXPECT_EQ(ReadBytes(path), written) << reader;
    }
    // So the original values come back where they convert again.
    ThreadLocale american("en_US.UTF-8");
    const AlarmList back = LoadAlarmFile(path, kNow);
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i]->Time, kTimes[i]) << i;
}

// The first Time text yields only its clock under de_DE, and the second yields nothing. Once both
// alarms get new times, both are saved in de_DE's own format.
TEST(AlarmFileAcrossLocales, ANewTimeIsWrittenInTheUsersLocale) {
    TempDir dir;
    const std::string path = dir.File("Dormis.ini");
    WriteBytes(path, "[Dormi0]\nTime=01/15/2024 07:05:09 PM\n[Dormi1]\nTime=soon\n");
    ThreadLocale german("de_DE.UTF-8");
    AlarmList list = LoadAlarmFile(path, kNow);
    ASSERT_EQ(list.size(), 2u);
    list[0]->Time = EncodeDateTime(2003, 3, 1, 6, 30);
    list[1]->Time = EncodeDateTime(2003, 3, 1, 6, 45);
    SaveAlarmFile(path, list);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Dormi0", "Time", ""), "01.03.2003 06:30:00");
    EXPECT_EQ(ini.ReadString("Dormi1", "Time", ""), "01.03.2003 06:45:00");
}

// None of these texts yields even a clock. The alarm loads with Time 0.0, its text is kept as
// TimeText, and a save writes that text back unchanged. One text is a 2047-character line.
TEST(AlarmFileAcrossLocales, AnUnreadableTimeIsWrittenBackAsItWasFound) {
    const std::string texts[] = {
        "soon",
        "",
        "25:61",
        "\xff\xfe\x01",
        "  07 o'clock",
        "2024年一月05日 十三時四分五秒",
        std::string(2047, '9'),
    };
    for (const std::string& text : texts) {
        TempDir dir;
        const std::string path = dir.File("Dormis.ini");
        // The file uses CRLF line ends and the full key order, so the first section of the saved
        // file must match it byte for byte.
        const std::string file = "[Dormi0]\r\nDescription=Odd\r\nTime=" + text +
                                 "\r\nEnabled=1\r\nSunday=0\r\nMonday=0\r\nTuesday=0\r\n"
                                 "Wednesday=1\r\nThursday=0\r\nFriday=0\r\nSaturday=0\r\n"
                                 "SoundFile=/s/a.wav\r\n";
        WriteBytes(path, file);
        ThreadLocale locale("C");
        AlarmList list = LoadAlarmFile(path, kNow);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->Time, 0.0) << text; // rings at midnight, as before
        ASSERT_TRUE(list[0]->TimeText) << text;
        EXPECT_EQ(*list[0]->TimeText, text);
        // A copy (the duplicate command) keeps it as well.
        TAlarm copy;
        // The alarm is copied twice, first into a stack alarm and then into a new list entry.
        // CopyFrom must carry TimeText both times, because the [Dormi1] section must show the same
        // Time text.
        copy.CopyFrom(*list[0]);
        list.push_back(std::make_unique<TAlarm>());
        list.back()->CopyFrom(copy);
        SaveAlarmFile(path, list);
        const std::string saved = ReadBytes(path);
        EXPECT_EQ(saved.substr(0, file.size()), file) << text;
        EXPECT_NE(saved.find("[Dormi1]\r\nDescription=Odd\r\nTime=" + text + "\r\n"),
                  std::string::npos)
            << saved;
    }
}

} // namespace
} // namespace dormix
