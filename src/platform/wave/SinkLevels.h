// A sink's channel volumes as the wave layer reads and writes them, shared by
// the device calls and the sink watch.
#pragma once

#include "WaveOut.h"

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <cstdint>
#include <optional>

namespace dormix::wave {

// The wave-out volume a sink shows (WaveOut.h: the louder channel of each side).
std::uint32_t WaveVolumeOf(const pa_cvolume& volume, const pa_channel_map& map);
// The saved volume for the sink's present channels: as saved when the channels
// are the same, otherwise carried over by channel position. Nothing when the
// saved state does not make a volume.
std::optional<pa_cvolume> SavedVolumeFor(const WaveOutDeviceState& state,
                                         const pa_channel_map& now);

} // namespace dormix::wave
