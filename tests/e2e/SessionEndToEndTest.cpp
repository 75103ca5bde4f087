// The installed program's life on a desktop, driven as a user (and a session)
// drives it: closing any other window while it is hidden in the tray leaves it
// running with its icon, and a failed close is reported once; a second start
// brings the first to the front and ends without touching either file, also
// after a run that was killed, and whatever another user does to the guard's
// old socket name or its place; SIGTERM, SIGINT and SIGHUP close it exactly as
// "Exit" does, and SIGTERM during a long sound stops it at once and puts the
// device's volume and mute back; started with --autostart it waits for a
// notification area that comes late, and gives up with the usual message when
// none comes.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "OtherUser.h"
#include "Probes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kTitle = "Dormix - The Alarm Scheduler";
constexpr const char* kOptions = "Dormix Options";

using Clock = std::chrono::steady_clock;

std::vector<unsigned long> Ids(const std::string& out) {
    std::vector<unsigned long> ids;
    std::istringstream in(out);
    for (unsigned long id; in >> id;)
        ids.push_back(id);
    return ids;
}

// A file as the test saw it: its bytes and its modification time.
struct FileState {
    std::string Text;
    timespec Modified{};
    bool operator==(const FileState& other) const {
        return Text == other.Text && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

FileState StateOf(const std::string& path) {
    FileState state{ReadBytes(path), {}};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        state.Modified = info.st_mtim;
    return state;
}

const std::vector<std::string> kTrayer = {
    "trayer", "--edge",   "bottom", "--align",       "right", "--widthtype",   "pixel", "--width",
    "120",    "--height", "28",     "--SetDockType", "true",  "--transparent", "false"};

// The installed program (tests/support/program) with what these tests do
// beside it: more starts of the same install, keys, and the active window.
class Session : public InstalledProgram {
public:
    explicit Session(bool tray) : InstalledProgram({.trayHost = tray, .sinks = 1}) {}

    // One more start of the same install beside the program.
    pid_t StartAnother() { return X().Spawn({File("dormix")}, Environment()); }
    // Waits for a process of ours to end: its exit status, -1 when it did
    // not end in time, -2 when it ended by a signal.
    int WaitForExit(pid_t pid, std::chrono::milliseconds timeout = 10s) {
        int status = 0;
        if (!WaitUntil([&] { return !X().Running(pid, &status); }, timeout))
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    // Minimises the main window and waits until only its icon is mapped.
    bool HideToTray(unsigned long window) {
        X().Minimize(window);
        return WaitUntil([&] { return HiddenToTray(window); });
    }
    void Key(const std::string& key) const { X().Xdo({"key", key}); }
    void Activate(unsigned long window) const {
        X().Xdo({"windowactivate", "--sync", std::to_string(window)});
    }
    unsigned long ActiveWindow() const {
        return std::strtoul(X().Run({"xdotool", "getactivewindow"}).c_str(), nullptr, 10);
    }
};

// The options dialog from the tray menu, then closed one way.
struct CloseWay {
    const char* Name;
    std::function<void(Session&, unsigned long dialog)> Close;
};

const std::vector<CloseWay> kDialogCloses = {
    {.Name = "OK (Return)", .Close = [](Session& s, unsigned long) { s.Key("Return"); }},
    {.Name = "Cancel (Tab to it)",
     .Close =
         [](Session& s, unsigned long) {
             // From the first control, backwards: Cancel is the last one.
             s.Key("shift+Tab");
             s.Key("space");
         }},
    {.Name = "Escape", .Close = [](Session& s, unsigned long) { s.Key("Escape"); }},
    {.Name = "close box", .Close = [](Session& s, unsigned long) {
         s.X().Run({"wmctrl", "-c", kOptions});
     }}};

} // namespace

TEST(SessionEndToEnd, ClosingAnyOtherWindowWhileHiddenLeavesItRunningWithItsIcon) {
    // Options from trayer's menu, again and again in one run, each time closed
    // another way.
    Session run(true);
    run.Start();
    const unsigned long shown = run.WaitForMainWindow();
    ASSERT_NE(shown, 0u);
    ASSERT_TRUE(run.HideToTray(shown));
    for (const CloseWay& way : kDialogCloses) {
        SCOPED_TRACE(way.Name);
        run.TrayMenu("Options");
        const unsigned long dialog = run.X().WaitForWindow(kOptions, 10s);
        ASSERT_NE(dialog, 0u) << "Options did not open the dialog";
        run.Activate(dialog);
        way.Close(run, dialog);
        ASSERT_TRUE(WaitUntil([&] { return !run.X().Visible(kOptions); })) << "still open";
        ASSERT_TRUE(run.Running()) << "the program ended";
        EXPECT_TRUE(run.HiddenToTray(shown)) << "the icon went, or a window came back";
    }
    // Still running after the last close: Options once more, then "Exit".
    run.TrayMenu("Options");
    const unsigned long again = run.X().WaitForWindow(kOptions, 10s);
    ASSERT_NE(again, 0u) << "Options did not open the dialog";
    run.Activate(again);
    run.Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return !run.X().Visible(kOptions); })) << "still open";
    run.TrayMenu("Exit");
    EXPECT_TRUE(run.ExitsWith(0));

    Session session(true);
    // A folder where the settings file belongs: it cannot be written, even
    // by root, so the first "Exit" fails.
    fs::create_directory(session.File("Dormix.ini"));
    session.Start();
    const unsigned long window = session.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(session.HideToTray(window));

    // The exception box: "Exit" cannot write the settings file. The box
    // comes once; closed, the program runs on hidden with its icon.
    session.TrayMenu("Exit");
    const unsigned long box = session.X().WaitForWindow(kTitle, 10s);
    ASSERT_NE(box, 0u) << "no exception box";
    session.Activate(box);
    session.Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return !session.X().Visible(kTitle); }));
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(session.X().Visible(kTitle)) << "the failed close came again";
    ASSERT_TRUE(session.Running()) << "the program ended";
    EXPECT_TRUE(session.HiddenToTray(window));

    // Put right, the next "Exit" closes.
    fs::remove(session.File("Dormix.ini"));
    session.TrayMenu("Exit");
    EXPECT_TRUE(session.ExitsWith(0));
    EXPECT_NE(ReadBytes(session.File("Dormix.ini")).find("Minimized=1"), std::string::npos);
}

