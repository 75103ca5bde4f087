// The scheduler's clock seam for tests. Now() reads a virtual clock that the
// test moves by hand, the playback timer counts on that clock with the
// toolkit's rules, and the list rows remember what the scheduler wrote.
#pragma once

#include "DateTime.h"
#include "Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace dormix::test {

// Sets TZ for its lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", tz, 1);
        ReloadTimeZoneRules();
    }
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        ReloadTimeZoneRules();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// Now() as whole wall-clock milliseconds after a base midnight.
class WallClock {
public:
    explicit WallClock(TDateTime baseDate) {
        SetBase(baseDate);
        SetClockForTesting([this] { return Value(ms); });
    }
    ~WallClock() { SetClockForTesting({}); }
    WallClock(const WallClock&) = delete;
    WallClock& operator=(const WallClock&) = delete;

    void SetBase(TDateTime baseDate) { baseMs_ = std::llround(baseDate * kMsPerDay); }
    TDateTime Value(std::int64_t atMs) const {
        return static_cast<double>(baseMs_ + atMs) / kMsPerDay;
    }
    // Milliseconds after the base midnight of a value.
    std::int64_t MsOf(TDateTime value) const { return std::llround(value * kMsPerDay) - baseMs_; }

    std::int64_t ms = 0;

private:
    std::int64_t baseMs_ = 0;
};

// Now() as the local time of an instant, milliseconds since the Unix epoch:
// the clock runs through daylight-saving changes as a real one does.
class EpochClock {
public:
    explicit EpochClock(std::int64_t startMs) : ms(startMs) {
        SetEpochClockForTesting([this] { return ms; });
    }
    ~EpochClock() { SetEpochClockForTesting({}); }
    EpochClock(const EpochClock&) = delete;
    EpochClock& operator=(const EpochClock&) = delete;

    std::int64_t ms;
};

struct TimerChange {
    bool interval; // otherwise the on/off switch
    int value;
    bool restarted;
};

// A repeating timer with the toolkit's rules, counting on a virtual clock's
// milliseconds.
class FakeTimer : public IPlaybackTimer {
public:
    explicit FakeTimer(const std::int64_t& clockMs) : clockMs_(clockMs) {}

    int Interval() const override { return interval_; }
    void SetInterval(int ms) override {
        EXPECT_GE(ms, TAlarmScheduler::kMinPeriodMs) << "armed for less than one second";
        const bool restart = ms != interval_;
        if (restart) {
            interval_ = ms;
            countdownFrom_ = clockMs_;
        }
        changes.push_back({true, ms, restart});
    }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool on) override {
        const bool restart = on && !enabled_;
        enabled_ = on;
        if (restart) {
            countdownFrom_ = clockMs_;
        }
        changes.push_back({false, on ? 1 : 0, restart});
    }

    // The main window's definition: on, with the first period, from start-up.
    void Reset(std::int64_t atMs) {
        interval_ = TAlarmScheduler::kFirstTickMs;
        enabled_ = true;
        countdownFrom_ = atMs;
        changes.clear();
    }
    std::optional<std::int64_t> NextTickMs() const {
        if (!enabled_ || interval_ <= 0) {
            return std::nullopt;
        }
        return countdownFrom_ + interval_;
    }
    // A repeating timer counts its next period from the tick.
    void Ticked(std::int64_t atMs) { countdownFrom_ = atMs; }
    // The countdown runs on the boot clock, not on the wall clock: a step of
    // the wall clock moves its end by as much in wall-clock terms, while a
    // suspend, which both clocks count, leaves it where it was.
    void WallClockStepped(std::int64_t byMs) { countdownFrom_ += byMs; }

    std::vector<TimerChange> changes;

private:
    const std::int64_t& clockMs_;
    int interval_ = TAlarmScheduler::kFirstTickMs;
    bool enabled_ = true;
    std::int64_t countdownFrom_ = 0;
};

struct RowWrite {
    int row;
    bool check; // otherwise a text
};

class FakeRows : public IAlarmRows {
public:
    void Fill(const TAlarmList& alarms) {
        texts.clear();
        checks.clear();
        for (const auto& alarm : alarms) {
            texts.push_back(alarm->GetDisplayText());
            checks.push_back(alarm->Enabled);
        }
        writes.clear();
    }
    void SetRowText(int index, const std::string& text) override {
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<std::size_t>(index), texts.size());
        texts[static_cast<std::size_t>(index)] = text;
        writes.push_back({index, false});
    }
    void SetRowChecked(int index, bool checked) override {
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<std::size_t>(index), checks.size());
        checks[static_cast<std::size_t>(index)] = checked;
        writes.push_back({index, true});
    }
    int Count(int row, bool check) const {
        int n = 0;
        for (const RowWrite& w : writes) {
            n += (w.row == row && w.check == check) ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> texts;
    std::vector<bool> checks;
    std::vector<RowWrite> writes;
};

} // namespace dormix::test
