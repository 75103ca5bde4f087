// The installed program and a real X session manager (tests/support/xsmp)
// speaking XSMP with it: a log-out's save request writes both files and is
// answered, with the restart hint that leaves the next start to the autostart
// entry, and the Die that follows ends the program; a log-out the manager
// cancels leaves the alarms sounding; a save that cannot write is answered all
// the same, with the error box only once the manager granted interaction, and
// none when it allows none; and the Die after it ends the program with the
// alarms written, without a box nobody would answer.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "Probes.h"
#include "SessionManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kLocale = "en_GB.UTF-8";
constexpr const char* kBox = "Dormix - The Alarm Scheduler";
// XSMP's RestartStyleHint for a client the session manager never restarts.
constexpr char kRestartNever = 3;

// An alarm file of one alarm due at `due`, sounding the installed ding,
// written in the program's locale.
void WriteAlarm(const InstalledProgram& program, const std::string& name, TDateTime due) {
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(std::make_unique<TAlarm>());
    alarms.back()->Description = name;
    alarms.back()->Time = due;
    alarms.back()->Enabled = true;
    alarms.back()->Days = {};
    alarms.back()->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
    alarms.back()->SoundFile = program.File("Sounds/ding.wav");
    SaveAlarmFile(program.File("Dormis.ini"), alarms);
}

// The installed program in a session of the test's session manager, with a
// sound server of one sink or none. The manager outlives the program; the test
// runs in the program's locale.
class ManagedProgram {
public:
    explicit ManagedProgram(int sinks) : program_({.sinks = sinks, .locale = kLocale}) {
        if (!locale_.Ok())
            throw std::runtime_error(std::string(kLocale) + " is not installed");
    }

    InstalledProgram& Program() { return program_; }
    SessionManager& Manager() { return manager_; }

    // Starts the program and waits until it has registered with the manager
    // and its window is up.
    testing::AssertionResult Start() {
        program_.Start({}, {{"SESSION_MANAGER", manager_.Address()},
                            {"ICEAUTHORITY", program_.File("no-iceauthority")}});
        if (!manager_.WaitFor([&] { return manager_.Registered(); }, 20s))
            return testing::AssertionFailure() << "the program did not register";
        if (program_.WaitForMainWindow() == 0)
            return testing::AssertionFailure() << "no main window";
        return testing::AssertionSuccess();
    }
    // Sends a save request and waits for its answer; false when none came.
    bool Save(const SaveRequest& request) {
        manager_.SaveYourself(request);
        return manager_.WaitFor([&] { return manager_.SaveDone(); });
    }
    // Waits until the client's messages since the save end with this one.
    bool AwaitMessage(const std::string& message) {
        return manager_.WaitFor([&] {
            const auto received = manager_.ReceivedSinceSave();
            return !received.empty() && received.back() == message;
        });
    }

private:
    ProcessLocale locale_{kLocale};
    SessionManager manager_;
    InstalledProgram program_;
};

} // namespace

TEST(SessionManagerEndToEnd, ALogOutWritesBothFilesAnswersAndTheDieThatFollowsEndsTheProgram) {
    ManagedProgram session(0);
    InstalledProgram& program = session.Program();
    WriteAlarm(program, "Tea", EncodeDateTime(2003, 3, 1, 7, 30, 0));
    ASSERT_TRUE(session.Start());
    // Gone behind the program's back: only the save can bring them back.
    fs::remove(program.File("Dormis.ini"));
    fs::remove(program.File("Dormix.ini"));

    ASSERT_TRUE(session.Save({.saveType = SessionManager::kSaveBoth,
                              .shutdown = true,
                              .interactStyle = SessionManager::kInteractAny}))
        << "the save was not answered";
    EXPECT_EQ(session.Manager().ReceivedSinceSave(),
              std::vector<std::string>{"SaveYourselfDone(success)"});
    const std::string alarms = ReadBytes(program.File("Dormis.ini"));
    const std::string settings = ReadBytes(program.File("Dormix.ini"));
    EXPECT_NE(alarms.find("Description=Tea"), std::string::npos) << alarms;
    EXPECT_NE(settings.find("[Form]"), std::string::npos) << settings;
    const auto hint = session.Manager().Property("RestartStyleHint");
    ASSERT_TRUE(hint.has_value()) << "no restart hint";
    ASSERT_FALSE(hint->empty());
    EXPECT_EQ(hint->front(), kRestartNever);
    EXPECT_TRUE(program.Running());

    // The log-out goes on: the program ends, its files as the save left them
    // but for the moment the alarms were dealt with up to, its close's own.
    session.Manager().Die();
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_EQ(ReadBytes(program.File("Dormis.ini")), alarms);
    EXPECT_EQ(SetAside(ReadBytes(program.File("Dormix.ini")), "DealtWith"),
              SetAside(settings, "DealtWith"));
}

