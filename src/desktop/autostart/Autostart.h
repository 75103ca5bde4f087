// Starting from the desktop's autostart entry. At log-in that entry often
// runs before the desktop's notification area exists; started with
// AutostartOption, Dormix first waits for one to appear (up to
// NotificationAreaWait()) and then starts normally. Without the option the
// start-up goes on at once, and without a notification area ends with
// "Cannot Create System Shell Notification Icon.".
#pragma once

#include <QStringList>

class TTrayHosts;

#include <chrono>
#include <functional>

// The option the autostart entry passes: "--autostart".
extern const char* const AutostartOption;

// `arguments` (the program's, its name first) hold AutostartOption.
bool StartedByAutostart(const QStringList& arguments);

// How long an autostarted Dormix waits for a notification area: 60 s. For
// tests only, DORMIX_TEST_TRAY_WAIT_MS gives another length in milliseconds.
std::chrono::milliseconds NotificationAreaWait();

// Runs the event loop, checking about four times a second, until one of
// `hosts` is there (true), `limit` has passed, or `stop` says so (false for
// both). It leaves Qt's own check to the start-up that follows, so that Qt
// sees a StatusNotifierItem host that came during the wait; where only an
// XEmbed tray is there it gives such a host two more seconds.
bool WaitForNotificationArea(TTrayHosts& hosts, std::chrono::milliseconds limit,
                             const std::function<bool()>& stop);
