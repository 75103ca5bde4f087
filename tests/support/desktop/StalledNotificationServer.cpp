/*
 * Runs the helper program named by DORMIX_STALLED_NOTIFICATIONS on the given bus. It gets the path
 * of its record file and, for a slow server, the delay in milliseconds. The constructor polls that
 * file until its first line is "ready". HeldCalls returns the lines after that one, and AwaitHeld
 * and AwaitCall poll HeldCalls. Running inspects the child without reaping it, so the destructor's
 * StopProcess still can.
 */
#include "StalledNotificationServer.h"

#include "Processes.h"
#include "XDisplay.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>

namespace dormix::test {

namespace {
constexpr const char* kReady = "ready";
}

StalledNotificationServer::StalledNotificationServer(
    const std::string& busAddress, std::optional<std::chrono::milliseconds> answerNotifyAfter) {
    std::vector<std::string> argv{DORMIX_STALLED_NOTIFICATIONS, folder_.File("calls")};
    if (answerNotifyAfter)
        argv.push_back(std::to_string(answerNotifyAfter->count()));
    pid_ = StartProcess(argv, {{{"DBUS_SESSION_BUS_ADDRESS", busAddress}}, {}},
                        folder_.File("server.log"));
    const bool up = WaitUntil(
        [this] {
            const auto lines = LogLines();
            // Only the first line counts, because the helper writes "ready" before any call is
            // recorded.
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
    // Waits for at least `count`, not exactly that many, since later calls may already be
    // recorded.
    return WaitUntil([&] { return HeldCalls().size() >= count; }, timeout);
}

bool StalledNotificationServer::AwaitCall(const std::string& line,
                                          std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [&] {
            // Matches whole lines exactly, for example "Notify 1" or "CloseNotification 1".
            const auto calls = HeldCalls();
            return std::find(calls.begin(), calls.end(), line) != calls.end();
        },
        timeout);
}

void StalledNotificationServer::Kill() {
    ::kill(pid_, SIGKILL);
    StopProcess(pid_);
    // With pid_ at -1, the destructor's StopProcess does nothing.
    pid_ = -1;
}

bool StalledNotificationServer::Running() const {
    // Looked at without reaping it: StopProcess reaps.
    siginfo_t info{};
    // With WNOHANG a child that is still running yields 0 and leaves si_pid at its
    // zero-initialized value. A nonzero si_pid means the child has exited.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

} // namespace dormix::test
