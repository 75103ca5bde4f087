/*
 * Creates a throwaway system account for one test and runs programs under its user and group ids
 * through setpriv. The constructor adds the account and reads its ids back. Start records each
 * process it launches, so the destructor can stop them all before it deletes the account. Squat
 * starts the squatter as that user and polls its log until the squatter writes "ready".
 */
#include "OtherUser.h"

#include "Processes.h"
#include "XDisplay.h"

#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace dormix::test {

bool OtherUser::Possible() {
    return ::geteuid() == 0;
}

// The name carries this process's id, so test processes running at the same time ask for different
// accounts.
OtherUser::OtherUser() : name_("dormixt" + std::to_string(::getpid())) {
    int code = -1;
    RunTool({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
             "/usr/sbin/nologin", "--user-group", name_},
            {}, &code);
    // The account is looked up only when useradd exited with 0; any other result, or a failed
    // lookup, makes the constructor throw.
    const passwd* entry = code == 0 ? ::getpwnam(name_.c_str()) : nullptr;
    if (entry == nullptr)
        throw std::runtime_error("cannot make the user " + name_);
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
}

OtherUser::~OtherUser() {
    // The processes are stopped before userdel runs, so none of the user's programs outlive the
    // account.
    for (const pid_t pid : started_)
        StopProcess(pid);
    RunTool({"userdel", name_});
}

pid_t OtherUser::Start(const std::vector<std::string>& argv, const std::string& logPath) {
    // setpriv sets the real and effective user and group ids, drops supplementary groups and
    // resets the environment before it runs argv.
    std::vector<std::string> command{
        "setpriv",        "--reuid",    std::to_string(uid_), "--regid", std::to_string(gid_),
        "--clear-groups", "--reset-env"};
    command.insert(command.end(), argv.begin(), argv.end());
    const pid_t pid = StartProcess(command, {}, logPath);
    started_.push_back(pid);
    return pid;
}

std::vector<std::string> OtherUser::Squat(const std::string& abstractName,
                                          const std::string& folder, const std::string& socketPath,
                                          const std::string& logPath) {
    Start({DORMIX_SOCKET_SQUATTER, abstractName, folder, socketPath}, logPath);
    std::vector<std::string> report;
    // The log is read again from its start on each poll, so the report is cleared first; the lines
    // before "ready" are the report.
    const bool ready = WaitUntil([&] {
        report.clear();
        std::ifstream in(logPath);
        std::string line;
        while (std::getline(in, line)) {
            if (line == "ready")
                return true;
            report.push_back(line);
        }
        return false;
    });
    if (!ready)
        throw std::runtime_error("the squatter did not come up");
    return report;
}

} // namespace dormix::test
