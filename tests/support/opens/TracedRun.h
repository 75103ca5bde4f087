// Runs a program under strace (open, openat and openat2 of every thread and
// child) with a time limit. A program that hangs is killed at the limit; the
// paths it opened, or started to open and blocked in, are reported either way.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace dormix::test {

struct TracedRun {
    bool finished = false; // ended by itself within the limit
    int exitCode = -1;     // when it exited normally
    std::string output;    // its standard output
    std::vector<std::string> opened;

    // How often a path was opened (exactly that path, as the program named it).
    int Opens(const std::string& path) const;
};

// The paths in strace's log of open calls (-e trace=open,openat,openat2),
// for a program traced some other way.
std::vector<std::string> OpenedPaths(const std::string& straceLog);

// Runs argv (argv[0] is looked up on PATH) with these variables added to the
// environment. Throws std::runtime_error when strace cannot be started.
TracedRun RunTraced(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env, std::chrono::milliseconds limit);

} // namespace dormix::test
