// The record of a forced device in the settings file (Unit1Journal.cpp).
#pragma once

#include "Playback.h"

#include <mutex>
#include <optional>
#include <string>

class TForcedDeviceRecord : public dormix::ForcedDeviceJournal {
public:
    explicit TForcedDeviceRecord(std::string settingsFile) : file_(std::move(settingsFile)) {}

    // Writes the section, in place of one that is there.
    void Record(const dormix::ForcedDevice& device) override;
    void Remove() override;
    // The record a run left behind; nothing when there is none or it does
    // not read whole.
    std::optional<dormix::ForcedDevice> Read() const;
    // The section is there (whole or not).
    bool Present() const;

    // Held by every writer of the settings file: the record is written from
    // the thread that plays the sound.
    mutable std::mutex Mutex;

private:
    std::string file_;
};
