// The missed alarms' list alone: newest first, five lines and then how many
// more, each gone when its notification is answered, all gone once seen.
#include "MissedAlarms.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace dormix {
namespace {

// Seven alarms are added with ids 1 to 7; five lines are shown, newest first, and the other two
// are counted as "and 2 more" (7 - 5).
TEST(MissedAlarms, TellsTheNewestFirstFiveLinesAtMostThenHowManyMore) {
    MissedAlarms missed;
    QSignalSpy changed(&missed, &MissedAlarms::Changed);
    EXPECT_TRUE(missed.Text().isEmpty());
    for (int i = 1; i <= 7; ++i)
        missed.Add(i, QString("07:0%1").arg(i), QString("alarm %1").arg(i));
    EXPECT_EQ(changed.count(), 7);
    EXPECT_EQ(missed.Text(), "Missed: 07:07 alarm 7\n"
                             "Missed: 07:06 alarm 6\n"
                             "Missed: 07:05 alarm 5\n"
                             "Missed: 07:04 alarm 4\n"
                             "Missed: 07:03 alarm 3\n"
                             "and 2 more");

    // Dropping 7 brings alarm 2 into view; dropping the unknown id 42 emits nothing, so the count
    // only goes from 7 to 8.
    missed.Drop(7);
    missed.Drop(42); // none such: nothing changes
    EXPECT_EQ(changed.count(), 8);
    EXPECT_EQ(missed.Text(), "Missed: 07:06 alarm 6\n"
                             "Missed: 07:05 alarm 5\n"
                             "Missed: 07:04 alarm 4\n"
                             "Missed: 07:03 alarm 3\n"
                             "Missed: 07:02 alarm 2\n"
                             "and 1 more");
    // Five remain (6 down to 2), which exactly fills the limit: five lines with four line breaks
    // and no "more" line.
    missed.Drop(1);
    EXPECT_FALSE(missed.Text().contains("more"));
    EXPECT_EQ(missed.Text().count('\n'), 4);

    missed.Clear();
    EXPECT_TRUE(missed.Empty());
    EXPECT_TRUE(missed.Text().isEmpty());
    // Tenth signal: seven adds, two real drops, one clear.
    EXPECT_EQ(changed.count(), 10);
    missed.Clear();
    EXPECT_EQ(changed.count(), 10) << "nothing to clear, nothing told";
}

TEST(MissedAlarms, AnAlarmWithoutDescriptionShowsItsTimeAlone) {
    MissedAlarms missed;
    // With an empty description, no trailing space follows the time.
    missed.Add(1, "07:30", "");
    EXPECT_EQ(missed.Text(), "Missed: 07:30");
}

} // namespace
} // namespace dormix
