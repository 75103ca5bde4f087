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

std::string SoundModuleFault() {
    return WaveModuleFault();
}

namespace detail {

namespace {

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

// The state to put back on a device about to be forced: its state now, or,
// when the journal holds it forced from an earlier sound that was not put
// back (it still shows that override, unmuted), the state noted then. A
// record the device no longer shows is done with: the person set it since.
WaveOutDeviceState OwnState(ForcedDeviceJournal& journal, WaveOutDeviceState now,
                            std::uint32_t volume) {
    const auto older = journal.Pending(now.Sink);
    if (!older)
        return now;
    if (volume == older->Override && !now.Muted) {
        WaveOutDeviceState before = older->Before;
        before.Index = now.Index; // the output as it is now
        return before;
    }
    journal.Remove(now.Sink);
    return now;
}

// Saves the device's state, forces the override volume and unmutes the
// device. Nothing saved when the device could not be opened or its volume or
// state not be read: then it is not touched, so there is nothing to put back.
std::optional<WaveOutDeviceState> ApplyOverride(const WaveApi& api, std::int32_t device,
                                                std::uint32_t override) {
    const auto handle = OpenDevice(api, device);
    if (!handle) {
        return std::nullopt;
    }
    if (api.StopsWaits) {
        api.StopsWaits(*handle);
    }
    std::uint32_t volume = 0;
    WaveOutDeviceState saved;
    if (api.GetVolume(*handle, &volume) != MMSYSERR_NOERROR ||
        api.SaveState(*handle, &saved) != MMSYSERR_NOERROR) {
        return std::nullopt;
    }
    if (api.Journal != nullptr) {
        try {
            saved = OwnState(*api.Journal, std::move(saved), volume);
            api.Journal->Record({saved, override});
        } catch (...) {
            // Without the record the device is put back all the same, unless
            // the program dies first.
        }
    }
    try {
        api.SetVolume(*handle, override);
        api.SetMute(*handle, false);
    } catch (...) {
        // It may have taken effect: the saved state goes back all the same.
    }
    return saved;
}

// Opens the device a second time, by its sink's name, and writes back exactly
// what was saved. Its record goes once the server confirmed that, and stays
// for a later put-back otherwise.
void Restore(const WaveApi& api, const std::optional<WaveOutDeviceState>& saved) noexcept {
    if (!saved) {
        return;
    }
    bool back = false;
    try {
        HWAVEOUT handle;
        back = api.OpenSink(&handle, saved->Sink) == MMSYSERR_NOERROR &&
               api.RestoreState(handle, *saved) == MMSYSERR_NOERROR;
    } catch (...) {
    }
    if (api.Journal == nullptr) {
        return;
    }
    try {
        if (back) {
            api.Journal->Remove(saved->Sink);
        } else {
            api.Journal->Release(saved->Sink);
        }
    } catch (...) {
    }
}

// Plays the alarm with the device held at the override; restores it even when
// playback throws or was stopped.
PlayOutcome PlayOverridden(const WaveApi& api, const TAudioSettings& settings, const TAlarm& alarm,
                           const std::stop_token& stop) {
    // Widened with its sign (-1 stays -1), then looked up once: the override
    // and the sound use the same device, put back by its sink's name.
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
    Restore(api, saved);
    return outcome;
}

} // namespace

PlayOutcome FromWave(WaveOutcome outcome) noexcept {
    switch (outcome) {
    case WaveOutcome::Played:
        return PlayOutcome::Played;
    case WaveOutcome::Stopped:
        return PlayOutcome::Stopped;
    case WaveOutcome::NoFile:
        return PlayOutcome::NoFile;
    case WaveOutcome::BadFile:
        return PlayOutcome::BadFile;
    case WaveOutcome::NoOutput:
        return PlayOutcome::NoOutput;
    case WaveOutcome::Ceiling:
        return PlayOutcome::Ceiling;
    case WaveOutcome::NoModule:
        return PlayOutcome::NoModule;
    }
    return PlayOutcome::NoOutput;
}

WaveApi SystemWaveApi(const PlayControl& control) {
    return {ResolveDevice,
            waveOutOpen,
            waveOutOpenSink,
            waveOutGetVolume,
            waveOutSetVolume,
            SaveDeviceState,
            SetDeviceMute,
            RestoreDeviceState,
            [control](const char* path, std::optional<std::int32_t> device) {
                return FromWave(PlaySoundFile(path, device, control));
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
        if (!SoundModuleFault().empty())
            return PlayOutcome::NoModule;
        detail::WaveApi api = detail::SystemWaveApi(control);
        api.Journal = journal;
        return detail::PlayAlarmWith(api, settings, alarm, control.Stop);
    } catch (...) {
        return PlayOutcome::NoOutput;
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
