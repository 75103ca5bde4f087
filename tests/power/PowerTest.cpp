// The logind inhibitor and the screen-saver wake against python3-dbusmock's
// logind on a private bus standing for the system bus and a mocked screen
// saver on a private session bus: the inhibitor is held until its object goes
// and released then, also when logind's answer comes after that; with no
// logind or no bus nothing fails; logind killed and started again gives the
// next ringing a new inhibitor; the screen saver is woken when there is one,
// and its absence is no error.
#include "BusConnection.h"
#include "DbusMock.h"
#include "ScreenWake.h"
#include "SessionBus.h"
#include "SleepInhibitor.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace dormix;
using namespace dormix::test;

namespace {

constexpr int kAnswerMs = 10000;

// Waits, the event loop running, until logind no longer lists Dormix's
// inhibitor.
bool AwaitReleased(const DbusMock& logind) {
    return logind.AwaitInhibitor(SleepInhibitor::kWho, false, std::chrono::milliseconds(kAnswerMs));
}

class SleepInhibitorTest : public ::testing::Test {
protected:
    // The private bus that stands for the system bus; it starts nothing on demand.
    SessionBus systemBus_{BusActivation::None};
    BusConnection bus_{systemBus_};
    DbusMock logind_{MockedService::Logind, systemBus_};
};

} // namespace

TEST_F(SleepInhibitorTest, IsHeldUntilItsObjectGoesAndReleasedThen) {
    logind_.Start();
    auto inhibitor = std::make_unique<SleepInhibitor>(*bus_);
    QSignalSpy taken(inhibitor.get(), &SleepInhibitor::Taken);
    ASSERT_TRUE(taken.wait(kAnswerMs)) << "logind's answer never came";
    EXPECT_TRUE(inhibitor->Held());
    EXPECT_TRUE(
        logind_.AwaitCall(R"(Inhibit "sleep:idle" "Dormix" "An alarm is ringing" "block")"));
    const std::string listed = logind_.Inhibitors();
    for (const char* text : {"sleep:idle", "Dormix", "An alarm is ringing", "block"})
        EXPECT_NE(listed.find(text), std::string::npos) << text << " not in " << listed;
    inhibitor.reset();
    EXPECT_TRUE(AwaitReleased(logind_)) << "still held after its object went";
}

TEST_F(SleepInhibitorTest, AnAnswerThatComesAfterTheReleaseIsReleasedAsItArrives) {
    logind_.Start();
    auto inhibitor = std::make_unique<SleepInhibitor>(*bus_);
    // Gone before this thread's event loop could take the answer in.
    inhibitor.reset();
    ASSERT_TRUE(logind_.AwaitCall("Inhibit")) << "the request never reached logind";
    EXPECT_TRUE(AwaitReleased(logind_)) << "the late answer's inhibitor is held for good";
}

TEST_F(SleepInhibitorTest, WithoutLogindOrWithoutABusNothingFails) {
    SleepInhibitor noLogind(*bus_);
    QSignalSpy refused(&noLogind, &SleepInhibitor::Refused);
    ASSERT_TRUE(refused.wait(kAnswerMs));
    EXPECT_FALSE(noLogind.Held());

    const QDBusConnection noBus =
        QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "dormix-no-bus");
    SleepInhibitor withoutBus(noBus);
    QSignalSpy alsoRefused(&withoutBus, &SleepInhibitor::Refused);
    ASSERT_TRUE(alsoRefused.wait(kAnswerMs));
    EXPECT_FALSE(withoutBus.Held());
    QDBusConnection::disconnectFromBus("dormix-no-bus");
}

TEST_F(SleepInhibitorTest, LogindKilledAndStartedAgainGivesTheNextRingingANewInhibitor) {
    logind_.Start();
    auto first = std::make_unique<SleepInhibitor>(*bus_);
    ASSERT_TRUE(QSignalSpy(first.get(), &SleepInhibitor::Taken).wait(kAnswerMs));
    logind_.Kill();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !systemBus_.HasOwner("org.freedesktop.login1"); }, kAnswerMs));
    first.reset(); // released into nothing: no logind to tell

    SleepInhibitor whileAway(*bus_);
    ASSERT_TRUE(QSignalSpy(&whileAway, &SleepInhibitor::Refused).wait(kAnswerMs));

    logind_.Start();
    auto next = std::make_unique<SleepInhibitor>(*bus_);
    QSignalSpy taken(next.get(), &SleepInhibitor::Taken);
    ASSERT_TRUE(taken.wait(kAnswerMs)) << "no inhibitor from the new logind";
    EXPECT_TRUE(next->Held());
    EXPECT_TRUE(logind_.ListsInhibitor("An alarm is ringing"));
    next.reset();
    EXPECT_TRUE(AwaitReleased(logind_));
}

TEST(ScreenWakeTest, WakesTheScreenSaverWhenThereIsOneAndIsNoErrorWhenThereIsNone) {
    SessionBus sessionBus(BusActivation::None);
    BusConnection bus(sessionBus);
    DbusMock saver(MockedService::ScreenSaver, sessionBus);
    ScreenWake wake(*bus);
    QSignalSpy answered(&wake, &ScreenWake::Answered);

    wake.Wake();
    ASSERT_TRUE(answered.wait(kAnswerMs));
    EXPECT_FALSE(answered.takeFirst().at(0).toBool()) << "woke a screen saver that is not there";

    saver.Start();
    wake.Wake();
    ASSERT_TRUE(answered.wait(kAnswerMs));
    EXPECT_TRUE(answered.takeFirst().at(0).toBool());
    EXPECT_TRUE(saver.AwaitCall("SimulateUserActivity"));

    saver.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessionBus.HasOwner("org.freedesktop.ScreenSaver"); },
                                kAnswerMs));
    wake.Wake();
    ASSERT_TRUE(answered.wait(kAnswerMs));
    EXPECT_FALSE(answered.takeFirst().at(0).toBool());
    EXPECT_EQ(saver.CountCalls("SimulateUserActivity"), 1u)
        << "a call reached a screen saver that was gone";
}
