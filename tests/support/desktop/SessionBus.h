// A private D-Bus session bus (dbus-daemon --session), stopped with the
// fixture; services it started for its clients end with it.
#pragma once

#include "TestFiles.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

// Whether the bus starts the services installed on the machine when a client
// calls a name nobody owns (a notification server such as dunst has such a
// file), or starts nothing, so that a call to an unowned name fails at once.
enum class BusActivation { Installed, None };

class SessionBus {
public:
    // Throws std::runtime_error when the daemon does not start.
    explicit SessionBus(BusActivation activation = BusActivation::Installed);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return address_; }
    // Whether a name has an owner on the bus.
    bool HasOwner(const std::string& name) const;
    // The process that owns a name on the bus, -1 when none does.
    pid_t OwnerPid(const std::string& name) const;
    // dbus-send on this bus with --print-reply; its output, empty on failure.
    std::string Call(const std::string& destination, const std::string& path,
                     const std::string& method, const std::vector<std::string>& args = {}) const;
    // dbus-send on this bus without waiting for a reply, as a panel sends
    // clicks. True when it was sent.
    bool Send(const std::string& destination, const std::string& path, const std::string& method,
              const std::vector<std::string>& args = {}) const;

private:
    TempDir folder_;
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace dormix::test