namespace {

// An alarm file and a settings file as an earlier run left them.
void WriteEarlierFiles(const Session& session) {
    std::ofstream(session.File("Dormis.ini"))
        << "[Dormi0]\nDescription=Tea\nTime=01/03/03 07:30:00\nEnabled=0\nSunday=0\nMonday=1\n"
           "Tuesday=0\nWednesday=1\nThursday=0\nFriday=1\nSaturday=0\nSoundFile="
        << session.File("Sounds/ding.wav") << "\n";
    std::ofstream(session.File("Dormix.ini"))
        << "[Form]\nTop=80\nLeft=90\nHeight=400\nWidth=500\nMaximized=0\nMinimized=0\n"
           "[Options]\nDevice=0\nVolume=25\nVolumeOverride=0\n";
}

} // namespace

TEST(SessionEndToEnd, ASecondStartBringsTheFirstBackAndEndsWithoutTouchingTheFiles) {
    Session session(true);
    WriteEarlierFiles(session);
    // Where the tests run as root, another user first takes the name the
    // guard once listened on (in the abstract namespace, computed from the
    // user and the install folder as anyone can), and tries the guard's
    // folder and its socket there.
    std::optional<OtherUser> squatter;
    TempDir squat;
    if (OtherUser::Possible()) {
        squatter.emplace();
        const std::string digest =
            session.X().Run({"sh", "-c", "printf %s \"$0\" | sha256sum", session.Folder()});
        const std::string name = "dormix-0-" + digest.substr(0, 32);
        const std::string runtime = session.Environment().at("XDG_RUNTIME_DIR");
        const auto report =
            squatter->Squat(name, runtime + "/taken", runtime + "/" + name, squat.File("report"));
        ASSERT_EQ(report.front(), "abstract ok");
    }
    session.Start();
    const unsigned long window = session.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    const FileState alarms = StateOf(session.File("Dormis.ini"));
    const FileState settings = StateOf(session.File("Dormix.ini"));

    // Hidden in the tray: the second start restores it, as "Restore" does.
    ASSERT_TRUE(session.HideToTray(window));
    const pid_t second = session.StartAnother();
    EXPECT_EQ(session.WaitForExit(second), 0);
    EXPECT_TRUE(WaitUntil([&] { return session.X().Mapped(window); }, 5s)) << "not restored";
    EXPECT_TRUE(WaitUntil([&] { return session.ActiveWindow() == window; }, 5s))
        << "not in the foreground";

    // Shown, behind another window: a start brings it to the front.
    const pid_t other = session.X().Spawn(
        {"xmessage", "-name", "Other", "-title", "Other", "Another program's window"});
    const unsigned long otherWindow = session.X().WaitForWindow("Other", 10s);
    ASSERT_NE(otherWindow, 0u);
    session.Activate(otherWindow);
    ASSERT_EQ(session.ActiveWindow(), otherWindow);
    const pid_t third = session.StartAnother();
    EXPECT_EQ(session.WaitForExit(third), 0);
    EXPECT_TRUE(WaitUntil([&] { return session.ActiveWindow() == window; }, 5s))
        << "not brought to the front";
    session.X().Stop(other);

    // Neither later start read or wrote a file, and one program still runs.
    EXPECT_TRUE(StateOf(session.File("Dormis.ini")) == alarms);
    EXPECT_TRUE(StateOf(session.File("Dormix.ini")) == settings);
    EXPECT_TRUE(session.Running());
    const std::string procs = session.X().Run({"pgrep", "-f", "-x", session.File("dormix")});
    EXPECT_EQ(Ids(procs).size(), 1u) << procs;

    // Killed outright, it leaves nothing that stops the next start.
    ::kill(session.Pid(), SIGKILL);
    EXPECT_EQ(session.WaitForExit(session.Pid()), -2);
    session.Start();
    const unsigned long again = session.WaitForMainWindow();
    ASSERT_NE(again, 0u) << "no start after a killed run";
    ASSERT_NE(session.TrayIcon(), 0u);
    session.TrayMenu("Exit");
    EXPECT_TRUE(session.ExitsWith(0));
    EXPECT_NE(ReadBytes(session.File("Dormis.ini")).find("Description=Tea"), std::string::npos);
}

