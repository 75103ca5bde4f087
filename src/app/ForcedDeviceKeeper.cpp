/*
 * Records forced output devices from the sound's thread and puts them back from the interface
 * thread. Record, Remove and Release change the held set under its mutex and post Check, which
 * runs on the interface thread. Check keeps a SinkWatcher only while a record is pending or a sink
 * is held; otherwise it drops the watcher and every per-sink set. TryPutBack asks the watcher to
 * restore each pending record that nothing blocks, and Answered sorts each reply into those sets
 * and checks again.
 */
#include "ForcedDeviceKeeper.h"

#include "SinkWatcher.h"

#include <QMetaObject>
#include <QTimer>

namespace dormix {

ForcedDeviceKeeper::ForcedDeviceKeeper(std::string settingsFile, QObject* parent)
    : QObject(parent), record_(std::move(settingsFile)) {}

ForcedDeviceKeeper::~ForcedDeviceKeeper() = default;

std::optional<ForcedDevice> ForcedDeviceKeeper::Pending(const std::string& sink) {
    return record_.Find(sink);
}

void ForcedDeviceKeeper::Record(const ForcedDevice& device) {
    {
        // The sink counts as held before its record is written, so a Check that reads the new
        // record also sees it held and does not put it back.
        const std::lock_guard lock(heldMutex_);
        held_.insert(device.Before.Sink);
    }
    CheckLater();
    record_.Record(device);
}

void ForcedDeviceKeeper::Remove(const std::string& sink) {
    {
        const std::lock_guard lock(heldMutex_);
        held_.erase(sink);
    }
    CheckLater();
    record_.Remove(sink);
}

void ForcedDeviceKeeper::Release(const std::string& sink) {
    {
        const std::lock_guard lock(heldMutex_);
        held_.erase(sink);
    }
    CheckLater();
}

bool ForcedDeviceKeeper::Held(const std::string& sink) const {
    const std::lock_guard lock(heldMutex_);
    return held_.contains(sink);
}

// The mutex is already released here, so the posted Check can take it without waiting on this
// caller.
void ForcedDeviceKeeper::CheckLater() {
    // From the sound's thread: checked on the interface thread.
    QMetaObject::invokeMethod(
        this, [this] { Check(); }, Qt::QueuedConnection);
}

void ForcedDeviceKeeper::Check() {
    bool holding = false;
    {
        const std::lock_guard lock(heldMutex_);
        holding = !held_.empty();
    }
    if (!holding && record_.Pending().empty()) {
        if (watcher_ != nullptr) {
            // Perhaps inside one of its signals.
            watcher_->deleteLater();
            watcher_ = nullptr;
        }
        // A watcher made later starts without stale absences, failures or settling waits.
        asked_.clear();
        absent_.clear();
        failed_.clear();
        settling_.clear();
        quiet_.clear();
        emit Changed();
        return;
    }
    // This path returns without emitting Changed; the Connected handler below runs the first
    // TryPutBack.
    if (watcher_ == nullptr) {
        // Everything pending is tried once it has connected.
        watcher_ = new SinkWatcher(this);
        connect(watcher_, &SinkWatcher::Connected, this, [this] {
            absent_.clear();
            failed_.clear();
            TryPutBack();
        });
        connect(watcher_, &SinkWatcher::Appeared, this, [this](const std::string& sink) {
            absent_.erase(sink);
            TryPutBack();
        });
        connect(watcher_, &SinkWatcher::Changed, this, [this](const std::string& sink) {
            // erase returns 1 only for a sink in quiet_, so only a sink waiting for a change is
            // tried again.
            if (quiet_.erase(sink) != 0)
                TryPutBack();
        });
        connect(watcher_, &SinkWatcher::Answered, this, &ForcedDeviceKeeper::Answered);
        return;
    }
    TryPutBack();
    emit Changed();
}

void ForcedDeviceKeeper::Settle(const std::string& sink) {
    settling_.insert(sink);
    QTimer::singleShot(kSettlingTime, Qt::PreciseTimer, this, [this, sink] {
        // An erase of 0 means an empty Check cleared settling_ meanwhile, so the timer is dropped.
        if (settling_.erase(sink) == 0)
            return;
        // As it shows now, it stays: the last try.
        quiet_.erase(sink);
        TryPutBack();
    });
}

void ForcedDeviceKeeper::TryPutBack() {
    for (const ForcedDevice& device : record_.Pending()) {
        const std::string& sink = device.Before.Sink;
        // A sink in any of these sets is skipped until the set loses it.
        if (Held(sink) || asked_.contains(sink) || absent_.contains(sink) ||
            failed_.contains(sink) || quiet_.contains(sink))
            continue;
        // Marked before asking, so a second TryPutBack before the answer does not ask twice.
        asked_.insert(sink);
        watcher_->PutBack(device.Before, device.Override);
    }
}

void ForcedDeviceKeeper::Answered(const std::string& sink, PutBackOutcome outcome) {
    asked_.erase(sink);
    if (outcome == PutBackOutcome::Unsettled) {
        // Perhaps not yet as the server kept it: tried again when it changes,
        // and once more when it has settled.
        quiet_.insert(sink);
        // This keeps each sink to one settling timer, however many Unsettled answers come.
        if (!settling_.contains(sink))
            Settle(sink);
    } else if (outcome == PutBackOutcome::PutBack || outcome == PutBackOutcome::LeftAsSet) {
        try {
            // A failed Remove leaves the record pending, and asked_ no longer blocks it.
            record_.Remove(sink);
        } catch (...) {
            // Tried again at the next connection, which finds it as left.
        }
    } else if (outcome == PutBackOutcome::Absent) {
        absent_.insert(sink);
    } else {
        // Tried again when a connection is made again.
        failed_.insert(sink);
    }
    // Answered ends with Check, so the last removed record stops the watcher and Changed is
    // emitted.
    Check();
}

// Sinks come in the order Pending gives, the oldest record first.
std::vector<std::string> ForcedDeviceKeeper::Waiting() const {
    std::vector<std::string> sinks;
    for (const ForcedDevice& device : record_.Pending())
        if (absent_.contains(device.Before.Sink))
            sinks.push_back(device.Before.Sink);
    return sinks;
}

void ForcedDeviceKeeper::Forget(const std::string& sink) {
    record_.Remove(sink);
    absent_.erase(sink);
    // Forget ends with Check, so dropping the last record also stops the watcher.
    Check();
}

} // namespace dormix
