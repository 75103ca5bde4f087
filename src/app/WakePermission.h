// Whether the system lets the program wake the machine from sleep, for the
// windows to say so (they ask here rather than the kernel).
#pragma once

namespace dormix {

// True when the kernel gives this program a wake alarm (see WakeAlarm: the
// capability CAP_WAKE_ALARM). Asked afresh at every call; nothing is armed.
bool WakeAlarmsAllowed() noexcept;

} // namespace dormix
