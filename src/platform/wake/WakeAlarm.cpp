/*
 * Arms a wake timer on CLOCK_REALTIME_ALARM with absolute expiries and remembers the armed moment
 * itself, because the kernel's view of a disarmed timer is misleading. Moves hand over the
 * descriptor and the moment, leaving the source at -1 and nothing armed.
 */
#include "WakeAlarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <ctime>
#include <utility>

namespace dormix {

namespace {

// Floor keeps the nanoseconds in 0..999999999 for times before the epoch: -0.3 s gives seconds -1,
// nanos 700000000.
timespec ToTimespec(WakeAlarm::TimePoint when) {
    using namespace std::chrono;
    const auto since = when.time_since_epoch();
    const auto seconds = floor<std::chrono::seconds>(since);
    const auto nanos = duration_cast<nanoseconds>(since - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

// The interval stays zero, so the alarm fires once; a zero value disarms it.
bool Set(int fd, const timespec& value) {
    itimerspec spec{};
    spec.it_value = value;
    return timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

} // namespace

WakeAlarm::WakeAlarm() noexcept
    : fd_(timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK)) {}

WakeAlarm::~WakeAlarm() {
    Close();
}

WakeAlarm::WakeAlarm(WakeAlarm&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), armed_(std::exchange(other.armed_, std::nullopt)) {}

WakeAlarm& WakeAlarm::operator=(WakeAlarm&& other) noexcept {
    if (this != &other) {
        // Closes this alarm's own timer first, so it is not left open when the other's is taken.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        armed_ = std::exchange(other.armed_, std::nullopt);
    }
    return *this;
}

void WakeAlarm::Close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool WakeAlarm::Arm(TimePoint when) noexcept {
    // The epoch itself would read as "disarm".
    if (fd_ < 0 || when.time_since_epoch() <= TimePoint::duration::zero()) {
        return false;
    }
    if (!Set(fd_, ToTimespec(when))) {
        return false;
    }
    armed_ = when;
    return true;
}

void WakeAlarm::Disarm() noexcept {
    // When the kernel refuses to stop the timer, the remembered moment is kept.
    if (fd_ >= 0 && Set(fd_, {})) {
        armed_.reset();
    }
}

std::optional<WakeAlarm::TimePoint> WakeAlarm::Armed() const noexcept {
    // Kept here: the kernel goes on showing a disarmed wake timer's last
    // expiry (timerfd_gettime, fdinfo) as if it were still due.
    if (!armed_ || std::chrono::system_clock::now() >= *armed_) {
        return std::nullopt;
    }
    return armed_;
}

} // namespace dormix
