// The alarm record: one weekly alarm, its list line and its next due time.
#pragma once

#include "DateTime.h"

#include <array>
#include <optional>
#include <string>

namespace dormix {

class TAlarm {
public:
    std::string Description;
    TDateTime Time;
    TDateTime NextTime;
    bool Enabled;
    std::array<bool, 7> Days; // Sunday, Monday, ..., Saturday
    std::string SoundFile;

    // The "Time" text found in the alarm file when it did not convert under
    // the user's locale (written under another one, or not a time at all), and
    // the value Time was given for it. While Time keeps that value, the text
    // is written back as it was found, so that nothing the program cannot read
    // is lost; any new Time is written as usual.
    std::optional<std::string> TimeText;
    TDateTime TimeTextValue = 0;

    // Defaults: "Description", now, 0, on, no day, <exe dir>/Sounds/ding.wav.
    TAlarm();

    // The alarm's list line.
    std::string GetDisplayText() const;
    // The next-occurrence rule; true when NextTime changed (always for a
    // disabled alarm).
    bool UpdateNextTime(TDateTime now);
    // Makes this record equal to source in every field.
    void CopyFrom(const TAlarm& source);
};

} // namespace dormix
