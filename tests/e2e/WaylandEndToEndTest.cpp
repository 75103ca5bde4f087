// The installed program in a Wayland session (weston, headless, with
// XWayland) whose notification area is xfce4-panel on the X display: Dormix
// runs on the X display rather than as a Wayland client, unless the user chose
// a platform with QT_QPA_PLATFORM; it hides to the tray (at start, as it was
// closed hidden: weston's X window manager does not iconify windows) and the
// host's activation brings it back.
#include "InstalledProgram.h"
#include "Processes.h"
#include "StatusNotifierHost.h"
#include "TestFiles.h"
#include "WaylandSession.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sstream>

using namespace std::chrono_literals;
using namespace dormix::test;

namespace {

// The Qt platform plugins a process has loaded.
std::string LoadedPlugins(pid_t pid) {
    std::istringstream maps(ReadBytes("/proc/" + std::to_string(pid) + "/maps"));
    std::string plugins;
    for (std::string line; std::getline(maps, line);)
        for (const char* name : {"libqxcb.so", "libqwayland-generic.so"})
            if (line.find(name) != std::string::npos && plugins.find(name) == std::string::npos)
                plugins += std::string(name) + " ";
    return plugins;
}

// The exit status of a child, or -1 when it has not ended in time.
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PlatformCase {
    // QT_QPA_PLATFORM as the user set it; empty for not set.
    std::string chosen;
    // The platform plugin the program must load, and the one it must not.
    const char* loaded;
    const char* notLoaded;
};

void PrintTo(const PlatformCase& c, std::ostream* out) {
    *out << "QT_QPA_PLATFORM=" << (c.chosen.empty() ? "(not set)" : c.chosen);
}

class WaylandEndToEnd : public testing::TestWithParam<PlatformCase> {
protected:
    void SetUp() override {
        int installed = -1;
        RunTool({DORMIX_CMAKE, "--install", DORMIX_BUILD_DIR, "--prefix", prefix_.Path().string()},
                {}, &installed);
        ASSERT_EQ(installed, 0);
        // Closed while hidden last time: it hides itself again at start.
        WriteBytes(prefix_.File("Dormix.ini"), "[Form]\nMinimized=1\n");
    }
    void TearDown() override { StopProcess(pid_); }

    void Start(const std::string& chosen) {
        ChildEnvironment env{.set = session_.Environment(), .unset = {"QT_QPA_PLATFORM"}};
        env.set["DBUS_SESSION_BUS_ADDRESS"] = host_.Bus().Address();
        env.set["LC_ALL"] = "en_GB.UTF-8";
        if (!chosen.empty())
            env.set["QT_QPA_PLATFORM"] = chosen;
        pid_ = StartProcess({prefix_.File("dormix")}, env);
    }

    // The main window's X window on XWayland, 0 for none.
    unsigned long MainWindow() const {
        int code = -1;
        const std::string out =
            RunTool({"xdotool", "search", "--name", "^" + InstalledProgram::Caption() + "$"},
                    {.set = {{"DISPLAY", session_.Display()}}, .unset = {}}, &code);
        return code == 0 ? std::strtoul(out.c_str(), nullptr, 10) : 0;
    }
    bool Mapped(unsigned long window) const {
        const std::string out = RunTool({"xwininfo", "-id", std::to_string(window)},
                                        {.set = {{"DISPLAY", session_.Display()}}, .unset = {}});
        return out.find("IsViewable") != std::string::npos;
    }

    TempDir prefix_;
    WaylandSession session_;
    StatusNotifierHost host_{session_.Display()};
    pid_t pid_ = -1;
};

} // namespace

TEST_P(WaylandEndToEnd, RunsOnTheChosenPlatformAndHidesToTheTray) {
    const PlatformCase c = GetParam();
    Start(c.chosen);
    const auto item = host_.WaitForItem(20s);
    ASSERT_TRUE(item) << "no icon in the notification area";
    const std::string plugins = LoadedPlugins(pid_);
    EXPECT_NE(plugins.find(c.loaded), std::string::npos) << plugins;
    EXPECT_EQ(plugins.find(c.notLoaded), std::string::npos) << plugins;

    if (c.chosen.empty()) {
        // On the X display: the window is shown, hides to the tray about a
        // second later, and the host's primary click brings it back.
        unsigned long window = 0;
        ASSERT_TRUE(WaitUntil([&] { return (window = MainWindow()) != 0 && Mapped(window); }, 15s))
            << "the main window did not come up on the X display";
        EXPECT_TRUE(WaitUntil([&] { return !Mapped(window); }, 5s)) << "it did not hide itself";
        ASSERT_TRUE(host_.Activate(*item));
        EXPECT_TRUE(WaitUntil([&] { return Mapped(window); }, 10s)) << "not restored";
    }
    // Exit on the host's menu saves and ends the program.
    ASSERT_TRUE(host_.ClickMenuEntry(*item, "Exit"));
    EXPECT_EQ(WaitForExit(pid_, 15s), 0);
    pid_ = -1;
    if (c.chosen.empty()) {
        EXPECT_NE(ReadBytes(prefix_.File("Dormix.ini")).find("Minimized=0"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, WaylandEndToEnd,
                         testing::Values(PlatformCase{.chosen = "",
                                                      .loaded = "libqxcb.so",
                                                      .notLoaded = "libqwayland-generic.so"},
                                         PlatformCase{.chosen = "wayland",
                                                      .loaded = "libqwayland-generic.so",
                                                      .notLoaded = "libqxcb.so"}),
                         [](const testing::TestParamInfo<PlatformCase>& info) {
                             return info.param.chosen.empty() ? std::string("NotChosen")
                                                              : info.param.chosen;
                         });
