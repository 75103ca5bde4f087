#include "Autostart.h"

#include "TrayHost.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

const char* const AutostartOption = "--autostart";

namespace {

constexpr std::chrono::milliseconds kWait{60000};
constexpr std::chrono::milliseconds kPollInterval{250};
// A panel that hosts both kinds (xfce4-panel, Plasma's with its XEmbed proxy)
// may own the XEmbed selection a moment before its StatusNotifierItem host
// registers; looking then would keep Qt on XEmbed for the whole run.
constexpr std::chrono::milliseconds kStatusNotifierGrace{2000};

// Whether the notification area found is one Qt may look at now. Qt's own
// check is never made before: it settles the kind of icon once per process.
class TAreaCheck {
public:
    explicit TAreaCheck(TTrayHosts& hosts) : hosts_(hosts) {}

    // `last`: the wait ends now, so any notification area will do.
    bool Ready(bool last) {
        if (hosts_.StatusNotifierHost())
            return true;
        if (!hosts_.XEmbedTray())
            return false;
        if (!xembedSeen_) {
            xembedSeen_ = true;
            grace_.setRemainingTime(kStatusNotifierGrace);
        }
        return last || grace_.hasExpired();
    }

private:
    TTrayHosts& hosts_;
    bool xembedSeen_ = false;
    QDeadlineTimer grace_;
};

} // namespace

bool StartedByAutostart(const QStringList& arguments) {
    return arguments.mid(1).contains(QString::fromLatin1(AutostartOption));
}

std::chrono::milliseconds NotificationAreaWait() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("DORMIX_TEST_TRAY_WAIT_MS", &ok);
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : kWait;
}

bool WaitForNotificationArea(TTrayHosts& hosts, std::chrono::milliseconds limit,
                             const std::function<bool()>& stop) {
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollInterval);
    bool available = false;
    TAreaCheck area(hosts);
    const auto check = [&] {
        available = area.Ready(deadline.hasExpired());
        if (available || stop() || deadline.hasExpired())
            loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    check();
    if (available || stop() || deadline.hasExpired())
        return available;
    poll.start();
    loop.exec();
    return available;
}
