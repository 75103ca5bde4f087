// A connection of the test's own to a private bus (a SessionBus), for the
// code under test to use in place of the process's system or session bus.
// Each has a name of its own; it is disconnected when the object goes.
#pragma once

#include "SessionBus.h"

#include <QDBusConnection>
#include <QString>

namespace dormix::test {

class BusConnection {
public:
    explicit BusConnection(const SessionBus& bus);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    const QDBusConnection& operator*() const { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
};

} // namespace dormix::test
