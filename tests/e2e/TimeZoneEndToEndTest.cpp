// A change of the machine's time zone while the installed program runs. The
// program runs with TZ unset in a private mount namespace whose /etc/localtime
// is a bind mount of a scratch copy of a zone file; the test rewrites that
// copy with another zone, as the desktop does when the zone changes. The
// machine's own /etc/localtime is never touched.
//
// The armed period is read from outside, as the kernel shows the program's
// boot-time timer under /proc/<pid>/fdinfo: within two seconds it matches
// the alarm's distance in the new local time.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "Probes.h"
#include "TimerFds.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kLocale = "en_GB.UTF-8";
constexpr std::int64_t kDaySeconds = 86400;
// Zones without daylight saving, so their offsets are plain numbers.
constexpr const char* kFirstZone = "/usr/share/zoneinfo/UTC";
constexpr std::int64_t kFirstOffset = 0;
constexpr const char* kSecondZone = "/usr/share/zoneinfo/Asia/Tokyo";
constexpr std::int64_t kSecondOffset = 9 * 3600;

// Seconds from an instant to the next time a zone's clock shows timeOfDay.
std::int64_t SecondsUntil(std::int64_t epochSeconds, std::int64_t offset, std::int64_t timeOfDay) {
    const std::int64_t local = ((epochSeconds + offset) % kDaySeconds + kDaySeconds) % kDaySeconds;
    const std::int64_t ahead = ((timeOfDay - local) % kDaySeconds + kDaySeconds) % kDaySeconds;
    return ahead == 0 ? kDaySeconds : ahead;
}

// The program's alarm timer: its only timer on CLOCK_BOOTTIME.
std::optional<TimerFd> AlarmTimer(pid_t pid) {
    return TimerOnClock(kClockBoottime, std::to_string(pid));
}

// Waits up to `timeout` for the alarm timer's period to satisfy `done`.
std::int64_t WaitForPeriod(pid_t pid, const std::function<bool(std::int64_t)>& done,
                           std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::int64_t period = -1;
    do {
        if (const auto timer = AlarmTimer(pid))
            period = timer->intervalMs;
        if (done(period))
            break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return period;
}

} // namespace

TEST(TimeZoneEndToEnd, RewrittenZoneFileReArmsForTheNewLocalTimeWithinTwoSeconds) {
    ASSERT_TRUE(fs::exists("/etc/localtime")) << "the machine has no /etc/localtime to cover";
    InstalledProgram program({.sinks = 1, .locale = kLocale});
    const std::string zoneFile = program.File("localtime");
    fs::copy_file(kFirstZone, zoneFile);

    // One alarm every day, three hours ahead on the first zone's clock.
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    const std::int64_t startS = WallMs() / 1000;
    const std::int64_t timeOfDay = ((startS + kFirstOffset + 3 * 3600) % kDaySeconds) / 60 * 60;
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(std::make_unique<TAlarm>());
    alarms[0]->Description = "Zone";
    alarms[0]->Time = EncodeDateTime(2003, 3, 1, static_cast<int>(timeOfDay / 3600),
                                     static_cast<int>(timeOfDay / 60 % 60), 0);
    alarms[0]->Days = {true, true, true, true, true, true, true};
    SaveAlarmFile(program.File("Dormis.ini"), alarms);

    const pid_t pid =
        program.X().Spawn({"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                           R"(mount --bind "$1" /etc/localtime && shift && exec env -u TZ "$@")",
                           "sh", zoneFile, program.File("dormix")},
                          program.Environment());
    ASSERT_NE(program.WaitForMainWindow(), 0u) << "no window " << InstalledProgram::Caption();

    // The first tick arms the alarm on the first zone's clock.
    const std::int64_t firstExpected = SecondsUntil(startS, kFirstOffset, timeOfDay);
    const std::int64_t first = WaitForPeriod(
        pid, [](std::int64_t period) { return period > 5000; }, 10s);
    EXPECT_NEAR(static_cast<double>(first) / 1000, static_cast<double>(firstExpected), 8.0);

    // The zone changes: the scratch copy is rewritten in place.
    std::this_thread::sleep_for(1100ms); // a modification time apart from the first read
    const std::int64_t changedS = WallMs() / 1000;
    fs::copy_file(kSecondZone, zoneFile, fs::copy_options::overwrite_existing);
    const std::int64_t expected = SecondsUntil(changedS, kSecondOffset, timeOfDay);
    const std::int64_t changedNs = MonotonicNs();
    const std::int64_t after = WaitForPeriod(
        pid,
        [&](std::int64_t period) {
            return period / 1000 >= expected - 3 && period / 1000 <= expected + 1;
        },
        2s);
    const double tookS = static_cast<double>(MonotonicNs() - changedNs) / 1e9;
    std::printf("ZONE period %lld ms before, %lld ms after (expected %lld s), after %.2f s\n",
                static_cast<long long>(first), static_cast<long long>(after),
                static_cast<long long>(expected), tookS);
    EXPECT_GE(after / 1000, expected - 3) << "not re-armed for the new zone";
    EXPECT_LE(after / 1000, expected + 1) << "not re-armed for the new zone";
    EXPECT_LE(tookS, 2.0);

    program.Close();
    int status = -1;
    for (int i = 0; i < 100 && program.X().Running(pid, &status); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
