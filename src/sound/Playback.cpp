#include "Playback.h"

#include <optional>

namespace dormix {

std::uint32_t OverrideVolume(std::int16_t volume) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(volume)) * 0x01000100u;
}

std::vector<OutputDevice> OutputDevices() noexcept {
    try {
        std::vector<OutputDevice> devices;
        for (const WaveOutDeviceInfo& info : ListDevices()) {
            devices.push_back({info.Description, info.Default});
        }
        return devices;
    } catch (...) {
        return {};
    }
}

void InterruptSound() noexcept {
    InterruptPlayback();
}

void ResumeSound() noexcept {
    ResetPlaybackInterrupt();
}

void PrepareSound() noexcept {
    PrepareWave();
}

namespace detail {

namespace {

// What the override saved: the 16-bit volume as read, and the device's exact
// state when that could be read too.
struct Saved {
    std::uint32_t Volume = 0;
    std::optional<WaveOutDeviceState> State;
};

// Opens the device as the two volume steps do: format all zero, no callback.
// Nothing when the open fails.
std::optional<HWAVEOUT> OpenDevice(const WaveApi& api, std::int32_t device) {
    HWAVEOUT handle;
    const WAVEFORMATEX format{};
    if (api.Open(&handle, device, &format, 0, 0, 0) != MMSYSERR_NOERROR) {
        return std::nullopt;
    }
    return handle;
}

// Saves the device's volume and state, forces the override volume and unmutes
// the device. Nothing saved when the device could not be opened or its volume
// not be read: then it is not touched, so there is nothing to put back.
std::optional<Saved> ApplyOverride(const WaveApi& api, std::int32_t device,
                                   std::uint32_t override) {
    const auto handle = OpenDevice(api, device);
    if (!handle) {
        return std::nullopt;
    }
    if (api.StopsWaits) {
        api.StopsWaits(*handle);
    }
    Saved saved;
    if (api.GetVolume(*handle, &saved.Volume) != MMSYSERR_NOERROR) {
        return std::nullopt;
    }
    WaveOutDeviceState state;
    if (api.SaveState(*handle, &state) == MMSYSERR_NOERROR) {
        saved.State = std::move(state);
    }
    if (saved.State && api.Journal != nullptr) {
        try {
            api.Journal->Record({*saved.State, override});
        } catch (...) {
            // Without the record the device is put back all the same, unless
            // the program dies first.
        }
    }
    try {
        api.SetVolume(*handle, override);
        // Unmuted only when the mute switch can be put back as it was.
        if (saved.State) {
            api.SetMute(*handle, false);
        }
    } catch (...) {
        // It may have taken effect: the saved state goes back all the same.
    }
    return saved;
}

// Opens the device a second time and writes back exactly what was saved.
void Restore(const WaveApi& api, std::int32_t device, const std::optional<Saved>& saved) noexcept {
    if (!saved) {
        return;
    }
    try {
        const auto handle = OpenDevice(api, device);
        if (!handle) {
            return;
        }
        if (saved->State) {
            if (api.RestoreState(*handle, *saved->State) == MMSYSERR_NOERROR &&
                api.Journal != nullptr) {
                api.Journal->Remove();
            }
        } else {
            api.SetVolume(*handle, saved->Volume);
        }
    } catch (...) {
    }
}

// Plays the alarm with the device held at the override; restores it even when
// playback throws or was stopped.
PlayOutcome PlayOverridden(const WaveApi& api, const TAudioSettings& settings, const TAlarm& alarm,
                           const std::stop_token& stop) {
    // Widened with its sign (-1 stays -1), then looked up once: the override,
    // the sound and the restore all use the same device.
    const std::int32_t device = api.Resolve(settings.Device);
    const auto saved = ApplyOverride(api, device, OverrideVolume(settings.Volume));
    PlayOutcome outcome = PlayOutcome::Stopped;
    try {
        if (!stop.stop_requested()) {
            outcome = api.Play(alarm.SoundFile.c_str(), device);
        }
    } catch (...) {
        // Never leave the device at the override volume.
        outcome = PlayOutcome::NoOutput;
    }
    Restore(api, device, saved);
    return outcome;
}

} // namespace

WaveApi SystemWaveApi(const PlayControl& control) {
    return {ResolveDevice,
            waveOutOpen,
            waveOutGetVolume,
            waveOutSetVolume,
            SaveDeviceState,
            SetDeviceMute,
            RestoreDeviceState,
            [control](const char* path, std::optional<std::int32_t> device) {
                return PlaySoundFile(path, device, control);
            },
            [stop = control.Stop](const HWAVEOUT& handle) { SetDeviceStop(handle, stop); }};
}

PlayOutcome PlayAlarmWith(const WaveApi& api, const TAudioSettings& settings, const TAlarm& alarm,
                          const std::stop_token& stop) noexcept {
    try {
        if (settings.VolumeOverride) {
            return PlayOverridden(api, settings, alarm, stop);
        }
        return api.Play(alarm.SoundFile.c_str(), std::nullopt);
    } catch (...) {
        // Playback failures are not reported.
        return PlayOutcome::NoOutput;
    }
}

} // namespace detail

void PlayAlarm(const TAudioSettings& settings, const TAlarm& alarm) noexcept {
    PlayAlarm(settings, alarm, {});
}

PlayOutcome PlayAlarm(const TAudioSettings& settings, const TAlarm& alarm,
                      const PlayControl& control, ForcedDeviceJournal* journal) noexcept {
    try {
        // A wave module that cannot be used is told as such, not as no output.
        if (!WaveModuleFault().empty())
            return PlayOutcome::NoModule;
        detail::WaveApi api = detail::SystemWaveApi(control);
        api.Journal = journal;
        return detail::PlayAlarmWith(api, settings, alarm, control.Stop);
    } catch (...) {
        return PlayOutcome::NoOutput;
    }
}

bool PutBackForcedDevice(const ForcedDevice& device) noexcept {
    try {
        HWAVEOUT handle;
        std::uint32_t volume = 0;
        WaveOutDeviceState now;
        if (waveOutOpenSink(&handle, device.Before.Sink) != MMSYSERR_NOERROR ||
            waveOutGetVolume(handle, &volume) != MMSYSERR_NOERROR ||
            SaveDeviceState(handle, &now) != MMSYSERR_NOERROR) {
            return false;
        }
        // Anything else is the person's own setting since.
        if (volume != device.Override || now.Muted) {
            return false;
        }
        return RestoreDeviceState(handle, device.Before) == MMSYSERR_NOERROR;
    } catch (...) {
        return false;
    }
}

void TestSound(const TAudioSettings& settings, const std::string& path) noexcept {
    try {
        TAlarm alarm;
        alarm.SoundFile = path;
        PlayAlarm(settings, alarm);
    } catch (...) {
    }
}

} // namespace dormix
