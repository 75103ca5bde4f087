// The records of forced devices in the settings file.
#pragma once

#include "Playback.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dormix {

class ForcedDeviceRecord {
public:
    explicit ForcedDeviceRecord(std::string settingsFile) : file_(std::move(settingsFile)) {}

    // Adds a record for the device's sink; one already there for that sink is
    // kept as it is (the device's own state is the one noted first).
    void Record(const ForcedDevice& device);
    // Removes the record of that sink, if any.
    void Remove(const std::string& sink);
    // The record of that sink; nothing when there is none.
    std::optional<ForcedDevice> Find(const std::string& sink) const;
    // Every record that reads whole, the oldest first.
    std::vector<ForcedDevice> Pending() const;

    // Held by every writer of the settings file: the records are written from
    // the thread that plays the sound.
    mutable std::mutex Mutex;

private:
    std::string file_;
};

} // namespace dormix
