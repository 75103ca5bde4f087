// A notification server that takes every call and never answers, on a given
// session bus: what a hung or overloaded server looks like to a client. It
// records the method of each call it received; every one of them stays
// unanswered while it runs. Started with a delay it is a slow server instead:
// it answers each Notify that long after it came (ids counting from 1), and
// GetCapabilities and CloseNotification at once; its record then also holds
// "Notify <id>" when it answers and "CloseNotification <id>".
#pragma once

#include "TestFiles.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

class StalledNotificationServer {
public:
    // Starts the server and waits until it owns org.freedesktop.Notifications;
    // throws std::runtime_error when it does not in time.
    explicit StalledNotificationServer(
        const std::string& busAddress,
        std::optional<std::chrono::milliseconds> answerNotifyAfter = std::nullopt);
    ~StalledNotificationServer();
    StalledNotificationServer(const StalledNotificationServer&) = delete;
    StalledNotificationServer& operator=(const StalledNotificationServer&) = delete;

    // The methods of the calls received so far, in order (all held, unless
    // it is a slow server), with what a slow server answered.
    std::vector<std::string> HeldCalls() const;
    // Waits until at least `count` calls are held.
    bool AwaitHeld(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the record holds this line.
    bool AwaitCall(const std::string& line, std::chrono::milliseconds timeout) const;
    // Still running, so still holding its calls.
    bool Running() const;
    // Ends it with SIGKILL, as a crash would: the bus answers what it held
    // with an error.
    void Kill();

private:
    std::vector<std::string> LogLines() const;

    TempDir folder_;
    pid_t pid_ = -1;
};

} // namespace dormix::test
