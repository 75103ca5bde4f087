/*
 * Sends the screen saver a SimulateUserActivity call without waiting, then reports through
 * Answered whether the reply came back without error; with no bus connection, Answered(false) is
 * queued instead.
 */
#include "ScreenWake.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

namespace dormix {

ScreenWake::ScreenWake(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

void ScreenWake::Wake() {
    if (!bus_.isConnected()) {
        // Queued, so this answer also arrives from the event loop after Wake() returns, as a bus
        // reply does.
        QMetaObject::invokeMethod(
            this, [this] { emit Answered(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.ScreenSaver", "SimulateUserActivity");
    request.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        emit Answered(!c->isError());
    });
}

} // namespace dormix
