/*
 * Runs at-spi-bus-launcher on a given private session bus and reaches the program's accessible
 * objects through a Python helper run in three modes: tree, press and watch. Every child process
 * gets only that bus's DBUS_SESSION_BUS_ADDRESS added to its environment. Tree reruns the helper
 * until its tab-separated output shows a window, Press relies on its exit code, and NameWatch runs
 * it in the background, waits for it to log "ready", then Heard reaps it and reads its log.
 */
#include "AccessibilityBus.h"

#include "Processes.h"
#include "XDisplay.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace dormix::test {

namespace {

// Keeps empty fields, and adds back the trailing one getline drops: "a,,b," gives {"a", "", "b",
// ""}; empty text gives an empty vector.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// The environment of a tool that talks to the session bus.
ChildEnvironment OnBus(const SessionBus& bus) {
    return {.set = {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}}, .unset = {}};
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool AccessibleObject::Has(const std::string& state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

AccessibilityBus::AccessibilityBus(const SessionBus& bus) : bus_(bus) {
    pid_ = StartProcess({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, OnBus(bus),
                        folder_.File("launcher.log"));
    // Ready only once GetAddress returns a unix: address, tried for up to 20 s.
    const bool answers = WaitUntil(
        [&] {
            return bus_.Call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
                       .find("unix:") != std::string::npos;
        },
        std::chrono::seconds(20));
    if (!answers) {
        // A constructor that throws never reaches the destructor, so the launcher is stopped here
        // before the log goes into the error.
        StopProcess(pid_);
        throw std::runtime_error("at-spi-bus-launcher does not answer: " +
                                 ReadFile(folder_.File("launcher.log")));
    }
}

AccessibilityBus::~AccessibilityBus() {
    StopProcess(pid_);
}

std::map<std::string, std::string> AccessibilityBus::ProgramEnvironment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_.Address()},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
            {"QT_ACCESSIBILITY", "1"}};
}

std::vector<AccessibleObject> AccessibilityBus::Tree(pid_t pid,
                                                     std::chrono::milliseconds timeout) const {
    std::vector<AccessibleObject> objects;
    WaitUntil(
        [&] {
            // Every try starts from an empty list, so only the last try's objects are returned.
            objects.clear();
            int code = -1;
            const std::string out =
                RunTool({"/usr/bin/python3", DORMIX_ATSPI_TREE, "tree", std::to_string(pid)},
                        OnBus(bus_), &code);
            if (code != 0)
                return false;
            for (const std::string& line : Split(out, '\n')) {
                const std::vector<std::string> f = Split(line, '\t');
                // Seven fields: depth, role, name, description, then comma lists of states,
                // actions and labels; lines of any other shape are skipped.
                if (f.size() != 7)
                    continue;
                objects.push_back({std::stoi(f[0]), f[1], f[2], f[3], Split(f[4], ','),
                                   Split(f[5], ','), Split(f[6], ',')});
            }
            // Depth 0 is the application, so a depth-1 object means a window is showing.
            return std::any_of(objects.begin(), objects.end(),
                               [](const AccessibleObject& o) { return o.depth == 1; });
        },
        timeout);
    return objects;
}

bool AccessibilityBus::Press(pid_t pid, const std::string& role, const std::string& name) const {
    int code = -1;
    RunTool({"/usr/bin/python3", DORMIX_ATSPI_TREE, "press", std::to_string(pid), role, name},
            OnBus(bus_), &code);
    return code == 0;
}

AccessibilityBus::NameWatch::NameWatch(const AccessibilityBus& bus, pid_t pid,
                                       const std::string& text, std::chrono::seconds timeout)
    : log_(folder_.File("watch.log")) {
    pid_ = StartProcess({"/usr/bin/python3", DORMIX_ATSPI_TREE, "watch", std::to_string(pid), text,
                         std::to_string(timeout.count())},
                        OnBus(bus.bus_), log_);
    // The listener counts as started only when the helper has written "ready", so a change caused
    // after construction is not missed.
    if (!WaitUntil([&] { return ReadFile(log_).find("ready") != std::string::npos; },
                   std::chrono::seconds(20)))
        throw std::runtime_error("the AT-SPI listener did not start: " + ReadFile(log_));
}

AccessibilityBus::NameWatch::~NameWatch() {
    // After Heard has reaped the helper, pid_ is -1 and it is not stopped again.
    if (pid_ > 0)
        StopProcess(pid_);
}

std::string AccessibilityBus::NameWatch::Heard() {
    int status = 0;
    // Blocks until the helper exits, which is bounded by the timeout passed to it at start.
    if (::waitpid(pid_, &status, 0) == pid_)
        pid_ = -1;
    for (const std::string& line : Split(ReadFile(log_), '\n'))
        if (line.rfind("heard ", 0) == 0)
            return line;
    return {};
}

} // namespace dormix::test
