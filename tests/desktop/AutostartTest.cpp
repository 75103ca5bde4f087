// The autostart wait for a notification area, on notification areas whose
// coming the test decides.
#include "Autostart.h"
#include "TrayHost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace {

// A StatusNotifierItem host when `present` says so; never an XEmbed tray.
class TCountedTrayHosts : public TTrayHosts {
public:
    explicit TCountedTrayHosts(std::function<bool()> present) : present_(std::move(present)) {}
    bool StatusNotifierHost() override { return present_(); }
    bool XEmbedTray() override { return false; }

private:
    std::function<bool()> present_;
};

} // namespace

// The autostart wait: a notification area that comes after some checks ends
// it at once, none ends it at the limit, and a stop request ends it early.
TEST(Tray, TheAutostartWaitEndsWhenANotificationAreaComesAtItsLimitOrOnStop) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        int areaAfterChecks; // -1: never
        bool stop;
        bool available;
        std::chrono::milliseconds atLeast, below;
    };
    const Case cases[] = {
        {.name = "comes after three checks",
         .areaAfterChecks = 3,
         .stop = false,
         .available = true,
         .atLeast = 500ms,
         .below = 5s},
        {.name = "never comes",
         .areaAfterChecks = -1,
         .stop = false,
         .available = false,
         .atLeast = 1500ms,
         .below = 5s},
        {.name = "stop requested",
         .areaAfterChecks = -1,
         .stop = true,
         .available = false,
         .atLeast = 0ms,
         .below = 1s},
    };
    for (const Case& c : cases) {
        int checks = 0;
        TCountedTrayHosts hosts(
            [&] { return c.areaAfterChecks >= 0 && ++checks > c.areaAfterChecks; });
        QElapsedTimer elapsed;
        elapsed.start();
        const bool available = WaitForNotificationArea(hosts, 1500ms, [&] { return c.stop; });
        const std::chrono::milliseconds took(elapsed.elapsed());
        EXPECT_EQ(available, c.available) << c.name;
        EXPECT_GE(took, c.atLeast) << c.name;
        EXPECT_LT(took, c.below) << c.name;
    }
}

// The option read from the arguments: the plain option waits 60 s, a number
// of seconds that long, anything else is not the option.
TEST(Autostart, TheWaitComesFromTheOptionAlone) {
    using namespace std::chrono_literals;
    struct Case {
        QStringList arguments;
        std::optional<std::chrono::milliseconds> wait;
    };
    const Case cases[] = {
        {{"dormix"}, std::nullopt},
        {{"dormix", "--autostart"}, 60s},
        {{"dormix", "--autostart=3"}, 3s},
        {{"dormix", "--autostart=0"}, 0s},
        {{"dormix", "--autostart=3600"}, 3600s},
        {{"dormix", "--autostart=3601"}, 60s},
        {{"dormix", "--autostart=-1"}, 60s},
        {{"dormix", "--autostart=soon"}, 60s},
        {{"dormix", "--autostarted"}, std::nullopt},
        {{"--autostart"}, std::nullopt}, // the program's name, not an option
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutostartWait(c.arguments), c.wait) << c.arguments.join(' ').toStdString();
}
