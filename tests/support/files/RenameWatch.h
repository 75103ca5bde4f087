// Counts the files put in place in a folder, through inotify: each save of a
// profile file ends in one rename of its temporary file over the file, or in
// one link of it under the file's name when there was no file yet.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <string>

namespace dormix::test {

class RenameWatch {
public:
    explicit RenameWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0)
            throw std::runtime_error("cannot watch " + folder);
    }
    ~RenameWatch() { ::close(fd_); }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    // The files put in place as `name` so far.
    int Count(const std::string& name) {
        Drain();
        return counts_[name];
    }

private:
    void Drain() {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
                    ++counts_[event->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    std::map<std::string, int> counts_;
};

} // namespace dormix::test
