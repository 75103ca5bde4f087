// The installed program against hostile input, on a private X display with a
// window manager and a tray: a description whose <img> points at a FIFO and
// /dev/zero (the delete confirmation comes up, under strace, and neither is
// opened); a help file whose pictures point there, and a FIFO for the help
// file itself (F1 answers); placement values no screen can show; an
// executable whose own folder cannot be found.
#include "InstalledProgram.h"
#include "TestFiles.h"
#include "TracedRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace dormix::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Dormix - The Alarm Scheduler";

// No sound server: nothing here sounds.
constexpr ProgramOptions kNoSound = {.sinks = 0};

void Xdo(const InstalledProgram& p, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    p.X().Run(argv, &code);
    EXPECT_EQ(code, 0) << "xdotool " << args.at(0);
    std::this_thread::sleep_for(200ms);
}

// Waits for a process started on the program's display (a wrapper around the
// program) to end; its wait status, or -1 when it still runs.
int WaitForExit(InstalledProgram& p, pid_t pid, std::chrono::seconds limit = 15s) {
    int status = -1;
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end;) {
        if (!p.X().Running(pid, &status))
            return status;
        std::this_thread::sleep_for(100ms);
    }
    return -1;
}

// The installed program under strace, logging its opens to `log`.
pid_t StartTraced(InstalledProgram& p, const std::string& log) {
    // strace follows every child to its end: no session bus, so that none is
    // started on the program's behalf and outlives it.
    std::map<std::string, std::string> env = p.Environment();
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + p.File("no-bus");
    return p.X().Spawn(
        {"strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", log, p.File("dormix")},
        env);
}

// Closes the main window as the window manager does; the program ends with 0.
void CloseTraced(InstalledProgram& p, pid_t pid) {
    p.X().Run({"wmctrl", "-c", InstalledProgram::Caption()});
    const int status = WaitForExit(p, pid);
    ASSERT_NE(status, -1) << "the program still runs after its window was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST(InstalledProgramHostile, TheDeleteConfirmationComesUpAndOpensNothingADescriptionNames) {
    InstalledProgram p(kNoSound);
    const std::string fifo = p.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string description = "Wake <img src=" + fifo + "><img src=/dev/zero>";
    const std::string alarms = "[Dormi0]\nDescription=" + description + "\nEnabled=0\n";
    WriteBytes(p.File("Dormis.ini"), alarms);
    const std::string log = p.File("strace.log");
    const pid_t pid = StartTraced(p, log);
    const unsigned long window = p.X().WaitForWindow(InstalledProgram::Caption(), 60s);
    ASSERT_NE(window, 0u) << "no main window";

    // The first row, right below the 41-pixel toolbar: selected, then its
    // menu; "Delete" is the second item from the bottom.
    const std::string w = std::to_string(window);
    Xdo(p, {"mousemove", "--window", w, "120", "50", "click", "1"});
    Xdo(p, {"mousemove", "--window", w, "120", "50", "click", "3"});
    Xdo(p, {"key", "Up", "Up", "Return"});
    const std::string question = "Delete " + description + " Alarm?";
    const unsigned long box = p.X().WaitForWindow(question, 30s);
    ASSERT_NE(box, 0u) << "the delete confirmation never came up: the program hangs";
    Xdo(p, {"windowactivate", "--sync", std::to_string(box), "key", "Escape"}); // No
    CloseTraced(p, pid);

    const std::vector<std::string> opened = OpenedPaths(log);
    EXPECT_GT(opened.size(), 10u) << "strace saw nothing of the program";
    EXPECT_EQ(std::count(opened.begin(), opened.end(), fifo), 0) << "the FIFO was opened";
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "/dev/zero"), 0) << "/dev/zero was opened";
    EXPECT_NE(ReadBytes(p.File("Dormis.ini")).find("Description=" + description), std::string::npos)
        << "No deleted the alarm";
}

