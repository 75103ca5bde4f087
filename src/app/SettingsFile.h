// The settings file (Dormix.ini): the one owner of its path, and the only part
// that reads or writes it. It holds the main window's placement, the audio
// settings with their options, and the forced-device records (kept by the
// ForcedDeviceKeeper it owns, which shares the file and its lock).
#pragma once

#include "AudioSettings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace dormix {

class ForcedDeviceKeeper;

// The main window's placement as the file keeps it: the outer frame, in 64
// bits (stored values are any 32-bit numbers, and their sums overflow an int).
struct WindowPlacement {
    std::int64_t Top = 100;
    std::int64_t Left = 100;
    std::int64_t Height = 400;
    std::int64_t Width = 500;
    bool Maximized = false;
    bool Minimized = false;
};

// What the next start needs to know of this run ([State]): the moment up to
// which the alarms were dealt with, and the snoozes still pending, each with
// its due moment and the section of its alarm in the alarm file written with
// it ("Dormi3").
struct StoredSnooze {
    std::int64_t DueMs = 0;
    std::string Section;
};
struct RunState {
    std::optional<std::int64_t> DealtWithMs; // none: a file from before, nothing is late
    std::vector<StoredSnooze> Snoozes;
};

class SettingsFile {
public:
    // The file "Dormix.ini" in `directory` (no trailing "/"). The forced-device
    // records are made at once; nothing is read yet.
    explicit SettingsFile(const std::string& directory);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    const std::string& Path() const { return path_; }

    // What the file holds, read in one go; defaults where it holds nothing.
    struct Contents {
        WindowPlacement Placement;
        TAudioSettings Audio;
    };
    Contents Read() const;
    // Writes the placement and the audio settings with their options, and the
    // run's state when given (as WriteState), in one write; the records and
    // any other lines left as they are. Throws dormix::Exception("Unable to write to
    // <path>") when it cannot.
    void Write(const WindowPlacement& placement, const TAudioSettings& audio,
               const std::optional<RunState>& state = std::nullopt);

    // [State]: "DealtWith" as an ISO 8601 local date and time with its offset,
    // and "Snooze1", "Snooze2" ... as "<moment>,<section>". Values that are
    // not such are left out as if missing.
    RunState ReadState() const;
    // Replaces [State], other lines left as they are; throws as Write does.
    void WriteState(const RunState& state);

    // The forced-device records and the part that puts their devices back.
    ForcedDeviceKeeper& Keeper() const { return *keeper_; }

private:
    // Held while the file is written, which the records share.
    std::unique_lock<std::mutex> Lock() const;

    std::string path_;
    std::unique_ptr<ForcedDeviceKeeper> keeper_;
};

} // namespace dormix
