/*
 * Starts helper programs with posix_spawnp, each in a process group of its own, with standard
 * input from /dev/null and an environment built from this process's own by EnvironmentFor.
 * StartProcess leaves a long-running child writing to a log file and returns its pid, which
 * StopProcess later signals and reaps. RunTool instead spawns into a pipe and hands the read end
 * to ReadAllAndReap. Reaped polls waitpid, so a stop never blocks past its timeout.
 */
#include "Processes.h"

#include "XDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dormix::test {

namespace {

using Clock = std::chrono::steady_clock;

// Drops every inherited entry whose name is in set or unset, then appends set, so each set name
// appears once with its new value. For example, an inherited DISPLAY=:0 with set DISPLAY=:99
// leaves only DISPLAY=:99. An entry without '=' uses its whole text as the name.
std::vector<std::string> EnvironmentFor(const ChildEnvironment& env) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = env.set.count(name) != 0;
        for (const std::string& u : env.unset)
            drop = drop || u == name;
        if (!drop)
            entries.push_back(entry);
    }
    for (const auto& [name, value] : env.set)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into the strings' own buffers, so `texts` must outlive the spawn and stay
// unchanged. The trailing null ends the list, as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawnp with standard input from /dev/null, standard output (and the
// error output too when `errorsToo`) to `outFd` (-1: /dev/null), in a process
// group of its own.
pid_t Spawn(const std::vector<std::string>& argv, const ChildEnvironment& env, int outFd,
            bool errorsToo) {
    // A non-const copy, because Pointers needs writable char* into it.
    std::vector<std::string> args = argv;
    std::vector<std::string> envText = EnvironmentFor(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(envText);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&files, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    if (outFd >= 0 && errorsToo)
        posix_spawn_file_actions_adddup2(&files, outFd, 2);
    else
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Process group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // The p variant searches PATH for argp[0]. A failure comes back as the return value, not
    // through errno.
    const int error = posix_spawnp(&pid, argp[0], &files, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(error));
    return pid;
}

bool Reaped(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    // Any nonzero result ends the wait, including -1 when waitpid fails. A result of 0 means the
    // child is still running; this is checked every 20 ms until the deadline.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

pid_t StartProcess(const std::vector<std::string>& argv, const ChildEnvironment& env,
                   const std::string& logPath) {
    int out = -1;
    if (!logPath.empty())
        out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(argv, env, out, true);
    // The child holds its own copies, so the parent's descriptor is closed at once.
    if (out >= 0)
        ::close(out);
    return pid;
}

void StopProcess(pid_t pid, std::chrono::milliseconds timeout) {
    // Zero or negative pids are skipped, because kill with them would signal whole process groups;
    // a killed fixture sets its pid to -1.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!Reaped(pid, timeout)) {
        ::kill(pid, SIGKILL);
        Reaped(pid, std::chrono::milliseconds(5000));
    }
}

std::string RunTool(const std::vector<std::string>& argv, const ChildEnvironment& env, int* code) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = -1;
    try {
        // errorsToo is false, so the tool's error output goes to /dev/null and only its standard
        // output reaches the pipe.
        pid = Spawn(argv, env, fds[1], false);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    return ReadAllAndReap(fds[0], pid, code);
}

} // namespace dormix::test
