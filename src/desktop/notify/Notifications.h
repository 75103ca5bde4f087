// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Every call is asynchronous: nothing here waits for the bus, and
// without a notification server nothing is shown and nothing waits.
//
// A notification is named by a ticket of this client, valid at once; the
// server's own id follows when it answers. The body is plain text: for a
// server that reads bodies as markup (it advertises "body-markup") it is
// escaped, so that "<b>" and "&" show as written.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

class TNotifications : public QObject {
    Q_OBJECT

public:
    // The application's name and icon as the server shows them.
    static constexpr const char* kAppName = "dormix";
    static constexpr const char* kIcon = "dormix";
    static constexpr const char* kSummary = "Dormix";

    explicit TNotifications(QObject* parent = nullptr,
                            const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~TNotifications() override;

    // A ringing alarm: urgency critical, no expiry, actions "Stop" (the
    // default action: a click on the notification itself) and "Snooze".
    int ShowRinging(const QString& body);
    // A notification for a normal notification's time, without actions.
    int ShowMessage(const QString& body);
    // Closes a notification (also one the server has not yet answered for).
    void Close(int ticket);

    // Escapes a plain text for a body read as markup.
    static QString EscapeBody(const QString& text);

signals:
    // The person pressed the notification's Stop (or clicked it), or Snooze.
    void StopPressed(int ticket);
    void SnoozePressed(int ticket);

private:
    struct Pending {
        int Ticket;
        QString Body;
        bool Ringing;
    };
    enum class State { Unknown, Asking, Known };

    int Queue(const QString& body, bool ringing);
    void AskCapabilities();
    void CapabilitiesAnswered(QDBusPendingCallWatcher* call);
    void Send(const Pending& pending);
    void Sent(int ticket, QDBusPendingCallWatcher* call);
    void CloseOnServer(uint id);

private slots:
    // The server's signals.
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    State capabilities_ = State::Unknown;
    bool bodyMarkup_ = false;
    std::vector<Pending> waiting_; // until the capabilities are known
    QHash<int, uint> ids_;         // ticket -> the server's id
    QHash<int, bool> closeOnAnswer_;
    int lastTicket_ = 0;
};