namespace {

// A user's unsaved work: an alarm added through the list's menu and the
// editor, and the window moved.
void EditAsAUser(Session& session, unsigned long window) {
    session.X().ClickAt(window, 250, 200, 3);
    session.Key("Up");
    session.Key("Return");
    const unsigned long editor = session.X().WaitForWindow("AlarmOptions", 10s);
    ASSERT_NE(editor, 0u) << "the alarm editor did not come up";
    session.X().ClickAt(editor, 180, 34); // the description
    session.Key("ctrl+a");
    session.X().Run({"xdotool", "type", "--delay", "30", "Signal test"});
    session.X().ClickAt(editor, 200, 62); // the time picker's hour, then on
    session.Key("Home");
    session.Key("shift+Right");
    session.Key("shift+Right");
    session.X().Run({"xdotool", "type", "--delay", "50", "063000"});
    session.X().ClickAt(editor, 160, 112); // Monday
    session.X().ClickAt(editor, 269, 291); // OK
    ASSERT_TRUE(WaitUntil([&] { return !session.X().Visible("AlarmOptions"); }));
    session.X().Run({"xdotool", "windowmove", "--sync", std::to_string(window), "140", "110"});
    std::this_thread::sleep_for(300ms);
}

// Both files with the session's folder taken out of them.
std::string FilesOf(const Session& session) {
    std::string text =
        ReadBytes(session.File("Dormis.ini")) + "\n--\n" + ReadBytes(session.File("Dormix.ini"));
    for (auto at = text.find(session.Folder()); at != std::string::npos;
         at = text.find(session.Folder()))
        text.replace(at, session.Folder().size(), "<folder>");
    // The moment the alarms were dealt with up to is the close's own.
    return SetAside(text, "DealtWith");
}

} // namespace

