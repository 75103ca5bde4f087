/*
 * Reads one whole-number option from the settings file's text, keeping only values within the
 * option's range.
 */
#include "AudioSettings.h"

#include "IniFile.h"

namespace dormix {

std::int32_t OptionValue(const TOption& option, std::optional<std::string_view> text) noexcept {
    std::int32_t value = 0;
    // Example: "90" for RepeatMinutes (1..60) gives its default, 5.
    if (!text || !TryParseProfileInteger(*text, value) || value < option.Min ||
        value > option.Max) {
        return option.Default;
    }
    return value;
}

} // namespace dormix
