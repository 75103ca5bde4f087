// The record of a forced device in the settings file.
#pragma once

#include "Playback.h"

#include <mutex>
#include <optional>
#include <string>

namespace dormix {

class ForcedDeviceRecord : public ForcedDeviceJournal {
public:
    explicit ForcedDeviceRecord(std::string settingsFile) : file_(std::move(settingsFile)) {}

    // Writes the section, in place of one that is there.
    void Record(const ForcedDevice& device) override;
    void Remove() override;
    // The record a run left behind; nothing when there is none or it does
    // not read whole.
    std::optional<ForcedDevice> Read() const;
    // The section is there (whole or not).
    bool Present() const;

    // Held by every writer of the settings file: the record is written from
    // the thread that plays the sound.
    mutable std::mutex Mutex;

private:
    std::string file_;
};

} // namespace dormix
