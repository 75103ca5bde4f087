// Catching up at start, with a real alarm book, settings file and ringing
// controller in a private folder and the real clock: what fell due since the
// last run dealt with the alarms rings at the first tick when late by at most
// the allowance and is told as missed when later; kept snoozes come back; the
// moment and the snoozes are kept for the next start, and a close before the
// first tick moves nothing on.
#include "CatchUp.h"
#include "AlarmBook.h"
#include "AppPaths.h"
#include "DateTime.h"
#include "LateAlarms.h"
#include "RingingController.h"
#include "SettingsFile.h"
#include "TestAlarms.h"
#include "TestFiles.h"
#include "Timer.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dormix {
namespace {

using test::AlarmEntry;
using test::TempDir;

constexpr std::int64_t kMinuteMs = 60000;

// An alarm every day at the whole second `minutes` before now.
AlarmEntry DueAgo(const std::string& description, double minutes, bool enabled = true) {
    const TDateTime moment = EpochMsToLocal(NowEpochMs() - std::llround(minutes * kMinuteMs));
    const double day = std::floor(moment);
    const double seconds = std::round((moment - day) * 86400.0);
    return {description, std::fmod(seconds, 86400.0) / 86400.0, {0, 1, 2, 3, 4, 5, 6}, enabled, ""};
}

class CatchUpTest : public ::testing::Test {
protected:
    CatchUpTest() {
        settings_.LateMinutes = 15;
        QObject::connect(&book_, &AlarmBook::AlarmRemoving, &ringing_, &RingingController::Forget);
        ringing_.SoundPlayer = [this](const TAudioSettings&, const TAlarm& alarm) {
            heard_.push_back(alarm.Description);
        };
    }

    // The last run dealt with the alarms up to `minutes` ago (none: a file
    // from before), with these snoozes kept; then this run starts.
    void StartAfter(const std::vector<AlarmEntry>& alarms, std::optional<double> minutes,
                    const std::vector<StoredSnooze>& snoozes = {}) {
        test::WriteAlarmFile(AlarmFilePath(dir_.Path().string()), alarms);
        RunState state;
        if (minutes)
            state.DealtWithMs = NowEpochMs() - std::llround(*minutes * kMinuteMs);
        state.Snoozes = snoozes;
        file_.WriteState(state);
        book_.Load();
        catchUp_.Start();
    }

    void FirstTick() { emit book_.PlaybackTimer().OnTimer(); }

