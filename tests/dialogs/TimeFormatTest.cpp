// The time picker's display format from the locale's long time format, in
// every installed locale.
#include "Aoptions.h"
#include "DialogTestSupport.h"
#include "InstalledLocales.h"
#include "LocaleGuards.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using dormix::test::ThreadLocale;

TEST(TimeFormat, StrftimeFieldsBecomeQtFields) {
    struct Case {
        const char* strftime;
        const char* qt;
    };
    const std::vector<Case> cases = {
        {"%H:%M:%S", "HH:mm:ss"},
        {"%T", "HH:mm:ss"},
        {"%r", "hh:mm:ss AP"},
        {"%I:%M:%S %p", "hh:mm:ss AP"},
        {"%l:%M:%S %P", "h:mm:ss ap"},
        {"%k.%M.%S", "H.mm.ss"},
        {"%R", "HH:mm"},
        {"%OH:%OM:%OS", "HH:mm:ss"},
        {"%Hh%M", "HH'h'mm"},
        {"%H:%M:%S %Z", "HH:mm:ss "},
        {"%p %I時%M分%S秒", "AP hh'時'mm'分'ss'秒'"},
        {"%H o'clock", "HH' o''clock'"},
        {"100%%", "100%"},
        {"", "HH:mm:ss"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtTimeFormat(c.strftime).toStdString(), c.qt) << c.strftime;
    // %r follows the locale's own 12-hour format.
    EXPECT_EQ(QtTimeFormat("%r", "%I.%M.%S %p").toStdString(), "hh.mm.ss AP");
    // A 12-hour format that names %r again does not loop.
    EXPECT_EQ(QtTimeFormat("%r", "%r").toStdString(), "hh:mm:ss AP");
}

TEST(TimeFormat, ThePickerShowsTheLocalesLongTimeFormat) {
    struct Case {
        const char* locale;
        const char* format;
        const char* text; // 15:52:32 in the C locale's AM/PM words
    };
    const std::vector<Case> cases = {
        {"C", "HH:mm:ss", "15:52:32"},
        {"en_GB.UTF-8", "HH:mm:ss", "15:52:32"},
        {"en_US.UTF-8", "hh:mm:ss AP", "03:52:32 PM"},
        {"de_DE.UTF-8", "HH:mm:ss", "15:52:32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ThreadLocale scoped(c.locale, LC_TIME_MASK);
        ASSERT_TRUE(scoped.Ok()) << "locale not installed";
        TAlarmOptions dialog;
        EXPECT_EQ(dialog.DTPTime->displayFormat().toStdString(), c.format);
        dialog.DTPTime->setLocale(QLocale::c());
        EXPECT_EQ(dialog.DTPTime->text().toStdString(), c.text);
    }
}

// Every installed locale's long time format, one dialog for each picker format
// they give: the picker shows a set time readably and OK gives it back
// unchanged.
TEST(TimeFormat, EveryLocalesTimeFieldShowsTheTimeAndGivesItBack) {
    std::map<std::string, std::string> formats; // picker format -> a locale giving it
    for (const std::string& name : dormix::test::InstalledLocales()) {
        ThreadLocale locale(name.c_str());
        formats.emplace(LocaleQtTimeFormat().toStdString(), name);
    }
    const QTime times[] = {{0, 0, 0},  {0, 0, 1},    {1, 2, 3},    {11, 59, 59},
                           {12, 0, 0}, {12, 30, 45}, {13, 14, 15}, {23, 59, 59}};
    for (const auto& [format, name] : formats) {
        SCOPED_TRACE(name + ": " + format);
        ThreadLocale locale(name.c_str());
        TAlarmOptions dialog;
        ASSERT_EQ(dialog.DTPTime->displayFormat().toStdString(), format);
        dialog.DTPTime->setLocale(QLocale::c()); // AM/PM as the C locale writes them
        for (const QTime& time : times) {
            dormix::TAlarm alarm;
            alarm.Time =
                dormix::EncodeDateTime(2024, 7, 15, time.hour(), time.minute(), time.second());
            dialog.Alarm = &alarm;
            QString shown;
            const int result = dormix::test::ExecWith(dialog, [&] {
                shown = dialog.DTPTime->text();
                dialog.BitBtn1->click();
            });
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(QTime::fromString(shown, dialog.DTPTime->displayFormat()), time)
                << "shown as '" << shown.toStdString() << "'";
            EXPECT_EQ(alarm.Time,
                      dormix::EncodeDateTime(2003, 3, 1, time.hour(), time.minute(), time.second()))
                << time.toString().toStdString();
        }
    }
}
