/*
 * Starts a private dbus-daemon through RunTool and keeps the address and pid it prints; --fork
 * lets the tool return while the daemon keeps running. Call and Send run dbus-send against that
 * address. HasOwner and OwnerPid query the bus daemon itself through Call and pick their answer
 * out of its printed reply.
 */
#include "SessionBus.h"

#include "Processes.h"

#include <csignal>
#include <sstream>
#include <stdexcept>

namespace dormix::test {

SessionBus::SessionBus(BusActivation activation) {
    // --print-address=1 and --print-pid=1 both write to standard output: first the address line,
    // then the pid.
    std::vector<std::string> argv{"dbus-daemon", "--fork", "--print-address=1", "--print-pid=1"};
    if (activation == BusActivation::None) {
        // The macro is a string literal, joined to the prefix at compile time.
        argv.push_back("--config-file=" DORMIX_NO_ACTIVATION_BUS_CONFIG);
    } else {
        argv.push_back("--session");
    }
    int code = -1;
    std::istringstream out(RunTool(argv, {}, &code));
    std::getline(out, address_);
    out >> pid_;
    // A nonzero exit, an empty address or an unparsed pid all count as failure.
    if (code != 0 || address_.empty() || pid_ <= 0)
        throw std::runtime_error("dbus-daemon did not start");
}

SessionBus::~SessionBus() {
    // Forked away from us: not our child, so it is only signalled.
    ::kill(pid_, SIGTERM);
}

std::string SessionBus::Call(const std::string& destination, const std::string& path,
                             const std::string& method,
                             const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"dbus-send",
                                     "--bus=" + address_,
                                     "--print-reply",
                                     "--reply-timeout=5000",
                                     "--dest=" + destination,
                                     path,
                                     method};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    std::string out = RunTool(argv, {}, &code);
    // The output of a failed call is dropped, so callers see an empty string.
    return code == 0 ? out : std::string();
}

bool SessionBus::Send(const std::string& destination, const std::string& path,
                      const std::string& method, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {
        "dbus-send", "--bus=" + address_, "--type=method_call", "--dest=" + destination, path,
        method};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    RunTool(argv, {}, &code);
    return code == 0;
}

bool SessionBus::HasOwner(const std::string& name) const {
    // The empty reply of a failed call holds no "boolean true", so it reads as no owner.
    return Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", {"string:" + name})
               .find("boolean true") != std::string::npos;
}

pid_t SessionBus::OwnerPid(const std::string& name) const {
    const std::string reply =
        Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.GetConnectionUnixProcessID", {"string:" + name});
    // For example, a reply ending in "uint32 4242" gives 4242; 7 is the length of "uint32 ".
    const auto at = reply.find("uint32 ");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(reply.substr(at + 7)));
}

} // namespace dormix::test
