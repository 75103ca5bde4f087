// Date-time texts: reading arbitrary text and writing arbitrary values under
// locales of every kind (blank-padded fields, no AM/PM texts, no seconds,
// native digits, eras); what is written must read back to the same whole
// second, and so must a kept moment through its own text. The time-of-day
// recovery for texts that do not convert must find a time of day or nothing,
// and read its own clock texts back.
#include "DateTime.h"
#include "LateAlarms.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>

namespace {

constexpr std::array<const char*, 12> kNames = {
    "C",     "en_GB.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "bg_BG.UTF-8", "aa_DJ.UTF-8",
    "hy_AM", "nb_NO.UTF-8", "my_MM",       "lzh_TW",      "fi_FI.UTF-8", "zh_CN.UTF-8",
};

locale_t Locale(std::size_t i) {
    static std::array<locale_t, kNames.size()> locales{};
    if (locales[i] == nullptr) {
        locales[i] = newlocale(LC_ALL_MASK, kNames[i], nullptr);
        if (locales[i] == nullptr)
            locales[i] = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    return locales[i];
}

bool SameSecond(double a, double b) {
    const auto f = dormix::DecodeDateTime(a);
    const auto g = dormix::DecodeDateTime(b);
    return g.year == f.year && g.month == f.month && g.day == f.day && g.hour == f.hour &&
           g.minute == f.minute && g.second == f.second;
}

void CheckTimeOfDay(const std::string& text) {
    dormix::TDateTime time = -1;
    if (!dormix::TryStrToTimeOfDay(text, time))
        return;
    if (!(time >= 0 && time < 1))
        std::abort();
    // Its own clock text gives the same time of day back.
    const auto f = dormix::DecodeDateTime(time);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", f.hour, f.minute, f.second);
    dormix::TDateTime again = -1;
    if (!dormix::TryStrToTimeOfDay(clock, again) || again != time)
        std::abort();
}

void CheckValue(double d, std::size_t which) {
    const std::string written = dormix::DateTimeToStr(d);
    (void)dormix::TimeToStr(d);
    (void)dormix::DayOfTheWeek(d);
    (void)dormix::SecondsBetween(d, 45306.5);
    (void)dormix::DecodeDateTime(d);
    if (!std::isfinite(d) || d < -328716 || d > 2958465)
        return;
    const auto f = dormix::DecodeDateTime(d);
    // Every locale keeps the years a two-digit year names; the four-digit-year
    // locales (en_US, de_DE) keep years 1000..9999.
    const bool fourDigits = which == 2 || which == 3;
    const bool kept =
        (f.year >= 1969 && f.year <= 2068) || (fourDigits && f.year >= 1000 && f.year <= 9999);
    if (!kept)
        return;
    dormix::TDateTime back = 0;
    if (!dormix::TryStrToDateTime(written, back) || !SameSecond(back, d))
        std::abort();
}

// A kept moment ("2026-03-29T03:30:00+02:00"): what reads, written again as
// the local time of that instant, reads back to the same instant.
void CheckMoment(const std::string& text) {
    const std::optional<std::int64_t> moment = dormix::ParseMoment(text);
    if (!moment)
        return;
    if (*moment % 1000 != 0)
        std::abort();
    // From 1970 (before it, zones kept offsets of seconds, which the text
    // leaves out) to the last year of four digits.
    if (*moment < 0 || *moment > 253402128000000)
        return;
    if (dormix::ParseMoment(dormix::FormatMoment(*moment)) != moment)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t which = data[0] % kNames.size();
    const locale_t previous = uselocale(Locale(which));
    ++data;
    --size;

    const std::string text(reinterpret_cast<const char*>(data), size);
    dormix::TDateTime value = 0;
    if (dormix::TryStrToDateTime(text, value)) {
        (void)dormix::DateTimeToStr(value);
        if (!std::isfinite(value))
            std::abort();
    }
    CheckTimeOfDay(text);
    CheckMoment(text);

    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        CheckValue(d, which);
    }
    uselocale(previous);
    return 0;
}
