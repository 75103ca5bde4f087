// A step source for TClockWatch that the test steps by hand: the wall clock
// against the boot clock moves by what the test says, and the watch is woken
// as the kernel wakes it when the clock is set.
#pragma once

#include "ClockWatch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace dormix::test {

class ManualClockSteps : public IClockStepSource {
public:
    ManualClockSteps() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~ManualClockSteps() override { ::close(fd_); }
    ManualClockSteps(const ManualClockSteps&) = delete;
    ManualClockSteps& operator=(const ManualClockSteps&) = delete;

    // The wall clock is set by byMs (back when negative).
    void Step(long long byMs) {
        offsetMs_ += byMs;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t wrote = ::write(fd_, &one, sizeof one);
    }
    // How often the watch read an event, and armed the source.
    int Reads() const { return reads_; }
    int Arms() const { return arms_; }

    int Descriptor() const override { return fd_; }
    void Arm() override { ++arms_; }
    Event Read() override {
        std::uint64_t count = 0;
        if (::read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
            return Event::None;
        ++reads_;
        return Event::Set;
    }
    long long WallAgainstBootMs() const override { return offsetMs_; }

private:
    int fd_;
    long long offsetMs_ = 0;
    int reads_ = 0;
    int arms_ = 0;
};

} // namespace dormix::test
