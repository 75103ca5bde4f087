// A real notification server for tests: dunst on a given X display and
// session bus, reading bodies as markup (it advertises "body-markup"), with
// a log of every notification as the server received it, and driven as a
// person drives it: its own commands (dunstctl) press a notification's
// default action or pick one of its actions from its context menu.
#pragma once

#include "TestFiles.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

// One notification as the server received it.
struct ReceivedNotification {
    std::string Id;
    std::string AppName;
    std::string Summary;
    std::string Body;    // as sent: markup escapes and all
    std::string Urgency; // "LOW", "NORMAL" or "CRITICAL"
    std::string Category;
};

class NotificationServer {
public:
    // Starts dunst and waits until it owns org.freedesktop.Notifications;
    // throws std::runtime_error when it does not in time.
    NotificationServer(const std::string& display, const std::string& busAddress);
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // Every notification received so far, in order.
    std::vector<ReceivedNotification> Received() const;
    // Waits until `count` notifications have been received.
    bool AwaitReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // How many notifications the server shows now.
    int Displayed() const;
    // Waits until the server shows `count` notifications.
    bool AwaitDisplayed(int count, std::chrono::milliseconds timeout) const;
    // A click on the newest notification: its default action.
    bool PressDefault() const;
    // Picks the action with this label from the notifications' context menu:
    // of the notification with this summary, or of the first that has one.
    bool PickAction(const std::string& label, const std::string& summary = {}) const;
    // Ends the server with SIGKILL, as a crash would; what it showed is gone.
    void Kill();

private:
    std::string Ctl(const std::vector<std::string>& args, int* code = nullptr) const;

    std::string display_;
    std::string bus_;
    TempDir folder_;
    pid_t pid_ = -1;
};

} // namespace dormix::test
