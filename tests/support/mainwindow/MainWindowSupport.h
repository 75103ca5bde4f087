// Helpers for tests of the real main window in the test process: a fixed
// clock, a watch on the exception box, and alarm files written through the
// program's own profile access. Private folders and file reads and writes are
// in TestFiles.h; the event loop is run with QTest::qWaitFor.
#pragma once

#include "AlarmFile.h"
#include "Alarms.h"
#include "Application.h"
#include "DateTime.h"
#include "IniFile.h"
#include "TestFiles.h"

#include <QString>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace dormix::test {

// Now() reads `Value` while this lives.
class FixedClock {
public:
    explicit FixedClock(TDateTime start) : Value(start) {
        SetClockForTesting([this] { return Value; });
    }
    ~FixedClock() { SetClockForTesting({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void Advance(double seconds) { Value += seconds / kSecondsPerDay; }
    TDateTime Value;
};

// Records what the exception box would show instead of showing it.
class BoxWatch {
public:
    struct Shown {
        QString Caption, Text;
    };
    BoxWatch() {
        SetExceptionBoxForTesting([this](const QString& caption, const QString& text) {
            Boxes.push_back({caption, text});
        });
    }
    ~BoxWatch() { SetExceptionBoxForTesting({}); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    std::vector<Shown> Boxes;
};

struct AlarmEntry {
    std::string Description;
    TDateTime Time;
    std::vector<int> Days; // 0 = Sunday
    bool Enabled = true;
    std::string SoundFile;
};

inline std::unique_ptr<TAlarm> MakeAlarm(const AlarmEntry& entry) {
    auto alarm = std::make_unique<TAlarm>();
    alarm->Description = entry.Description;
    alarm->Time = entry.Time;
    alarm->Enabled = entry.Enabled;
    alarm->Days = {};
    for (const int day : entry.Days)
        alarm->Days[static_cast<std::size_t>(day)] = true;
    alarm->SoundFile = entry.SoundFile;
    return alarm;
}

// An alarm file holding these alarms, written by the program's own writer.
inline void WriteAlarmFile(const std::string& path, const std::vector<AlarmEntry>& entries) {
    std::vector<std::unique_ptr<TAlarm>> alarms;
    for (const auto& entry : entries)
        alarms.push_back(MakeAlarm(entry));
    SaveAlarmFile(path, alarms);
}

} // namespace dormix::test
