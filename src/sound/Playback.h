// Alarm sound playback: plays an alarm's sound file and, when the override is
// on, holds the chosen output device audible at the override volume for the
// length of the sound. The main window plays them on the sound's own thread
// (SoundThread.h) with its AudioSettings, and stops them through PlayControl.
//
// Each blocks its calling thread until the sound has ended, and none ever
// throws: a sound that cannot be played is simply not heard (the stoppable
// PlayAlarm tells why).
#pragma once

#include "Alarms.h"
#include "AudioSettings.h"
#include "SoundTypes.h"
#include "WaveOut.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace dormix {

// The wave-out volume for the override: Volume x 0x01000100 in 32-bit
// arithmetic on Volume widened with its sign; for 0..255 that is Volume x 256
// on both channels (25 -> 6400, 255 -> 65280).
std::uint32_t OverrideVolume(std::int16_t volume) noexcept;

// What the override found on a device and what it forces on it: kept on disk
// while the device is forced, so that after a run that died meanwhile the
// next start can put the device back.
struct ForcedDevice {
    WaveOutDeviceState Before;  // the device's own state; Before.Sink names it
    std::uint32_t Override = 0; // the wave-out volume forced on it, unmuted
};

// Where the override keeps its records of forced devices, one per device
// (by sink name). Record runs before the device is forced; once the sound is
// over, Remove when the device was put back (the server confirmed it), or
// Release when it was not: its record then stays until it can be. A record
// that is pending for the sink already is kept as it is: the device's own
// state is the one noted first. Any of them may throw; the sound plays all
// the same.
class ForcedDeviceJournal {
public:
    virtual ~ForcedDeviceJournal() = default;
    virtual std::optional<ForcedDevice> Pending(const std::string& sink) = 0;
    virtual void Record(const ForcedDevice& device) = 0;
    virtual void Remove(const std::string& sink) = 0;
    virtual void Release(const std::string& sink) = 0;
};

// Plays alarm.SoundFile.
//
// Override off: the sound goes where the sound server routes the program's
// sounds (the default output, or the output the person moved Dormix to in a
// mixer); no device's volume is read or written.
//
// Override on: the device is settings.Device, or the default output for -1
// and numbers that name no device, looked up once for the whole alarm. Its
// volume is read, its exact state saved (every channel, mute), then it is set
// to OverrideVolume(Volume) and unmuted; the sound plays on it; then a second
// opening of the device writes the saved state back exactly. When its volume
// or state cannot be read, the device is left alone altogether. The device is found
// again by its sink's name to be put back, never by its number: outputs that
// come or go meanwhile are not touched. An output of that name made anew
// meanwhile is not written either: its record stays for the journal's keeper.
void PlayAlarm(const TAudioSettings& settings, const TAlarm& alarm) noexcept;
// The same, stoppable from another thread through control.Stop: the sound is
// cut off at once, a wait for the override to show on the device ends, and
// the device's saved state is written back in full before it returns.
// control.Started hears the first samples go out; control.FadeIn and
// control.RepeatFor fade it in and repeat it, the device held at the override
// for every repetition and put back once, after the last. Tells how the sound
// ended.
// With a journal, the saved state is recorded there before the device is
// forced and removed once it is put back. A device the journal still holds
// forced from an earlier sound (it shows that record's override) keeps that
// record, whose state is the one put back.
PlayOutcome PlayAlarm(const TAudioSettings& settings, const TAlarm& alarm,
                      const PlayControl& control, ForcedDeviceJournal* journal = nullptr) noexcept;

// Plays any file the same way, through a temporary default alarm whose
// SoundFile is `path`.
void TestSound(const TAudioSettings& settings, const std::string& path) noexcept;

// Stops the sound that is playing now (within about 100 ms, its device's
// volume and mute put back as after any sound) and shuts the gate: every later
// PlayAlarm or TestSound returns at once, silently, until ResumeSound. Being
// lasting, an interrupt just before a sound starts is not lost.
// Async-signal-safe, and safe from any thread.
void InterruptSound() noexcept;
// Opens the gate again after InterruptSound: later sounds play.
void ResumeSound() noexcept;

namespace detail {

// The wave-audio operations PlayAlarm uses, replaceable to test its order
// of steps when the device misbehaves.
struct WaveApi {
    std::function<std::int32_t(std::int32_t)> Resolve;
    std::function<MMRESULT(HWAVEOUT*, std::int32_t, const WAVEFORMATEX*, std::uintptr_t,
                           std::uintptr_t, std::uint32_t)>
        Open;
    // Opens a device again by its sink's name.
    std::function<MMRESULT(HWAVEOUT*, const std::string&)> OpenSink;
    std::function<MMRESULT(const HWAVEOUT&, std::uint32_t*)> GetVolume;
    std::function<MMRESULT(const HWAVEOUT&, std::uint32_t)> SetVolume;
    std::function<MMRESULT(const HWAVEOUT&, WaveOutDeviceState*)> SaveState;
    std::function<MMRESULT(const HWAVEOUT&, bool)> SetMute;
    std::function<MMRESULT(const HWAVEOUT&, const WaveOutDeviceState&)> RestoreState;
    // No device: where the server routes the program's sounds.
    std::function<PlayOutcome(const char*, std::optional<std::int32_t>)> Play;
    // Lets the stop end the waits of the override's writes on this handle;
    // may be empty.
    std::function<void(const HWAVEOUT&)> StopsWaits;
    // Where the override keeps its record; none when null.
    ForcedDeviceJournal* Journal = nullptr;
};

// The real operations of WaveOut.h, stopped and told through control.
WaveApi SystemWaveApi(const PlayControl& control = {});

// The sound layer's outcome for the wave layer's.
PlayOutcome FromWave(WaveOutcome outcome) noexcept;

PlayOutcome PlayAlarmWith(const WaveApi& api, const TAudioSettings& settings, const TAlarm& alarm,
                          const std::stop_token& stop = {}) noexcept;

} // namespace detail

} // namespace dormix
