// The TZ variable for the guard's life; the program's time-zone rules are read
// again on the way in and out.
#pragma once

#include "DateTime.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace dormix::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        Reload();
    }
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        Reload();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    static void Reload() {
        tzset();
        ReloadTimeZoneRules();
    }
    std::optional<std::string> old_;
};

} // namespace dormix::test
