/*
 * Moves the kernel wake alarm to the armed alarm's moment at construction and on each Armed
 * signal, and disarms it when nothing is armed.
 */
#include "NextAlarmWake.h"

#include "AlarmBook.h"
#include "DateTime.h"
#include "Timer.h"

#include <chrono>

namespace dormix {

NextAlarmWake::NextAlarmWake(AlarmBook& book, QObject* parent) : QObject(parent), book_(book) {
    connect(&book, &AlarmBook::Armed, this, &NextAlarmWake::Follow);
    Follow();
}

void NextAlarmWake::Follow() {
    // When wake alarms are not allowed, it returns without arming or disarming anything.
    if (!wake_.Allowed())
        return;
    const int index = book_.Scheduler().NextAlarmIndex;
    if (!book_.PlaybackTimer().Enabled() || index < 0 || index >= book_.Count()) {
        wake_.Disarm();
        return;
    }
    const TAlarm& alarm = *book_.Alarms()[static_cast<std::size_t>(index)];
    // NextTime is local time, turned into epoch milliseconds for the wake alarm.
    wake_.Arm(WakeAlarm::TimePoint(std::chrono::milliseconds(LocalToEpochMs(alarm.NextTime))));
}

} // namespace dormix
