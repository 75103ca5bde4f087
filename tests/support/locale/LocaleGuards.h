// Two locale guards that differ in reach: ThreadLocale changes the calling
// thread's locale only (uselocale), ProcessLocale the whole process's C
// library locale (setlocale), which Qt and other threads see as well.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <string>

namespace dormix::test {

// The named locale for the calling thread during the guard's life, for all
// categories or those in `mask` (e.g. LC_TIME_MASK); a missing locale fails
// the test.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name, int mask = LC_ALL_MASK)
        : locale_(newlocale(mask, name, nullptr)) {
        if (locale_ == nullptr) {
            ADD_FAILURE() << "locale " << name
                          << " is not installed (scripts/install-deps.sh --test)";
            return;
        }
        previous_ = uselocale(locale_);
    }
    ~ThreadLocale() {
        if (locale_ == nullptr)
            return;
        uselocale(previous_);
        freelocale(locale_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    bool Ok() const { return locale_ != nullptr; }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

// The named locale for the whole process (all categories) during the guard's
// life; Ok() says whether it could be set.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

} // namespace dormix::test
