// Desktop notifications on a private session bus, against real servers: dunst
// (what a ringing alarm's notification says, and a server killed and started
// again), and a slow or vanishing server of the tests' own (a late id, calls
// that fail). Everything is awaited through the client's own event loop.
#include "Notifications.h"
#include "NotificationServer.h"
#include "SessionBus.h"
#include "StalledNotificationServer.h"
#include "XDisplay.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace dormix::test {
namespace {

// A client of its own on the bus, with its notifier.
class Client {
public:
    explicit Client(const SessionBus& bus)
        : name_(QString("notifications-test-%1").arg(++count_)),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name_)),
          notifications_(std::make_unique<TNotifications>(nullptr, bus_)) {}
    ~Client() {
        notifications_.reset();
        QDBusConnection::disconnectFromBus(name_);
    }
    TNotifications& operator*() { return *notifications_; }
    TNotifications* operator->() { return notifications_.get(); }

private:
    static inline int count_ = 0;
    QString name_;
    QDBusConnection bus_;
    std::unique_ptr<TNotifications> notifications_;
};

// Waits with the event loop running, so the client's answers arrive.
bool Await(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

bool Called(const StalledNotificationServer& server, const std::string& line) {
    const auto calls = server.HeldCalls();
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

TEST(Notifications, ARingingOnesSummarySaysWhatRingsAndItsBodyTheTime) {
    XDisplay x;
    SessionBus bus(BusActivation::None);
    NotificationServer dunst(x.Display(), bus.Address());
    Client client(bus);
    struct Case {
        const char* description;
        const char* summary;
    } const cases[] = {
        {"Wake <b>up</b> & go", "Wake <b>up</b> & go"},
        {"", "Alarm"},
        {"  ", "Alarm"},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each at a time of its own: dunst stacks a notification that says
        // exactly what a shown one says.
        const std::string time = "07:3" + std::to_string(count) + " <1>";
        client->ShowRinging(c.description, QString::fromStdString(time));
        ASSERT_TRUE(Await([&] { return dunst.Received().size() > count; }));
        const ReceivedNotification received = dunst.Received()[count++];
        EXPECT_EQ(received.AppName, "dormix");
        EXPECT_EQ(received.Summary, c.summary);
        // dunst reads bodies as markup: the time shows as written.
        EXPECT_EQ(received.Body, "07:3" + std::to_string(count - 1) + " &lt;1&gt;");
        EXPECT_EQ(received.Urgency, "CRITICAL");
        EXPECT_EQ(received.Category, "alarm.ringing");
    }
    client->ShowMessage("07:30 Go\nSound file not found: <x>");
    ASSERT_TRUE(Await([&] { return dunst.Received().size() > count; }));
    const ReceivedNotification message = dunst.Received()[count];
    EXPECT_EQ(message.Summary, "Dormix");
    EXPECT_EQ(message.Body, "07:30 Go\nSound file not found: &lt;x&gt;");
    EXPECT_EQ(message.Urgency, "NORMAL");
    EXPECT_EQ(message.Category, "");
}

// The bus gives up on a call after 25 s unless told otherwise: the server
// answers later than that, and its ids still count.
TEST(Notifications, AnIdThatComesLateIsKeptAndOneWhoseAlarmIsOverIsClosedAtOnce) {
    SessionBus bus(BusActivation::None);
    StalledNotificationServer slow(bus.Address(), 27s);
    Client client(bus);
    const int over = client->ShowRinging("Over", "07:30");
    const int ringing = client->ShowRinging("Ringing", "07:31");
    ASSERT_TRUE(Await([&] { return Called(slow, "Notify") && slow.HeldCalls().size() >= 3; }));
    client->Close(over);
    ASSERT_TRUE(Await([&] { return Called(slow, "Notify 2"); }, 60s));
    EXPECT_TRUE(Await([&] { return Called(slow, "CloseNotification 1"); }))
        << "the notification of an alarm that is over stayed";
    EXPECT_FALSE(Called(slow, "CloseNotification 2"));
    EXPECT_EQ(client->Held(), 1u);
    client->Close(ringing);
    EXPECT_TRUE(Await([&] { return Called(slow, "CloseNotification 2"); }))
        << "the late id was lost";
    EXPECT_EQ(client->Held(), 0u);
}

// What no server received, or a server took with it as it went, is freed;
// only a ringing notification not yet closed waits for the next server.
TEST(Notifications, TheTicketsOfCallsThatFailedAreFreed) {
    enum class Failure { NoServer, ServerKilledWithTheCallsOut };
    for (const Failure failure : {Failure::NoServer, Failure::ServerKilledWithTheCallsOut}) {
        SCOPED_TRACE(failure == Failure::NoServer ? "no server" : "server killed");
        SessionBus bus(BusActivation::None);
        std::optional<StalledNotificationServer> server;
        if (failure == Failure::ServerKilledWithTheCallsOut)
            server.emplace(bus.Address(), 1h);
        Client client(bus);
        const int closed = client->ShowRinging("Closed", "07:30");
        client->ShowMessage("A note");
        const int ringing = client->ShowRinging("Ringing", "07:31");
        if (server) {
            ASSERT_TRUE(Await([&] { return server->HeldCalls().size() >= 4; }));
            client->Close(closed);
            server->Kill();
        } else {
            client->Close(closed);
        }
        EXPECT_TRUE(Await([&] { return client->Held() == 1; })) << client->Held();
        client->Close(ringing);
        EXPECT_EQ(client->Held(), 0u);
    }
}

// A ringing notification waits for a server to take the name, goes to each
// new one while it rings, and the new server's Stop reaches it.
TEST(Notifications, EachServerThatTakesTheNameGetsWhatRingsAndTheNextOne) {
    XDisplay x;
    SessionBus bus(BusActivation::None);
    Client client(bus);
    QSignalSpy stops(&*client, &TNotifications::StopPressed);
    const int before = client->ShowRinging("Before", "07:30");
    ASSERT_TRUE(Await([&] { return client->Held() == 1; }));

    auto first = std::make_unique<NotificationServer>(x.Display(), bus.Address());
    ASSERT_TRUE(Await([&] { return first->Received().size() == 1; }))
        << "not shown when a server came";
    first->Kill();
    first.reset();

    NotificationServer second(x.Display(), bus.Address());
    ASSERT_TRUE(Await([&] { return second.Received().size() == 1; }))
        << "not shown again on the new server";
    EXPECT_EQ(second.Received()[0].Summary, "Before");
    const int after = client->ShowRinging("After", "07:31");
    ASSERT_TRUE(Await([&] { return second.Received().size() == 2; }));
    EXPECT_EQ(second.Received()[1].Summary, "After");
    client->Close(before);
    ASSERT_TRUE(Await([&] { return second.Displayed() == 1; }));
    ASSERT_TRUE(second.PressDefault());
    ASSERT_TRUE(Await([&] { return stops.count() == 1; }));
    EXPECT_EQ(stops[0][0].toInt(), after);
}

// A missed alarm's notification: "Missed alarm", the body escaped, normal
// urgency, no expiry; its Snooze and Dismiss are told with its ticket, and it
// is gone from the server once picked.
TEST(Notifications, AMissedOneStaysWithSnoozeAndDismiss) {
    XDisplay x;
    SessionBus bus(BusActivation::None);
    NotificationServer dunst(x.Display(), bus.Address());
    Client client(bus);
    QSignalSpy snoozes(&*client, &TNotifications::SnoozePressed);
    QSignalSpy dismissed(&*client, &TNotifications::Dismissed);

    const int snoozed = client->ShowMissed("07:30 Wake <b>up</b>");
    ASSERT_TRUE(Await([&] { return dunst.Displayed() == 1; }));
    const ReceivedNotification received = dunst.Received().at(0);
    EXPECT_EQ(received.Summary, "Missed alarm");
    EXPECT_EQ(received.Body, "07:30 Wake &lt;b&gt;up&lt;/b&gt;");
    EXPECT_EQ(received.Urgency, "NORMAL");
    EXPECT_EQ(received.Category, "");
    ASSERT_TRUE(dunst.PickAction("Snooze"));
    ASSERT_TRUE(Await([&] { return snoozes.count() == 1; }));
    EXPECT_EQ(snoozes[0][0].toInt(), snoozed);
    client->Close(snoozed); // as the ringing controller does once it snoozed
    ASSERT_TRUE(Await([&] { return dunst.Displayed() == 0; }));
    const auto dismissedBefore = dismissed.count();

    const int gone = client->ShowMissed("07:31 Tea");
    ASSERT_TRUE(Await([&] { return dunst.Displayed() == 1; }));
    ASSERT_TRUE(dunst.PickAction("Dismiss"));
    ASSERT_TRUE(Await([&] { return dismissed.count() > dismissedBefore; }));
    EXPECT_EQ(dismissed.back()[0].toInt(), gone);
    EXPECT_TRUE(Await([&] { return dunst.Displayed() == 0 && client->Held() == 0; }))
        << "the dismissed notification stayed";
}

} // namespace
} // namespace dormix::test
