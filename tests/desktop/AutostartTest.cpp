// The autostart wait for a notification area, on notification areas whose
// coming the test decides.
#include "Autostart.h"
#include "TrayHost.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

// Notification areas whose coming the test decides.
class TTestTrayHosts : public TTrayHosts {
public:
    bool StatusNotifierHost() override { return host_; }
    bool XEmbedTray() override { return xembed_; }
    void Set(bool host, bool xembed) {
        host_ = host;
        xembed_ = xembed;
        emit Changed();
    }

private:
    bool host_ = false;
    bool xembed_ = false;
};

} // namespace

// The autostart wait: a notification area that comes ends it at once, none
// ends it at its limit, and a stop request ends it early; where only an
// XEmbed tray is there a StatusNotifierItem host gets two more seconds, within
// the limit.
TEST(Tray, TheAutostartWaitEndsWhenANotificationAreaComesAtItsLimitOrOnStop) {
    using namespace std::chrono_literals;
    constexpr auto kNever = -1ms;
    struct Case {
        const char* name;
        std::chrono::milliseconds limit;
        bool xembedAtStart;
        std::chrono::milliseconds hostAfter; // kNever: never
        std::chrono::milliseconds stopAfter; // kNever: never
        bool available;
        std::chrono::milliseconds atLeast, below;
    };
    const Case cases[] = {
        {"comes later", 5s, false, 500ms, kNever, true, 500ms, 4s},
        {"never comes", 1500ms, false, kNever, kNever, false, 1500ms, 5s},
        {"stop requested", 1500ms, false, kNever, 0ms, false, 0ms, 1s},
        {"stop requested first", 1500ms, false, 0ms, -2ms, false, 0ms, 1s},
        {"an XEmbed tray alone, at the end of its grace", 5s, true, kNever, kNever, true, 2s,
         4500ms},
        {"an XEmbed tray alone, at the limit", 1000ms, true, kNever, kNever, true, 1000ms, 1900ms},
        {"an XEmbed tray, then a host", 5s, true, 500ms, kNever, true, 500ms, 1900ms},
    };
    for (const Case& c : cases) {
        TTestTrayHosts hosts;
        hosts.Set(false, c.xembedAtStart);
        TNotificationAreaWait wait(hosts, c.limit);
        if (c.stopAfter == -2ms)
            wait.Stop();
        if (c.hostAfter >= 0ms)
            QTimer::singleShot(c.hostAfter, &hosts, [&] { hosts.Set(true, c.xembedAtStart); });
        if (c.stopAfter >= 0ms)
            QTimer::singleShot(c.stopAfter, &wait, [&] { wait.Stop(); });
        QElapsedTimer elapsed;
        elapsed.start();
        const bool available = wait.Run();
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
