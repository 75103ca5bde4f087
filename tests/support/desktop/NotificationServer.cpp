/*
 * Runs dunst as a test notification server in a private temporary folder. The constructor writes
 * two helper scripts and a dunstrc that names them, starts dunst on the given display and bus, and
 * waits until dunstctl can reach it. For each notification dunst runs log.sh, which appends one
 * separator-delimited line to the file "received", and Received parses that file back. Every other
 * query or action goes through Ctl, which runs dunstctl on the same bus. PickAction writes the
 * wanted text to a file that pick.sh, dunst's dmenu, reads when the context menu is opened.
 */
#include "NotificationServer.h"

#include "Processes.h"
#include "XDisplay.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dormix::test {

namespace {

// The server runs this for every notification: one line a notification.
constexpr const char* kLogScript = R"sh(#!/bin/sh
printf '%s\037%s\037%s\037%s\037%s\037%s\n' "$DUNST_ID" "$DUNST_APP_NAME" "$DUNST_SUMMARY" \
    "$(printf '%s' "$DUNST_BODY" | tr '\n' '\036')" "$DUNST_URGENCY" "$DUNST_CATEGORY" \
    >> "$(dirname "$0")/received"
)sh";
// The context menu's chooser: picks the first line naming the wanted action
// ("#<action> (<summary>) ...").
constexpr const char* kPickScript = R"sh(#!/bin/sh
grep -m1 -F "#$(cat "$(dirname "$0")/wanted")" || true
)sh";

// The stream is a temporary, so the text is flushed and the file closed before the permissions are
// set; owner_all makes the script executable for dunst.
void WriteScript(const std::string& path, const char* text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// getline yields no empty last field, so a line that ends in the separator gives one part fewer
// than a line with text after its last separator.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

} // namespace

NotificationServer::NotificationServer(const std::string& display, const std::string& busAddress)
    : display_(display), bus_(busAddress) {
    WriteScript(folder_.File("log.sh"), kLogScript);
    WriteScript(folder_.File("pick.sh"), kPickScript);
    std::ofstream(folder_.File("dunstrc"))
        << "[global]\n    markup = full\n    dmenu = " << folder_.File("pick.sh")
        << "\n[log]\n    appname = \"*\"\n    script = " << folder_.File("log.sh") << "\n";
    pid_ = StartProcess({"dunst", "-config", folder_.File("dunstrc")},
                        {{{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", bus_}}, {}},
                        folder_.File("dunst.log"));
    // dunstctl is-paused exits 0 once dunst answers over the bus. On a timeout the process is
    // stopped before the throw, so it is not left running.
    const bool up = WaitUntil(
        [this] {
            int code = -1;
            Ctl({"is-paused"}, &code);
            return code == 0;
        },
        std::chrono::seconds(10));
    if (!up) {
        StopProcess(pid_);
        throw std::runtime_error("dunst did not come up on the session bus");
    }
}

NotificationServer::~NotificationServer() {
    StopProcess(pid_);
}

// SIGKILL gives dunst no chance to clean up, and StopProcess then reaps it. Setting pid_ to -1
// makes the destructor's StopProcess return at once.
void NotificationServer::Kill() {
    ::kill(pid_, SIGKILL);
    StopProcess(pid_);
    pid_ = -1;
}

std::string NotificationServer::Ctl(const std::vector<std::string>& args, int* code) const {
    std::vector<std::string> argv{"dunstctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, {{{"DBUS_SESSION_BUS_ADDRESS", bus_}}, {}}, code);
}

std::vector<ReceivedNotification> NotificationServer::Received() const {
    std::vector<ReceivedNotification> received;
    std::ifstream in(folder_.File("received"));
    std::string line;
    while (std::getline(in, line)) {
        auto parts = Split(line, '\037');
        // Pads to six fields. With an empty category the line ends in a separator and getline
        // gives five parts, so Category becomes empty rather than an out-of-range index.
        parts.resize(6);
        std::string body = parts[3];
        // log.sh turned the body's newlines into a second separator byte so that each notification
        // stays on one line; this loop turns them back.
        for (char& c : body)
            if (c == '\036')
                c = '\n';
        received.push_back({parts[0], parts[1], parts[2], body, parts[4], parts[5]});
    }
    return received;
}

bool NotificationServer::AwaitReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return Received().size() >= count; }, timeout);
}

int NotificationServer::Displayed() const {
    int code = -1;
    const std::string out = Ctl({"count", "displayed"}, &code);
    // Returns -1 when dunstctl fails, so AwaitDisplayed, which needs exact equality, keeps waiting
    // for any count of 0 or more.
    return code == 0 ? std::atoi(out.c_str()) : -1;
}

bool NotificationServer::AwaitDisplayed(int count, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return Displayed() == count; }, timeout);
}

bool NotificationServer::PressDefault() const {
    int code = -1;
    Ctl({"action", "0"}, &code);
    return code == 0;
}

bool NotificationServer::PickAction(const std::string& label, const std::string& summary) const {
    // pick.sh greps the menu for "#" plus this text as a fixed string. Label "Open" with summary
    // "Mail" gives "Open (Mail)". With no summary it gives "Open (", which matches the first entry
    // with that label.
    std::ofstream(folder_.File("wanted"))
        << label << " (" << (summary.empty() ? "" : summary + ")");
    int code = -1;
    Ctl({"context"}, &code);
    return code == 0;
}

} // namespace dormix::test
