// The timer descriptors (timerfd) of a process as the kernel shows them under
// /proc/<pid>/fdinfo: a look at a running program's armed timers from outside.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dormix::test {

// The clocks a timer runs on, as "clockid" says them.
inline constexpr int kClockBoottime = 7;
inline constexpr int kClockRealtimeAlarm = 8; // a wake alarm

struct TimerFd {
    int fd = -1;
    int clockId = -1;            // 0 CLOCK_REALTIME, 1 CLOCK_MONOTONIC, 7 and 8 above
    std::string settimeFlags;    // "03": TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET
    std::int64_t valueMs = 0;    // left before the next expiry; 0 when disarmed, but a
                                 // disarmed wake alarm goes on showing its last expiry
    std::int64_t intervalMs = 0; // the period; 0 for a one-shot timer
};

// pid "self" for this process. Empty when the process cannot be looked at.
inline std::vector<TimerFd> TimerFds(const std::string& pid = "self") {
    namespace fs = std::filesystem;
    const auto ms = [](const std::string& text) {
        long long seconds = 0, nanoseconds = 0;
        std::sscanf(text.c_str(), "(%lld, %lld)", &seconds, &nanoseconds);
        return static_cast<std::int64_t>(seconds * 1000 + nanoseconds / 1000000);
    };
    std::vector<TimerFd> timers;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError).string() != "anon_inode:[timerfd]")
            continue;
        TimerFd timer;
        timer.fd = std::stoi(entry.path().filename().string());
        std::ifstream info("/proc/" + pid + "/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon);
            const auto start = line.find_first_not_of(" \t", colon + 1);
            const std::string value = start == std::string::npos ? "" : line.substr(start);
            if (key == "clockid")
                timer.clockId = std::stoi(value);
            else if (key == "settime flags")
                timer.settimeFlags = value;
            else if (key == "it_value")
                timer.valueMs = ms(value);
            else if (key == "it_interval")
                timer.intervalMs = ms(value);
        }
        timers.push_back(timer);
    }
    return timers;
}

// The process's first timer on that clock; nothing when it has none.
inline std::optional<TimerFd> TimerOnClock(int clockId, const std::string& pid = "self") {
    for (const TimerFd& timer : TimerFds(pid))
        if (timer.clockId == clockId)
            return timer;
    return std::nullopt;
}

} // namespace dormix::test
