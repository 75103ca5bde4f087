// The alarm book alone: its rows and list signals, its writes at a change,
// a failed write tried again until it succeeds, and a file it could not read
// at start never written over.
#include "AlarmBook.h"
#include "AlarmFile.h"
#include "FileCapabilities.h"
#include "TestAlarms.h"
#include "TestFiles.h"
#include "Timer.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dormix {
namespace {

using test::AlarmEntry;
using test::MakeAlarm;
using test::TempDir;
using test::WriteAlarmFile;

// Long enough for a retry after the first back-off or two, and the gather.
constexpr int kWaitMs = 10000;

// Flattens the list into descriptions in list order, so a comparison checks row order as well as
// which alarms are there.
std::vector<std::string> Descriptions(const TAlarmList& alarms) {
    std::vector<std::string> names;
    for (const auto& alarm : alarms)
        names.push_back(alarm->Description);
    return names;
}

// Reads the alarm file back from disk at the current moment, so it shows what was really written
// rather than what the book holds in memory.
std::vector<std::string> InFile(const std::string& path) {
    return Descriptions(LoadAlarmFile(path, Now()));
}

TEST(AlarmBook, ReadsTheFileInRowOrderAndArmsNothing) {
    TempDir dir;
    WriteAlarmFile(dir.AlarmFile(), {{"a", 0.25, {}, true, {}}, {"b", 0.5, {}, true, {}}});
    AlarmBook book(dir.Path().string());
    QSignalSpy listChanged(&book, &AlarmBook::ListChanged);
    book.Load();
    EXPECT_EQ(Descriptions(book.Alarms()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listChanged.count(), 1);
    // Both rows are enabled, yet the index stays -1 after Load alone: loading does not arm an
    // alarm.
    EXPECT_EQ(book.Scheduler().NextAlarmIndex, -1);
    EXPECT_EQ(book.PlaybackTimer().objectName(), "TimerPlayback");
    EXPECT_EQ(book.PlaybackTimer().Interval(), TAlarmScheduler::kFirstTickMs);
}

TEST(AlarmBook, ACommandTellsItsRowArmsAndWritesAtOnce) {
    TempDir dir;
    AlarmBook book(dir.Path().string());
    book.Load();
    QSignalSpy inserted(&book, &AlarmBook::RowInserted);
    QSignalSpy changed(&book, &AlarmBook::RowChanged);
    QSignalSpy removed(&book, &AlarmBook::RowRemoved);
    QSignalSpy removing(&book, &AlarmBook::AlarmRemoving);

    // This first change is written at once, since the file already holds "first" on the next
    // lines, while the changes that follow within a second wait for the gather timer.
    book.Insert(0, MakeAlarm({"first", 0.75, {}, true, {}}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][0].toInt(), 0);
    EXPECT_EQ(book.Scheduler().NextAlarmIndex, 0);
    EXPECT_TRUE(book.PlaybackTimer().Enabled());
    EXPECT_EQ(InFile(dir.AlarmFile()), (std::vector<std::string>{"first"}));

    // Cleared so only the signals from SetAlarmEnabled count; last() is checked because more than
    // one RowChanged may come.
    changed.clear();
    book.SetAlarmEnabled(0, false);
    EXPECT_FALSE(book.Alarms()[0]->Enabled);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].toInt(), 0);
    EXPECT_EQ(book.Scheduler().NextAlarmIndex, -1);

    // Taken before Remove, because AlarmRemoving carries the alarm's pointer and the row is gone
    // afterwards.
    const TAlarm* gone = book.Alarms()[0].get();
    book.Remove(0);
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing[0][0].value<const TAlarm*>(), gone);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(book.Count(), 0);
    // Within the second of gathering: written when it ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return InFile(dir.AlarmFile()).empty(); }, kWaitMs));
}

TEST(AlarmBook, ChangesWithinASecondShareOneWrite) {
    TempDir dir;
    AlarmBook book(dir.Path().string());
    book.Load();
    book.Insert(0, MakeAlarm({"a", 0.25, {}, true, {}}));
    book.Insert(1, MakeAlarm({"b", 0.25, {}, true, {}}));
    book.Insert(2, MakeAlarm({"c", 0.25, {}, true, {}}));
    // Only the first insert is on disk so far; "b" and "c" wait for the running gather timer and
    // then go out in one write.
    EXPECT_EQ(InFile(dir.AlarmFile()), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(book.GatherTimer().isActive());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return InFile(dir.AlarmFile()) == std::vector<std::string>{"a", "b", "c"};
        },
        kWaitMs));
}

