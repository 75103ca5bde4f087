// Starting and stopping the helper programs of a test desktop (a session bus,
// a panel, a compositor) and running command-line tools to their end.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

// The environment for a child: this process's own, with `set` put in and the
// names in `unset` taken out.
struct ChildEnvironment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
};

// Starts a program in a process group of its own; its output goes to
// `logPath` (or nowhere when empty). Throws std::runtime_error when it cannot.
pid_t StartProcess(const std::vector<std::string>& argv, const ChildEnvironment& env = {},
                   const std::string& logPath = {});
// SIGTERM to the process, then SIGKILL after the timeout; reaps it.
void StopProcess(pid_t pid, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// Runs a tool to its end; its standard output, and its exit status in *code
// (-1 when it did not exit normally).
std::string RunTool(const std::vector<std::string>& argv, const ChildEnvironment& env = {},
                    int* code = nullptr);

} // namespace dormix::test
