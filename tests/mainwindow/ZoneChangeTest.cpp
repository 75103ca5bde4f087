// The main window when the machine's time zone changes, on the real files:
// this program runs through tests/support/files/in-zone-namespace.sh, with TZ
// unset and /etc/localtime covering a scratch copy of the UTC zone file
// (DORMIX_ZONE_SCRATCH). The test rewrites the copy with Tokyo's zone, as the
// desktop does when the zone changes; within two seconds the rows show the
// next times on Tokyo's clock and the alarm timer is armed for them.
#include "MainWindowSupport.h"
#include "Unit1.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kSecondZone = "/usr/share/zoneinfo/Asia/Tokyo";
constexpr std::int64_t kSecondOffset = 9 * 3600; // Tokyo has no daylight saving
constexpr std::int64_t kDaySeconds = 86400;

bool SameFile(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::int64_t WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

} // namespace

TEST(MainWindowZone, RowsAndTimerFollowARewrittenZoneFileWithinTwoSeconds) {
    const char* scratch = std::getenv("DORMIX_ZONE_SCRATCH");
    ASSERT_NE(scratch, nullptr) << "run through in-zone-namespace.sh";
    ASSERT_TRUE(SameFile("/etc/localtime", scratch)) << "/etc/localtime does not cover the copy";
    ASSERT_EQ(std::getenv("TZ"), nullptr);

    // Two alarms every day, at 06:00 and 18:00 on the clock.
    TempDir dir;
    const std::vector<int> everyDay{0, 1, 2, 3, 4, 5, 6};
    WriteAlarmFile(dir.AlarmFile(),
                   {{"morning", EncodeDateTime(2003, 3, 1, 6, 0, 0), everyDay, true, ""},
                    {"evening", EncodeDateTime(2003, 3, 1, 18, 0, 0), everyDay, true, ""}});
    TForm1 form(nullptr, dir.Path());
    form.SelectNextAlarm();
    form.ArmPlaybackTimer();
    QTest::qWait(1100); // a modification time apart from the first read

    const std::int64_t changedS = WallSeconds();
    std::filesystem::copy_file(kSecondZone, scratch,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(SameFile("/etc/localtime", scratch));

    // The next times on Tokyo's clock, as instants.
    const std::int64_t tokyoNow = (changedS + kSecondOffset) % kDaySeconds;
    const auto nextAt = [&](std::int64_t timeOfDay) {
        const std::int64_t ahead = (timeOfDay - tokyoNow + kDaySeconds) % kDaySeconds;
        return changedS + (ahead == 0 ? kDaySeconds : ahead);
    };
    const std::int64_t morning = nextAt(6 * 3600);
    const std::int64_t evening = nextAt(18 * 3600);
    const std::int64_t nearest = std::min(morning, evening);
    const auto shown = [&] {
        for (int i = 0; i < 2; ++i) {
            const TAlarm& alarm = *form.AlarmList[static_cast<std::size_t>(i)];
            if (form.clbAlarms->item(i)->text().toStdString() != alarm.GetDisplayText())
                return false;
        }
        return LocalToEpochMs(form.AlarmList[0]->NextTime) / 1000 == morning &&
               LocalToEpochMs(form.AlarmList[1]->NextTime) / 1000 == evening;
    };
    const auto armed = [&] {
        const std::int64_t period = form.TimerPlayback->Interval() / 1000;
        return period >= nearest - changedS - 3 && period <= nearest - changedS + 1;
    };
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() && armed(); }, 2000));
    std::printf("ZONE rows and timer followed after %lld ms\n",
                static_cast<long long>(took.elapsed()));
    EXPECT_TRUE(shown()) << form.clbAlarms->item(0)->text().toStdString() << " / "
                         << form.clbAlarms->item(1)->text().toStdString();
    EXPECT_TRUE(armed()) << form.TimerPlayback->Interval() << " ms";
    EXPECT_EQ(form.NextAlarmIndex(), morning < evening ? 0 : 1);
    EXPECT_TRUE(form.TimerPlayback->Enabled());
}