// A write that fails is tried again by itself, 1 s, 2 s, 4 s ... apart, until
// the folder can be written again; no change is needed and nothing is lost.
TEST(AlarmBook, AFailedWriteIsTriedAgainUntilTheFolderBecomesWritable) {
    TempDir dir;
    WriteAlarmFile(dir.AlarmFile(), {{"kept", 0.25, {}, true, {}}});
    // With its file capabilities dropped, the process obeys the folder's mode, so the 0555 below
    // makes the write fail.
    ASSERT_TRUE(test::DropFileCapabilities());
    AlarmBook book(dir.Path().string());
    book.Load();
    QSignalSpy failed(&book, &AlarmBook::WriteFailed);
    QSignalSpy succeeded(&book, &AlarmBook::WriteSucceeded);
    // 0555 leaves the folder readable and searchable but not writable, so the alarm file cannot be
    // created or replaced.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);

    book.Insert(1, MakeAlarm({"added", 0.5, {}, true, {}}));
    ASSERT_EQ(failed.count(), 1);
    const std::string failure =
        "Unable to write to " + std::filesystem::absolute(dir.AlarmFile()).string();
    EXPECT_EQ(failed[0][0].toString().toStdString(), failure);
    EXPECT_EQ(book.WriteFailure().toStdString(), failure);
    EXPECT_TRUE(book.RetryTimer().isActive());
    EXPECT_EQ(book.RetryTimer().interval(), 1000);
    // Still failing: tried again after a longer pause, the failure told once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return book.RetryTimer().interval() == 2000; }, kWaitMs));
    EXPECT_EQ(InFile(dir.AlarmFile()), (std::vector<std::string>{"kept"}));
    // The second failed try did not emit WriteFailed again, so the count is still one.
    EXPECT_EQ(failed.count(), 1);

    // Only the folder's mode changes here; the next scheduled retry must succeed without any other
    // call to the book.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return succeeded.count() == 1; }, kWaitMs));
    EXPECT_EQ(InFile(dir.AlarmFile()), (std::vector<std::string>{"kept", "added"}));
    EXPECT_TRUE(book.WriteFailure().isEmpty());
    EXPECT_FALSE(book.RetryTimer().isActive());
}

TEST(AlarmBook, ThePauseBetweenTriesDoublesUpToAMinute) {
    // Traced: 1000, then doubled to 2000, 4000 and so on up to 32000; doubling that would give
    // 64000, so it is held at 60000, and 60000 stays 60000.
    std::vector<long> pauses{AlarmBook::kFirstRetry.count()};
    for (int i = 0; i < 8; ++i)
        pauses.push_back(AlarmBook::NextRetry(std::chrono::milliseconds(pauses.back())).count());
    EXPECT_EQ(pauses,
              (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

// A file there at start that could not be read is never written over: once
// it can be read, its alarms come first, then those added since start.
TEST(AlarmBook, AFileUnreadableAtStartKeepsItsAlarmsAndTheNewOnesOnceReadable) {
    TempDir dir;
    // A directory at the alarm file's path cannot be read as a file, so Load yields no rows.
    std::filesystem::create_directory(dir.AlarmFile());
    AlarmBook book(dir.Path().string());
    book.Load();
    EXPECT_EQ(book.Count(), 0);
    QSignalSpy listChanged(&book, &AlarmBook::ListChanged);

    book.Insert(0, MakeAlarm({"new one", 0.5, {}, true, {}}));
    // The write fails, and the directory is still there afterwards, so the book did not put a file
    // in its place.
    EXPECT_FALSE(book.WriteFailure().isEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.AlarmFile()));

    // Made readable, holding two alarms of its own; then another change.
    std::filesystem::remove(dir.AlarmFile());
    WriteAlarmFile(dir.AlarmFile(), {{"old a", 0.25, {}, true, {}}, {"old b", 0.75, {}, true, {}}});
    // This change causes a write that first reads the now readable file: its two alarms come
    // before the book's own, in memory and on disk.
    book.Insert(book.Count(), MakeAlarm({"newer", 0.6, {}, true, {}}));
    const std::vector<std::string> all{"old a", "old b", "new one", "newer"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return InFile(dir.AlarmFile()) == all; }, kWaitMs));
    EXPECT_EQ(Descriptions(book.Alarms()), all);
    // The merged rows arrive without going through Insert, so at least one ListChanged must tell
    // about them.
    EXPECT_GE(listChanged.count(), 1);
    EXPECT_TRUE(book.WriteFailure().isEmpty());
}

TEST(AlarmBook, AFileWithoutReadPermissionAtStartIsMergedOnceReadable) {
    TempDir dir;
    WriteAlarmFile(dir.AlarmFile(), {{"old", 0.25, {}, true, {}}});
    // Mode 0000, together with dropping the capabilities, makes the existing file unreadable to
    // Load.
    ASSERT_EQ(chmod(dir.AlarmFile().c_str(), 0000), 0);
    ASSERT_TRUE(test::DropFileCapabilities());
    AlarmBook book(dir.Path().string());
    book.Load();
    EXPECT_EQ(book.Count(), 0);
    book.Insert(0, MakeAlarm({"new", 0.5, {}, true, {}}));
    // While the file still cannot be read, a direct Save throws instead of writing over it.
    EXPECT_THROW(book.Save(), std::exception);

    ASSERT_EQ(chmod(dir.AlarmFile().c_str(), 0600), 0);
    // Now readable: this Save merges "old" ahead of "new" and writes both.
    book.Save();
    EXPECT_EQ(InFile(dir.AlarmFile()), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(Descriptions(book.Alarms()), (std::vector<std::string>{"old", "new"}));
}

TEST(AlarmBook, ClearedItArmsAndWritesNothingMore) {
    TempDir dir;
    AlarmBook book(dir.Path().string());
    book.Load();
    book.Insert(0, MakeAlarm({"a", 0.25, {}, true, {}}));
    book.Save();
    QSignalSpy removing(&book, &AlarmBook::AlarmRemoving);
    // Clear sends AlarmRemoving once with a null pointer for every alarm at once, and disables the
    // playback timer.
    book.Clear();
    EXPECT_EQ(book.Count(), 0);
    EXPECT_FALSE(book.PlaybackTimer().Enabled());
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing[0][0].value<const TAlarm*>(), nullptr);
    // After Clear, a change starts no gather timer, and the file keeps its last contents "a".
    book.Changed();
    EXPECT_FALSE(book.GatherTimer().isActive());
    EXPECT_EQ(InFile(dir.AlarmFile()), (std::vector<std::string>{"a"}));
}

} // namespace
} // namespace dormix
