// TClockWatch on real kernel objects: the step timer as the kernel holds it,
// its expiry path, and the zone watch on real files in a private folder
// standing in for /etc (the machine's own files are never touched).
//
// The kernel cancels the step timer only when the machine's clock is set,
// which a test must not do; the expiry that shares its path is driven
// instead, by re-arming the watch's own descriptor a moment ahead, and steps
// of every size through a step source the test sets by hand.
#include "ClockWatch.h"
#include "ManualClockSteps.h"
#include "TestFiles.h"
#include "TimerFds.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dormix::test::ManualClockSteps;
using dormix::test::ReadBytes;
using dormix::test::TempDir;
using dormix::test::TimerFd;
using dormix::test::TimerFds;
using dormix::test::WriteBytes;

namespace {

constexpr const char* kZoneInfo = "/usr/share/zoneinfo/";

// The watch's step timer as the kernel holds it.
TimerFd StepTimer(const TClockWatch& watch) {
    for (const TimerFd& timer : TimerFds())
        if (timer.fd == watch.StepDescriptor())
            return timer;
    ADD_FAILURE() << "no step timer";
    return {};
}

constexpr std::int64_t kFortyYearsMs = 40LL * 365 * 86400 * 1000;

// Runs the event loop until the spy has count signals or ms have passed.
bool WaitFor(const QSignalSpy& spy, int count, int ms) {
    return QTest::qWaitFor([&] { return spy.count() >= count; }, ms);
}

TEST(ClockWatch, StepTimerIsAWallClockTimerCancelledWhenTheClockIsSet) {
    TClockWatch watch(nullptr);
    ASSERT_GE(watch.StepDescriptor(), 0);
    const TimerFd timer = StepTimer(watch);
    EXPECT_EQ(timer.clockId, 0); // CLOCK_REALTIME
    // TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET
    EXPECT_EQ(timer.settimeFlags, "03");
    // Armed far ahead, once: it is not meant to expire.
    EXPECT_GT(timer.valueMs, kFortyYearsMs);
    EXPECT_EQ(timer.intervalMs, 0);
}

TEST(ClockWatch, ExpiryCountsAsAStepAndTheTimerIsArmedFarAheadAgain) {
    TClockWatch watch(nullptr);
    QSignalSpy stepped(&watch, &TClockWatch::ClockStepped);
    QSignalSpy zone(&watch, &TClockWatch::ZoneChanged);
    const int fd = watch.StepDescriptor();
    ASSERT_GE(fd, 0);

    // The wall-clock mark 50 ms from now, as a clock set past the far mark
    // would make it.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec soon{};
    soon.it_value = now;
    soon.it_value.tv_nsec += 50'000'000;
    if (soon.it_value.tv_nsec >= 1'000'000'000) {
        soon.it_value.tv_sec += 1;
        soon.it_value.tv_nsec -= 1'000'000'000;
    }
    ASSERT_EQ(timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &soon, nullptr), 0);

    ASSERT_TRUE(WaitFor(stepped, 1, 2000));
    EXPECT_EQ(StepTimer(watch).settimeFlags, "03");
    EXPECT_GT(StepTimer(watch).valueMs, kFortyYearsMs);
    QTest::qWait(200);
    EXPECT_EQ(stepped.count(), 1);
    EXPECT_EQ(zone.count(), 0);
}

