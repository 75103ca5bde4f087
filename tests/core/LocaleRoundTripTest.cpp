// Every installed locale (Debian's locales-all: about 500, with blank-padded
// fields, eras, native digits and AM/PM texts of every kind): what the program
// writes reads back to the same whole second, and an alarm file written and
// read under the locale keeps every alarm's time. Each locale is made the
// thread's own for a moment, so the whole set runs in one process.
#include "AlarmFile.h"
#include "DateTime.h"
#include "IniFile.h"
#include "InstalledLocales.h"
#include "LocaleGuards.h"
#include "TestFiles.h"

#include <filesystem>
#include <optional>

namespace dormix {
namespace {

using test::InstalledLocales;
using test::TempDir;
using test::ThreadLocale;

struct Value {
    const char* what;
    int year, month, day, hour = 0, minute = 0, second = 0;
    double value() const { return EncodeDateTime(year, month, day, hour, minute, second); }
};

// Dates before and after 2000 within the years a two-digit year names
// (1969..2068), midnight, noon, the second before midnight, single-digit
// days, months and hours.
const Value kValues[] = {
    {.what = "midnight after 2000", .year = 2024, .month = 1, .day = 5},
    {.what = "noon before 2000", .year = 1999, .month = 12, .day = 31, .hour = 12},
    {.what = "second before midnight",
     .year = 2003,
     .month = 3,
     .day = 1,
     .hour = 23,
     .minute = 59,
     .second = 59},
    {.what = "second after midnight", .year = 2024, .month = 11, .day = 25, .second = 1},
    {.what = "single digits",
     .year = 2001,
     .month = 2,
     .day = 3,
     .hour = 4,
     .minute = 5,
     .second = 6},
    {.what = "afternoon", .year = 1987, .month = 9, .day = 9, .hour = 13, .minute = 4, .second = 5},
    {.what = "the editor's day",
     .year = 2003,
     .month = 3,
     .day = 1,
     .hour = 15,
     .minute = 52,
     .second = 32},
    {.what = "leap day", .year = 2024, .month = 2, .day = 29, .hour = 9, .minute = 9, .second = 9},
    {.what = "1969", .year = 1969, .month = 7, .day = 20, .hour = 20, .minute = 17, .second = 40},
    {.what = "second before noon",
     .year = 1985,
     .month = 10,
     .day = 10,
     .hour = 11,
     .minute = 59,
     .second = 59},
    {.what = "second after noon", .year = 2012, .month = 8, .day = 8, .hour = 12, .second = 1},
    {.what = "half past midnight", .year = 2050, .month = 6, .day = 15, .minute = 30},
};

std::vector<std::string> AllLocales() {
    const std::vector<std::string> names = InstalledLocales();
    EXPECT_GT(names.size(), 400u)
        << "Debian's locales-all is missing (scripts/install-deps.sh --test)";
    return names;
}

TEST(EveryLocale, WrittenTextsReadBackToTheSameSecond) {
    for (const std::string& name : AllLocales()) {
        ThreadLocale locale(name.c_str());
        for (const Value& v : kValues) {
            const std::string text = DateTimeToStr(v.value());
            double back = -1;
            const bool read = TryStrToDateTime(text, back);
            EXPECT_TRUE(read && back == v.value())
                << name << ", " << v.what << ": '" << text << "' read " << read << " as "
                << DateTimeToStr(back);
            EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << name;
            // The list line shows the time the file holds.
            if (v.hour + v.minute + v.second != 0) {
                const std::string time = TimeToStr(v.value());
                EXPECT_TRUE(text.size() > time.size() &&
                            text.compare(text.size() - time.size(), time.size(), time) == 0)
                    << name << ": '" << text << "' ends in '" << time << "'";
            }
        }
    }
}

TEST(EveryLocale, AnAlarmFileKeepsEveryAlarmsTime) {
    // Real files, on a memory file system where there is one: five hundred
    // flushed saves on a disk take seconds.
    const bool shm = std::filesystem::is_directory("/dev/shm");
    TempDir dir(shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
    const std::string path = dir.File("Dormis.ini");
    const double now = EncodeDateTime(2024, 1, 17, 12);
    for (const std::string& name : AllLocales()) {
        ThreadLocale locale(name.c_str());
        std::vector<std::unique_ptr<TAlarm>> alarms;
        for (const Value& v : kValues) {
            alarms.push_back(std::make_unique<TAlarm>());
            alarms.back()->Time = v.value();
        }
        std::filesystem::remove(path);
        SaveAlarmFile(path, alarms);
        const auto back = LoadAlarmFile(path, now);
        ASSERT_EQ(back.size(), alarms.size()) << name;
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i]->Time, alarms[i]->Time)
                << name << ", " << kValues[i].what << ": "
                << TIniFile(path).ReadString(AlarmSectionName(static_cast<int>(i)), "Time", "");
            EXPECT_FALSE(back[i]->TimeText) << name << ", " << kValues[i].what;
        }
    }
}

