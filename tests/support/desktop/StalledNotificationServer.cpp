#include "StalledNotificationServer.h"

#include "Processes.h"
#include "XDisplay.h"

#include <fstream>
#include <stdexcept>
#include <sys/wait.h>

namespace dormix::test {

namespace {
constexpr const char* kReady = "ready";
}

StalledNotificationServer::StalledNotificationServer(const std::string& busAddress) {
    pid_ =
        StartProcess({DORMIX_STALLED_NOTIFICATIONS, folder_.File("calls")},
                     {{{"DBUS_SESSION_BUS_ADDRESS", busAddress}}, {}}, folder_.File("server.log"));
    const bool up = WaitUntil(
        [this] {
            const auto lines = LogLines();
            return !lines.empty() && lines.front() == kReady;
        },
        std::chrono::seconds(10));
    if (!up) {
        StopProcess(pid_);
        throw std::runtime_error("the stalled notification server did not come up");
    }
}

StalledNotificationServer::~StalledNotificationServer() {
    StopProcess(pid_);
}

std::vector<std::string> StalledNotificationServer::LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_.File("calls"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> StalledNotificationServer::HeldCalls() const {
    std::vector<std::string> lines = LogLines();
    if (!lines.empty())
        lines.erase(lines.begin()); // "ready"
    return lines;
}

bool StalledNotificationServer::AwaitHeld(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return HeldCalls().size() >= count; }, timeout);
}

bool StalledNotificationServer::Running() const {
    // Looked at without reaping it: StopProcess reaps.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

} // namespace dormix::test
