// The installed program for end-to-end tests. The constructor installs the
// current build into a private folder (cmake --install), starts a private X
// display with a window manager (and a tray host unless told otherwise) and a
// private PulseAudio server with null sinks. A test writes the alarm and
// settings files it wants with File(), starts the program, drives it as a
// user does, closes it, and reads the files back:
//
//     InstalledProgram program;
//     WriteBytes(program.File("Dormix.ini"), "[Options]\nVolume=80\n");
//     program.Start();
//     ASSERT_NE(program.WaitForMainWindow(), 0u);
//     program.Close();
//     ASSERT_TRUE(program.ExitsWith(0));
//     EXPECT_EQ(ReadLines(program.File("Dormis.ini")), expected);
#pragma once

#include "PulseServer.h"
#include "TestFiles.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

struct ProgramOptions {
    bool trayHost = true; // trayer owning the notification area
    // Null sinks of the private PulseAudio server; 0 starts no server, and
    // PULSE_SERVER then leads nowhere.
    int sinks = 2;
    std::string locale = "en_GB.UTF-8"; // LC_ALL of the program
    // Which sound server serves the sinks.
    ServerKind server = ServerKind::PulseAudio;
    // Whether it keeps each output's volume by name, as a desktop's does.
    DeviceMemory memory = DeviceMemory::None;
    // The display's monitors (see XDisplayOptions); none: one 1024x768 screen.
    std::vector<WindowGeometry> monitors = {};
};

// Throws std::runtime_error when the install or a part of the desktop fails.
class InstalledProgram {
public:
    explicit InstalledProgram(ProgramOptions options = {});
    ~InstalledProgram();
    InstalledProgram(const InstalledProgram&) = delete;
    InstalledProgram& operator=(const InstalledProgram&) = delete;

    // The main window's caption, "Dormix Version <version of this build>".
    static std::string Caption();

    // A file in the install folder (the program's own files live there).
    std::string File(const std::string& name) const { return prefix_.File(name); }
    std::string Folder() const { return prefix_.Path().string(); }
    XDisplay& X() { return x_; }
    const XDisplay& X() const { return x_; }
    // The private sound server; null when started without one.
    PulseServer* Pulse() { return pulse_.get(); }
    // What the program is started with: LC_ALL, the sound server, and the
    // X platform.
    std::map<std::string, std::string>& Environment() { return env_; }

    // Starts the program with extra arguments and variables (added to, or
    // replacing, Environment()). A second Start runs it again once it ended.
    void Start(const std::vector<std::string>& args = {},
               const std::map<std::string, std::string>& env = {});
    pid_t Pid() const { return pid_; }
    // What the program wrote to its error output, in all its runs so far.
    std::string ErrorOutput() const;
    bool Running();
    // The running program has a file whose path contains `name` mapped (a
    // library or plugin it has loaded).
    bool Maps(const std::string& name) const;
    // Ends the program with SIGKILL, as a crash, the out-of-memory killer or
    // a power cut would, and waits until it is gone.
    void Kill();

    // The main window's id once it is mapped, 0 on timeout.
    unsigned long WaitForMainWindow(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The program's mapped windows (those carrying its process id).
    std::vector<unsigned long> Windows() const { return x_.WindowsOf(pid_); }
    // The window manager's close on the main window.
    void Close() const;
    // Waits for the program to end; succeeds when it exited normally with
    // this code, and says otherwise what happened.
    testing::AssertionResult
    ExitsWith(int code, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The tray icon's window: the program's window embedded in the tray host,
    // mapped; 0 when there is none within a few seconds.
    unsigned long TrayIcon() const;
    // Clicks the tray icon's centre count times with a mouse button.
    void ClickTrayIcon(const char* button, int count) const;
    // Opens the icon's menu with the right button and picks an item with the
    // keyboard: "Restore", "Options" or "Exit"; while an alarm rings also
    // "Stop Alarm" and "Snooze 10 Minutes" (the first two then).
    void TrayMenu(const std::string& item) const;
    // Hidden to the tray: the window unmapped, nothing of the program mapped
    // but its icon.
    bool HiddenToTray(unsigned long window) const;

private:
    TempDir prefix_;
    TempDir logs_;
    XDisplay x_;
    std::unique_ptr<PulseServer> pulse_;
    std::map<std::string, std::string> env_;
    pid_t pid_ = -1;
};

} // namespace dormix::test
