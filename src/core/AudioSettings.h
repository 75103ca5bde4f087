// The audio settings edited by the options dialog and read at every sound.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dormix {

// An option of the settings file's [Options] section kept as a whole number:
// its key, the values it may take and the value it has when the file holds
// none, or none it may take.
struct TOption {
    const char* Key;
    std::int32_t Min;
    std::int32_t Max;
    std::int32_t Default;
};

// Ring until answered: the sound plays again and again (1 = on) ...
inline constexpr TOption kRepeatSound{"RepeatSound", 0, 1, 0};
// ... for at most this many minutes.
inline constexpr TOption kRepeatMinutes{"RepeatMinutes", 1, 60, 5};
// How long a snooze lasts.
inline constexpr TOption kSnoozeMinutes{"SnoozeMinutes", 1, 60, 10};
// The sound grows from silence to full over this many seconds (0 = off).
inline constexpr TOption kFadeInSeconds{"FadeInSeconds", 0, 60, 0};
// An alarm late by at most this many minutes still rings; a later one is
// told as missed.
inline constexpr TOption kLateMinutes{"LateMinutes", 0, 1440, 15};

struct TAudioSettings {
    std::int16_t Device = 0;  // wave-out device number; -1 = default device
    std::int16_t Volume = 25; // override volume, 0..255
    bool VolumeOverride = false;
    bool RepeatSound = kRepeatSound.Default != 0;
    std::int32_t RepeatMinutes = kRepeatMinutes.Default;
    std::int32_t SnoozeMinutes = kSnoozeMinutes.Default;
    std::int32_t FadeInSeconds = kFadeInSeconds.Default;
    std::int32_t LateMinutes = kLateMinutes.Default;
};

// The value of an option as the settings file holds it (nothing: the key is
// missing): the number it says when that is one the option may take (in the
// file's integer grammar, TryParseProfileInteger), otherwise the option's
// default. Corrupt and out-of-range values never reach the program.
std::int32_t OptionValue(const TOption& option, std::optional<std::string_view> text) noexcept;

// The settings with the options above read through `text` (the text of a key
// of [Options], nothing when the file has no such key), each by OptionValue;
// the other fields as given.
template <typename Lookup> TAudioSettings WithOptions(TAudioSettings settings, const Lookup& text) {
    settings.RepeatSound = OptionValue(kRepeatSound, text(kRepeatSound.Key)) != 0;
    settings.RepeatMinutes = OptionValue(kRepeatMinutes, text(kRepeatMinutes.Key));
    settings.SnoozeMinutes = OptionValue(kSnoozeMinutes, text(kSnoozeMinutes.Key));
    settings.FadeInSeconds = OptionValue(kFadeInSeconds, text(kFadeInSeconds.Key));
    settings.LateMinutes = OptionValue(kLateMinutes, text(kLateMinutes.Key));
    return settings;
}

} // namespace dormix
