// Wave audio: output devices, their volume, and synchronous playback of a
// sound file, on the desktop's sound server (PulseAudio, or PipeWire through
// its PulseAudio service). Files are decoded with libsndfile.
//
// Devices: device i is the i-th sink of the server, in ascending sink index.
// Device -1 (WAVE_MAPPER), and any number that names no sink, stands for the
// server's default sink.
//
// Sounds show on the server as the application "Dormix" (name, id and icon
// name) with no media role, so a per-application volume or output the person
// chose in a mixer applies to them, and settings for event sounds do not.
//
// Volume: a 32-bit value, low 16 bits the left channel and high 16 bits the
// right, each 0..65535, mapped linearly onto the sink's channel volumes
// (0 = muted, 65535 = 100 %). Channels other than left and right take the
// louder of the two.
//
// Every call returns in bounded time: with no server reachable the calls fail
// at once, and a server that stops answering is given up after a timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace dormix {

using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

inline constexpr std::int32_t WAVE_MAPPER = -1;

inline constexpr std::uint32_t SND_ASYNC = 0x0001;
inline constexpr std::uint32_t SND_NODEFAULT = 0x0002;
inline constexpr std::uint32_t SND_FILENAME = 0x00020000;

// The format record of the open call. A handle here serves the volume calls
// only, so its contents are not used (an all-zero record is fine).
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};

// An open output device: a connection to the server pinned to one sink, the
// one the device number named when it was opened.
struct WaveOutDevice;
struct WaveOutDeviceClose {
    void operator()(WaveOutDevice* device) const noexcept;
};
using HWAVEOUT = std::unique_ptr<WaveOutDevice, WaveOutDeviceClose>;

// Number of output devices (sinks); 0 when no server can be reached.
std::uint32_t waveOutGetNumDevs() noexcept;

// Opens device `device` (WAVE_MAPPER or an unknown number: the default sink).
// On failure *handle is left empty. Callback, instance and flags must be 0.
MMRESULT waveOutOpen(HWAVEOUT* handle, std::int32_t device, const WAVEFORMATEX* format,
                     std::uintptr_t callback, std::uintptr_t instance,
                     std::uint32_t flags) noexcept;
// Releases the device; the handle is empty afterwards.
MMRESULT waveOutClose(HWAVEOUT& handle) noexcept;

// Reads the device's volume; *volume is written only on success.
MMRESULT waveOutGetVolume(const HWAVEOUT& handle, std::uint32_t* volume) noexcept;
// Sets the device's volume (low 16 bits left, high 16 bits right).
MMRESULT waveOutSetVolume(const HWAVEOUT& handle, std::uint32_t volume) noexcept;

// A device's own state, for putting it back exactly: every channel's volume
// in the server's units, the channel positions, and the mute switch; and the
// sink's name, by which it is found again in a later run. Index is the
// server's number of the sink when its state was read (never kept on disk):
// an output of the same name with another number was made anew since.
struct WaveOutDeviceState {
    std::vector<std::uint32_t> Volume;
    std::vector<std::int32_t> Positions;
    bool Muted = false;
    std::string Sink;
    std::optional<std::uint32_t> Index = std::nullopt;
};

// Opens the sink of this name (a device found again by the name its saved
// state holds); MMSYSERR_BADDEVICEID when the server has no such sink.
MMRESULT waveOutOpenSink(HWAVEOUT* handle, const std::string& sink) noexcept;

// Reads the device's state; *state is written only on success.
MMRESULT SaveDeviceState(const HWAVEOUT& handle, WaveOutDeviceState* state) noexcept;
// Writes a saved state back: the volume of every channel (mapped by position
// when the device's channels changed since), then the mute switch. Nothing is
// written to an output made anew since the state was read (MMSYSERR_BADDEVICEID):
// the server may still be giving it the state it kept for it, over what would
// be written now.
MMRESULT RestoreDeviceState(const HWAVEOUT& handle, const WaveOutDeviceState& state) noexcept;
// Mutes or unmutes the device.
MMRESULT SetDeviceMute(const HWAVEOUT& handle, bool mute) noexcept;

// The device number waveOutOpen takes `device` for now: `device` when it names
// a sink, otherwise the number of the default sink; `device` unchanged when
// the server cannot tell.
std::int32_t ResolveDevice(std::int32_t device) noexcept;

// One output device as a person knows it.
struct WaveOutDeviceInfo {
    std::string Description; // the sink's human name, e.g. "Built-in Audio Analog Stereo"
    bool Default = false;    // the server's default sink
};
// Every device, entry i for device i; empty when no server can be reached.
std::vector<WaveOutDeviceInfo> ListDevices() noexcept;

// Plays a sound file where the server routes the program's sounds (its
// default sink, or the sink the person moved Dormix to) and returns when its last sample
// has been played. Only synchronous file playback is offered: flags must hold
// SND_FILENAME and not SND_ASYNC; module is not used. Returns false at once,
// without sound, when the file cannot be decoded or no server is reachable.
// There is no default sound, so SND_NODEFAULT changes nothing.
bool PlaySoundA(const char* path, void* module, std::uint32_t flags) noexcept;

// Plays a sound file like PlaySoundA, on output device `device` (the default
// sink for WAVE_MAPPER or a number that names no sink), whatever the server
// would route it to.
bool PlaySoundOnDevice(const char* path, std::int32_t device) noexcept;

