// WakeAlarm: a kernel wake alarm for one wall-clock moment. While armed, a
// suspended or hibernated machine wakes at that moment (a timerfd on
// CLOCK_REALTIME_ALARM, armed with an absolute expiry, so that a step of the
// wall clock leaves the moment where it is). Nothing reads the timer: it only
// wakes the machine, and the program's own timers then ring.
//
// The system allows it only to programs with the capability CAP_WAKE_ALARM
// (root, or an executable given it with setcap). Without it nothing fails:
// Allowed() says no, and arming does nothing.
//
// A value: movable, not copyable; disarmed (its timer closed) when destroyed.
#pragma once

#include <chrono>
#include <optional>

namespace dormix {

class WakeAlarm {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Asks the kernel for the timer, disarmed.
    WakeAlarm() noexcept;
    ~WakeAlarm();
    WakeAlarm(WakeAlarm&& other) noexcept;
    WakeAlarm& operator=(WakeAlarm&& other) noexcept;
    WakeAlarm(const WakeAlarm&) = delete;
    WakeAlarm& operator=(const WakeAlarm&) = delete;

    // Whether the system lets this program wake the machine (false when the
    // kernel refused the timer: without CAP_WAKE_ALARM, or a kernel without
    // wake alarms).
    bool Allowed() const noexcept { return fd_ >= 0; }
    // Arms the alarm for `when`, in place of any moment armed before. False
    // when not allowed or the kernel refused the moment.
    bool Arm(TimePoint when) noexcept;
    // Disarms it (the kernel timer is stopped); nothing happens when it was
    // not armed.
    void Disarm() noexcept;
    // The moment it is armed for, while that has not come; nothing when
    // disarmed or expired.
    std::optional<TimePoint> Armed() const noexcept;
    // The timer's descriptor (for a look at it under /proc/self/fdinfo);
    // -1 when not allowed.
    int Descriptor() const noexcept { return fd_; }

private:
    void Close() noexcept;

    int fd_ = -1;
    std::optional<TimePoint> armed_;
};

} // namespace dormix