// Every topic of a help file with `markup` put at the start of its body.
std::string WithMarkupInEveryTopic(const std::string& help, const std::string& markup) {
    std::string out;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        out += line + "\n";
        if (line.rfind("@topic ", 0) == 0)
            out += "<p>" + markup + "</p>\n";
    }
    return out;
}

TEST(InstalledProgramHostile, F1ShowsAHelpFileWhosePicturesNameAFifoAndDevZeroWithoutOpeningThem) {
    InstalledProgram p(kNoSound);
    const std::string fifo = p.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string markup = "<img src=" + fifo + "><img src=\"file://" + fifo +
                               "\"><img src=/dev/zero><link rel=\"stylesheet\" href=\"" + fifo +
                               "\">";
    const std::string help = p.File("DORMIX.HLP");
    WriteBytes(help, WithMarkupInEveryTopic(ReadBytes(help), markup));
    const std::string log = p.File("strace.log");
    const pid_t pid = StartTraced(p, log);
    const unsigned long window = p.X().WaitForWindow(InstalledProgram::Caption(), 60s);
    ASSERT_NE(window, 0u) << "no main window";

    // F1 on the list, as a user asks for help.
    Xdo(p, {"mousemove", "--window", std::to_string(window), "120", "200", "click", "1"});
    Xdo(p, {"key", "F1"});
    const unsigned long helpWindow = p.X().WaitForWindow("Dormix Help", 30s);
    ASSERT_NE(helpWindow, 0u) << "the help window never came up: the program hangs";
    p.X().Run({"wmctrl", "-c", "Dormix Help"});
    CloseTraced(p, pid);

    const std::vector<std::string> opened = OpenedPaths(log);
    EXPECT_GE(std::count(opened.begin(), opened.end(), help), 1) << "the help file was not read";
    EXPECT_EQ(std::count(opened.begin(), opened.end(), fifo), 0) << "the FIFO was opened";
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "/dev/zero"), 0) << "/dev/zero was opened";
}

TEST(InstalledProgramHostile, F1WithAFifoForTheHelpFileSaysSoAndGoesOn) {
    InstalledProgram p(kNoSound);
    const std::string help = p.File("DORMIX.HLP");
    fs::remove(help);
    ASSERT_EQ(::mkfifo(help.c_str(), 0600), 0);
    p.Start();
    const unsigned long window = p.WaitForMainWindow();
    ASSERT_NE(window, 0u) << "no main window";
    Xdo(p, {"mousemove", "--window", std::to_string(window), "120", "200", "click", "1"});
    Xdo(p, {"key", "F1"});
    // The message box (captioned like the help window) comes up: the program
    // did not block on the FIFO.
    const unsigned long box = p.X().WaitForWindow("Dormix Help", 30s);
    ASSERT_NE(box, 0u) << "no message: the program hangs on the FIFO";
    Xdo(p, {"windowactivate", "--sync", std::to_string(box), "key", "Return"});
    p.Close();
    EXPECT_TRUE(p.ExitsWith(0));
}

struct Placement {
    long long left, top, width, height;
};

TEST(InstalledProgramHostile, PlacementNoScreenCanShowIsBroughtOntoTheScreen) {
    const XDisplayOptions screen;
    const Placement cases[] = {
        {2147483647, 2147483647, 2147483647, 2147483647},
        {-2147483648LL, 2147483647, 500, 400},
        {100, 100, 2147483647, 300},
    };
    InstalledProgram p(kNoSound);
    for (const Placement& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        const std::string settings = p.File("Dormix.ini");
        WriteBytes(settings, "[Form]\nLeft=" + std::to_string(c.left) + "\nTop=" +
                                 std::to_string(c.top) + "\nWidth=" + std::to_string(c.width) +
                                 "\nHeight=" + std::to_string(c.height) + "\n");
        p.Start();
        ASSERT_NE(p.WaitForMainWindow(), 0u) << "no main window";
        p.Close();
        ASSERT_TRUE(p.ExitsWith(0));
        // What the close wrote is where the window was: on the screen.
        const std::string text = ReadBytes(settings);
        auto value = [&](const std::string& key) {
            const std::size_t at = text.find("\n" + key + "=");
            return at == std::string::npos ? -1LL : std::stoll(text.substr(at + key.size() + 2));
        };
        const long long left = value("Left"), top = value("Top");
        const long long width = value("Width"), height = value("Height");
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        EXPECT_LE(left + width, screen.width) << text;
        EXPECT_LE(top + height, screen.height) << text;
    }
}

