#include "AlarmSimulation.h"

#include "Alarms.h"
#include "DateTime.h"
#include "Scheduler.h"
#include "VirtualClock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace dormix::test {

LateFate FateOfLate(std::int64_t lateByMs, int lateMinutes) {
    constexpr std::int64_t kMsPerMinute = 60000;
    return lateMinutes < 0 || lateByMs <= lateMinutes * kMsPerMinute ? LateFate::RingAtResume
                                                                     : LateFate::ToldMissed;
}

namespace {

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// A tick is never armed for less than a second, so an alarm due within a
// second of the end of a turn of sounds may ring up to a second after it.
constexpr std::int64_t kSlackMs = TAlarmScheduler::kMinPeriodMs;
constexpr std::size_t kFaultsTold = 12;

// The zone's offset from UTC at an instant, in seconds.
long OffsetAt(std::int64_t epochSeconds) {
    const auto t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

// The instant (seconds) a local wall-clock time stands for, worked out from
// the zone's offsets alone: of the two passes of a repeated hour the first,
// and a time the clocks skipped with the offset in force before the jump.
std::int64_t WallToEpochSeconds(std::int64_t wallAsUtc) {
    const long before = OffsetAt(wallAsUtc - 86400);
    const long after = OffsetAt(wallAsUtc + 86400);
    const std::int64_t a = wallAsUtc - before;
    const std::int64_t b = wallAsUtc - after;
    const bool aHolds = OffsetAt(a) == before;
    const bool bHolds = OffsetAt(b) == after;
    if (aHolds && bHolds) {
        return std::min(a, b);
    }
    if (aHolds || bHolds) {
        return aHolds ? a : b;
    }
    return a;
}

// A local midnight's date as seconds of a UTC midnight, for an instant.
std::int64_t LocalDateAsUtc(std::int64_t epochMs) {
    const auto t = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    std::tm date{};
    date.tm_year = local.tm_year;
    date.tm_mon = local.tm_mon;
    date.tm_mday = local.tm_mday;
    return static_cast<std::int64_t>(timegm(&date));
}

struct SimAlarm {
    int secondOfDay;
    std::array<bool, 7> days; // Sunday first
    std::int64_t soundMs;
};

// Every moment (epoch ms) in [fromMs, toMs) at which the alarm is due.
std::vector<std::int64_t> Occurrences(const SimAlarm& alarm, std::int64_t fromMs,
                                      std::int64_t toMs) {
    std::vector<std::int64_t> out;
    const std::int64_t first = LocalDateAsUtc(fromMs) - 86400;
    const std::int64_t last = LocalDateAsUtc(toMs) + 86400;
    for (std::int64_t day = first; day <= last; day += 86400) {
        const auto weekday =
            static_cast<std::size_t>(((day / 86400) % 7 + 11) % 7); // 1970-01-01 a Thursday
        if (!alarm.days[weekday]) {
            continue;
        }
        const std::int64_t ms = WallToEpochSeconds(day + alarm.secondOfDay) * 1000;
        if (ms >= fromMs && ms < toMs) {
            out.push_back(ms);
        }
    }
    return out;
}

// A stretch during which the virtual wall clock ran on: [fromMs, toMs) of its
// readings, and the sounds played meanwhile, as [start, end) of readings.
struct Segment {
    std::int64_t fromMs;
    std::int64_t toMs;
    std::vector<std::pair<std::int64_t, std::int64_t>> sounds;
};

// An occurrence expected to ring: during segment `segment`, not before dueMs
// (or, when a sleep or step passed it, at once when that segment begins).
struct Expected {
    std::int64_t dueMs;
    std::size_t segment;
    bool passed;
    bool told = false; // told as missed rather than rung, as the late rule says
    bool rung = false;
};

struct Ring {
    std::size_t alarm;
    std::int64_t atMs;
    std::size_t segment;
    std::int64_t returnedMs = 0; // when the player returned
    bool told = false;           // told as missed, not rung
};

enum class Kind { StepForward, StepBack, StepForwardDay, StepBackDay, SuspendHour, SuspendDay };

struct Disturbance {
    std::int64_t atMs;
    Kind kind;
    std::int64_t byMs;
};

std::vector<SimAlarm> MakeAlarms(const SimulationOptions& o, std::mt19937& random) {
    std::vector<SimAlarm> alarms;
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> second(0, 86399);
    std::uniform_int_distribution<int> smallHours(0, 4 * 3600 - 1);
    std::uniform_int_distribution<std::size_t> sound(0, o.soundsMs.size() - 1);
    for (int i = 0; i < o.alarms; ++i) {
        SimAlarm a{};
        const int p = percent(random);
        if (p < 5 && !alarms.empty()) {
            // The time of an earlier alarm: both due at one moment.
            a.secondOfDay = alarms[static_cast<std::size_t>(random() % alarms.size())].secondOfDay;
        } else if (p < 35) {
            // The small hours, where the clocks change.
            a.secondOfDay = smallHours(random) / 60 * 60;
        } else {
            a.secondOfDay = percent(random) < 80 ? second(random) / 60 * 60 : second(random);
        }
        const bool everyDay = percent(random) < 20;
        bool any = false;
        for (bool& day : a.days) {
            day = everyDay || percent(random) < 45;
            any = any || day;
        }
        if (!any) {
            a.days[static_cast<std::size_t>(random() % 7)] = true;
        }
        a.soundMs = o.soundsMs[sound(random)];
        alarms.push_back(a);
    }
    return alarms;
}

std::vector<Disturbance> MakeDisturbances(const SimulationOptions& o, std::int64_t startMs,
                                          std::int64_t endMs, std::mt19937& random) {
    std::vector<Disturbance> out;
    if (o.daysPerDisturbance <= 0) {
        return out;
    }
    const int count = o.days / o.daysPerDisturbance;
    std::uniform_int_distribution<std::int64_t> at(startMs + kDayMs, endMs - 3 * kDayMs);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<std::int64_t> small(2 * kSecondMs, 20 * kMinuteMs);
    std::uniform_int_distribution<std::int64_t> spread(0, 6 * kHourMs);
    std::uniform_int_distribution<std::int64_t> odd(1, 999);
    for (int i = 0; i < count; ++i) {
        Disturbance d{at(random) / 1000 * 1000 + odd(random), static_cast<Kind>(kind(random)), 0};
        switch (d.kind) {
        case Kind::StepForward:
            d.byMs = small(random);
            break;
        case Kind::StepBack:
            d.byMs = -small(random);
            break;
        case Kind::StepForwardDay:
            d.byMs = kDayMs + spread(random);
            break;
        case Kind::StepBackDay:
            d.byMs = -(kDayMs + spread(random));
            break;
        case Kind::SuspendHour:
            d.byMs = kHourMs + odd(random);
            break;
        case Kind::SuspendDay:
            d.byMs = kDayMs + odd(random);
            break;
        }
        out.push_back(d);
    }
    std::sort(out.begin(), out.end(),
              [](const Disturbance& a, const Disturbance& b) { return a.atMs < b.atMs; });
    return out;
}

// The virtual machine: the scheduler on the virtual clock, its timer's ticks
// delivered as the event loop would, and what it played.
class Machine {
public:
    Machine(const SimulationOptions& o, const std::vector<SimAlarm>& sims, std::int64_t startMs,
            std::mt19937& random)
        : options_(o), sims_(sims), clock_(startMs), timer_(clock_.ms), random_(random) {
        for (std::size_t i = 0; i < sims.size(); ++i) {
            auto alarm = std::make_unique<TAlarm>();
            alarm->Description = std::to_string(i);
            const int s = sims[i].secondOfDay;
            alarm->Time = EncodeDateTime(2003, 3, 1, s / 3600, s / 60 % 60, s % 60);
            alarm->Days = sims[i].days;
            alarm->Enabled = true;
            alarm->SoundFile = "/nowhere/" + std::to_string(i) + ".wav";
            index_[alarm.get()] = i;
            alarms_.push_back(std::move(alarm));
        }
        // As the main window starts: the timer on its first period, the
        // scheduler made, the alarm file's next times worked out.
        timer_.Reset(startMs);
        scheduler_ = std::make_unique<TAlarmScheduler>(
            alarms_, timer_, rows_, [this](const TAlarm& alarm) { Play(alarm); });
        if (o.lateMinutes >= 0) {
            scheduler_->LateMinutes = [&o] { return o.lateMinutes; };
            scheduler_->MissAlarm = [this](const TAlarm& alarm) {
                rings_.push_back(
                    {index_.at(&alarm), clock_.ms, segments_.size() - 1, clock_.ms, true});
            };
        }
        for (auto& alarm : alarms_) {
            alarm->UpdateNextTime(Now());
        }
        rows_.Fill(alarms_);
        segments_.push_back({startMs, startMs, {}});
    }

    void Run(std::int64_t endMs, const std::vector<Disturbance>& disturbances) {
        std::size_t next = 0;
        for (;;) {
            const auto tick = timer_.NextTickMs();
            const std::int64_t tickAt = tick ? std::max(*tick, clock_.ms) : INT64_MAX;
            const std::int64_t eventAt = next < disturbances.size()
                                             ? std::max(disturbances[next].atMs, clock_.ms)
                                             : INT64_MAX;
            if (std::min(tickAt, eventAt) > endMs) {
                break;
            }
            if (tickAt <= eventAt) {
                clock_.ms = tickAt;
                timer_.Ticked(tickAt);
                scheduler_->TimerPlaybackTimer();
            } else {
                clock_.ms = eventAt;
                Disturb(disturbances[next++]);
            }
        }
        clock_.ms = std::max(clock_.ms, endMs);
        segments_.back().toMs = clock_.ms;
    }

    const std::vector<Segment>& Segments() const { return segments_; }
    const std::vector<Ring>& Rings() const { return rings_; }

private:
    void Play(const TAlarm& alarm) {
        const std::size_t i = index_.at(&alarm);
        rings_.push_back({i, clock_.ms, segments_.size() - 1});
        const std::int64_t start = std::max(clock_.ms, queueEndMs_);
        queueEndMs_ = start + sims_[i].soundMs;
        if (options_.blockingSounds) {
            // The scheduler could not ring anything meanwhile.
            segments_.back().sounds.emplace_back(start, queueEndMs_);
            clock_.ms = queueEndMs_;
        }
        rings_.back().returnedMs = clock_.ms;
    }

    // The wall clock leaves the current segment at now and starts the next
    // one at now + byMs.
    void Jump(std::int64_t byMs) {
        segments_.back().toMs = clock_.ms;
        clock_.ms += byMs;
        queueEndMs_ = std::min(queueEndMs_, clock_.ms);
        segments_.push_back({clock_.ms, clock_.ms, {}});
    }

    void Disturb(const Disturbance& d) {
        const bool suspend = d.kind == Kind::SuspendHour || d.kind == Kind::SuspendDay;
        Jump(d.byMs);
        if (!suspend) {
            timer_.WallClockStepped(d.byMs);
            scheduler_->ClockChanged();
            return;
        }
        // Waking: the wall clock is told as a step and the overdue tick of
        // the boot-clock timer comes, in either order.
        const auto tick = timer_.NextTickMs();
        const bool overdue = tick && *tick <= clock_.ms;
        if (overdue && random_() % 2 == 0) {
            timer_.Ticked(clock_.ms);
            scheduler_->TimerPlaybackTimer();
            scheduler_->ClockChanged();
        } else {
            scheduler_->ClockChanged();
        }
    }

    const SimulationOptions& options_;
    const std::vector<SimAlarm>& sims_;
    EpochClock clock_;
    FakeTimer timer_;
    FakeRows rows_;
    TAlarmList alarms_;
    std::map<const TAlarm*, std::size_t> index_;
    std::unique_ptr<TAlarmScheduler> scheduler_;
    std::mt19937& random_;
    std::vector<Segment> segments_;
    std::vector<Ring> rings_;
    std::int64_t queueEndMs_ = 0;
};

// The occurrences each alarm should ring, segment by segment: those due while
// the clock ran, and, once for each alarm and each sleep or forward step,
// those the clock passed.
std::vector<std::vector<Expected>> Expectations(const std::vector<SimAlarm>& sims,
                                                const std::vector<Segment>& segments,
                                                int lateMinutes, SimulationFigures& f) {
    std::vector<std::vector<Expected>> expected(sims.size());
    for (std::size_t s = 0; s < segments.size(); ++s) {
        for (std::size_t i = 0; i < sims.size(); ++i) {
            if (s > 0 && segments[s].fromMs > segments[s - 1].toMs) {
                const auto passed = Occurrences(sims[i], segments[s - 1].toMs, segments[s].fromMs);
                if (!passed.empty()) {
                    const LateFate fate =
                        FateOfLate(segments[s].fromMs - passed.front(), lateMinutes);
                    expected[i].push_back({passed.front(), s, true, fate == LateFate::ToldMissed});
                }
            }
            for (const std::int64_t due :
                 Occurrences(sims[i], segments[s].fromMs, segments[s].toMs)) {
                expected[i].push_back({due, s, false});
            }
        }
    }
    for (const auto& list : expected) {
        f.occurrences += static_cast<std::int64_t>(list.size());
    }
    return expected;
}

// Whether [fromMs, toMs) of a segment's readings is covered by the sounds
// awaited in it, give or take the slack at either end. The sounds follow one
// another, so their ends are in order too.
bool CoveredBySounds(const Segment& segment, std::int64_t fromMs, std::int64_t toMs) {
    std::int64_t reached = fromMs;
    auto sound = std::lower_bound(segment.sounds.begin(), segment.sounds.end(), fromMs,
                                  [](const auto& s, std::int64_t ms) { return s.second < ms; });
    for (; sound != segment.sounds.end() && sound->first <= reached + kSlackMs; ++sound) {
        reached = std::max(reached, sound->second);
    }
    return reached + kSlackMs >= toMs;
}

void Tell(SimulationFigures& f, const std::string& text) {
    if (f.faults.size() < kFaultsTold) {
        f.faults.push_back(text);
    }
}

std::string Local(std::int64_t ms) {
    const auto t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
    return std::string(text) + "." + std::to_string(ms % 1000);
}

// Rings at or after tailMs that no occurrence asked for belong to occurrences
// after the end of the run.
void Check(const std::vector<Segment>& segments, const std::vector<Ring>& rings,
           std::int64_t tailMs, std::vector<std::vector<Expected>>& expected,
           SimulationFigures& f) {
    double latenessSum = 0;
    std::int64_t onTime = 0;
    bool first = true;
    for (const Ring& ring : rings) {
        auto& list = expected[ring.alarm];
        // The latest occurrence not yet rung that this ring can stand for,
        // or the next one when the ring came nearer to it, before its moment.
        const auto last = std::find_if(list.rbegin(), list.rend(), [&](const Expected& e) {
            return !e.rung && e.segment <= ring.segment && e.dueMs <= ring.atMs;
        });
        auto match = last == list.rend() ? list.end() : std::prev(last.base());
        const auto ahead = std::find_if(list.begin(), list.end(), [&](const Expected& e) {
            return !e.rung && e.segment == ring.segment && e.dueMs > ring.atMs;
        });
        const bool early =
            ahead != list.end() && ahead->dueMs - ring.atMs < kHourMs &&
            (match == list.end() || (!match->passed && match->segment == ring.segment &&
                                     ahead->dueMs - ring.atMs < ring.atMs - match->dueMs));
        if (early) {
            ++f.early;
            ahead->rung = true;
            Tell(f, "alarm " + std::to_string(ring.alarm) + " rang at " + Local(ring.atMs) +
                        ", before its moment " + Local(ahead->dueMs));
            continue;
        }
        if (match == list.end()) {
            if (ring.segment + 1 < segments.size() || ring.atMs < tailMs) {
                ++f.extra;
                Tell(f, "alarm " + std::to_string(ring.alarm) + " rang at " + Local(ring.atMs) +
                            " with nothing due");
            }
            continue;
        }
        match->rung = true;
        ++f.rung;
        if (ring.told) {
            ++f.toldMissed;
        }
        if (ring.told != match->told) {
            ++f.wrongFate;
            Tell(f, "alarm " + std::to_string(ring.alarm) + " due " + Local(match->dueMs) +
                        (ring.told ? " was told as missed at " : " rang at ") + Local(ring.atMs) +
                        (match->told ? ", beyond the late window" : ", within the late window"));
        }
        const Segment& segment = segments[ring.segment];
        // A ring at resume stands for the alarm's other occurrences that
        // fell due before the sounds rung at resume let it ring, and any ring
        // for those that fall due while its own sound plays.
        const bool atResume = CoveredBySounds(segment, segment.fromMs, ring.atMs);
        for (auto other = list.begin(); other != list.end(); ++other) {
            const bool before = other < match && atResume;
            const bool during = other->dueMs > ring.atMs && other->dueMs <= ring.returnedMs;
            if (!other->rung && other->segment == ring.segment && (before || during)) {
                other->rung = true;
                ++f.rung;
            }
        }
        // Rung within its own stretch, or at the start of the one after the
        // sleep, step or end of stretch that held it up.
        const std::int64_t from =
            match->segment == ring.segment && !match->passed ? match->dueMs : segment.fromMs;
        const bool heldUp = match->segment != ring.segment && !match->passed &&
                            segments[match->segment].toMs - match->dueMs > kSlackMs;
        // The first tick after start-up counts from the start-up moment.
        const std::int64_t allowance = first ? TAlarmScheduler::kFirstTickMs : 0;
        first = false;
        if (heldUp || !CoveredBySounds(segment, from + allowance, ring.atMs)) {
            ++f.overdue;
            Tell(f, "alarm " + std::to_string(ring.alarm) + " due " + Local(match->dueMs) +
                        " rang late at " + Local(ring.atMs));
        }
        if (!match->passed && match->segment == ring.segment) {
            const std::int64_t late = ring.atMs - match->dueMs;
            latenessSum += static_cast<double>(late);
            ++onTime;
            f.worstLatenessMs = std::max(f.worstLatenessMs, late);
        } else if (match->passed) {
            ++f.lateRung;
        }
    }
    f.meanLatenessMs = onTime > 0 ? latenessSum / static_cast<double>(onTime) : 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (const Expected& e : expected[i]) {
            if (!e.rung) {
                ++f.dropped;
                Tell(f, "alarm " + std::to_string(i) + " due " + Local(e.dueMs) +
                            (e.passed ? " (passed by a sleep or step)" : "") + " never rang");
            }
        }
    }
}

// The first moment of the year, local midnight of 1 January.
std::int64_t StartOfYear(int year) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mday = 1;
    return WallToEpochSeconds(static_cast<std::int64_t>(timegm(&date))) * 1000;
}

} // namespace

