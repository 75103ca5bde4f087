// The program's wave layer: each function of WaveOut.h loads the module
// (WaveModule.h) from beside the program on its first call and forwards to it.
// A module that is missing, or whose identity is not this build's, is not
// used: WaveModuleFault and the error output say so. Without the module the
// calls answer as with no sound server reachable, and a playback as
// WaveOutcome::NoModule.
//
// InterruptPlayback may come from a signal handler, before anything loaded
// the module: it then only marks the interrupt, which the load passes on, so
// that a later playback is still refused.
#include "WaveModule.h"

#include "AppPaths.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace dormix {
namespace {

std::atomic<const WaveTable*> loaded{nullptr};
std::atomic<bool> interrupted{false};
// Why the module cannot be used; empty when it is loaded or failed otherwise.
// Written once, under the load's once_flag, before anyone reads it.
std::string fault;

// The module's identity is this build's.
bool OurBuild(void* module) noexcept {
    const auto* identity =
        static_cast<const WaveModuleIdentity*>(::dlsym(module, kWaveIdentitySymbol));
    return identity != nullptr && identity->Interface == kWaveInterface &&
           identity->Version != nullptr && std::strcmp(identity->Version, kWaveVersion) == 0;
}

const WaveTable* LoadModule() noexcept {
    try {
        const std::string path = ExeDirectory() + "/" + kWaveModuleName;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            fault = "Sound module missing: " + path;
        } else if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); !module) {
            std::fprintf(stderr, "dormix: no sound: %s\n", ::dlerror());
            return nullptr;
        } else if (!OurBuild(module)) {
            ::dlclose(module);
            fault = "Sound module belongs to another version: " + path;
        } else if (const auto table =
                       reinterpret_cast<WaveTableFunction>(::dlsym(module, kWaveTableSymbol))) {
            return table();
        } else {
            fault = "Sound module belongs to another version: " + path;
        }
        std::fprintf(stderr, "dormix: %s\n", fault.c_str());
    } catch (...) {
        // No folder for the program, or no memory: no sound.
    }
    return nullptr;
}

// The table, the module loaded on the first call; null without the module.
const WaveTable* Wave() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        const WaveTable* table = LoadModule();
        loaded.store(table);
        if (table != nullptr && interrupted.load())
            table->InterruptPlayback();
    });
    return loaded.load();
}

} // namespace

void WaveOutDeviceClose::operator()(WaveOutDevice* device) const noexcept {
    // A device exists only when the module opened it.
    loaded.load()->CloseDevice(device);
}

void SinkWatchClose::operator()(SinkWatch* watch) const noexcept {
    // A watch exists only when the module opened it.
    loaded.load()->CloseWatch(watch);
}

void PrepareWave() noexcept {
    Wave();
}

std::string WaveModuleFault() {
    Wave();
    return fault;
}

std::uint32_t waveOutGetNumDevs() noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->waveOutGetNumDevs() : 0;
}

MMRESULT waveOutOpen(HWAVEOUT* handle, std::int32_t device, const WAVEFORMATEX* format,
                     std::uintptr_t callback, std::uintptr_t instance,
                     std::uint32_t flags) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->waveOutOpen(handle, device, format, callback, instance, flags)
                           : MMSYSERR_NODRIVER;
}

MMRESULT waveOutOpenSink(HWAVEOUT* handle, const std::string& sink) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->waveOutOpenSink(handle, sink) : MMSYSERR_NODRIVER;
}

MMRESULT waveOutClose(HWAVEOUT& handle) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->waveOutClose(handle) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetVolume(const HWAVEOUT& handle, std::uint32_t* volume) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->waveOutGetVolume(handle, volume) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutSetVolume(const HWAVEOUT& handle, std::uint32_t volume) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->waveOutSetVolume(handle, volume) : MMSYSERR_INVALHANDLE;
}

MMRESULT SaveDeviceState(const HWAVEOUT& handle, WaveOutDeviceState* state) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->SaveDeviceState(handle, state) : MMSYSERR_INVALHANDLE;
}

MMRESULT RestoreDeviceState(const HWAVEOUT& handle, const WaveOutDeviceState& state) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->RestoreDeviceState(handle, state) : MMSYSERR_INVALHANDLE;
}

MMRESULT SetDeviceMute(const HWAVEOUT& handle, bool mute) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->SetDeviceMute(handle, mute) : MMSYSERR_INVALHANDLE;
}

std::int32_t ResolveDevice(std::int32_t device) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->ResolveDevice(device) : device;
}

std::vector<WaveOutDeviceInfo> ListDevices() noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->ListDevices() : std::vector<WaveOutDeviceInfo>{};
}

bool PlaySoundA(const char* path, void* module, std::uint32_t flags) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr && wave->PlaySoundA(path, module, flags);
}

bool PlaySoundOnDevice(const char* path, std::int32_t device) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr && wave->PlaySoundOnDevice(path, device);
}

WaveOutcome PlaySoundFile(const char* path, std::optional<std::int32_t> device,
                          const PlayControl& control) noexcept {
    const WaveTable* wave = Wave();
    if (wave == nullptr)
        return fault.empty() ? WaveOutcome::NoOutput : WaveOutcome::NoModule;
    return wave->PlaySoundFile(path, device, control);
}

void SetDeviceStop(const HWAVEOUT& handle, std::stop_token stop) noexcept {
    if (const WaveTable* wave = Wave())
        wave->SetDeviceStop(handle, std::move(stop));
}

void InterruptPlayback() noexcept {
    // Async-signal-safe: never loads the module, only marks the interrupt.
    interrupted.store(true);
    if (const WaveTable* wave = loaded.load())
        wave->InterruptPlayback();
}

void ResetPlaybackInterrupt() noexcept {
    interrupted.store(false);
    if (const WaveTable* wave = loaded.load())
        wave->ResetPlaybackInterrupt();
}

std::uint32_t PulseVolumeFromWaveLevel(std::uint16_t level) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->PulseVolumeFromWaveLevel(level) : 0;
}

std::uint16_t WaveLevelFromPulseVolume(std::uint32_t volume) noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->WaveLevelFromPulseVolume(volume) : 0;
}

SinkWatchPtr OpenSinkWatch() noexcept {
    const WaveTable* wave = Wave();
    return wave != nullptr ? wave->OpenSinkWatch() : nullptr;
}

SinkWatchNews DispatchSinkWatch(SinkWatch& watch) noexcept {
    return loaded.load()->DispatchSinkWatch(watch);
}

void PutBackOnWatch(SinkWatch& watch, const WaveOutDeviceState& before,
                    std::uint32_t forced) noexcept {
    loaded.load()->PutBackOnWatch(watch, before, forced);
}

} // namespace dormix
