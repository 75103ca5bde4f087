// The options of ringing as the settings file holds them: a value the option
// may take is kept; a missing, corrupt or out-of-range one gives its default.
#include "AudioSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

using namespace dormix;

// Each case passes one text, or none for a missing key, through OptionValue. The kept values mark
// the ranges: RepeatSound 0 to 1, RepeatMinutes 1 to 60, FadeInSeconds 0 to 60 and LateMinutes 0
// to 1440. A value outside its range, text that does not parse, or a number with trailing
// characters gives the default. A leading space is accepted, and "$3C" reads as 60.
TEST(AudioOptions, OutOfRangeAndCorruptValuesGiveTheDefault) {
    struct Case {
        const TOption& Option;
        std::optional<std::string> Text;
        std::int32_t Expected;
    } cases[] = {
        {kRepeatSound, std::nullopt, 0},
        {kRepeatSound, "1", 1},
        {kRepeatSound, "0", 0},
        {kRepeatSound, "2", 0},
        {kRepeatSound, "-1", 0},
        {kRepeatSound, "yes", 0},
        {kRepeatMinutes, std::nullopt, 5},
        {kRepeatMinutes, "1", 1},
        {kRepeatMinutes, "60", 60},
        {kRepeatMinutes, "0", 5},
        {kRepeatMinutes, "61", 5},
        {kRepeatMinutes, " 30", 30},
        {kRepeatMinutes, "$3C", 60},
        {kRepeatMinutes, "0x3D", 5},
        {kRepeatMinutes, "", 5},
        {kRepeatMinutes, "7 minutes", 5},
        {kRepeatMinutes, "99999999999", 5},
        {kRepeatMinutes, "3.5", 5},
        {kSnoozeMinutes, std::nullopt, 10},
        {kSnoozeMinutes, "1", 1},
        {kSnoozeMinutes, "60", 60},
        {kSnoozeMinutes, "0", 10},
        {kSnoozeMinutes, "-5", 10},
        {kSnoozeMinutes, "2147483647", 10},
        {kFadeInSeconds, std::nullopt, 0},
        {kFadeInSeconds, "0", 0},
        {kFadeInSeconds, "60", 60},
        {kFadeInSeconds, "61", 0},
        {kFadeInSeconds, "-1", 0},
        {kFadeInSeconds, "ten", 0},
        {kLateMinutes, std::nullopt, 15},
        {kLateMinutes, "0", 0},
        {kLateMinutes, "1440", 1440},
        {kLateMinutes, "1441", 15},
        {kLateMinutes, "-2147483648", 15},
        {kLateMinutes, "15\x01", 15},
    };
    for (const Case& c : cases) {
        // Labels any failure with the key and its text, so one bad row can be found among many.
        SCOPED_TRACE(std::string(c.Option.Key) + "=" + c.Text.value_or("(missing)"));
        EXPECT_EQ(OptionValue(c.Option, c.Text), c.Expected);
    }
}

// Default construction gives each option's default, the same values the missing-key rows expect.
TEST(AudioOptions, TheDefaultsOfTheSettingsAreTheOptionsDefaults) {
    const TAudioSettings settings;
    EXPECT_FALSE(settings.RepeatSound);
    EXPECT_EQ(settings.RepeatMinutes, 5);
    EXPECT_EQ(settings.SnoozeMinutes, 10);
    EXPECT_EQ(settings.FadeInSeconds, 0);
    EXPECT_EQ(settings.LateMinutes, 15);
}

TEST(AudioOptions, AreReadEachByItsOwnKeyAndTheOtherSettingsStay) {
    const std::map<std::string, std::string> file = {
        {"RepeatSound", "1"},    {"RepeatMinutes", "12"}, {"SnoozeMinutes", "999"},
        {"FadeInSeconds", "20"}, {"LateMinutes", "oops"},
    };
    // The starting values differ from the defaults, so fields carried over can be told apart from
    // fields that were reset.
    TAudioSettings before;
    before.Device = 3;
    before.Volume = 200;
    before.VolumeOverride = true;
    before.SnoozeMinutes = 7;
    const TAudioSettings read =
        WithOptions(before, [&file](const char* key) -> std::optional<std::string> {
            const auto it = file.find(key);
            return it == file.end() ? std::nullopt : std::optional(it->second);
        });
    EXPECT_EQ(read.Device, 3);
    EXPECT_EQ(read.Volume, 200);
    EXPECT_TRUE(read.VolumeOverride);
    EXPECT_TRUE(read.RepeatSound);
    EXPECT_EQ(read.RepeatMinutes, 12);
    // 999 is out of range, so the default 10 replaces the 7 that was there before.
    EXPECT_EQ(read.SnoozeMinutes, 10) << "an out-of-range value kept or the old one left";
    EXPECT_EQ(read.FadeInSeconds, 20);
    EXPECT_EQ(read.LateMinutes, 15);
}
