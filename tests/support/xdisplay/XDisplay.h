// A private X display for tests: Xvfb on a free display number, optionally
// with the openbox window manager and the trayer notification area, all
// stopped again when the fixture goes away.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

// Polls done() every 50 ms until it holds or the timeout passes; for tests
// without an event loop of their own (QTest::qWaitFor is for those with one).
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A window's place on the screen and size, as xdotool reports them.
struct WindowGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

struct XDisplayOptions {
    int width = 1024;
    int height = 768;
    // Monitors the screen is split into (RandR monitors, each one screen to a
    // client); the screen is then as large as their union, whatever width
    // and height say. None: the screen is one monitor.
    std::vector<WindowGeometry> monitors = {};
    int depth = 24;
    bool windowManager = false; // openbox
    bool trayHost = false;      // trayer, owning _NET_SYSTEM_TRAY_S0
    std::chrono::milliseconds startTimeout{15000};
};

// Throws std::runtime_error when a part cannot be started in time.
class XDisplay {
public:
    explicit XDisplay(XDisplayOptions options = {});
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // The DISPLAY value, e.g. ":12".
    const std::string& Display() const { return display_; }

    // Starts a program on this display (DISPLAY set, extra variables added).
    // The fixture stops it at the latest on destruction.
    pid_t Spawn(const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env = {});
    // Sends SIGTERM, waits up to the timeout, then SIGKILL. Returns the exit
    // status as from waitpid, or -1 when the process was not ours.
    int Stop(pid_t pid, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // True while a spawned process runs. Once it has ended it is reaped, and
    // its wait status (as from waitpid) is stored in *status when asked.
    bool Running(pid_t pid, int* status = nullptr);

    // Runs a tool on this display to its end; returns its standard output.
    // exitCode receives the exit status (or -1 when it did not exit normally).
    std::string Run(const std::vector<std::string>& argv, int* exitCode = nullptr) const;

    // The window is on the screen and drawn (shows more than one colour),
    // looked at without disturbing it.
    bool Painted(unsigned long window) const;
    // Owner window of an X selection, 0 for none.
    unsigned long SelectionOwner(const std::string& selection) const;
    // Waits until a top-level window with this exact name is mapped; returns
    // its id, or 0 on timeout.
    unsigned long WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) const;
    // True when a mapped top-level window has exactly this name.
    bool Visible(const std::string& name) const;
    // True while the window is viewable (mapped, and its parents too).
    bool Mapped(unsigned long window) const;
    WindowGeometry Geometry(unsigned long window) const;
    // Runs xdotool with these arguments, then gives the display a moment;
    // returns xdotool's exit status.
    int Xdo(std::vector<std::string> args) const;
    // Clicks a mouse button at a point of a window's client area.
    int ClickAt(unsigned long window, int left, int top, int button = 1) const;
    // The mapped windows carrying a process id.
    std::vector<unsigned long> WindowsOf(pid_t pid) const;
    // Asks the window manager to minimise a window.
    void Minimize(unsigned long window) const;
    // The window manager's close on the window with this name (wmctrl -c).
    void CloseWindow(const std::string& name) const;

    // Sends the window a _NET_WM_PING as a window manager does and waits for
    // its answer; the time it took, or nothing when none came in time.
    std::optional<std::chrono::milliseconds> Ping(unsigned long window,
                                                  std::chrono::milliseconds timeout) const;
    // Covers the window with a window of another colour for a moment, then
    // waits until the window has painted the uncovered area again (a point
    // of its client area no longer shows the cover). False on timeout.
    bool RepaintsAfterExpose(unsigned long window, std::chrono::milliseconds timeout) const;

    // Saves the whole screen as a PNG (ImageMagick's import). True on success.
    bool Screenshot(const std::string& pngPath) const;
    // Saves one window as a PNG.
    bool ScreenshotWindow(unsigned long window, const std::string& pngPath) const;

private:
    // Makes each rectangle a RandR monitor: the first takes over Xvfb's one
    // output ("screen"), the others stand on none.
    void SplitIntoMonitors(const std::vector<WindowGeometry>& monitors);

    std::string display_;
    std::vector<pid_t> children_; // reverse order of start on destruction
    std::map<pid_t, int> ended_;  // reaped by Running: wait status
    pid_t xvfb_ = -1;
    void StopAll();
};

// Reads a child's output from fd to its end, closes fd, reaps the child and
// stores its exit code (-1 when it did not exit normally) in exitCode.
std::string ReadAllAndReap(int fd, pid_t pid, int* exitCode);

} // namespace dormix::test
