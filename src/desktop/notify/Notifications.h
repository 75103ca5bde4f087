// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Every call is asynchronous: nothing here waits for the bus, and
// without a notification server nothing is shown and nothing waits.
//
// A notification is named by a ticket of this client, valid at once; the
// server's own id follows when it answers. A call to the server waits for its
// answer as long as the server lives (a slow server's late id is not lost):
// a notification closed before its id came is closed on the server as soon
// as the id comes. The server is followed by its name on the bus: when it
// goes, what it showed goes with it; when one (again) takes the name, the
// ringing notifications not yet closed are shown there, and later ones go
// there. Nothing is retried while no server owns the name.
//
// The body is plain text: for a server that reads bodies as markup (it
// advertises "body-markup") it is escaped, so that "<b>" and "&" show as
// written. The summary is plain text, as the protocol has it.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

class TNotifications : public QObject {
    Q_OBJECT

public:
    // The application's name and icon as the server shows them, and the
    // summary of a notification that is not a ringing alarm's.
    static constexpr const char* kAppName = "dormix";
    static constexpr const char* kIcon = "dormix";
    static constexpr const char* kSummary = "Dormix";
    // The summary of a ringing alarm without a description (in the desktop's
    // language), and the category hint of a ringing alarm's notification.
    static constexpr const char* kRingingSummary = QT_TR_NOOP("Alarm");
    static constexpr const char* kRingingCategory = "alarm.ringing";
    // The summary of a missed alarm's notification.
    static constexpr const char* kMissedSummary = QT_TR_NOOP("Missed alarm");

    explicit TNotifications(QObject* parent = nullptr,
                            const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~TNotifications() override;

    // A ringing alarm: its description as the summary ("Alarm" when it has
    // none) and its time as the body; urgency critical, category
    // "alarm.ringing", no expiry, actions "Stop" (the default action: a click
    // on the notification itself) and "Snooze".
    int ShowRinging(const QString& description, const QString& time);
    // A missed alarm: "Missed alarm" as the summary and `body` (its time and
    // description) as the body; urgency normal, no expiry, actions "Snooze"
    // and "Dismiss". It stays until the person dismisses it.
    int ShowMissed(const QString& body);
    // A notification for a normal notification's time, without actions.
    int ShowMessage(const QString& body);
    // Closes a notification (also one the server has not yet answered for).
    void Close(int ticket);

    // How many notifications this client still keeps something for: shown
    // ones, and those whose call is out or that wait for a server.
    std::size_t Held() const { return notes_.size(); }

    // Escapes a plain text for a body read as markup.
    static QString EscapeBody(const QString& text);

signals:
    // The person pressed the notification's Stop (or clicked it), or Snooze.
    void StopPressed(int ticket);
    void SnoozePressed(int ticket);
    // The person dismissed a notification (its Dismiss, or closed it on the
    // server); not told for one this client closed.
    void Dismissed(int ticket);

private:
    // One ticket's notification.
    struct Note {
        QString Summary;
        QString Body;
        bool Ringing = false;
        bool Missed = false;
        bool Calling = false;    // its Notify call is out
        bool Closed = false;     // closed while its call was out
        std::optional<uint> Id;  // the server's id, while the server shows it
        unsigned Generation = 0; // the server it was sent to
    };
    enum class State { Unknown, Asking, Known };

    int Queue(Note note);
    void AskOwner();
    void OwnerChanged(const QString& owner);
    void AskCapabilities();
    void CapabilitiesAnswered(QDBusPendingCallWatcher* call);
    void SendWaiting();
    void Send(int ticket, Note& note);
    void Sent(int ticket, QDBusPendingCallWatcher* call);
    void CloseOnServer(uint id, const QString& server);
    int TicketOf(uint id) const;
    bool FromServer(const QDBusMessage& message) const;

private slots:
    // The server's signals.
    void ActionInvoked(uint id, const QString& key, const QDBusMessage& message);
    void NotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QString owner_;           // the server's unique name; empty while none
    unsigned generation_ = 0; // counts the servers that took the name
    State capabilities_ = State::Unknown;
    bool bodyMarkup_ = false;
    std::map<int, Note> notes_; // ticket -> its notification
    int lastTicket_ = 0;
};
