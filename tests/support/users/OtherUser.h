// A second Unix user, made for a test and removed with it (tests that run as
// root only), and programs run as that user.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

class OtherUser {
public:
    // Whether this process may make users (it runs as root).
    static bool Possible();
    // Throws std::runtime_error when the user cannot be made.
    OtherUser();
    // Ends what it still runs, then removes the user.
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    uid_t Uid() const { return uid_; }
    // Starts a program as this user, with no supplementary groups, its output
    // to `logPath`.
    pid_t Start(const std::vector<std::string>& argv, const std::string& logPath);

    // The squatter (dormix_socket_squatter) as this user: it takes an
    // abstract socket name and tries a folder and a socket path; returns once
    // it has tried everything and holds what it took, with its report (one
    // line per attempt, "<what> ok" or "<what> <error>").
    std::vector<std::string> Squat(const std::string& abstractName, const std::string& folder,
                                   const std::string& socketPath, const std::string& logPath);

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<pid_t> started_;
};

} // namespace dormix::test
