/*
 * Runs a private Xvfb server and, on request, openbox and trayer on it, then drives and inspects
 * windows there for tests. Every child process is launched through SpawnProcess, which builds argv
 * and the environment before fork. Long-running children are kept in children_ so that Stop,
 * Running and StopAll can signal and reap them. Run handles short tools by reading their output
 * through a pipe and then reaping them. Ping, Painted and RepaintsAfterExpose open their own Xlib
 * connection for each call. On destruction the children are stopped newest first, and Xvfb last.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dormix::test {

namespace {

using Clock = std::chrono::steady_clock;

// Everything the child needs is prepared before fork(): between fork() and
// exec() only async-signal-safe calls are made.
pid_t SpawnProcess(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env, int stdoutFd = -1,
                   int keepFd = -1) {
    // Inherited entries whose key is also in env are dropped, and then env is appended; for
    // example, an inherited DISPLAY=:0 with {DISPLAY, ":12"} leaves only DISPLAY=:12.
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (env.count(key) == 0)
            envText.push_back(entry);
    }
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    // These pointers point into the caller's argv strings, which outlive the exec because the
    // child calls exec before this function returns.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envp points into envText's buffers, which are not changed after this point, so the pointers
    // stay valid through the fork.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The children's stderr is silenced unless this variable is set.
    const bool quiet = std::getenv("DORMIX_TEST_XDISPLAY_VERBOSE") == nullptr;
    // /dev/null is opened before the fork so the child only has to dup2 it; if the open fails,
    // those dup2 calls fail and the child keeps the inherited descriptors.
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // A process group of its own, so a test's Ctrl-C does not reach it first.
        ::setpgid(0, 0);
        ::dup2(devnull, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : devnull, 1);
        if (quiet)
            ::dup2(devnull, 2);
        // Every inherited descriptor from 3 to 1023 is closed except keepFd. This lets Xvfb keep
        // its -displayfd pipe end, and it closes the original number of Run's pipe, so only the
        // child's stdout still holds the write end.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                ::close(fd);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The child exits with 127 when exec fails; the parent only drops its own copy of /dev/null.
    if (devnull >= 0)
        ::close(devnull);
    return pid;
}

// Polls every 20 ms. It returns the wait status, -1 when waitpid fails (for example when the pid
// is no child or has already been reaped), or -2 at the deadline.
int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0)
            return -1;
        if (Clock::now() >= deadline)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Parses decimal ids separated by whitespace, such as xdotool's search output, and stops at the
// first token that is not a number.
std::vector<unsigned long> Ids(const std::string& out) {
    std::vector<unsigned long> ids;
    std::istringstream in(out);
    for (unsigned long id; in >> id;)
        ids.push_back(id);
    return ids;
}

} // namespace

// done is checked before the deadline, so a condition that already holds returns true even with a
// zero timeout.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

XDisplay::XDisplay(XDisplayOptions options) {
    // Xvfb picks a free display number and writes it to the pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The screen grows to cover every monitor's right and bottom edge. For example, monitors
    // 1024x768+0+0 and 800x600+1024+0 with the default 1024x768 give 1824x768.
    for (const WindowGeometry& m : options.monitors) {
        options.width = std::max(options.width, m.X + m.Width);
        options.height = std::max(options.height, m.Y + m.Height);
    }
    const std::string screen = std::to_string(options.width) + "x" +
                               std::to_string(options.height) + "x" + std::to_string(options.depth);
    // fds[1] is passed as keepFd so Xvfb can write its display number into it. The parent closes
    // its own copy at once, so the read end sees end-of-file if Xvfb exits without writing.
    xvfb_ = SpawnProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset"},
                         {}, -1, fds[1]);
    ::close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + options.startTimeout;
    // Reads one byte at a time, polling every 100 ms, until a newline, end-of-file or an error, or
    // until the deadline. The same deadline later bounds the waits for openbox and trayer.
    while (Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
    }
    ::close(fds[0]);
    // No digits means Xvfb did not start. StopAll is called here because the destructor does not
    // run when the constructor throws.
    if (number.empty()) {
        StopAll();
        throw std::runtime_error("Xvfb did not start");
    }
    // display_ must be set before SplitIntoMonitors, because Run passes it as DISPLAY to xrandr.
    display_ = ":" + number;
    SplitIntoMonitors(options.monitors);

    if (options.windowManager) {
        children_.push_back(SpawnProcess({"openbox", "--sm-disable"}, {{"DISPLAY", display_}}));
        // A running window manager owns the screen's WM selection.
        while (SelectionOwner("WM_S0") == 0) {
            if (Clock::now() >= deadline) {
                StopAll();
                throw std::runtime_error("openbox did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (options.trayHost) {
        // trayer gets a fixed 120x28 pixel strip at the bottom right, and the loop waits until it
        // owns the tray selection.
        children_.push_back(SpawnProcess({"trayer", "--edge", "bottom", "--align", "right",
                                          "--widthtype", "pixel", "--width", "120", "--height",
                                          "28", "--SetDockType", "true", "--transparent", "false"},
                                         {{"DISPLAY", display_}}));
        while (SelectionOwner("_NET_SYSTEM_TRAY_S0") == 0) {
            if (Clock::now() >= deadline) {
                StopAll();
                throw std::runtime_error("trayer did not take the tray selection");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

XDisplay::~XDisplay() {
    StopAll();
}

void XDisplay::SplitIntoMonitors(const std::vector<WindowGeometry>& monitors) {
    // Millimetres as at 96 dots per inch.
    const auto mm = [](int pixels) { return std::to_string(pixels * 254 / 960); };
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const WindowGeometry& m = monitors[i];
        const std::string geometry = std::to_string(m.Width) + "/" + mm(m.Width) + "x" +
                                     std::to_string(m.Height) + "/" + mm(m.Height) + "+" +
                                     std::to_string(m.X) + "+" + std::to_string(m.Y);
        // Only the first monitor takes Xvfb's output "screen"; the others are defined on no
        // output.
        Run({"xrandr", "--setmonitor", "monitor" + std::to_string(i + 1), geometry,
             i == 0 ? "screen" : "none"});
    }
    if (monitors.empty())
        return;
    const std::string listed = Run({"xrandr", "--listmonitors"});
    // The check relies on xrandr --listmonitors printing a "Monitors: N" line with N equal to the
    // number requested.
    if (listed.find("Monitors: " + std::to_string(monitors.size()) + "\n") == std::string::npos) {
        StopAll();
        throw std::runtime_error("xrandr did not make the monitors: " + listed);
    }
}

void XDisplay::StopAll() {
    // Stop erases each pid from children_, so this loop ends, and it stops the newest child first.
    while (!children_.empty())
        Stop(children_.back());
    if (xvfb_ > 0) {
        ::kill(xvfb_, SIGTERM);
        // Xvfb is not in children_, so it is handled here: SIGTERM, up to 5 s, then SIGKILL and
        // another wait.
        if (WaitExit(xvfb_, std::chrono::milliseconds(5000)) == -2) {
            ::kill(xvfb_, SIGKILL);
            WaitExit(xvfb_, std::chrono::milliseconds(5000));
        }
        xvfb_ = -1;
    }
}

pid_t XDisplay::Spawn(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env) {
    // DISPLAY always overrides any value the caller passed in env.
    auto all = env;
    all["DISPLAY"] = display_;
    const pid_t pid = SpawnProcess(argv, all);
    children_.push_back(pid);
    return pid;
}

int XDisplay::Stop(pid_t pid, std::chrono::milliseconds timeout) {
    // A pid that was never spawned here, or that Running has already reaped, gets -1 and is not
    // signalled.
    const auto it = std::find(children_.begin(), children_.end(), pid);
    if (it == children_.end())
        return -1;
    children_.erase(it);
    ::kill(pid, SIGTERM);
    int status = WaitExit(pid, timeout);
    if (status == -2) {
        ::kill(pid, SIGKILL);
        // After SIGKILL it waits up to 5 s more, and can still return -2 if the process has not
        // been reaped by then.
        status = WaitExit(pid, std::chrono::milliseconds(5000));
    }
    return status;
}

bool XDisplay::Running(pid_t pid, int* status) {
    // The cached status is used because a pid that has been reaped cannot be waited for a second
    // time.
    if (const auto ended = ended_.find(pid); ended != ended_.end()) {
        if (status != nullptr)
            *status = ended->second;
        return false;
    }
    const auto it = std::find(children_.begin(), children_.end(), pid);
    if (it == children_.end())
        return false;
    int wstatus = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (::waitpid(pid, &wstatus, WNOHANG) != pid)
        return true;
    children_.erase(it);
    ended_[pid] = wstatus;
    if (status != nullptr)
        *status = wstatus;
    return false;
}

std::string XDisplay::Run(const std::vector<std::string>& argv, int* exitCode) const {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The tool's stdout goes into the pipe; its stderr follows the quiet setting of SpawnProcess.
    const pid_t pid = SpawnProcess(argv, {{"DISPLAY", display_}}, fds[1]);
    ::close(fds[1]);
    // The output is read to the end before the wait, so a tool that writes more than the pipe
    // holds cannot block forever.
    return ReadAllAndReap(fds[0], pid, exitCode);
}

std::string ReadAllAndReap(int fd, pid_t pid, int* exitCode) {
    std::string out;
    char buf[4096];
    ssize_t n;
    // The loop retries on EINTR and ends on end-of-file or any other error.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (exitCode != nullptr)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

unsigned long XDisplay::SelectionOwner(const std::string& selection) const {
    ::Display* dpy = XOpenDisplay(display_.c_str());
    if (dpy == nullptr)
        return 0;
    // With only_if_exists set to False, the atom is created if it is missing, so a valid atom
    // always comes back.
    const Atom atom = XInternAtom(dpy, selection.c_str(), False);
    const Window owner = XGetSelectionOwner(dpy, atom);
    XCloseDisplay(dpy);
    return owner;
}

unsigned long XDisplay::WaitForWindow(const std::string& name,
                                      std::chrono::milliseconds timeout) const {
    // xdotool matches names as regular expressions: the name stands for itself.
    std::string pattern = "^";
    for (const char c : name) {
        if (std::string_view("\\.^$|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    pattern += '$';
    const auto deadline = Clock::now() + timeout;
    // The do-while runs the search at least once, even with a zero timeout; strtoul takes the
    // first id in the output.
    do {
        int code = 0;
        const std::string out =
            Run({"xdotool", "search", "--onlyvisible", "--name", pattern}, &code);
        if (code == 0 && !out.empty())
            return std::strtoul(out.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < deadline);
    return 0;
}

// Here the name goes into the pattern without escaping, so any regular-expression characters in it
// keep their meaning.
bool XDisplay::Visible(const std::string& name) const {
    int code = 0;
    const std::string out =
        Run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, &code);
    return code == 0 && !Ids(out).empty();
}

bool XDisplay::Mapped(unsigned long window) const {
    const std::string out = Run({"xwininfo", "-id", std::to_string(window)});
    // The result depends only on xwininfo's "Map State" line containing IsViewable; the exit code
    // is ignored.
    return out.find("IsViewable") != std::string::npos;
}

WindowGeometry XDisplay::Geometry(unsigned long window) const {
    WindowGeometry g;
    // The --shell output is KEY=VALUE lines. Other keys are skipped, and a key that does not
    // appear leaves its field at 0.
    std::istringstream in(Run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.X = value;
        else if (key == "Y")
            g.Y = value;
        else if (key == "WIDTH")
            g.Width = value;
        else if (key == "HEIGHT")
            g.Height = value;
    }
    return g;
}

int XDisplay::Xdo(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    int code = -1;
    Run(args, &code);
    // Every xdotool call through Xdo is followed by a fixed 150 ms pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return code;
}

int XDisplay::ClickAt(unsigned long window, int left, int top, int button) const {
    // The coordinates are relative to the window, because of --window.
    return Xdo({"mousemove", "--window", std::to_string(window), std::to_string(left),
                std::to_string(top), "click", std::to_string(button)});
}

void XDisplay::Minimize(unsigned long window) const {
    Run({"xdotool", "windowminimize", std::to_string(window)});
}

void XDisplay::CloseWindow(const std::string& name) const {
    Run({"wmctrl", "-c", name});
}

std::vector<unsigned long> XDisplay::WindowsOf(pid_t pid) const {
    // --pid matches windows whose _NET_WM_PID property equals pid, and only visible ones.
    return Ids(Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
}

bool XDisplay::Screenshot(const std::string& pngPath) const {
    int code = 0;
    Run({"import", "-window", "root", pngPath}, &code);
    return code == 0;
}

bool XDisplay::ScreenshotWindow(unsigned long window, const std::string& pngPath) const {
    int code = 0;
    Run({"import", "-window", std::to_string(window), pngPath}, &code);
    return code == 0;
}

} // namespace dormix::test

namespace dormix::test {

namespace {

// An X connection of the test's own, closed when it goes.
struct Connection {
    // Dpy is null when the display cannot be opened, and every user checks for that before using
    // it.
    explicit Connection(const std::string& display) : Dpy(XOpenDisplay(display.c_str())) {}
    ~Connection() {
        if (Dpy != nullptr)
            XCloseDisplay(Dpy);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ::Display* Dpy;
};

// Waits for an event that `match` accepts, polling the connection.
bool AwaitEvent(::Display* dpy, const std::function<bool(const XEvent&)>& match,
                std::chrono::steady_clock::time_point deadline) {
    // Events that do not match are consumed and dropped. When no events are queued, the loop
    // sleeps 2 ms before checking again.
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (match(event))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

constexpr unsigned long kCoverColour = 0xFF00FF;

// Reads a 1x1 image of the root window at (x, y) and keeps the low 24 bits; it returns 0 when the
// read fails.
unsigned long PixelAt(::Display* dpy, int x, int y) {
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

} // namespace

std::optional<std::chrono::milliseconds> XDisplay::Ping(unsigned long window,
                                                        std::chrono::milliseconds timeout) const {
    Connection x(display_);
    if (x.Dpy == nullptr)
        return std::nullopt;
    const Window root = DefaultRootWindow(x.Dpy);
    // The answer goes to the root window, for the window manager (which
    // holds the substructure redirection) and those watching its structure.
    XSelectInput(x.Dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(x.Dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(x.Dpy, "_NET_WM_PING", False);
    // The serial is shared by all instances and grows with each ping, so a late answer to an
    // earlier ping does not match this stamp.
    static long serial = 1;
    const long stamp = ++serial;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    // The layout follows the EWMH ping: l[0] is the ping atom, l[1] is the stamp and l[2] is the
    // window. The client sends the same message back to the root window.
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    const auto sent = std::chrono::steady_clock::now();
    // With an event mask of NoEventMask, the event goes to the client that created the window.
    XSendEvent(x.Dpy, window, False, NoEventMask, &event);
    XFlush(x.Dpy);
    const bool answered = AwaitEvent(
        x.Dpy,
        [&](const XEvent& e) {
            return e.type == ClientMessage && e.xclient.message_type == protocols &&
                   static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == stamp;
        },
        sent + timeout);
    if (!answered)
        return std::nullopt;
    // The time is measured from just before XSendEvent.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 sent);
}

bool XDisplay::Painted(unsigned long window) const {
    Connection x(display_);
    if (x.Dpy == nullptr)
        return false;
    XWindowAttributes attributes;
    // A window that is not viewable counts as not painted, and XGetImage is not tried on it.
    if (XGetWindowAttributes(x.Dpy, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(x.Dpy, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    // A window not yet drawn shows one colour; drawn, its text shows more.
    const unsigned long first = XGetPixel(image, 0, 0);
    bool drawn = false;
    for (int y = 0; y < attributes.height && !drawn; ++y)
        for (int x0 = 0; x0 < attributes.width && !drawn; ++x0)
            drawn = XGetPixel(image, x0, y) != first;
    XDestroyImage(image);
    return drawn;
}

bool XDisplay::RepaintsAfterExpose(unsigned long window, std::chrono::milliseconds timeout) const {
    Connection x(display_);
    if (x.Dpy == nullptr)
        return false;
    XWindowAttributes attributes;
    Window child = 0;
    int left = 0, top = 0;
    // The window's origin is translated into root coordinates, so the cover can be placed exactly
    // over it.
    if (XGetWindowAttributes(x.Dpy, window, &attributes) == 0 ||
        XTranslateCoordinates(x.Dpy, window, DefaultRootWindow(x.Dpy), 0, 0, &left, &top, &child) ==
            0)
        return false;
    // The middle of the client area.
    const int px = left + attributes.width / 2, py = top + attributes.height / 2;
    XSetWindowAttributes cover{};
    // override_redirect keeps the window manager from reparenting, moving or decorating the cover.
    cover.override_redirect = True;
    cover.background_pixel = kCoverColour;
    const Window coverWindow = XCreateWindow(
        x.Dpy, DefaultRootWindow(x.Dpy), left, top, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &cover);
    XSelectInput(x.Dpy, coverWindow, ExposureMask);
    XMapRaised(x.Dpy, coverWindow);
    XFlush(x.Dpy);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // An Expose on the cover shows that it has been mapped; XSync then waits until the server has
    // handled the requests so far.
    const bool covered = AwaitEvent(
        x.Dpy, [&](const XEvent& e) { return e.type == Expose && e.xexpose.window == coverWindow; },
        deadline);
    XSync(x.Dpy, False);
    // If the centre point does not show the cover colour, the test gives up, because any later
    // change would prove nothing.
    const bool showsCover = covered && PixelAt(x.Dpy, px, py) == kCoverColour;
    // Destroying the cover exposes the window again, and the XSync sends that request before
    // polling starts.
    XDestroyWindow(x.Dpy, coverWindow);
    XSync(x.Dpy, False);
    if (!showsCover)
        return false;
    // Polls the centre point every 20 ms until it no longer shows the cover, bound by the same
    // deadline as the wait for the cover.
    while (std::chrono::steady_clock::now() < deadline) {
        if (PixelAt(x.Dpy, px, py) != kCoverColour)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace dormix::test
