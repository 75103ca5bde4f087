// The platform choice before the application object is made: Qt's X11
// platform under a Wayland session with an X display, unless the user chose.
#include "DisplayPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kNames[] = {"WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE",
                                  "QT_QPA_PLATFORM"};

// Sets the four variables for one case and puts the old values back after.
class ScopedEnvironment {
public:
    ScopedEnvironment() {
        for (int i = 0; i < 4; ++i)
            if (const char* value = std::getenv(kNames[i]))
                saved_[i] = value;
    }
    ~ScopedEnvironment() {
        for (int i = 0; i < 4; ++i)
            Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void Set(const char* name, const char* value) {
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    }

private:
    std::optional<std::string> saved_[4];
};

struct PlatformCase {
    const char* wayland;
    const char* display;
    const char* sessionType;
    const char* chosen;
    // QT_QPA_PLATFORM afterwards; nullptr for not set.
    const char* platform;
};

} // namespace

TEST(DisplayPlatform, XWaylandIsPreferredUnlessTheUserChoseAPlatform) {
    const PlatformCase cases[] = {
        // A Wayland session with XWayland: X11.
        {.wayland = "wayland-0",
         .display = ":0",
         .sessionType = "wayland",
         .chosen = nullptr,
         .platform = "xcb"},
        {.wayland = "wayland-0",
         .display = ":0",
         .sessionType = nullptr,
         .chosen = nullptr,
         .platform = "xcb"},
        {.wayland = nullptr,
         .display = ":0",
         .sessionType = "wayland",
         .chosen = nullptr,
         .platform = "xcb"},
        {.wayland = "wayland-0",
         .display = ":0",
         .sessionType = nullptr,
         .chosen = "",
         .platform = "xcb"},
        // The user's choice stands.
        {.wayland = "wayland-0",
         .display = ":0",
         .sessionType = "wayland",
         .chosen = "wayland",
         .platform = "wayland"},
        {.wayland = "wayland-0",
         .display = ":0",
         .sessionType = "wayland",
         .chosen = "offscreen",
         .platform = "offscreen"},
        // No X display: Qt chooses as it does.
        {.wayland = "wayland-0",
         .display = nullptr,
         .sessionType = "wayland",
         .chosen = nullptr,
         .platform = nullptr},
        {.wayland = "wayland-0",
         .display = "",
         .sessionType = "wayland",
         .chosen = nullptr,
         .platform = nullptr},
        // An X11 session: nothing to choose.
        {.wayland = nullptr,
         .display = ":0",
         .sessionType = "x11",
         .chosen = nullptr,
         .platform = nullptr},
    };
    for (const PlatformCase& c : cases) {
        ScopedEnvironment scoped;
        ScopedEnvironment::Set("WAYLAND_DISPLAY", c.wayland);
        ScopedEnvironment::Set("DISPLAY", c.display);
        ScopedEnvironment::Set("XDG_SESSION_TYPE", c.sessionType);
        ScopedEnvironment::Set("QT_QPA_PLATFORM", c.chosen);
        PreferXWayland();
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const std::string expected = c.platform ? c.platform : (c.chosen ? c.chosen : "(not set)");
        EXPECT_EQ(platform ? std::string(platform) : std::string("(not set)"), expected)
            << "WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "-")
            << " DISPLAY=" << (c.display ? c.display : "-")
            << " XDG_SESSION_TYPE=" << (c.sessionType ? c.sessionType : "-")
            << " QT_QPA_PLATFORM=" << (c.chosen ? c.chosen : "-");
    }
}
