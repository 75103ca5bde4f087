#include "ForcedDeviceKeeper.h"

#include "SinkWatcher.h"

#include <QMetaObject>

#include <algorithm>

namespace dormix {

ForcedDeviceKeeper::ForcedDeviceKeeper(std::string settingsFile, QObject* parent)
    : QObject(parent), record_(std::move(settingsFile)) {}

ForcedDeviceKeeper::~ForcedDeviceKeeper() = default;

std::optional<ForcedDevice> ForcedDeviceKeeper::Pending(const std::string& sink) {
    return record_.Find(sink);
}

void ForcedDeviceKeeper::Record(const ForcedDevice& device) {
    {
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
        asked_.clear();
        absent_.clear();
        failed_.clear();
        emit Changed();
        return;
    }
    if (watcher_ == nullptr) {
        // Everything pending is tried once it has connected.
        watcher_ = new SinkWatcher(this);
        connect(watcher_, &SinkWatcher::Connected, this, [this] { TryPutBack(true); });
        connect(watcher_, &SinkWatcher::Appeared, this, [this](const std::string& sink) {
            if (absent_.erase(sink) != 0)
                TryPutBack(false);
        });
        connect(watcher_, &SinkWatcher::Answered, this, &ForcedDeviceKeeper::Answered);
        return;
    }
    TryPutBack(false);
    emit Changed();
}

void ForcedDeviceKeeper::TryPutBack(bool absentToo) {
    if (absentToo) {
        absent_.clear();
        failed_.clear();
    }
    for (const ForcedDevice& device : record_.Pending()) {
        const std::string& sink = device.Before.Sink;
        if (Held(sink) || asked_.contains(sink) || absent_.contains(sink) || failed_.contains(sink))
            continue;
        asked_.insert(sink);
        watcher_->PutBack(device.Before, device.Override);
    }
}

void ForcedDeviceKeeper::Answered(const std::string& sink, PutBackOutcome outcome) {
    asked_.erase(sink);
    if (outcome == PutBackOutcome::PutBack || outcome == PutBackOutcome::LeftAsSet) {
        try {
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
    Check();
}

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
    Check();
}

} // namespace dormix
