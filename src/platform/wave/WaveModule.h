// The wave layer as a module of its own (libdormix_wave.so), so that the
// program loads the sound server's client library, the sound-file library and
// its codecs only when it first needs them, not at start-up.
//
// The module exports one function, dormix_wave_table, which hands out the
// wave layer's functions (WaveOut.h) in a table. The program links the loader
// (WaveLoader.cpp) instead of the wave layer: its definitions of the WaveOut.h
// functions load the module on their first call and forward to the table.
// Tests and benchmarks link the wave layer itself.
#pragma once

#include "WaveOut.h"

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
// The one function the module exports.
inline constexpr const char* kWaveTableSymbol = "dormix_wave_table";
using WaveTableFunction = const WaveTable* (*)() noexcept;

} // namespace dormix
