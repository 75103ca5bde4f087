#include "Autostart.h"

#include "TrayHost.h"

const char* const AutostartOption = "--autostart";

namespace {

constexpr std::chrono::seconds kWait{60};
constexpr int kMaxWaitSeconds = 3600;
// A panel that hosts both kinds (xfce4-panel, Plasma's with its XEmbed proxy)
// may own the XEmbed selection a moment before its StatusNotifierItem host
// registers; looking then would keep Qt on XEmbed for the whole run.
constexpr std::chrono::milliseconds kStatusNotifierGrace{2000};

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

TNotificationAreaWait::TNotificationAreaWait(TTrayHosts& hosts, std::chrono::milliseconds limit)
    : hosts_(hosts), limit_(limit) {
    // Neither ends before its time (a coarse timer may, by up to 5 %).
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    grace_.setSingleShot(true);
    grace_.setTimerType(Qt::PreciseTimer);
    grace_.setInterval(kStatusNotifierGrace);
    // At the limit any notification area will do.
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(hosts_.Any()); });
    connect(&grace_, &QTimer::timeout, this, [this] { Finish(hosts_.Any()); });
    connect(&hosts_, &TTrayHosts::Changed, this, &TNotificationAreaWait::Check);
}

bool TNotificationAreaWait::Run() {
    if (stopped_)
        return false;
    finished_ = false;
    Check();
    if (finished_)
        return available_;
    deadline_.start(limit_);
    loop_.exec();
    deadline_.stop();
    grace_.stop();
    return available_;
}

void TNotificationAreaWait::Stop() {
    stopped_ = true;
    Finish(false);
}

// Whether the notification area found is one Qt may look at now. Qt's own
// check is never made before: it settles the kind of icon once per process.
void TNotificationAreaWait::Check() {
    if (finished_)
        return;
    if (hosts_.StatusNotifierHost()) {
        Finish(true);
        return;
    }
    if (hosts_.XEmbedTray() && !grace_.isActive())
        grace_.start();
}

void TNotificationAreaWait::Finish(bool available) {
    available_ = available;
    finished_ = true;
    loop_.quit();
}
