// The wave layer as a module of its own (libdormix_wave.so), so that the
// program loads the sound server's client library, the sound-file library and
// its codecs only when it first needs them, not at start-up.
//
// The module exports its identity, dormix_wave_identity (the build's version
// and the interface's number, checked when it is loaded), and one function,
// dormix_wave_table, which hands out the wave layer's functions (WaveOut.h)
// in a table. The program links the loader
// (WaveLoader.cpp) instead of the wave layer: its definitions of the WaveOut.h
// functions load the module on their first call and forward to the table.
// Tests and benchmarks link the wave layer itself.
#pragma once

#include "WaveOut.h"

#include <cstdint>

namespace dormix {

// Every function of WaveOut.h that the table carries, by name.
#define DORMIX_WAVE_FUNCTIONS(X)                                                                   \
    X(waveOutGetNumDevs)                                                                           \
    X(waveOutOpen)                                                                                 \
    X(waveOutOpenSink)                                                                             \
    X(waveOutClose)                                                                                \
    X(waveOutGetVolume)                                                                            \
    X(waveOutSetVolume)                                                                            \
    X(SaveDeviceState)                                                                             \
    X(RestoreDeviceState)                                                                          \
    X(SetDeviceMute)                                                                               \
    X(ResolveDevice)                                                                               \
    X(ListDevices)                                                                                 \
    X(PlaySoundA)                                                                                  \
    X(PlaySoundOnDevice)                                                                           \
    X(PlaySoundFile)                                                                               \
    X(SetDeviceStop)                                                                               \
    X(InterruptPlayback)                                                                           \
    X(ResetPlaybackInterrupt)                                                                      \
    X(PulseVolumeFromWaveLevel)                                                                    \
    X(WaveLevelFromPulseVolume)                                                                    \
    X(OpenSinkWatch)                                                                               \
    X(DispatchSinkWatch)                                                                           \
    X(PutBackOnWatch)

struct WaveTable {
#define DORMIX_WAVE_MEMBER(name) decltype(&::dormix::name) name;
    DORMIX_WAVE_FUNCTIONS(DORMIX_WAVE_MEMBER)
#undef DORMIX_WAVE_MEMBER
    // Releases an open device (HWAVEOUT's deleter).
    void (*CloseDevice)(WaveOutDevice* device) noexcept;
    // Ends a sink watch (SinkWatchPtr's deleter).
    void (*CloseWatch)(SinkWatch* watch) noexcept;
};

// The module's file name, looked for beside the program.
inline constexpr const char* kWaveModuleName = "libdormix_wave.so";
// The function the module exports for its table.
inline constexpr const char* kWaveTableSymbol = "dormix_wave_table";
using WaveTableFunction = const WaveTable* (*)() noexcept;

// What the module says of itself, looked at before its table: the version of
// the build that made it and the number of the interface between program and
// module. Its layout never changes, so that any module's can be read.
struct WaveModuleIdentity {
    std::uint32_t Interface;
    const char* Version;
};
// Raised whenever WaveTable, or a function or type it carries, changes.
inline constexpr std::uint32_t kWaveInterface = 1;
// This build's version (the project's, given by the build).
inline constexpr const char* kWaveVersion = DORMIX_WAVE_VERSION;
// The object the module exports for its identity.
inline constexpr const char* kWaveIdentitySymbol = "dormix_wave_identity";

} // namespace dormix
