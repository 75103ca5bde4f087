// System and desktop services mocked with python3-dbusmock on a private bus:
// logind from dbusmock's template, on a private bus that stands for the
// system bus (its address goes in DBUS_SYSTEM_BUS_ADDRESS), and a screen
// saver (org.freedesktop.ScreenSaver with SimulateUserActivity) on a private
// session bus. Each can be killed as a crash does and started again; every
// call it took is in its call log.
#pragma once

#include "SessionBus.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

enum class MockedService {
    Logind,      // logind's template (org.freedesktop.login1), `bus` as the system bus
    ScreenSaver, // a screen saver, `bus` as the session bus
};

class DbusMock {
public:
    // Not started yet: Start() it.
    DbusMock(MockedService service, const SessionBus& bus);
    ~DbusMock();
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    // Starts the service and waits until it owns its name on the bus (and,
    // for the screen saver, has its method); throws std::runtime_error when it
    // does not within 30 s.
    void Start();
    // SIGKILL, as a crash: the name goes from the bus. Reaped.
    void Kill();
    bool Running() const { return pid_ > 0; }

    // The calls it took, one line each ("Inhibit "sleep:idle" ..."), since it
    // was first started.
    std::vector<std::string> Calls() const;
    // How many of those calls' lines hold `text`.
    std::size_t CountCalls(const std::string& text) const;
    // Waits until a call whose line holds `text` is in the log; false when
    // none came within the timeout.
    bool AwaitCall(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // logind's inhibitors as its ListInhibitors reports them (dbus-send's
    // output), empty when it does not answer.
    std::string Inhibitors() const;
    // Whether logind lists an inhibitor with `text` in it (its what, who, why
    // or mode).
    bool ListsInhibitor(const std::string& text) const;
    // Waits until logind lists such an inhibitor (listed) or no longer does
    // (!listed), the calling thread's Qt event loop running meanwhile: what
    // takes or releases an inhibitor hears logind's answers there. False when
    // it did not happen within the timeout.
    bool AwaitInhibitor(const std::string& text, bool listed,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    MockedService service_;
    const SessionBus& bus_;
    TempDir folder_;
    int starts_ = 0; // each run logs to a file of its own
    pid_t pid_ = -1;
};

} // namespace dormix::test
