#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>

namespace dormix {

namespace {

QDBusMessage InhibitRequest() {
    QDBusMessage request =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "Inhibit");
    request << QString(SleepInhibitor::kWhat) << QString(SleepInhibitor::kWho)
            << QString(SleepInhibitor::kWhy) << QString(SleepInhibitor::kMode);
    return request;
}

} // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
    if (!bus.isConnected()) {
        // Told from the event loop, so that whoever made this object hears it.
        QMetaObject::invokeMethod(
            this, [this] { emit Refused("no system bus"); }, Qt::QueuedConnection);
        return;
    }
    // No parent: a request outstanding when this object goes must outlive it.
    pending_ = new QDBusPendingCallWatcher(bus.asyncCall(InhibitRequest()));
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::Answered);
}

SleepInhibitor::~SleepInhibitor() {
    if (pending_ != nullptr) {
        // The late answer is dropped as it arrives, and its descriptor closed
        // with it.
        disconnect(pending_, nullptr, this, nullptr);
        connect(pending_, &QDBusPendingCallWatcher::finished, pending_, &QObject::deleteLater);
    }
}

void SleepInhibitor::Answered(QDBusPendingCallWatcher* call) {
    pending_ = nullptr;
    call->deleteLater();
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError()) {
        emit Refused(reply.error().message());
        return;
    }
    held_ = reply.value();
    emit Taken();
}

} // namespace dormix
