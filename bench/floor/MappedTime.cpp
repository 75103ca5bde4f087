// Times a program's start on an X display: from the fork to the map of its
// top-level window whose title contains a given text; then, optionally, reads
// its resident memory a number of seconds after the fork, and ends it with
// SIGTERM.
//
//   bench_mapped [--memory-after SECONDS] TITLE PROGRAM [ARGUMENTS...]
//
// Prints "mapped_ms=N", the CPU time the program used until then as "cpu_ms=N"
// (less disturbed by a busy machine than the time), and, with --memory-after,
// "rss_kib=N". The display
// must have no window manager: top-level windows are then the root's own
// children, and their maps reach us as the root's substructure events.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Property(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

bool Titled(Display* display, Window window, const char* title) {
    return Property(display, window, "_NET_WM_NAME").find(title) != std::string::npos ||
           Property(display, window, "WM_NAME").find(title) != std::string::npos;
}

// Waits for the titled window's map; false when the program ends first or
// nothing comes within a minute.
bool WaitForMap(Display* display, pid_t child, const char* title) {
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(1);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() < limit) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                Titled(display, event.xmap.window, title))
                return true;
        }
        if (waitpid(child, nullptr, WNOHANG) == child)
            return false;
        poll(&fd, 1, 100);
    }
    return false;
}

// CPU time the program's threads have used so far, from the scheduler's
// account (nanoseconds, unlike the clock ticks of /proc/PID/stat).
double CpuMs(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double ns = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0;
        if (schedstat >> running)
            ns += running;
    }
    return ns / 1e6;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void End(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char* argv[]) {
    int first = 1;
    double memoryAfter = -1;
    if (argc > 2 && std::strcmp(argv[1], "--memory-after") == 0) {
        memoryAfter = std::atof(argv[2]);
        first = 3;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: %s [--memory-after SECONDS] TITLE PROGRAM [ARGS...]\n",
                     argv[0]);
        return 2;
    }
    const char* title = argv[first];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_mapped: no X display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execv(argv[first + 1], argv + first + 1);
        _exit(127);
    }
    if (!WaitForMap(display, child, title)) {
        std::fprintf(stderr, "bench_mapped: no window titled \"%s\"\n", title);
        End(child);
        return 1;
    }
    const double mapped = MsSince(start);
    std::printf("mapped_ms=%.1f\ncpu_ms=%.1f\n", mapped, CpuMs(child));
    std::fflush(stdout);
    if (memoryAfter >= 0) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(memoryAfter));
        std::printf("rss_kib=%ld\n", ResidentKiB(child));
    }
    End(child);
    XCloseDisplay(display);
    return 0;
}