TEST(SessionEndToEnd, TermIntAndHupCloseExactlyAsExitDoes) {
    std::string byExit;
    {
        Session session(true);
        session.Start();
        const unsigned long window = session.WaitForMainWindow();
        ASSERT_NE(window, 0u);
        ASSERT_NE(session.TrayIcon(), 0u);
        EditAsAUser(session, window);
        session.TrayMenu("Exit");
        ASSERT_TRUE(session.ExitsWith(0));
        byExit = FilesOf(session);
    }
    ASSERT_NE(byExit.find("Description=Signal test"), std::string::npos) << byExit;
    ASSERT_NE(byExit.find("Minimized=0"), std::string::npos) << byExit;
    ASSERT_NE(byExit.find("DealtWith=<set aside>"), std::string::npos) << byExit;

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Session session(true);
        session.Start();
        const unsigned long window = session.WaitForMainWindow();
        ASSERT_NE(window, 0u);
        ASSERT_NE(session.TrayIcon(), 0u);
        EditAsAUser(session, window);
        ::kill(session.Pid(), signal);
        ASSERT_TRUE(session.ExitsWith(0));
        EXPECT_EQ(FilesOf(session), byExit);
    }
}

TEST(SessionEndToEnd, AutostartedItWaitsForANotificationAreaThatComesLate) {
    Session session(false);
    session.Start({"--autostart"});
    // Several seconds without a notification area: no message, no window.
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
        ASSERT_FALSE(session.X().Visible(kTitle)) << "the message came without waiting";
        ASSERT_FALSE(session.X().Visible(InstalledProgram::Caption()));
        ASSERT_TRUE(session.Running());
        std::this_thread::sleep_for(200ms);
    }
    // The panel comes up: Dormix starts normally, with its icon.
    session.X().Spawn(kTrayer);
    const unsigned long window = session.WaitForMainWindow(15s);
    ASSERT_NE(window, 0u) << "it did not start once the notification area came";
    EXPECT_NE(session.TrayIcon(), 0u) << "no icon";
    EXPECT_FALSE(session.X().Visible(kTitle));
    session.TrayMenu("Exit");
    EXPECT_TRUE(session.ExitsWith(0));
}

TEST(SessionEndToEnd, AutostartedWithoutANotificationAreaTheMessageComesAfterTheWait) {
    Session session(false);
    const auto start = Clock::now();
    session.Start({"--autostart=3"});
    const unsigned long box = session.X().WaitForWindow(kTitle, 20s);
    const auto waited = Clock::now() - start;
    ASSERT_NE(box, 0u) << "no message";
    EXPECT_GE(waited, 3s);
    EXPECT_LT(waited, 10s);
    EXPECT_FALSE(session.X().Visible(InstalledProgram::Caption()));
    session.Activate(box);
    session.Key("Return");
    EXPECT_TRUE(session.ExitsWith(0));
    EXPECT_FALSE(fs::exists(session.File("Dormix.ini")));
}

