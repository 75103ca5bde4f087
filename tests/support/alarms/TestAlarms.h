// Alarms for tests, named field by field, and alarm files written by the
// program's own writer.
#pragma once

#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"

#include <memory>
#include <string>
#include <vector>

namespace dormix::test {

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
