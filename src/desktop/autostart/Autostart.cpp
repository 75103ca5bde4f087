#include "Autostart.h"

#include "TrayHost.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

const char* const AutostartOption = "--autostart";

namespace {

constexpr std::chrono::seconds kWait{60};
constexpr int kMaxWaitSeconds = 3600;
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

std::optional<std::chrono::milliseconds> AutostartWait(const QStringList& arguments) {
    const QString option = QString::fromLatin1(AutostartOption);
    const QString withSeconds = option + QLatin1Char('=');
    std::optional<std::chrono::milliseconds> wait;
    for (const QString& argument : arguments.mid(1)) {
        if (argument == option) {
            wait = kWait;
        } else if (argument.startsWith(withSeconds)) {
            bool ok = false;
            const int seconds = argument.mid(withSeconds.size()).toInt(&ok);
            // A number out of range waits as the plain option does.
            wait = ok && seconds >= 0 && seconds <= kMaxWaitSeconds
                       ? std::chrono::seconds(seconds)
                       : std::chrono::milliseconds(kWait);
        }
    }
    return wait;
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
