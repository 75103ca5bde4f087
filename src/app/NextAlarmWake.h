// Wakes a sleeping machine for the next alarm: a kernel wake alarm kept at the
// moment of the alarm the book's playback timer is armed for, moved at every
// arming (a tick, a change to the list, a clock step, a time-zone change) and
// disarmed while nothing is armed. Where the system does not allow wake
// alarms (see WakeAlarm), it does nothing and nothing fails.
#pragma once

#include "WakeAlarm.h"

#include <QObject>

namespace dormix {

class AlarmBook;

class NextAlarmWake : public QObject {
    Q_OBJECT

public:
    // Follows `book`, which must outlive it.
    explicit NextAlarmWake(AlarmBook& book, QObject* parent = nullptr);

    const WakeAlarm& Alarm() const { return wake_; }

private:
    void Follow();

    AlarmBook& book_;
    WakeAlarm wake_;
};

} // namespace dormix