TEST(SessionManagerEndToEnd, ALogOutTheManagerCancelsLeavesTheAlarmsSounding) {
    ManagedProgram session(1);
    InstalledProgram& program = session.Program();
    const std::int64_t dueMs = (WallMs() / 1000 + 15) * 1000;
    WriteAlarm(program, "After", EpochMsToLocal(dueMs));
    MonitorRecorder recorder(program.Pulse()->MonitorName(0));
    ASSERT_TRUE(session.Start());

    ASSERT_TRUE(session.Save({.saveType = SessionManager::kSaveBoth,
                              .shutdown = true,
                              .interactStyle = SessionManager::kInteractNone}))
        << "the save was not answered";
    session.Manager().ShutdownCancelled();
    // The session goes on before the alarm is due (else this proves nothing).
    ASSERT_LT(WallMs(), dueMs - 1000) << "the log-out took too long to check anything";
    EXPECT_FALSE(recorder.SoFar().Peak() > 1e-4f) << "sounded before its time";

    // The first alarm after start-up sounds 4 to 5 s after its due time (the
    // first tick's rule); the bound only ends a wait for a sound that never
    // comes.
    EXPECT_TRUE(recorder.AwaitAudible(1e-4f, 60s)) << "silent after the cancelled log-out";
    EXPECT_TRUE(program.Running());
}

namespace {

struct FailedSave {
    const char* name;
    bool shutdown;
    int interactStyle;
};

const FailedSave kFailedSaves[] = {
    {"log-out, no interaction", true, SessionManager::kInteractNone},
    {"log-out, errors may be shown", true, SessionManager::kInteractErrors},
    {"log-out, any interaction", true, SessionManager::kInteractAny},
    {"checkpoint, any interaction", false, SessionManager::kInteractAny},
};

} // namespace

TEST(SessionManagerEndToEnd,
     ASaveThatCannotWriteIsAnsweredAsFailedWithTheBoxOnlyWhereInteractionIsGranted) {
    ManagedProgram session(0);
    InstalledProgram& program = session.Program();
    SessionManager& manager = session.Manager();
    // A folder where the settings file belongs: no save can write it.
    fs::create_directory(program.File("Dormix.ini"));
    ASSERT_TRUE(session.Start());

    for (const FailedSave& save : kFailedSaves) {
        SCOPED_TRACE(save.name);
        manager.SaveYourself({.saveType = SessionManager::kSaveBoth,
                              .shutdown = save.shutdown,
                              .interactStyle = save.interactStyle});
        if (save.interactStyle == SessionManager::kInteractNone) {
            ASSERT_TRUE(manager.WaitFor([&] { return manager.SaveDone(); }))
                << "the save was not answered";
            // A box would have held the answer up until it was closed.
            EXPECT_FALSE(program.X().Visible(kBox)) << "a box without interaction";
            EXPECT_EQ(manager.ReceivedSinceSave(),
                      std::vector<std::string>{"SaveYourselfDone(failure)"});
        } else {
            ASSERT_TRUE(session.AwaitMessage("InteractRequest(error)"))
                << "no request to show the error";
            EXPECT_FALSE(program.X().Visible(kBox)) << "the box came before the grant";
            manager.Interact();
            const unsigned long box = program.X().WaitForWindow(kBox, 10s);
            ASSERT_NE(box, 0u) << "no box once interaction was granted";
            EXPECT_FALSE(manager.SaveDone()) << "answered while the box is up";
            program.X().Xdo({"windowactivate", "--sync", std::to_string(box)});
            program.X().Xdo({"key", "Return"});
            ASSERT_TRUE(manager.WaitFor([&] { return manager.SaveDone(); }))
                << "the save was not answered once the box was closed";
            // Failed, and the log-out not cancelled.
            EXPECT_EQ(manager.ReceivedSinceSave(),
                      (std::vector<std::string>{"InteractRequest(error)", "InteractDone",
                                                "SaveYourselfDone(failure)"}));
            EXPECT_TRUE(WaitUntil([&] { return !program.X().Visible(kBox); }));
        }
        if (save.shutdown)
            manager.ShutdownCancelled();
        ASSERT_TRUE(program.Running()) << "the program ended";
    }

    // Put right, the program closes as usual.
    fs::remove(program.File("Dormix.ini"));
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_TRUE(fs::is_regular_file(program.File("Dormix.ini")));
}

TEST(SessionManagerEndToEnd, TheDieAfterASaveThatCannotWriteEndsTheProgramWithoutABox) {
    ManagedProgram session(0);
    InstalledProgram& program = session.Program();
    fs::create_directory(program.File("Dormix.ini"));
    WriteAlarm(program, "Tea", EncodeDateTime(2003, 3, 1, 7, 30, 0));
    ASSERT_TRUE(session.Start());
    // Gone behind the program's back: only the program can bring it back.
    fs::remove(program.File("Dormis.ini"));
    ASSERT_TRUE(session.Save({.saveType = SessionManager::kSaveBoth,
                              .shutdown = true,
                              .interactStyle = SessionManager::kInteractNone}))
        << "the save was not answered";

    session.Manager().Die();
    // A box would hold the program until someone answered it.
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_FALSE(program.X().Visible(kBox));
    EXPECT_NE(ReadBytes(program.File("Dormis.ini")).find("Description=Tea"), std::string::npos);
}
