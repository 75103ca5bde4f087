/*
 * Each BusConnection registers under a fresh name, so Qt opens a new connection to the private bus
 * instead of reusing one, and removes it by that name.
 */
#include "BusConnection.h"

namespace dormix::test {

namespace {

// The counter only grows, so names never repeat within the process; name_ is declared before
// connection_ and so is ready when connectToBus uses it.
QString NextName() {
    static int count = 0;
    return "dormix-test-" + QString::number(++count);
}

} // namespace

BusConnection::BusConnection(const SessionBus& bus)
    : name_(NextName()),
      connection_(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name_)) {}

BusConnection::~BusConnection() {
    QDBusConnection::disconnectFromBus(name_);
}

} // namespace dormix::test
