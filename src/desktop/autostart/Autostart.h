// Starting from the desktop's autostart entry. At log-in that entry often
// runs before the desktop's notification area exists; started with
// AutostartOption, Dormix first waits for one to appear (up to
// AutostartWait()) and then starts normally. Without the option the
// start-up goes on at once, and without a notification area ends with
// "Cannot Create System Shell Notification Icon.".
#pragma once

#include <QStringList>

class TTrayHosts;

#include <chrono>
#include <functional>
#include <optional>

// The option the autostart entry passes: "--autostart". "--autostart=SECONDS"
// waits that many seconds instead of 60 (0 to 3600; a longer or shorter wait
// for a slow or quick desktop, and for the end-to-end tests).
extern const char* const AutostartOption;

// How long to wait for a notification area at start-up, read from the
// program's arguments (its name first); none when not started with
// AutostartOption. The one place the option is read.
std::optional<std::chrono::milliseconds> AutostartWait(const QStringList& arguments);

// Runs the event loop, checking about four times a second, until one of
// `hosts` is there (true), `limit` has passed, or `stop` says so (false for
// both). It leaves Qt's own check to the start-up that follows, so that Qt
// sees a StatusNotifierItem host that came during the wait; where only an
// XEmbed tray is there it gives such a host two more seconds.
bool WaitForNotificationArea(TTrayHosts& hosts, std::chrono::milliseconds limit,
                             const std::function<bool()>& stop);