TEST(SessionEndToEnd, SigtermDuringALongSoundStopsItPutsTheDeviceBackAndSavesBothFiles) {
    constexpr const char* kLocale = "en_GB.UTF-8";
    Session session(true);
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    // A twenty-second sound, due a few seconds after the start, played with
    // the override on the default device (device 0).
    const std::string sound = session.File("long.wav");
    WriteSine(sound, 20.0, 440.0);
    const std::int64_t dueEpochMs = (WallMs() / 1000 + 8) * 1000;
    const TDateTime due = EpochMsToLocal(dueEpochMs);
    std::vector<std::unique_ptr<TAlarm>> alarms;
    alarms.push_back(std::make_unique<TAlarm>());
    alarms.back()->Description = "Long";
    alarms.back()->Time = due;
    alarms.back()->Enabled = true;
    alarms.back()->Days = {};
    alarms.back()->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
    alarms.back()->SoundFile = sound;
    SaveAlarmFile(session.File("Dormis.ini"), alarms);
    WriteBytes(session.File("Dormix.ini"), "[Options]\nDevice=0\nVolume=200\nVolumeOverride=1\n");

    // The forced device starts muted: the override unmutes it for the sound.
    const std::string sink = session.Pulse()->SinkName(0);
    PulseClient client;
    const std::vector<std::uint32_t> volume = {21000, 23000};
    client.SetSinkVolume(sink, volume);
    client.SetSinkMute(sink, true);
    ASSERT_TRUE(client.SinkMuted(sink));

    MonitorRecorder recorder(session.Pulse()->MonitorName(0));
    const std::int64_t monoAtWall = MonotonicNs();
    const std::int64_t wallAtMono = WallMs();
    session.Start();
    ASSERT_NE(session.WaitForMainWindow(), 0u);
    // The sound comes four to five seconds after the due time; two seconds
    // into it the session ends.
    const std::int64_t dueMono = monoAtWall + (dueEpochMs - wallAtMono) * 1000000LL;
    while (MonotonicNs() < dueMono + 7'000'000'000LL)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(client.SinkVolume(sink), volume) << "the override is not on: no sound plays";
    EXPECT_FALSE(client.SinkMuted(sink)) << "the forced device was not unmuted for the sound";
    const std::int64_t signalled = MonotonicNs();
    ::kill(session.Pid(), SIGTERM);
    ASSERT_TRUE(session.ExitsWith(0, 5s));
    std::this_thread::sleep_for(500ms);
    Recording heard = recorder.Stop();

    heard.AnchorBefore(dueMono + 3'500'000'000LL);
    const auto first = heard.FirstAudible(1e-4f);
    const auto end = heard.EndOfAudible(1e-4f);
    ASSERT_TRUE(first && end) << "no sound was heard";
    EXPECT_LT(heard.TimeOfFrameNs(*first), signalled);
    const double after = static_cast<double>(heard.TimeOfFrameNs(*end) - signalled) / 1e9;
    RecordProperty("SoundAfterSignalMs", static_cast<int>(after * 1000));
    EXPECT_LT(after, 1.0) << "the sound went on after the signal";

    // The device as it was; both files written as "Exit" writes them.
    EXPECT_EQ(client.AwaitSinkVolume(sink, volume), volume);
    EXPECT_TRUE(client.AwaitSinkMuted(sink, true)) << "the device was left unmuted";
    EXPECT_NE(ReadBytes(session.File("Dormis.ini")).find("Description=Long"), std::string::npos);
    const std::string settings = ReadBytes(session.File("Dormix.ini"));
    EXPECT_NE(settings.find("[Form]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Volume=200"), std::string::npos) << settings;
    EXPECT_NE(settings.find("VolumeOverride=1"), std::string::npos) << settings;
}

TEST(SessionEndToEnd, ASignalWithADialogOpenCancelsItAndClosesAsExitDoes) {
    Session session(true);
    WriteEarlierFiles(session);
    session.Start();
    const unsigned long window = session.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    // "Add" on the list's menu: the alarm editor, half typed.
    session.X().ClickAt(window, 250, 200, 3);
    session.Key("Up");
    session.Key("Return");
    const unsigned long editor = session.X().WaitForWindow("AlarmOptions", 10s);
    ASSERT_NE(editor, 0u) << "the alarm editor did not come up";
    session.X().ClickAt(editor, 180, 34);
    session.Key("ctrl+a");
    session.X().Run({"xdotool", "type", "--delay", "30", "Half typed"});

    ::kill(session.Pid(), SIGTERM);
    ASSERT_TRUE(session.ExitsWith(0));
    // The editor ended as cancelled: no alarm was added, and the one there is
    // written as it was.
    const std::string alarms = ReadBytes(session.File("Dormis.ini"));
    EXPECT_NE(alarms.find("Description=Tea"), std::string::npos) << alarms;
    EXPECT_EQ(alarms.find("Half typed"), std::string::npos) << alarms;
    EXPECT_EQ(alarms.find("[Dormi1]"), std::string::npos) << alarms;
    EXPECT_NE(ReadBytes(session.File("Dormix.ini")).find("Minimized=0"), std::string::npos);
}
