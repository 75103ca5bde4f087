// SIGTERM, SIGINT and SIGHUP reach the event loop as one request to close,
// and the earlier handling is back once the session end is gone.
#include "SessionEnd.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace dormix::test {
namespace {

TEST(ProgramLifetime, EachEndSignalIsOneRequestToClose) {
    for (const int number : TSessionEnd::Signals) {
        SCOPED_TRACE(strsignal(number));
        struct sigaction before {};
        ::sigaction(number, nullptr, &before);
        {
            TSessionEnd sessionEnd;
            QSignalSpy ends(&sessionEnd, &TSessionEnd::EndRequested);
            EXPECT_FALSE(sessionEnd.Requested());
            // Two in a row, before the loop runs: one request.
            ::raise(number);
            ::raise(number);
            EXPECT_TRUE(sessionEnd.Requested());
            EXPECT_TRUE(QTest::qWaitFor([&] { return ends.count() > 0; }, 5000));
            QTest::qWait(100);
            EXPECT_EQ(ends.count(), 1);
        }
        // The earlier handling is back.
        struct sigaction after {};
        ::sigaction(number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// The handlers' pipe and flag have one owner: a second session end while the
// first lives is refused, and leaves the first working; once the first is
// gone, a new one may take its place.
TEST(ProgramLifetime, OneSessionEndAtATime) {
    auto first = std::make_unique<TSessionEnd>();
    EXPECT_THROW(TSessionEnd second, std::logic_error);
    QSignalSpy ends(first.get(), &TSessionEnd::EndRequested);
    ::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends.count() == 1; }, 5000));
    first.reset();
    TSessionEnd next;
    EXPECT_FALSE(next.Requested());
}

} // namespace
} // namespace dormix::test
