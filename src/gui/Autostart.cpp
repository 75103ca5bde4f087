/*
 * Tells whether the program was started at login and waits for a notification area:
 * WaitForNotificationArea polls TTrayIcon::SystemTrayAvailable every 250 ms in a local event loop
 * until it answers yes, `stop` returns true, or the limit passes.
 */
#include "Autostart.h"

#include "TrayIcon.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

const char* const AutostartOption = "--autostart";

namespace {

constexpr std::chrono::milliseconds kWait{60000};
constexpr std::chrono::milliseconds kPollInterval{250};

} // namespace

bool StartedByAutostart(const QStringList& arguments) {
    // mid(1) skips the program name, so only real arguments count.
    return arguments.mid(1).contains(QString::fromLatin1(AutostartOption));
}

std::chrono::milliseconds NotificationAreaWait() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("DORMIX_TEST_TRAY_WAIT_MS", &ok);
    // An unset, unreadable or negative value gives the 60-second default.
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : kWait;
}

bool WaitForNotificationArea(std::chrono::milliseconds limit, const std::function<bool()>& stop) {
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollInterval);
    bool available = false;
    const auto check = [&] {
        available = TTrayIcon::SystemTrayAvailable();
        if (available || stop() || deadline.hasExpired())
            loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    check();
    // A first check that already decides returns without entering the loop.
    if (available || stop() || deadline.hasExpired())
        return available;
    poll.start();
    loop.exec();
    return available;
}
