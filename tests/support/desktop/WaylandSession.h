// A Wayland session for tests: weston on its headless back end with XWayland,
// with a private XDG_RUNTIME_DIR. weston's own X window manager runs on the X
// display; it does not iconify X windows. The fixture stops weston again.
#pragma once

#include "TestFiles.h"

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>

namespace dormix::test {

class WaylandSession {
public:
    // Throws std::runtime_error when weston or its X server does not start in
    // time.
    explicit WaylandSession(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // The X display of XWayland, e.g. ":3".
    const std::string& Display() const { return display_; }
    // What a client of the session gets: WAYLAND_DISPLAY, DISPLAY,
    // XDG_SESSION_TYPE and XDG_RUNTIME_DIR.
    std::map<std::string, std::string> Environment() const;

private:
    // XDG_RUNTIME_DIR, mode 0700 as mkdtemp makes it.
    TempDir runtimeDir_;
    std::string socket_;
    std::string display_;
    pid_t weston_ = -1;
};

} // namespace dormix::test
