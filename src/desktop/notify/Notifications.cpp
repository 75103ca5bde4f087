#include "Notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <iterator>
#include <limits>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kStopKey = "default";
constexpr const char* kSnoozeKey = "snooze";
constexpr const char* kDismissKey = "dismiss";
constexpr unsigned char kUrgencyNormal = 1;
constexpr unsigned char kUrgencyCritical = 2;
// A call to the server waits for its answer until the server goes (the bus
// then answers with an error): a slow server's id still arrives.
constexpr int kWaitWhileTheServerLives = std::numeric_limits<int>::max();

QDBusMessage Call(const QString& server, const char* method) {
    return QDBusMessage::createMethodCall(server, kPath, kInterface, method);
}

} // namespace

TNotifications::TNotifications(QObject* parent, const QDBusConnection& bus)
    : QObject(parent), bus_(bus) {
    if (!bus_.isConnected())
        return;
    // The name's owner is followed through the bus's own announcements; the
    // server's signals are matched to its answers by its unique name, so no
    // call here waits for the bus.
    watcher_ =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { OwnerChanged(owner); });
    bus_.connect(QString(), kPath, kInterface, "ActionInvoked", this,
                 SLOT(ActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), kPath, kInterface, "NotificationClosed", this,
                 SLOT(NotificationClosed(uint, uint, QDBusMessage)));
    AskOwner();
}

TNotifications::~TNotifications() = default;

int TNotifications::ShowRinging(const QString& description, const QString& time) {
    Note note;
    note.Summary = description.trimmed().isEmpty() ? tr(kRingingSummary) : description;
    note.Body = time;
    note.Ringing = true;
    return Queue(std::move(note));
}

int TNotifications::ShowMissed(const QString& body) {
    Note note;
    note.Summary = tr(kMissedSummary);
    note.Body = body;
    note.Missed = true;
    return Queue(std::move(note));
}

int TNotifications::ShowMessage(const QString& body) {
    Note note;
    note.Summary = kSummary;
    note.Body = body;
    return Queue(std::move(note));
}

QString TNotifications::EscapeBody(const QString& text) {
    return text.toHtmlEscaped();
}

int TNotifications::Queue(Note note) {
    const int ticket = ++lastTicket_;
    if (!bus_.isConnected())
        return ticket; // no session bus: nothing to show it
    Note& stored = notes_[ticket] = std::move(note);
    if (capabilities_ == State::Known)
        Send(ticket, stored);
    else
        AskCapabilities();
    return ticket;
}

void TNotifications::AskOwner() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner");
    message << QString(kService);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        // Newer than any change announced before it; no owner is an error.
        const QDBusPendingReply<QString> reply = *c;
        owner_ = reply.isError() ? QString() : reply.value();
    });
}

void TNotifications::OwnerChanged(const QString& owner) {
    if (owner == owner_)
        return;
    const QString previous = owner_;
    owner_ = owner;
    ++generation_;
    capabilities_ = State::Unknown;
    // What the previous server showed went with it (one that merely gave up
    // the name is asked to close it); the ringing ones wait for the next.
    for (auto it = notes_.begin(); it != notes_.end();) {
        Note& note = it->second;
        if (note.Id) {
            CloseOnServer(*note.Id, previous);
            note.Id.reset();
            if (!note.Ringing) {
                it = notes_.erase(it);
                continue;
            }
        }
        ++it;
    }
    if (!owner_.isEmpty())
        SendWaiting();
}

void TNotifications::AskCapabilities() {
    if (capabilities_ == State::Asking)
        return;
    capabilities_ = State::Asking;
    const unsigned generation = generation_;
    auto* call = new QDBusPendingCallWatcher(
        bus_.asyncCall(Call(kService, "GetCapabilities"), kWaitWhileTheServerLives), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* c) {
                c->deleteLater();
                // A server that took the name since has been asked itself.
                if (generation == generation_)
                    CapabilitiesAnswered(c);
            });
}

void TNotifications::CapabilitiesAnswered(QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        // No server: the messages that waited are dropped; the ringing ones
        // wait until a server takes the name, or the next notification asks.
        capabilities_ = State::Unknown;
        std::erase_if(notes_, [](const auto& entry) {
            const Note& note = entry.second;
            return !note.Ringing && !note.Calling && !note.Id;
        });
        return;
    }
    capabilities_ = State::Known;
    bodyMarkup_ = reply.value().contains("body-markup");
    SendWaiting();
}