    TempDir dir_;
    TAudioSettings settings_;
    AlarmBook book_{dir_.Path().string()};
    SettingsFile file_{dir_.Path().string()};
    RingingController ringing_{settings_};
    CatchUp catchUp_{book_, ringing_, file_, [this] { return settings_.LateMinutes; }};
    std::vector<std::string> heard_;
};

TEST_F(CatchUpTest, LateAlarmsRingAtTheFirstTickOldestFirstAndLaterOnesAreToldMissed) {
    StartAfter({DueAgo("newer", 3), DueAgo("too late", 40), DueAgo("off", 5, false),
                DueAgo("dealt with", 90), DueAgo("older", 10)},
               60);
    EXPECT_TRUE(heard_.empty()) << "rang before the first tick";
    ASSERT_FALSE(ringing_.Missed().Empty());
    EXPECT_NE(ringing_.Missed().Text().indexOf("too late"), -1);
    EXPECT_EQ(ringing_.Missed().Text().indexOf("dealt with"), -1);
    EXPECT_EQ(ringing_.Missed().Text().count('\n'), 0) << ringing_.Missed().Text().toStdString();

    FirstTick();
    EXPECT_EQ(heard_, (std::vector<std::string>{"older", "newer"}));
    // Dealt with up to now, kept for the next start.
    const RunState kept = file_.ReadState();
    ASSERT_TRUE(kept.DealtWithMs);
    EXPECT_GE(*kept.DealtWithMs, NowEpochMs() - kMinuteMs);
}

TEST_F(CatchUpTest, WithoutTheMomentOrWithinItNothingIsLate) {
    struct Case {
        const char* what;
        std::optional<double> dealtWith;
        int allowance;
    };
    const Case cases[] = {
        {"a file from before", std::nullopt, 15},
        {"dealt with after the alarm", 1, 15},
        {"no allowance: missed, not rung", 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        AlarmBook book(dir.Path().string());
        SettingsFile file(dir.Path().string());
        settings_.LateMinutes = c.allowance;
        RingingController ringing(settings_);
        std::vector<std::string> heard;
        ringing.SoundPlayer = [&heard](const TAudioSettings&, const TAlarm& alarm) {
            heard.push_back(alarm.Description);
        };
        CatchUp catchUp(book, ringing, file, [&] { return settings_.LateMinutes; });
        test::WriteAlarmFile(AlarmFilePath(dir.Path().string()), {DueAgo("a", 5)});
        if (c.dealtWith)
            file.WriteState({NowEpochMs() - std::llround(*c.dealtWith * kMinuteMs), {}});
        book.Load();
        catchUp.Start();
        emit book.PlaybackTimer().OnTimer();
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(ringing.Missed().Empty(), c.allowance != 0);
    }
}

TEST_F(CatchUpTest, KeptSnoozesComeBackAtTheirMomentOrAsLateAlarmsAndAreKeptAgain) {
    const std::int64_t now = NowEpochMs();
    StartAfter({DueAgo("a", 600), DueAgo("b", 600), DueAgo("c", 600)}, 0.0,
               {{now + 30 * kMinuteMs, "Dormi1"},
                {now - 2 * kMinuteMs, "Dormi2"},
                {now - 60 * kMinuteMs, "Dormi0"},
                {now + kMinuteMs, "Dormi7"}});
    // b's is still to come; c's rings at the first tick; a's is missed; the
    // one of an alarm the file no longer has is dropped.
    const auto pending = ringing_.Snoozes();
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(pending[0].Alarm->Description, "b");
    EXPECT_NEAR(static_cast<double>(pending[0].Due.toMSecsSinceEpoch()),
                static_cast<double>(now + 30 * kMinuteMs), 1000.0);
    EXPECT_NE(ringing_.Missed().Text().indexOf(" a"), -1);
    FirstTick();
    EXPECT_EQ(heard_, std::vector<std::string>{"c"});

    // Kept for the next start under the section of its alarm.
    const RunState kept = file_.ReadState();
    ASSERT_EQ(kept.Snoozes.size(), 1U);
    EXPECT_EQ(kept.Snoozes[0].Section, "Dormi1");
    EXPECT_NEAR(static_cast<double>(kept.Snoozes[0].DueMs),
                static_cast<double>(now + 30 * kMinuteMs), 1000.0);
}

TEST_F(CatchUpTest, TheCloseKeepsWhatItFoundAndNothingAfterIt) {
    // Closed before the first tick: what fell due since is caught up next time.
    StartAfter({DueAgo("a", 5)}, 60, {{NowEpochMs() + 30 * kMinuteMs, "Dormi0"}});
    // As the window closes: the settings written with the state, then the
    // alarms go.
    file_.Write({}, settings_, catchUp_.State());
    catchUp_.Close();
    book_.Clear();
    EXPECT_TRUE(ringing_.Snoozes().empty()) << "the alarms went with their snoozes";
    const RunState kept = file_.ReadState();
    ASSERT_TRUE(kept.DealtWithMs);
    EXPECT_LT(*kept.DealtWithMs, NowEpochMs() - 59 * kMinuteMs);
    ASSERT_EQ(kept.Snoozes.size(), 1U) << "the close's own snooze list was written over";
    EXPECT_EQ(kept.Snoozes[0].Section, "Dormi0");
}

} // namespace
} // namespace dormix
