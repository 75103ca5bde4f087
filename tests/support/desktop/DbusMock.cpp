/*
 * Runs dbusmock as a child process that takes logind's or the screen saver's name on the private
 * bus, and reads its call logs back. Start picks the bus role through the environment, waits for
 * the name, then adds the screen saver's method. Each Start writes calls-N.log and mock-N.out
 * under the next run number. Calls joins the logs of all runs, and the Await helpers poll them or
 * logind's inhibitor list until a deadline.
 */
#include "DbusMock.h"

#include "Processes.h"

#include <QtCore/qtestsupport_core.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace dormix::test {

namespace {

using Clock = std::chrono::steady_clock;

// dbusmock is the distribution's package: its own Python, not one on PATH.
constexpr const char* kPython = "/usr/bin/python3";
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// Any service other than Logind is treated as the screen saver.
const char* BusName(MockedService service) {
    return service == MockedService::Logind ? "org.freedesktop.login1"
                                            : "org.freedesktop.ScreenSaver";
}

// Checks before it sleeps, so a condition already true returns at once; it only sleeps the thread
// and processes no Qt events.
template <typename Done> bool AwaitTrue(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

DbusMock::DbusMock(MockedService service, const SessionBus& bus) : service_(service), bus_(bus) {}

DbusMock::~DbusMock() {
    StopProcess(pid_);
}

void DbusMock::Start() {
    // The run number goes up first, so the first run is 1, which is where Calls begins reading.
    const std::string run = std::to_string(++starts_);
    std::vector<std::string> argv = {kPython, "-m", "dbusmock", "-l",
                                     folder_.File("calls-" + run + ".log")};
    ChildEnvironment env;
    if (service_ == MockedService::Logind) {
        argv.insert(argv.end(), {"--system", "--template", "logind"});
        // dbusmock's --system bus is whatever this variable names, so logind ends up on the
        // private bus instead of the real system bus.
        env.set["DBUS_SYSTEM_BUS_ADDRESS"] = bus_.Address();
    } else {
        argv.insert(argv.end(), {"--session", BusName(service_), kScreenSaverPath,
                                 "org.freedesktop.ScreenSaver"});
        env.set["DBUS_SESSION_BUS_ADDRESS"] = bus_.Address();
    }
    pid_ = StartProcess(argv, env, folder_.File("mock-" + run + ".out"));
    if (!AwaitTrue([this] { return bus_.HasOwner(BusName(service_)); }, kStartTimeout))
        throw std::runtime_error(std::string("dbusmock did not take ") + BusName(service_));
    // An empty reply from Call counts as a failure, so the mock must have its method before Start
    // returns.
    if (service_ == MockedService::ScreenSaver &&
        bus_.Call(BusName(service_), kScreenSaverPath, "org.freedesktop.DBus.Mock.AddMethod",
                  {"string:org.freedesktop.ScreenSaver", "string:SimulateUserActivity",
                   "string:", "string:", "string:"})
            .empty())
        throw std::runtime_error("the mocked screen saver took no method");
}

void DbusMock::Kill() {
    // Nothing is running, or it was already reaped.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A pid of -1 makes Running() false until the next Start.
    pid_ = -1;
}

std::vector<std::string> DbusMock::Calls() const {
    std::vector<std::string> calls;
    // A run whose log was never written opens no file and adds no lines.
    for (int run = 1; run <= starts_; ++run) {
        std::ifstream log(folder_.File("calls-" + std::to_string(run) + ".log"));
        for (std::string line; std::getline(log, line);)
            calls.push_back(line);
    }
    return calls;
}

std::size_t DbusMock::CountCalls(const std::string& text) const {
    const std::vector<std::string> calls = Calls();
    // Each matching line counts once, however many times `text` appears in it.
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&text](const std::string& call) {
            return call.find(text) != std::string::npos;
        }));
}

bool DbusMock::AwaitCall(const std::string& text, std::chrono::milliseconds timeout) const {
    return AwaitTrue(
        [&] {
            for (const std::string& call : Calls())
                if (call.find(text) != std::string::npos)
                    return true;
            return false;
        },
        timeout);
}

std::string DbusMock::Inhibitors() const {
    return bus_.Call("org.freedesktop.login1", "/org/freedesktop/login1",
                     "org.freedesktop.login1.Manager.ListInhibitors");
}

bool DbusMock::ListsInhibitor(const std::string& text) const {
    return Inhibitors().find(text) != std::string::npos;
}

bool DbusMock::AwaitInhibitor(const std::string& text, bool listed,
                              std::chrono::milliseconds timeout) const {
    // Uses qWaitFor rather than AwaitTrue so that Qt events are handled while it waits.
    return QTest::qWaitFor([&] { return ListsInhibitor(text) == listed; },
                           static_cast<int>(timeout.count()));
}

} // namespace dormix::test
