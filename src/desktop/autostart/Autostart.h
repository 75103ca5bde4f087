// Starting from the desktop's autostart entry. At log-in that entry often
// runs before the desktop's notification area exists; started with
// AutostartOption, Dormix first waits for one to appear (up to
// AutostartWait()) and then starts normally. Without the option the
// start-up goes on at once, and without a notification area ends with
// "Cannot Create System Shell Notification Icon.".
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

class TTrayHosts;

// The option the autostart entry passes: "--autostart". "--autostart=SECONDS"
// waits that many seconds instead of 60 (0 to 3600; a longer or shorter wait
// for a slow or quick desktop, and for the end-to-end tests).
extern const char* const AutostartOption;

// How long to wait for a notification area at start-up, read from the
// program's arguments (its name first); none when not started with
// AutostartOption. The one place the option is read.
std::optional<std::chrono::milliseconds> AutostartWait(const QStringList& arguments);

// The wait for a notification area. Run() runs the event loop until one of
// `hosts` is there (true), `limit` has passed, or Stop() is called (false for
// both); it wakes only when the hosts' answers change or a time is up. It
// leaves Qt's own check to the start-up that follows, so that Qt sees a
// StatusNotifierItem host that came during the wait; where only an XEmbed
// tray is there it gives such a host two more seconds.
class TNotificationAreaWait : public QObject {
    Q_OBJECT

public:
    TNotificationAreaWait(TTrayHosts& hosts, std::chrono::milliseconds limit);

    bool Run();
    // Ends the wait (a Run to come returns at once); for the end of the session.
    void Stop();

private:
    void Check();
    void Finish(bool available);

    TTrayHosts& hosts_;
    std::chrono::milliseconds limit_;
    QEventLoop loop_;
    QTimer deadline_;
    QTimer grace_;
    bool stopped_ = false;
    bool finished_ = false;
    bool available_ = false;
};
