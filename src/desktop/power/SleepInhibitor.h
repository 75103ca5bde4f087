// SleepInhibitor: keeps the machine from sleeping and the session from going
// idle while it exists, through a logind inhibitor ("sleep:idle", mode
// "block", who "Dormix", why "An alarm is ringing") asked for on the system
// bus.
//
// The request is asynchronous: nothing waits on the bus. The inhibitor is
// held from logind's answer until the object is destroyed, which releases it
// at once (the descriptor logind handed out is closed); an answer that comes
// after that is released as it arrives. With no system bus or no logind,
// nothing fails: Refused tells why, and the machine is simply not kept awake.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace dormix {

class SleepInhibitor : public QObject {
    Q_OBJECT

public:
    // What the inhibitor blocks, who holds it and why, as logind lists it.
    static constexpr const char* kWhat = "sleep:idle";
    static constexpr const char* kWho = "Dormix";
    static constexpr const char* kWhy = "An alarm is ringing";
    static constexpr const char* kMode = "block";

    // Asks logind on `bus` for the inhibitor.
    explicit SleepInhibitor(const QDBusConnection& bus = QDBusConnection::systemBus(),
                            QObject* parent = nullptr);
    // Releases the inhibitor, or the answer still to come.
    ~SleepInhibitor() override;
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // logind granted the inhibitor and it is held now.
    bool Held() const { return held_.isValid(); }

signals:
    // logind granted it.
    void Taken();
    // No inhibitor: no bus, no logind, or logind refused (its error message).
    void Refused(const QString& why);

private:
    void Answered(QDBusPendingCallWatcher* call);

    QDBusPendingCallWatcher* pending_ = nullptr; // the request until its answer
    QDBusUnixFileDescriptor held_;               // closed when this object goes
};

} // namespace dormix
