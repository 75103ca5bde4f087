// The alarm record: one weekly alarm, its list line and its next due time.
#pragma once

#include "DateTime.h"

#include <array>
#include <cstdint>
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
    // disabled alarm). Today's time of day still counts while its moment has
    // not passed: a time the clocks skip when daylight saving begins (02:30
    // where they jump from 02:00 to 03:00) is the moment it stands for (03:30
    // summer time), due until then.
    bool UpdateNextTime(TDateTime now);
    // The same rule for an instant (milliseconds since the Unix epoch), which,
    // unlike a wall-clock value, tells apart the two passes of the hour the
    // clocks repeat when daylight saving ends.
    bool UpdateNextTimeAt(std::int64_t nowEpochMs);
    // The same rule for now and the instant it was read at.
    bool UpdateNextTime(TDateTime now, std::int64_t nowEpochMs);
    // Makes this record equal to source in every field.
    void CopyFrom(const TAlarm& source);
};

} // namespace dormix
