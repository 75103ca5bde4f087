// The installed program's life on a desktop, driven as a user (and a session)
// drives it: closing any other window while it is hidden in the tray leaves it
// running with its icon, and a failed close is reported once; a second start
// brings the first to the front and ends without touching either file, also
// after a run that was killed; SIGTERM, SIGINT and SIGHUP close it exactly as
// "Exit" does; started with --autostart it waits for a notification area that
// comes late, and gives up with the usual message when none comes.
#include "Probes.h"
#include "PulseServer.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dormix::test;

namespace {

constexpr const char* kCaption = "Dormix Version 1.1.0.0";
constexpr const char* kTitle = "Dormix - The Alarm Scheduler";
constexpr const char* kOptions = "Dormix Options";

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    FileState state{ReadText(path), {}};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        state.Modified = info.st_mtim;
    return state;
}

const std::vector<std::string> kTrayer = {
    "trayer", "--edge",   "bottom", "--align",       "right", "--widthtype",   "pixel", "--width",
    "120",    "--height", "28",     "--SetDockType", "true",  "--transparent", "false"};

// The installed program in a folder of its own, on a private display with a
// window manager (and a notification area when asked) and a private sound
// server.
class Session {
public:
    explicit Session(bool tray)
        : prefix_(MakeTempFolder("dormix-session-e2e")),
          x_({.windowManager = true, .trayHost = tray}) {
        int installed = -1;
        x_.Run({DORMIX_CMAKE, "--install", DORMIX_BUILD_DIR, "--prefix", prefix_}, &installed);
        if (installed != 0)
            throw std::runtime_error("cmake --install failed");
        env_ = {{"LC_ALL", "en_GB.UTF-8"}};
        for (const auto& [name, value] : pulse_.Environment())
            env_[name] = value;
    }
    ~Session() {
        if (pid_ > 0)
            x_.Stop(pid_);
        fs::remove_all(prefix_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    XDisplay& X() { return x_; }
    const std::string& Prefix() const { return prefix_; }
    std::string File(const std::string& name) const { return prefix_ + "/" + name; }
    void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

    // The program, with extra arguments; it becomes the session's program.
    pid_t Start(const std::vector<std::string>& arguments = {}) {
        pid_ = StartAnother(arguments);
        return pid_;
    }
    // One more start beside the session's program.
    pid_t StartAnother(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv = {File("dormix")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return x_.Spawn(argv, env_);
    }
    pid_t Pid() const { return pid_; }

    // Waits for a process of ours to end: its exit status, -1 when it did not
    // end in time, -2 when it ended by a signal.
    int WaitForExit(pid_t pid, std::chrono::milliseconds timeout = 10s) {
        int status = 0;
        if (!WaitUntil([&] { return !x_.Running(pid, &status); }, timeout))
            return -1;
        if (pid == pid_)
            pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    int WaitForExit(std::chrono::milliseconds timeout = 10s) { return WaitForExit(pid_, timeout); }
    bool Running() { return x_.Running(pid_); }

    unsigned long MainWindow(std::chrono::milliseconds timeout = 15s) const {
        return x_.WaitForWindow(kCaption, timeout);
    }
    bool Visible(const std::string& name) const {
        int code = 0;
        const std::string out =
            x_.Run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, &code);
        return code == 0 && !Ids(out).empty();
    }
    bool Mapped(unsigned long window) const {
        return x_.Run({"xwininfo", "-id", std::to_string(window)}).find("IsViewable") !=
               std::string::npos;
    }
    std::vector<unsigned long> ProgramWindows() const {
        return Ids(x_.Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
    }

    // The icon's window: the program's window embedded in the tray's panel
    // (deeper in the tree than framed top-level windows) and mapped; 0 when
    // none comes within the time.
    unsigned long TrayIcon(std::chrono::milliseconds timeout = 10s) const {
        unsigned long icon = 0;
        WaitUntil(
            [&] {
                std::istringstream tree(x_.Run({"xwininfo", "-root", "-tree"}));
                for (std::string line; std::getline(tree, line);) {
                    const auto id = line.find("0x");
                    if (id == std::string::npos || id <= 8 ||
                        line.find("\"dormix\": (\"dormix\" \"dormix\")") == std::string::npos)
                        continue;
                    const unsigned long window = std::strtoul(line.c_str() + id, nullptr, 16);
                    if (Mapped(window)) {
                        icon = window;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return icon;
    }

    // Opens the icon's menu with the right button and picks an item with the
    // keyboard: Restore, Options, Exit.
    void TrayMenu(const std::string& item) const {
        const std::string g =
            x_.Run({"xdotool", "getwindowgeometry", "--shell", std::to_string(TrayIcon())});
        const auto value = [&g](const std::string& key) {
            const auto at = g.find(key + "=");
            return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + key.size() + 1);
        };
        const auto before = ProgramWindows();
        x_.Run({"xdotool", "mousemove", std::to_string(value("X") + value("WIDTH") / 2),
                std::to_string(value("Y") + value("HEIGHT") / 2)});
        std::this_thread::sleep_for(100ms);
        x_.Run({"xdotool", "click", "3"});
        WaitUntil([&] { return ProgramWindows().size() > before.size(); }, 5s);
        std::this_thread::sleep_for(200ms);
        const int downs = item == "Restore" ? 1 : item == "Options" ? 2 : 3;
        for (int i = 0; i < downs; ++i)
            x_.Run({"xdotool", "key", "Down"});
        x_.Run({"xdotool", "key", "Return"});
    }

    // Minimises the main window through the window manager and waits until
    // nothing of the program is mapped but its icon.
    bool HideToTray(unsigned long window) const {
        x_.Run({"xdotool", "windowminimize", std::to_string(window)});
        return WaitUntil([&] { return HiddenToTray(window); });
    }
    bool HiddenToTray(unsigned long window) const {
        if (Mapped(window))
            return false;
        const unsigned long icon = TrayIcon();
        for (const unsigned long id : ProgramWindows())
            if (id != icon)
                return false;
        return icon != 0;
    }

    // Keys to the window that has the focus, or to a named one.
    void Key(const std::string& key) const {
        x_.Run({"xdotool", "key", key});
        std::this_thread::sleep_for(150ms);
    }
    void Activate(unsigned long window) const {
        x_.Run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
        std::this_thread::sleep_for(150ms);
    }
    void ClickAt(unsigned long window, int left, int top, int button = 1) const {
        x_.Run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(left),
                std::to_string(top), "click", std::to_string(button)});
        std::this_thread::sleep_for(150ms);
    }

private:
    std::string prefix_;
    XDisplay x_;
    PulseServer pulse_{1};
    std::map<std::string, std::string> env_;
    pid_t pid_ = -1;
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
    Session session(true);
    // A folder where the settings file belongs: it cannot be written, even
    // by root, so the first "Exit" fails.
    fs::create_directory(session.File("Dormix.ini"));
    session.Start();
    const unsigned long window = session.MainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(session.HideToTray(window));

    for (const CloseWay& way : kDialogCloses) {
        SCOPED_TRACE(way.Name);
        session.TrayMenu("Options");
        const unsigned long dialog = session.X().WaitForWindow(kOptions, 10s);
        ASSERT_NE(dialog, 0u) << "Options did not open the dialog";
        session.Activate(dialog);
        way.Close(session, dialog);
        ASSERT_TRUE(WaitUntil([&] { return !session.Visible(kOptions); })) << "still open";
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(session.Running()) << "the program ended";
        EXPECT_TRUE(session.HiddenToTray(window)) << "the icon went, or a window came back";
    }

    // The exception box: "Exit" cannot write the settings file. The box
    // comes once; closed, the program runs on hidden with its icon.
    session.TrayMenu("Exit");
    const unsigned long box = session.X().WaitForWindow(kTitle, 10s);
    ASSERT_NE(box, 0u) << "no exception box";
    session.Activate(box);
    session.Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return !session.Visible(kTitle); }));
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(session.Visible(kTitle)) << "the failed close came again";
    ASSERT_TRUE(session.Running()) << "the program ended";
    EXPECT_TRUE(session.HiddenToTray(window));

    // Put right, the next "Exit" closes.
    fs::remove(session.File("Dormix.ini"));
    session.TrayMenu("Exit");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_NE(ReadText(session.File("Dormix.ini")).find("Minimized=1"), std::string::npos);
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

unsigned long ActiveWindow(Session& session) {
    return std::strtoul(session.X().Run({"xdotool", "getactivewindow"}).c_str(), nullptr, 10);
}

} // namespace

TEST(SessionEndToEnd, ASecondStartBringsTheFirstBackAndEndsWithoutTouchingTheFiles) {
    Session session(true);
    WriteEarlierFiles(session);
    session.Start();
    const unsigned long window = session.MainWindow();
    ASSERT_NE(window, 0u);
    const FileState alarms = StateOf(session.File("Dormis.ini"));
    const FileState settings = StateOf(session.File("Dormix.ini"));

    // Hidden in the tray: the second start restores it, as "Restore" does.
    ASSERT_TRUE(session.HideToTray(window));
    const pid_t second = session.StartAnother();
    EXPECT_EQ(session.WaitForExit(second), 0);
    EXPECT_TRUE(WaitUntil([&] { return session.Mapped(window); }, 5s)) << "not restored";
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow(session) == window; }, 5s))
        << "not in the foreground";

    // Shown, behind another window: a start brings it to the front.
    const pid_t other = session.X().Spawn(
        {"xmessage", "-name", "Other", "-title", "Other", "Another program's window"});
    const unsigned long otherWindow = session.X().WaitForWindow("Other", 10s);
    ASSERT_NE(otherWindow, 0u);
    session.Activate(otherWindow);
    ASSERT_EQ(ActiveWindow(session), otherWindow);
    const pid_t third = session.StartAnother();
    EXPECT_EQ(session.WaitForExit(third), 0);
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow(session) == window; }, 5s))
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
    EXPECT_EQ(session.WaitForExit(), -2);
    session.Start();
    const unsigned long again = session.MainWindow();
    ASSERT_NE(again, 0u) << "no start after a killed run";
    ASSERT_NE(session.TrayIcon(), 0u);
    session.TrayMenu("Exit");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_NE(ReadText(session.File("Dormis.ini")).find("Description=Tea"), std::string::npos);
}

