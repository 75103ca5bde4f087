// The module's two exports: its identity, and the wave layer's functions in a
// table. Everything else in the module is hidden, so that its own calls stay
// inside it.
#include "WaveModule.h"

extern "C" __attribute__((visibility("default")))
const dormix::WaveModuleIdentity dormix_wave_identity{dormix::kWaveInterface, dormix::kWaveVersion};

extern "C" __attribute__((visibility("default"))) const dormix::WaveTable*
dormix_wave_table() noexcept {
    static const dormix::WaveTable table = {
#define DORMIX_WAVE_ENTRY(name) &dormix::name,
        DORMIX_WAVE_FUNCTIONS(DORMIX_WAVE_ENTRY)
#undef DORMIX_WAVE_ENTRY
            [](dormix::WaveOutDevice * device) noexcept {dormix::WaveOutDeviceClose{}(device);
}
, [](dormix::SinkWatch* watch) noexcept { dormix::SinkWatchClose{}(watch); },
}
;
return &table;
}
