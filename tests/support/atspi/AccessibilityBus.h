// A screen reader's side of a test desktop: the accessibility bus
// (at-spi-bus-launcher, package at-spi2-core) on a private session bus, and
// the program's accessible objects read through AT-SPI with pyatspi, as a
// screen reader reads them. The program must be started on that session bus
// with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (AccessibilityEnvironment).
#pragma once

#include "SessionBus.h"

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

// One showing object as AT-SPI tells it.
struct AccessibleObject {
    int depth = 0;    // 0 for the application
    std::string role; // AT-SPI's role name: "push button", "list item", ...
    std::string name;
    std::string description;
    std::vector<std::string> states; // "focusable", "checked", ...
    std::vector<std::string> actions;
    std::vector<std::string> labels; // the names of the labels it is labelled by
    bool Has(const std::string& state) const;
};

class AccessibilityBus {
public:
    // Starts the accessibility bus for the session bus; throws
    // std::runtime_error when it does not answer in time.
    explicit AccessibilityBus(const SessionBus& bus);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // The variables a program needs to show itself on this bus.
    std::map<std::string, std::string> ProgramEnvironment() const;

    // The program's showing objects, in tree order; waits until the program
    // is on the bus with at least one window showing, empty on timeout.
    std::vector<AccessibleObject>
    Tree(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Does the first action of the showing object with this role and name.
    bool Press(pid_t pid, const std::string& role, const std::string& name) const;

    // Listens for a change of an object's name to a text containing `text`
    // in the program: start it, cause the change, then Heard() waits for it.
    class NameWatch {
    public:
        NameWatch(const AccessibilityBus& bus, pid_t pid, const std::string& text,
                  std::chrono::seconds timeout);
        ~NameWatch();
        NameWatch(const NameWatch&) = delete;
        NameWatch& operator=(const NameWatch&) = delete;
        // The line "heard <role> <name>", empty when nothing came in time.
        std::string Heard();

    private:
        TempDir folder_;
        pid_t pid_ = -1;
        std::string log_;
    };

private:
    const SessionBus& bus_;
    TempDir folder_;
    pid_t pid_ = -1;
};

} // namespace dormix::test
