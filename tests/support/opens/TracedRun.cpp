/*
 * RunTraced wraps argv in an strace command line and builds a copy of the environment with the
 * caller's variables merged in. It forks a child that execs that line, with standard input from
 * /dev/null and standard output going to a file in a fresh temporary folder. The parent polls
 * until the child ends or the limit passes, and kills strace and its process group in the second
 * case. Afterwards OpenedPaths parses strace's log line by line through OpenedPath, the folder is
 * removed, and Opens counts matches in the list.
 */
#include "TracedRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dormix::test {

namespace {

using Clock = std::chrono::steady_clock;

// The path of an open call in one line of strace's log: the first quoted
// string after "open(", "openat(" or "openat2(".
bool OpenedPath(const std::string& line, std::string& path) {
    std::size_t call = std::string::npos;
    for (const char* name : {"open(", "openat(", "openat2("}) {
        const std::size_t at = line.find(name);
        // The name must start the line or follow a space, as after the "[pid N] " prefix that -f
        // adds, so a longer call name that merely ends in these letters is not taken; with several
        // matches the leftmost wins.
        if (at != std::string::npos && (at == 0 || line[at - 1] == ' '))
            call = std::min(call, at);
    }
    if (call == std::string::npos)
        return false;
    // A missing opening quote carries npos into close, so a line with no quotes, or only one,
    // yields false.
    const std::size_t open = line.find('"', call);
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    // With the quotes at 10 and 20, the path is substr(11, 9), the nine characters between them.
    path = line.substr(open + 1, close - open - 1);
    return true;
}

std::string ReadAll(const std::string& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::vector<std::string> OpenedPaths(const std::string& straceLog) {
    std::vector<std::string> opened;
    // One entry per logged call, in log order, so a path opened twice appears twice and Opens
    // counts both.
    std::ifstream in(straceLog);
    for (std::string line, path; std::getline(in, line);)
        if (OpenedPath(line, path))
            opened.push_back(path);
    return opened;
}

int TracedRun::Opens(const std::string& path) const {
    // Plain string equality: "a//b" and "a/b" count as different paths.
    return static_cast<int>(std::count(opened.begin(), opened.end(), path));
}

TracedRun RunTraced(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env,
                    std::chrono::milliseconds limit) {
    // mkdtemp replaces the six X's in place, so folder then names the created directory.
    char folder[] = "/tmp/dormix-trace-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    const std::string log = std::string(folder) + "/strace.log";
    const std::string out = std::string(folder) + "/stdout";

    // -f follows threads and children, -qq leaves out attach and exit notes, signal=none keeps
    // signal lines out of the log, and -o writes the trace to log rather than to standard error;
    // "--" ends strace's options so argv may begin with a dash.
    std::vector<std::string> full = {
        "strace", "-f",          "-qq", "-e", "trace=open,openat,openat2",
        "-e",     "signal=none", "-o",  log,  "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    // args points into the strings of full, so full must stay alive until the exec; data() of a
    // non-const string gives the char* that execvpe takes.
    std::vector<char*> args;
    for (auto& a : full)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envText;
    // An inherited entry is kept unless env names the same key; env's pairs follow, so LC_ALL=C in
    // env replaces an inherited LC_ALL instead of adding a second one.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (env.count(entry.substr(0, entry.find('='))) == 0)
            envText.push_back(entry);
    }
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // O_CLOEXEC keeps these descriptors out of strace; the copies that dup2 makes on 0 and 1 in
    // the child do not carry the flag.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // 127 from _exit marks a failed exec, which is told apart below by the empty log.
    if (pid == 0) {
        // A process group of its own, so that a hung program and its tracer
        // are killed together.
        ::setpgid(0, 0);
        ::dup2(devnull, 0);
        ::dup2(outFd, 1);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(devnull);

    TracedRun run;
    // Polling every 20 ms instead of a blocking wait lets the deadline be checked.
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            run.finished = true;
            break;
        }
        // A wait error is handled like a deadline that passed.
        if (r < 0 || Clock::now() >= deadline) {
            // strace first, so that it writes out the call the program hangs
            // in; then everything left in the group.
            ::kill(pid, SIGTERM);
            // Up to three seconds for strace to end after SIGTERM, then SIGKILL to the whole
            // group, whose id is pid because of the child's setpgid; finished stays false.
            const auto grace = Clock::now() + std::chrono::seconds(3);
            while (::waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < grace)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, WNOHANG);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // exitCode stays -1 after a kill, a death by signal or a timeout.
    if (run.finished && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    // 127 with an empty log is read as strace never having run.
    if (run.exitCode == 127 && ReadAll(log).empty())
        throw std::runtime_error("strace could not be started");
    // The log is parsed after a kill too, so the open a hung program blocked in is still reported.
    run.output = ReadAll(out);
    run.opened = OpenedPaths(log);
    std::remove(log.c_str());
    std::remove(out.c_str());
    ::rmdir(folder);
    return run;
}

} // namespace dormix::test