// How a playback ended.
enum class WaveOutcome {
    Played,   // to its last sample
    Stopped,  // cut off by a stop (PlayControl::Stop or InterruptPlayback)
    NoFile,   // no path, or no regular file that can be opened for reading there
    BadFile,  // a file the sound library cannot decode
    NoOutput, // no sound server, no such device, or the server gave up on it
    Ceiling,  // repeated until PlayControl::RepeatFor had passed, then cut off
    NoModule, // the wave layer's module is missing or of another build (WaveModuleFault)
};

// What a caller may do to a playback from outside: stop it from another
// thread (it returns within about 50 ms, the sound cut off), and hear when the
// stream is ready and its first samples go out (called on the playing thread).
// It also says how the sound plays: faded in, and repeated.
struct PlayControl {
    std::stop_token Stop;
    std::function<void()> Started;
    // The sound grows from silence to full over this long from its first
    // sample: the stream's own samples are scaled, so no volume of a device
    // or of the stream in the mixer is touched. Zero: full from the start.
    std::chrono::milliseconds FadeIn{0};
    // The sound starts over at its end, with no gap, again and again until it
    // is stopped or this long has passed since its first sample, when it is
    // cut off (WaveOutcome::Ceiling). Zero: it plays once.
    std::chrono::milliseconds RepeatFor{0};
};

// Plays a sound file like PlaySoundOnDevice (or like PlaySoundA without a
// device) and tells how it ended.
WaveOutcome PlaySoundFile(const char* path, std::optional<std::int32_t> device,
                          const PlayControl& control) noexcept;

// Lets a stop end this device's waits for a volume or mute just written to
// show on the sink (the write itself is made all the same).
void SetDeviceStop(const HWAVEOUT& handle, std::stop_token stop) noexcept;

// Stops playback for the rest of the process: the playback that is running
// returns (false) within about 100 ms, the sound cut off, and every later
// PlaySoundA / PlaySoundOnDevice returns false at once, without sound. Being
// lasting, an interrupt that comes just before a playback starts is not lost.
// Safe to call from a signal handler, and from any thread.
void InterruptPlayback() noexcept;
// Lets playback run again after InterruptPlayback. For tests, which play more
// sounds in one process after an interrupt; the program never calls it.
void ResetPlaybackInterrupt() noexcept;

// Makes the wave layer ready to play without asking the sound server: where
// it is a module loaded on first use, loads it now, so that a sound about to
// come does not wait for the load. Any thread.
void PrepareWave() noexcept;

// Where the wave layer is a module: loads it if that has not been done, and
// says why it cannot be used ("Sound module missing: <path>", "Sound module
// belongs to another version: <path>"); empty when it can (always where the
// wave layer is linked in).
std::string WaveModuleFault();

// A watch on the sound server, kept for putting forced devices back: a
// connection of its own, made again whenever the server went away (tries
// spaced 1, 2, 4 and then 5 s apart, none while one is under way), which
// tells when a connection is made and when an output appears, and puts
// devices back on request. It never waits: its owner waits in its own event
// loop for what the last DispatchSinkWatch asked for (descriptors to become
// ready, or a timeout), then calls DispatchSinkWatch again.
struct SinkWatch;
struct SinkWatchClose {
    void operator()(SinkWatch* watch) const noexcept;
};
using SinkWatchPtr = std::unique_ptr<SinkWatch, SinkWatchClose>;

// How long after an output shows (it appeared, or a connection was made) the
// server may still be setting it as it kept it: PipeWire's session manager
// gives a returning output its kept volume a moment after the output shows,
// several seconds later on a busy machine (5 s were seen to be too short).
inline constexpr std::chrono::seconds kSettlingTime{15};

// How a request to put a forced device back ended.
enum class PutBackOutcome {
    PutBack,   // it showed the override, and the server confirmed its own state written back
    LeftAsSet, // it no longer showed the override: someone set it since, and it stays so
    Unsettled, // it does not show the override, but showed moments ago: perhaps not yet as kept
    Absent,    // the server has no output of that name
    Failed,    // no answer: the connection went, or the server refused a write
};

// What happened since the last DispatchSinkWatch, and what to wait for next.
struct SinkWatchNews {
    bool Connected = false;            // a connection was made (the first, or a new one)
    std::vector<std::string> Appeared; // outputs (sink names) that appeared on it
    std::vector<std::string> Changed;  // outputs whose volume, mute or else changed
    std::vector<std::pair<std::string, PutBackOutcome>> Answers; // to PutBackOnWatch, by sink
    struct Wait {
        int Fd;
        bool Read;
        bool Write;
    };
    std::vector<Wait> Waits; // call again when one of these is ready
    int TimeoutMs = -1;      // or after this long at the latest (-1: no limit)
};

// A new watch; its first connection is tried at the first dispatch. Null
// only when out of memory.
SinkWatchPtr OpenSinkWatch() noexcept;
SinkWatchNews DispatchSinkWatch(SinkWatch& watch) noexcept;
// Asks to put a forced device back (the sink `before.Sink`): when it shows
// exactly the wave volume `forced`, unmuted, `before` is written back. The
// answer comes with a later dispatch; Failed at once without a connection.
void PutBackOnWatch(SinkWatch& watch, const WaveOutDeviceState& before,
                    std::uint32_t forced) noexcept;

// The linear map between a 16-bit channel level and a sink channel volume.
// Level -> volume -> level gives the same level for every level.
std::uint32_t PulseVolumeFromWaveLevel(std::uint16_t level) noexcept;
std::uint16_t WaveLevelFromPulseVolume(std::uint32_t volume) noexcept;

} // namespace dormix
