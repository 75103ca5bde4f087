/*
 * Each call builds a fresh WakeAlarm and asks it, so nothing is cached.
 */
#include "WakePermission.h"

#include "WakeAlarm.h"

namespace dormix {

bool WakeAlarmsAllowed() noexcept {
    return WakeAlarm().Allowed();
}

} // namespace dormix
