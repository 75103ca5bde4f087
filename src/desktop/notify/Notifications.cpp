#include "Notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kStopKey = "default";
constexpr const char* kSnoozeKey = "snooze";
constexpr unsigned char kUrgencyCritical = 2;

QDBusMessage Call(const char* method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

TNotifications::TNotifications(QObject* parent, const QDBusConnection& bus)
    : QObject(parent), bus_(bus) {
    bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                 SLOT(ActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
                 SLOT(NotificationClosed(uint, uint)));
}

TNotifications::~TNotifications() = default;

int TNotifications::ShowRinging(const QString& body) {
    return Queue(body, true);
}

int TNotifications::ShowMessage(const QString& body) {
    return Queue(body, false);
}

QString TNotifications::EscapeBody(const QString& text) {
    return text.toHtmlEscaped();
}

int TNotifications::Queue(const QString& body, bool ringing) {
    const Pending pending{++lastTicket_, body, ringing};
    if (!bus_.isConnected())
        return pending.Ticket; // no session bus: nothing to show it
    if (capabilities_ == State::Known) {
        Send(pending);
    } else {
        waiting_.push_back(pending);
        AskCapabilities();
    }
    return pending.Ticket;
}

void TNotifications::AskCapabilities() {
    if (capabilities_ != State::Unknown || !bus_.isConnected())
        return;
    capabilities_ = State::Asking;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(Call("GetCapabilities")), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &TNotifications::CapabilitiesAnswered);
}

void TNotifications::CapabilitiesAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        // No server: what waited is dropped, and the next notification asks again.
        capabilities_ = State::Unknown;
        waiting_.clear();
        return;
    }
    capabilities_ = State::Known;
    bodyMarkup_ = reply.value().contains("body-markup");
    const std::vector<Pending> waiting = std::move(waiting_);
    waiting_.clear();
    for (const Pending& pending : waiting)
        Send(pending);
}

void TNotifications::Send(const Pending& pending) {
    if (closeOnAnswer_.take(pending.Ticket))
        return; // closed before it could be shown
    QDBusMessage message = Call("Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", QString(kAppName));
    QStringList actions;
    if (pending.Ringing) {
        hints.insert("urgency", QVariant::fromValue(kUrgencyCritical));
        actions = {kStopKey, "Stop", kSnoozeKey, "Snooze"};
    }
    const QString body = bodyMarkup_ ? EscapeBody(pending.Body) : pending.Body;
    // Ringing: no expiry (it is closed when the sound ends); otherwise the
    // server's usual time.
    const int expire = pending.Ringing ? 0 : -1;
    message << QString(kAppName) << 0u << QString(kIcon) << QString(kSummary) << body << actions
            << hints << expire;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    const int ticket = pending.Ticket;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, ticket](QDBusPendingCallWatcher* c) { Sent(ticket, c); });
}

void TNotifications::Sent(int ticket, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError())
        return;
    if (closeOnAnswer_.take(ticket)) {
        CloseOnServer(reply.value());
        return;
    }
    ids_.insert(ticket, reply.value());
}

void TNotifications::Close(int ticket) {
    if (const auto id = ids_.find(ticket); id != ids_.end()) {
        CloseOnServer(id.value());
        ids_.erase(id);
        return;
    }
    if (ticket > 0 && ticket <= lastTicket_)
        closeOnAnswer_.insert(ticket, true);
}

void TNotifications::CloseOnServer(uint id) {
    QDBusMessage message = Call("CloseNotification");
    message << id;
    bus_.asyncCall(message);
}

void TNotifications::ActionInvoked(uint id, const QString& key) {
    const int ticket = ids_.key(id, 0);
    if (ticket == 0)
        return;
    if (key == kStopKey)
        emit StopPressed(ticket);
    else if (key == kSnoozeKey)
        emit SnoozePressed(ticket);
}

void TNotifications::NotificationClosed(uint id, uint /*reason*/) {
    const int ticket = ids_.key(id, 0);
    if (ticket != 0)
        ids_.remove(ticket);
}
