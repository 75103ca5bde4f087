// ScreenWake: asks the desktop's screen saver (org.freedesktop.ScreenSaver
// on the session bus) to count the person as active, so that a blanked or
// dimmed screen lights up when an alarm starts ringing.
//
// Asynchronous: nothing waits on the bus. A desktop without such a screen
// saver is not an error: Answered(false) tells it, and nothing else happens.
// A screen saver that is not running is not started for this.
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace dormix {

class ScreenWake : public QObject {
    Q_OBJECT

public:
    explicit ScreenWake(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                        QObject* parent = nullptr);

    // Sends the screen saver SimulateUserActivity.
    void Wake();

signals:
    // The screen saver took the request (true), or there was none to take it.
    void Answered(bool woke);

private:
    QDBusConnection bus_;
};

} // namespace dormix