namespace {

// A user's unsaved work: an alarm added through the list's menu and the
// editor, and the window moved.
void EditAsAUser(Session& session, unsigned long window) {
    session.ClickAt(window, 250, 200, 3);
    session.Key("Up");
    session.Key("Return");
    const unsigned long editor = session.X().WaitForWindow("AlarmOptions", 10s);
    ASSERT_NE(editor, 0u) << "the alarm editor did not come up";
    session.ClickAt(editor, 180, 34); // the description
    session.Key("ctrl+a");
    session.X().Run({"xdotool", "type", "--delay", "30", "Signal test"});
    session.ClickAt(editor, 200, 62); // the time picker's hour, then on
    session.Key("Home");
    session.Key("shift+Right");
    session.Key("shift+Right");
    session.X().Run({"xdotool", "type", "--delay", "50", "063000"});
    session.ClickAt(editor, 160, 112); // Monday
    session.ClickAt(editor, 269, 291); // OK
    ASSERT_TRUE(WaitUntil([&] { return !session.Visible("AlarmOptions"); }));
    session.X().Run({"xdotool", "windowmove", "--sync", std::to_string(window), "140", "110"});
    std::this_thread::sleep_for(300ms);
}

// Both files with the session's folder taken out of them.
std::string FilesOf(const Session& session) {
    std::string text =
        ReadText(session.File("Dormis.ini")) + "\n--\n" + ReadText(session.File("Dormix.ini"));
    for (auto at = text.find(session.Prefix()); at != std::string::npos;
         at = text.find(session.Prefix()))
        text.replace(at, session.Prefix().size(), "<folder>");
    return text;
}

} // namespace

