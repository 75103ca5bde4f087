/*
 * Starts weston headless with XWayland in a private runtime folder, then polls weston's log until
 * it names the X display. Environment hands clients that display, the fixed socket name and the
 * runtime folder; the destructor stops weston.
 */
#include "WaylandSession.h"

#include "Processes.h"
#include "XDisplay.h"

#include <regex>
#include <stdexcept>

namespace dormix::test {

WaylandSession::WaylandSession(std::chrono::milliseconds timeout) {
    socket_ = "dormix-wayland";
    const std::string log = runtimeDir_.File("weston.log");
    weston_ = StartProcess({"weston", "--backend=headless-backend.so", "--xwayland",
                            "--socket=" + socket_, "--width=1280", "--height=800", "--idle-time=0"},
                           {.set = {{"XDG_RUNTIME_DIR", runtimeDir_.Path().string()}},
                            .unset = {"WAYLAND_DISPLAY", "DISPLAY", "WAYLAND_SOCKET"}},
                           log);
    // "xserver listening on display :N"
    static const std::regex listening(R"re(xserver listening on display (:\d+))re");
    // The whole log is reread on each poll; a line such as "xserver listening on display :3" sets
    // display_ to ":3" and ends the wait.
    WaitUntil(
        [&] {
            std::smatch match;
            const std::string text = ReadBytes(log);
            if (std::regex_search(text, match, listening))
                display_ = match[1];
            return !display_.empty();
        },
        timeout);
    // Weston is stopped here because the destructor does not run when the constructor throws.
    if (display_.empty()) {
        StopProcess(weston_);
        throw std::runtime_error("weston did not start XWayland");
    }
}

WaylandSession::~WaylandSession() {
    StopProcess(weston_);
}

std::map<std::string, std::string> WaylandSession::Environment() const {
    return {{"WAYLAND_DISPLAY", socket_},
            {"DISPLAY", display_},
            {"XDG_SESSION_TYPE", "wayland"},
            {"XDG_RUNTIME_DIR", runtimeDir_.Path().string()}};
}

} // namespace dormix::test