SimulationFigures Simulate(const SimulationOptions& options) {
    ScopedTimeZone zone(options.zone);
    ReloadTimeZoneRules();
    std::mt19937 random(options.seed);
    const std::vector<SimAlarm> sims = MakeAlarms(options, random);
    // Started at an odd moment of the first morning.
    const std::int64_t startMs = StartOfYear(options.startYear) + 7 * kHourMs + 13 * kMinuteMs + 7;
    const std::int64_t endMs = startMs + options.days * kDayMs;
    const auto disturbances = MakeDisturbances(options, startMs, endMs, random);

    SimulationFigures f;
    f.disturbances = static_cast<std::int64_t>(disturbances.size());
    std::vector<Segment> segments;
    std::vector<Ring> rings;
    {
        Machine machine(options, sims, startMs, random);
        machine.Run(endMs, disturbances);
        segments = machine.Segments();
        rings = machine.Rings();
    }
    // Occurrences due in the run's last minutes may still be ringing, or
    // waiting for the sounds before them, when it ends: they are left out.
    segments.back().toMs -= kHourMs;
    auto expected = Expectations(sims, segments, options.lateMinutes, f);
    Check(segments, rings, segments.back().toMs, expected, f);
    return f;
}

std::string Describe(const SimulationOptions& o, const SimulationFigures& f) {
    std::ostringstream out;
    out << o.zone << " seed " << o.seed << ", " << o.alarms << " alarms, " << o.days << " days, "
        << (o.blockingSounds ? "sounds awaited" : "sounds queued") << ", " << f.disturbances
        << " steps and suspends: " << f.occurrences << " occurrences, " << f.rung << " rung ("
        << f.lateRung << " at resume, " << f.toldMissed << " told as missed, " << f.wrongFate
        << " against the late window), " << f.dropped << " dropped, " << f.extra << " extra, "
        << f.early << " early, " << f.overdue << " overdue; lateness mean "
        << f.meanLatenessMs / 1000.0 << " s, worst "
        << static_cast<double>(f.worstLatenessMs) / 1000.0 << " s";
    return out.str();
}

} // namespace dormix::test
