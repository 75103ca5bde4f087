#include "InstalledProgram.h"

#include <algorithm>

#include <csignal>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace dormix::test {

namespace {

using namespace std::chrono_literals;

void Install(const XDisplay& x, const std::string& prefix) {
    int code = -1;
    x.Run({DORMIX_CMAKE, "--install", DORMIX_BUILD_DIR, "--prefix", prefix}, &code);
    if (code != 0)
        throw std::runtime_error("cmake --install into " + prefix + " exited with " +
                                 std::to_string(code));
    if (!std::filesystem::exists(prefix + "/dormix"))
        throw std::runtime_error("no dormix installed in " + prefix);
}

} // namespace

InstalledProgram::InstalledProgram(ProgramOptions options)
    : x_({.monitors = options.monitors, .windowManager = true, .trayHost = options.trayHost}) {
    Install(x_, Folder());
    env_["LC_ALL"] = options.locale;
    // On the X display, whatever platform the test process itself uses.
    env_["QT_QPA_PLATFORM"] = "xcb";
    if (options.sinks > 0) {
        pulse_ = std::make_unique<PulseServer>(options.sinks, options.server, options.memory);
        for (const auto& [name, value] : pulse_->Environment())
            env_[name] = value;
    } else {
        env_["PULSE_SERVER"] = "unix:" + File("no-server");
        env_["XDG_RUNTIME_DIR"] = Folder();
    }
}

InstalledProgram::~InstalledProgram() {
    if (pid_ > 0 && x_.Running(pid_))
        x_.Stop(pid_);
}

std::string InstalledProgram::Caption() {
    return "Dormix Version " DORMIX_VERSION;
}

void InstalledProgram::Start(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    // The shell gives the error output to the log and becomes the program.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec 2>>\"$0\"; exec \"$@\"",
                                  logs_.File("errors"), File("dormix")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto all = env_;
    for (const auto& [name, value] : env)
        all[name] = value;
    pid_ = x_.Spawn(argv, all);
}

std::string InstalledProgram::ErrorOutput() const {
    std::ifstream in(logs_.File("errors"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool InstalledProgram::Maps(const std::string& name) const {
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

bool InstalledProgram::Running() {
    return pid_ > 0 && x_.Running(pid_);
}

void InstalledProgram::Kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    if (!WaitUntil([&] { return !x_.Running(pid_); }, std::chrono::seconds(10)))
        throw std::runtime_error("the program outlived SIGKILL");
}

unsigned long InstalledProgram::WaitForMainWindow(std::chrono::milliseconds timeout) {
    return x_.WaitForWindow(Caption(), timeout);
}

void InstalledProgram::Close() const {
    x_.CloseWindow(Caption());
}

testing::AssertionResult InstalledProgram::ExitsWith(int code, std::chrono::milliseconds timeout) {
    int status = -1;
    if (!WaitUntil([&] { return !x_.Running(pid_, &status); }, timeout))
        return testing::AssertionFailure() << "the program still runs";
    if (!WIFEXITED(status))
        return testing::AssertionFailure() << "the program ended with wait status " << status;
    if (WEXITSTATUS(status) != code)
        return testing::AssertionFailure() << "the program exited with " << WEXITSTATUS(status);
    return testing::AssertionSuccess();
}

unsigned long InstalledProgram::TrayIcon() const {
    // Named after the program, deeper in the window tree than the top-level
    // windows (which the window manager frames one level down), and mapped.
    unsigned long icon = 0;
    WaitUntil([&] {
        std::istringstream tree(x_.Run({"xwininfo", "-root", "-tree"}));
        for (std::string line; std::getline(tree, line);) {
            const auto id = line.find("0x");
            if (id == std::string::npos || id <= 8 ||
                line.find("\"dormix\": (\"dormix\" \"dormix\")") == std::string::npos)
                continue;
            const unsigned long window = std::strtoul(line.c_str() + id, nullptr, 16);
            if (x_.Mapped(window)) {
                icon = window;
                return true;
            }
        }
        return false;
    });
    return icon;
}

void InstalledProgram::ClickTrayIcon(const char* button, int count) const {
    const WindowGeometry g = x_.Geometry(TrayIcon());
    // (Without --sync: xdotool waits in vain when the pointer is there.)
    x_.Run({"xdotool", "mousemove", std::to_string(g.X + g.Width / 2),
            std::to_string(g.Y + g.Height / 2)});
    std::this_thread::sleep_for(100ms);
    x_.Run({"xdotool", "click", "--repeat", std::to_string(count), "--delay", "80", button});
}

void InstalledProgram::TrayMenu(const std::string& item) const {
    const auto before = Windows();
    // The menu is the program's new window, and takes the keys once it is
    // drawn. (A probe of the keyboard grab would itself take the keyboard,
    // and the focus of a shown window, for a moment: the menu then closes or
    // misses its grab.) A right click that comes while the program is still
    // letting go of the menu used a moment before opens nothing: then the
    // click is given again, as a person would.
    const auto menuDrawn = [&] {
        for (const unsigned long id : Windows())
            if (std::find(before.begin(), before.end(), id) == before.end() && x_.Painted(id))
                return true;
        return false;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        ClickTrayIcon("3", 1);
        if (WaitUntil(menuDrawn, 2s))
            break;
    }
    // While an alarm rings, Stop Alarm and Snooze 10 Minutes come first.
    const int downs = item == "Stop Alarm"          ? 1
                      : item == "Snooze 10 Minutes" ? 2
                      : item == "Restore"           ? 1
                      : item == "Options"           ? 2
                                                    : 3;
    for (int i = 0; i < downs; ++i)
        x_.Run({"xdotool", "key", "Down"});
    x_.Run({"xdotool", "key", "Return"});
}

bool InstalledProgram::HiddenToTray(unsigned long window) const {
    if (x_.Mapped(window))
        return false;
    const unsigned long icon = TrayIcon();
    for (const unsigned long id : Windows())
        if (id != icon)
            return false;
    return icon != 0;
}

} // namespace dormix::test