struct StepCase {
    const char* name;
    std::vector<long long> stepsMs; // one after another, each waited for
    int told;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class ClockSteps : public ::testing::TestWithParam<StepCase> {};

// Some machines' time synchronisation steps the wall clock by fractions of a
// millisecond many times a second. Such steps are not told, nor is a drift
// made of many of them; a step of a second or more, either way, is. The
// source is armed again after every step, told or not.
TEST_P(ClockSteps, OnlyThoseOfASecondOrMoreAreTold) {
    const StepCase& c = GetParam();
    auto source = std::make_unique<ManualClockSteps>();
    ManualClockSteps& steps = *source;
    TClockWatch watch(nullptr, "/etc/localtime", std::move(source));
    QSignalSpy stepped(&watch, &TClockWatch::ClockStepped);
    ASSERT_EQ(steps.Arms(), 1);

    for (std::size_t i = 0; i < c.stepsMs.size(); ++i) {
        steps.Step(c.stepsMs[i]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Reads() == static_cast<int>(i) + 1; }, 5000))
            << "step " << i << " was not read";
        EXPECT_EQ(steps.Arms(), static_cast<int>(i) + 2);
    }
    EXPECT_EQ(stepped.count(), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClockSteps,
    ::testing::Values(StepCase{"HalfASecond", {500}, 0},
                      StepCase{"SubMillisecondSteps", {0, 0, 1, 0, -1}, 0},
                      StepCase{"DriftOfSmallStepsPastASecond", {400, 400, 400, 400}, 0},
                      StepCase{"JustUnderASecondBack", {-999}, 0}, StepCase{"ASecond", {1000}, 1},
                      StepCase{"SmallThenLargeBack", {300, -1500, 200}, 1},
                      StepCase{"AnHourForwardAndBack", {3600000, -3600000}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A private folder with a zone file "localtime" (a copy of UTC, or a link to
// a copy), watched as the program watches /etc/localtime.
struct ZoneCase {
    const char* name;
    bool link; // "localtime" is a link to a zone file in the folder
    // Changes the folder; "other" is the bytes of another zone.
    std::function<void(const TempDir&, const std::string& other)> change;
    bool changed;
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.name;
}

class ZoneWatch : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneWatch, ToldOnceTheZoneFileIsWritten) {
    const ZoneCase& c = GetParam();
    const std::string utc = ReadBytes(std::string(kZoneInfo) + "UTC");
    const std::string tokyo = ReadBytes(std::string(kZoneInfo) + "Asia/Tokyo");
    const std::string berlin = ReadBytes(std::string(kZoneInfo) + "Europe/Berlin");
    ASSERT_FALSE(utc.empty() || tokyo.empty() || berlin.empty()) << "tzdata is not installed";
    TempDir dir;
    const std::string zone = dir.File("localtime");
    if (c.link) {
        WriteBytes(dir.File("UTC"), utc);
        fs::create_symlink("UTC", zone);
    } else {
        WriteBytes(zone, utc);
    }
    TClockWatch watch(nullptr, zone);
    QSignalSpy changed(&watch, &TClockWatch::ZoneChanged);
    QSignalSpy stepped(&watch, &TClockWatch::ClockStepped);

    c.change(dir, tokyo);

    if (!c.changed) {
        QTest::qWait(500);
        EXPECT_EQ(changed.count(), 0);
        return;
    }
    ASSERT_TRUE(WaitFor(changed, 1, 2000));
    QTest::qWait(300);
    EXPECT_EQ(changed.count(), 1) << "one signal for one change";
    EXPECT_EQ(stepped.count(), 0);

    // The zone file now in place is watched in turn.
    WriteBytes(zone, berlin);
    ASSERT_TRUE(WaitFor(changed, 2, 2000)) << "a rewrite after the change was missed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ZoneWatch,
    ::testing::Values(ZoneCase{"RewrittenInPlace", false,
                               [](const TempDir& dir, const std::string& other) {
                                   WriteBytes(dir.File("localtime"), other);
                               },
                               true},
                      ZoneCase{"ReplacedByRename", false,
                               [](const TempDir& dir, const std::string& other) {
                                   WriteBytes(dir.File("localtime.new"), other);
                                   fs::rename(dir.File("localtime.new"), dir.File("localtime"));
                               },
                               true},
                      // As timedatectl does: a new link renamed over the old one.
                      ZoneCase{"LinkReplaced", true,
                               [](const TempDir& dir, const std::string& other) {
                                   WriteBytes(dir.File("Tokyo"), other);
                                   fs::create_symlink("Tokyo", dir.File("localtime.new"));
                                   fs::rename(dir.File("localtime.new"), dir.File("localtime"));
                               },
                               true},
                      ZoneCase{"LinkTargetRewritten", true,
                               [](const TempDir& dir, const std::string& other) {
                                   WriteBytes(dir.File("UTC"), other);
                               },
                               true},
                      ZoneCase{"RemovedAndWrittenAgain", false,
                               [](const TempDir& dir, const std::string& other) {
                                   fs::remove(dir.File("localtime"));
                                   WriteBytes(dir.File("localtime"), other);
                               },
                               true},
                      ZoneCase{"OtherFileWritten", false,
                               [](const TempDir& dir, const std::string& other) {
                                   WriteBytes(dir.File("hostname"), other);
                                   WriteBytes(dir.File("localtime.bak"), other);
                               },
                               false},
                      ZoneCase{"ZoneFileOnlyRead", false,
                               [](const TempDir& dir, const std::string&) {
                                   EXPECT_FALSE(ReadBytes(dir.File("localtime")).empty());
                               },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// Other files written, made, renamed and removed in the zone file's folder
// (as in /etc all day) do not even wake the watch: nothing is to be read on
// its descriptor.
TEST(ZoneWatch, OtherFilesInTheFolderDoNotWakeTheWatch) {
    TempDir dir;
    WriteBytes(dir.File("localtime"), ReadBytes(std::string(kZoneInfo) + "UTC"));
    TClockWatch watch(nullptr, dir.File("localtime"));
    ASSERT_GE(watch.ZoneDescriptor(), 0);
    WriteBytes(dir.File("hostname"), "box\n");
    WriteBytes(dir.File("resolv.conf.new"), "nameserver 127.0.0.1\n");
    fs::rename(dir.File("resolv.conf.new"), dir.File("resolv.conf"));
    fs::remove(dir.File("hostname"));
    pollfd descriptor{.fd = watch.ZoneDescriptor(), .events = POLLIN, .revents = 0};
    EXPECT_EQ(::poll(&descriptor, 1, 0), 0) << "the watch was woken";
}

} // namespace