TEST(SessionEndToEnd, TermIntAndHupCloseExactlyAsExitDoes) {
    std::string byExit;
    {
        Session session(true);
        session.Start();
        const unsigned long window = session.MainWindow();
        ASSERT_NE(window, 0u);
        ASSERT_NE(session.TrayIcon(), 0u);
        EditAsAUser(session, window);
        session.TrayMenu("Exit");
        ASSERT_EQ(session.WaitForExit(), 0);
        byExit = FilesOf(session);
    }
    ASSERT_NE(byExit.find("Description=Signal test"), std::string::npos) << byExit;
    ASSERT_NE(byExit.find("Minimized=0"), std::string::npos) << byExit;

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Session session(true);
        session.Start();
        const unsigned long window = session.MainWindow();
        ASSERT_NE(window, 0u);
        ASSERT_NE(session.TrayIcon(), 0u);
        EditAsAUser(session, window);
        ::kill(session.Pid(), signal);
        ASSERT_EQ(session.WaitForExit(), 0);
        EXPECT_EQ(FilesOf(session), byExit);
    }
}

TEST(SessionEndToEnd, AutostartedItWaitsForANotificationAreaThatComesLate) {
    Session session(false);
    session.Start({"--autostart"});
    // Several seconds without a notification area: no message, no window.
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
        ASSERT_FALSE(session.Visible(kTitle)) << "the message came without waiting";
        ASSERT_FALSE(session.Visible(kCaption));
        ASSERT_TRUE(session.Running());
        std::this_thread::sleep_for(200ms);
    }
    // The panel comes up: Dormix starts normally, with its icon.
    session.X().Spawn(kTrayer);
    const unsigned long window = session.MainWindow(15s);
    ASSERT_NE(window, 0u) << "it did not start once the notification area came";
    EXPECT_NE(session.TrayIcon(), 0u) << "no icon";
    EXPECT_FALSE(session.Visible(kTitle));
    session.TrayMenu("Exit");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(SessionEndToEnd, AutostartedWithoutANotificationAreaTheMessageComesAfterTheWait) {
    Session session(false);
    session.SetEnv("DORMIX_TEST_TRAY_WAIT_MS", "3000");
    const auto start = Clock::now();
    session.Start({"--autostart"});
    const unsigned long box = session.X().WaitForWindow(kTitle, 20s);
    const auto waited = Clock::now() - start;
    ASSERT_NE(box, 0u) << "no message";
    EXPECT_GE(waited, 3s);
    EXPECT_LT(waited, 10s);
    EXPECT_FALSE(session.Visible(kCaption));
    session.Activate(box);
    session.Key("Return");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_FALSE(fs::exists(session.File("Dormix.ini")));
}