// Where a locale's own format would lose something, the nearest format that
// keeps it is written; a value the own format keeps whole is written in it,
// and the locale's own texts are still read.
TEST(EveryLocale, LocalesWhoseOwnFormatsLoseTheTime) {
    const double afternoon = EncodeDateTime(2024, 1, 5, 13, 4, 5);
    const double morning = EncodeDateTime(1999, 12, 31, 7);
    const struct {
        const char* locale;
        double value;
        const char* written;
        const char* why;
    } cases[] = {
        {"bg_BG.UTF-8", morning, "31.12.1999  7:00:00", "blank-padded hours are kept"},
        {"bg_BG.UTF-8", EncodeDateTime(2024, 1, 5, 7), " 5.01.2024  7:00:00",
         "blank-padded day and hours are kept"},
        {"aa_DJ.UTF-8", afternoon, "05.01.2024  1:04:05 carra", "blank-padded 12-hour clock"},
        {"hy_AM", afternoon, "01/05/24 13:04:05 ", "no AM/PM texts: 24-hour"},
        {"sm_WS", afternoon, "05/01/2024 13:04:05 ", "no AM/PM texts: 24-hour"},
        {"ms_MY.UTF-8", afternoon, "Jumaat 05 Jan 2024 13:04:05  UTC", "no AM/PM texts: 24-hour"},
        {"gd_GB.UTF-8", afternoon, "05/01/24 01:04:05 f", "%r without a 12-hour format"},
        {"ff_SN", afternoon, "05/01/2024 13:04:05", "%R has no seconds"},
        {"nb_NO.UTF-8", afternoon, "05. jan. 2024 kl. 13.04.05 +0000", "no seconds"},
        {"nn_NO.UTF-8", afternoon, "05. jan. 2024 kl. 13.04.05 +0000", "no seconds"},
        // A value the locale's own format reads back exactly is written in it.
        {"ff_SN", EncodeDateTime(2024, 1, 5, 13, 4), "05/01/2024 13:04", "a whole minute"},
        {"nb_NO.UTF-8", EncodeDateTime(2024, 1, 5, 13, 4), "05. jan. 2024 kl. 13.04 +0000",
         "a whole minute"},
        {"nn_NO.UTF-8", EncodeDateTime(2024, 1, 5, 7), "05. jan. 2024 kl. 07.00 +0000",
         "a whole minute"},
        {"ff_SN", EncodeDateTime(2024, 1, 5), "05/01/2024", "a date alone"},
        {"lzh_TW", afternoon, "2024年一月05日 13時04分05秒",
         "native digits that strptime cannot read"},
    };
    for (const auto& c : cases) {
        ThreadLocale locale(c.locale);
        EXPECT_EQ(DateTimeToStr(c.value), c.written) << c.locale << ": " << c.why;
    }
    const struct {
        const char* locale;
        const char* text;
        double value;
    } own[] = {
        {"nb_NO.UTF-8", "05. jan. 2024 kl. 13.04 +0000", EncodeDateTime(2024, 1, 5, 13, 4)},
        {"ff_SN", "05/01/2024 13:04", EncodeDateTime(2024, 1, 5, 13, 4)},
    };
    for (const auto& c : own) {
        ThreadLocale locale(c.locale);
        double back = 0;
        EXPECT_TRUE(TryStrToDateTime(c.text, back)) << c.locale;
        EXPECT_EQ(back, c.value) << c.locale;
    }
}

} // namespace
} // namespace dormix