void TNotifications::SendWaiting() {
    for (auto& [ticket, note] : notes_) {
        if (note.Calling || note.Id)
            continue;
        if (capabilities_ != State::Known) {
            AskCapabilities(); // sends them once answered
            return;
        }
        Send(ticket, note);
    }
}

void TNotifications::Send(int ticket, Note& note) {
    QDBusMessage message = Call(kService, "Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", QStringLiteral(DORMIX_APP_ID));
    QStringList actions;
    if (note.Ringing) {
        hints.insert("urgency", QVariant::fromValue(kUrgencyCritical));
        hints.insert("category", QString(kRingingCategory));
        actions = {kStopKey, tr("Stop"), kSnoozeKey, tr("Snooze")};
    } else if (note.Missed) {
        hints.insert("urgency", QVariant::fromValue(kUrgencyNormal));
        actions = {kSnoozeKey, tr("Snooze"), kDismissKey, tr("Dismiss")};
    }
    const QString body = bodyMarkup_ ? EscapeBody(note.Body) : note.Body;
    // Ringing: no expiry (it is closed when the sound ends); missed: none
    // either (it stays until dismissed); otherwise the server's usual time.
    const int expire = note.Ringing || note.Missed ? 0 : -1;
    message << QString(kAppName) << 0u << QString(kIcon) << note.Summary << body << actions << hints
            << expire;
    note.Calling = true;
    note.Generation = generation_;
    auto* call =
        new QDBusPendingCallWatcher(bus_.asyncCall(message, kWaitWhileTheServerLives), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, ticket](QDBusPendingCallWatcher* c) { Sent(ticket, c); });
}

void TNotifications::Sent(int ticket, QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const auto it = notes_.find(ticket);
    if (it == notes_.end())
        return;
    Note& note = it->second;
    note.Calling = false;
    const QDBusPendingReply<uint> reply = *call;
    const bool stale = note.Generation != generation_;
    if (!reply.isError() && (note.Closed || stale)) {
        // Over before its id came, or shown by a server that has given up
        // the name since: closed there at once.
        CloseOnServer(reply.value(), reply.reply().service());
    }
    if (note.Closed || (!note.Ringing && (reply.isError() || stale))) {
        notes_.erase(it);
        return;
    }
    if (!reply.isError() && !stale) {
        note.Id = reply.value();
        return;
    }
    // A ringing one that did not reach the present server: sent there if one
    // has come since, else it waits for the next.
    if (stale && !owner_.isEmpty())
        SendWaiting();
}

void TNotifications::Close(int ticket) {
    const auto it = notes_.find(ticket);
    if (it == notes_.end())
        return;
    Note& note = it->second;
    if (note.Calling) {
        note.Closed = true; // closed on the server when its id comes
        return;
    }
    if (note.Id)
        CloseOnServer(*note.Id, owner_);
    notes_.erase(it);
}

void TNotifications::CloseOnServer(uint id, const QString& server) {
    QDBusMessage message = Call(server.isEmpty() ? QString(kService) : server, "CloseNotification");
    message << id;
    bus_.asyncCall(message);
}

int TNotifications::TicketOf(uint id) const {
    for (const auto& [ticket, note] : notes_) {
        if (note.Id == id)
            return ticket;
    }
    return 0;
}

bool TNotifications::FromServer(const QDBusMessage& message) const {
    // Anyone on the bus may send these signals; only the server's count.
    return !owner_.isEmpty() && message.service() == owner_;
}

void TNotifications::ActionInvoked(uint id, const QString& key, const QDBusMessage& message) {
    const int ticket = FromServer(message) ? TicketOf(id) : 0;
    if (ticket == 0)
        return;
    if (key == kStopKey)
        emit StopPressed(ticket);
    else if (key == kSnoozeKey)
        emit SnoozePressed(ticket);
    else if (key == kDismissKey) {
        Close(ticket);
        emit Dismissed(ticket);
    }
}

void TNotifications::NotificationClosed(uint id, uint /*reason*/, const QDBusMessage& message) {
    if (const int ticket = FromServer(message) ? TicketOf(id) : 0; ticket != 0) {
        notes_.erase(ticket);
        emit Dismissed(ticket);
    }
}
