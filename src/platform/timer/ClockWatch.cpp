#include "ClockWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace {

// How far ahead the step timer is armed: it is never meant to expire, but a
// clock set past it would, and counts as a step.
constexpr std::time_t kFarAheadSeconds = 50LL * 366 * 86400;
// The events of one rewrite or replacement of the zone file come in a burst.
constexpr int kZoneSettleMs = 100;

// Only what can change the zone is watched, so that other writes in /etc
// never wake the program: the zone file's entry itself (the link, or the
// file), the file it leads to, and the folder only while the entry is missing,
// for its coming back. A rename or a new link over the entry changes its
// inode's link count (IN_ATTRIB) or removes it.
constexpr std::uint32_t kDirEvents = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB;

// The kernel's word on steps: a cancel-on-set wall-clock timer.
class KernelSteps : public IClockStepSource {
public:
    KernelSteps() : fd_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {}
    ~KernelSteps() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    KernelSteps(const KernelSteps&) = delete;
    KernelSteps& operator=(const KernelSteps&) = delete;

    int Descriptor() const override { return fd_; }

    void Arm() override {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        itimerspec setting{};
        setting.it_value.tv_sec = now.tv_sec + kFarAheadSeconds;
        ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &setting, nullptr);
    }

    Event Read() override {
        std::uint64_t expirations = 0;
        ssize_t got;
        do {
            got = ::read(fd_, &expirations, sizeof expirations);
        } while (got < 0 && errno == EINTR);
        // ECANCELED: the clock was set. An expiry: it was set past the far mark.
        if (got < 0 && errno == ECANCELED)
            return Event::Set;
        return got == static_cast<ssize_t>(sizeof expirations) ? Event::Expired : Event::None;
    }

    long long WallAgainstBootMs() const override {
        timespec wall{};
        timespec boot{};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        ::clock_gettime(CLOCK_BOOTTIME, &boot);
        return (static_cast<long long>(wall.tv_sec) - boot.tv_sec) * 1000 +
               (wall.tv_nsec - boot.tv_nsec) / 1000000;
    }

private:
    int fd_;
};

} // namespace

TClockWatch::TClockWatch(QObject* owner, std::string zoneFile,
                         std::unique_ptr<IClockStepSource> steps)
    : QObject(owner), zoneFile_(std::move(zoneFile)), steps_(std::move(steps)) {
    if (!steps_)
        steps_ = std::make_unique<KernelSteps>();
    const std::filesystem::path path(zoneFile_);
    zoneDir_ = path.has_parent_path() ? path.parent_path().string() : ".";
    zoneName_ = path.filename().string();

    // Without either descriptor the program still runs; it only does not
    // notice that kind of change.
    wallAgainstBootMs_ = steps_->WallAgainstBootMs();
    if (steps_->Descriptor() >= 0) {
        steps_->Arm();
        stepNotifier_ = new QSocketNotifier(steps_->Descriptor(), QSocketNotifier::Read, this);
        connect(stepNotifier_, &QSocketNotifier::activated, this, &TClockWatch::StepReady);
    }

    zoneFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (zoneFd_ >= 0) {
        WatchZoneFile();
        zoneSettle_ = new QTimer(this);
        zoneSettle_->setSingleShot(true);
        zoneSettle_->setInterval(kZoneSettleMs);
        connect(zoneSettle_, &QTimer::timeout, this, [this] {
            WatchZoneFile(); // a new file or link target
            emit ZoneChanged();
        });
        zoneNotifier_ = new QSocketNotifier(zoneFd_, QSocketNotifier::Read, this);
        connect(zoneNotifier_, &QSocketNotifier::activated, this, &TClockWatch::ZoneReady);
    }
}

TClockWatch::~TClockWatch() {
    // The notifiers go before their descriptors (the step source's goes
    // with it, after this).
    delete stepNotifier_;
    delete zoneNotifier_;
    if (zoneFd_ >= 0)
        ::close(zoneFd_);
}

void TClockWatch::StepReady() {
    const IClockStepSource::Event event = steps_->Read();
    if (event == IClockStepSource::Event::None)
        return;
    const bool expired = event == IClockStepSource::Event::Expired;
    steps_->Arm(); // also clears the cancelled state
    const long long now = steps_->WallAgainstBootMs();
    const long long moved =
        now > wallAgainstBootMs_ ? now - wallAgainstBootMs_ : wallAgainstBootMs_ - now;
    // Measured from the previous step, told or not, so that a drift made of
    // many tiny steps is not taken for one.
    wallAgainstBootMs_ = now;
    if (expired || moved >= kMinStepMs)
        emit ClockStepped();
}

void TClockWatch::WatchZoneFile() {
    for (int* watch : {&entryWatch_, &fileWatch_, &dirWatch_}) {
        if (*watch >= 0)
            ::inotify_rm_watch(zoneFd_, *watch); // the same inode twice: one fails
        *watch = -1;
    }
    // The entry itself (a link is not followed) and the zone file it leads
    // to; -1 while there is none. For a plain file both are one watch.
    entryWatch_ = ::inotify_add_watch(zoneFd_, zoneFile_.c_str(), kFileEvents | IN_DONT_FOLLOW);
    fileWatch_ = ::inotify_add_watch(zoneFd_, zoneFile_.c_str(), kFileEvents);
    if (entryWatch_ >= 0)
        return;
    // No entry: the folder is watched for its coming, then the entry again
    // in case it came in between.
    dirWatch_ = ::inotify_add_watch(zoneFd_, zoneDir_.c_str(), kDirEvents | IN_ONLYDIR);
    entryWatch_ = ::inotify_add_watch(zoneFd_, zoneFile_.c_str(), kFileEvents | IN_DONT_FOLLOW);
    fileWatch_ = ::inotify_add_watch(zoneFd_, zoneFile_.c_str(), kFileEvents);
}

void TClockWatch::ZoneReady() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(zoneFd_, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            if ((event.wd == entryWatch_ || event.wd == fileWatch_) &&
                (event.mask & kFileEvents) != 0)
                changed = true;
            if (event.wd == dirWatch_ && event.len > 0 && zoneName_ == name)
                changed = true;
            if ((event.mask & IN_Q_OVERFLOW) != 0)
                changed = true; // events were lost: it may have changed
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    if (changed)
        zoneSettle_->start(); // restarted by each event of the burst
}
