#include "AppPaths.h"

#include "Exception.h"

#include <climits>
#include <unistd.h>

namespace dormix {

// The executable does not move while it runs: resolve it once (every new
// alarm asks for the default sound, and the alarm file makes 1000 of them).
std::string ExeFileName() {
    static const std::string exe = [] {
        char buf[PATH_MAX];
        // A path that fills the buffer may have been cut short: unknown.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
            return std::string();
        return std::string(buf, static_cast<size_t>(n));
    }();
    return exe;
}

std::string ExeDirectory() {
    const std::string exe = ExeFileName();
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        throw Exception(kNoExeDirectoryMessage);
    return exe.substr(0, slash);
}

std::string DefaultSoundFile() {
    return ExeDirectory() + "/Sounds/ding.wav";
}
std::string AlarmFilePath(const std::string& directory) {
    return directory + "/Dormis.ini";
}
std::string SettingsFilePath(const std::string& directory) {
    return directory + "/Dormix.ini";
}

} // namespace dormix