// A chain of folders whose full path is longer than PATH_MAX, made one step
// at a time; the names of the steps.
std::vector<std::string> DeepFolders(const std::string& root, int& deepest) {
    std::vector<std::string> names;
    int dir = ::open(root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (std::size_t length = root.size(); length <= PATH_MAX + 256 && dir >= 0;) {
        const std::string name(200, static_cast<char>('a' + names.size() % 26));
        EXPECT_EQ(::mkdirat(dir, name.c_str(), 0700), 0);
        const int next = ::openat(dir, name.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ::close(dir);
        dir = next;
        names.push_back(name);
        length += name.size() + 1;
    }
    deepest = dir;
    return names;
}

void CopyInto(int dir, const std::string& from, const std::string& name) {
    const std::string bytes = ReadBytes(from);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

struct NoFolderCase {
    const char* what;
    bool needsRoot;
    // The command that starts the program with its error output going to
    // the file `errors`.
    std::function<std::vector<std::string>(InstalledProgram&, const std::string& errors)> start;
};

TEST(InstalledProgramHostile, AProgramWhoseFolderCannotBeFoundStopsWithAClearMessage) {
    const NoFolderCase cases[] = {
        {"a path longer than PATH_MAX", false,
         [](InstalledProgram& p, const std::string& errors) {
             int deepest = -1;
             const std::vector<std::string> names = DeepFolders(p.Folder(), deepest);
             CopyInto(deepest, p.File("dormix"), "dormix");
             ::close(deepest);
             // Perl is part of every Debian system; it walks down step by step.
             std::vector<std::string> argv = {
                 "perl", "-e",
                 "open(STDERR, '>', shift) or die; chdir($_) or die \"chdir: $!\" for @ARGV; "
                 "exec('./dormix') or die \"exec: $!\"",
                 errors, p.Folder()};
             argv.insert(argv.end(), names.begin(), names.end());
             return argv;
         }},
        {"/proc hidden, so /proc/self/exe cannot be read", true,
         [](InstalledProgram& p, const std::string& errors) {
             return std::vector<std::string>{"unshare",
                                             "--mount",
                                             "--",
                                             "sh",
                                             "-c",
                                             "mount -t tmpfs hidden /proc && exec \"$0\" 2>\"$1\"",
                                             p.File("dormix"),
                                             errors};
         }},
    };
    for (const NoFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            ADD_FAILURE() << "needs root (a private mount of /proc); CI runs as root";
            continue;
        }
        ASSERT_FALSE(fs::exists("/Dormis.ini") || fs::exists("/Dormix.ini"))
            << "left over in the root folder; remove it first";
        InstalledProgram p(kNoSound);
        const std::string errors = p.File("errors.txt");
        const pid_t pid = p.X().Spawn(c.start(p, errors), p.Environment());
        ASSERT_NE(p.X().WaitForWindow(kTitle, 20s), 0u)
            << "no message box; it said: " << ReadBytes(errors);
        EXPECT_EQ(p.X().WaitForWindow(InstalledProgram::Caption(), 1s), 0u)
            << "the main window came up";
        p.X().Run({"wmctrl", "-c", kTitle});
        const int status = WaitForExit(p, pid);
        ASSERT_NE(status, -1) << "the program runs on after its message";
        EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_NE(ReadBytes(errors).find("Dormix cannot find the folder it was started from"),
                  std::string::npos)
            << ReadBytes(errors);
        EXPECT_FALSE(fs::exists("/Dormis.ini"));
        EXPECT_FALSE(fs::exists("/Dormix.ini"));
    }
}

} // namespace
} // namespace dormix::test
