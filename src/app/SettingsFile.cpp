/*
 * Reads and writes the settings file in two parts: the window placement with the audio settings
 * and their options, and the [State] section, which holds the moment up to which alarms were dealt
 * with and the pending snoozes. Every write opens the file, holds the keeper's file mutex while it
 * changes it, and commits with UpdateFile. Write can also replace [State] in the same commit,
 * which saves a second write. ReadState and PutState share one key scheme, Snooze1 upwards without
 * gaps, capped at kMaxSnoozes.
 */
#include "SettingsFile.h"

#include "AppPaths.h"
#include "ForcedDeviceKeeper.h"
#include "IniFile.h"
#include "LateAlarms.h"

#include <optional>
#include <string_view>

namespace dormix {

namespace {

// Device and Volume keep the low 16 bits of the integer read, as a signed number.
std::int16_t Low16(std::int32_t value) {
    // Takes the low 16 bits and reads them as signed: 65535 gives -1, and 70000 gives 70000 -
    // 65536 = 4464.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

constexpr const char* kState = "State";
constexpr const char* kDealtWith = "DealtWith";
// Snoozes are numbered from 1, without gaps; more than this are not kept.
constexpr int kMaxSnoozes = 1000;

std::string SnoozeKey(int number) {
    return "Snooze" + std::to_string(number);
}

// Splits at the first comma, so the section part may hold further commas; text with no comma, or
// with nothing after it, gives none.
std::optional<StoredSnooze> ParseSnooze(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos || comma + 1 == text.size())
        return std::nullopt;
    const std::optional<std::int64_t> due = ParseMoment(text.substr(0, comma));
    if (!due)
        return std::nullopt;
    return StoredSnooze{*due, text.substr(comma + 1)};
}

// Replaces [State] in `ini` with `state`.
void PutState(TIniFile& ini, const RunState& state) {
    // Every copy of [State] goes, so a duplicated section cannot keep stale snoozes that ReadState
    // would still see.
    while (ini.SectionExists(kState))
        ini.EraseSection(kState);
    if (state.DealtWithMs)
        ini.WriteString(kState, kDealtWith, FormatMoment(*state.DealtWithMs));
    // Keys run from Snooze1 to Snooze1000; snoozes past the cap are dropped, and the section was
    // erased first, so no higher key from an earlier write lingers.
    int n = 0;
    for (const StoredSnooze& snooze : state.Snoozes) {
        if (++n > kMaxSnoozes)
            break;
        ini.WriteString(kState, SnoozeKey(n), FormatMoment(snooze.DueMs) + "," + snooze.Section);
    }
}

} // namespace

SettingsFile::SettingsFile(const std::string& directory)
    : path_(SettingsFilePath(directory)), keeper_(std::make_unique<ForcedDeviceKeeper>(path_)) {}

SettingsFile::~SettingsFile() = default;

SettingsFile::Contents SettingsFile::Read() const {
    const TIniFile ini(path_);
    Contents read;
    WindowPlacement& p = read.Placement;
    p.Top = ini.ReadInteger("Form", "Top", 100);
    p.Left = ini.ReadInteger("Form", "Left", 100);
    p.Height = ini.ReadInteger("Form", "Height", 400);
    p.Width = ini.ReadInteger("Form", "Width", 500);
    p.Maximized = ini.ReadBool("Form", "Maximized", false);
    p.Minimized = ini.ReadBool("Form", "Minimized", false);
    TAudioSettings audio;
    audio.Device = Low16(ini.ReadInteger("Options", "Device", 0));
    audio.Volume = Low16(ini.ReadInteger("Options", "Volume", 25));
    audio.VolumeOverride = ini.ReadBool("Options", "VolumeOverride", false);
    // A key missing from [Options] is handed over as none, not as an empty string.
    read.Audio = WithOptions(audio, [&ini](const char* key) -> std::optional<std::string> {
        if (!ini.ValueExists("Options", key))
            return std::nullopt;
        return ini.ReadString("Options", key, {});
    });
    return read;
}

void SettingsFile::Write(const WindowPlacement& placement, const TAudioSettings& audio,
                         const std::optional<RunState>& state) {
    // Held across the whole read, change and commit, so the keeper's records in the same file are
    // not overwritten halfway.
    const auto lock = Lock();
    TIniFile ini(path_);
    ini.WriteInteger("Form", "Top", static_cast<std::int32_t>(placement.Top));
    ini.WriteInteger("Form", "Left", static_cast<std::int32_t>(placement.Left));
    ini.WriteInteger("Form", "Height", static_cast<std::int32_t>(placement.Height));
    ini.WriteInteger("Form", "Width", static_cast<std::int32_t>(placement.Width));
    ini.WriteBool("Form", "Maximized", placement.Maximized);
    ini.WriteBool("Form", "Minimized", placement.Minimized);
    ini.WriteInteger("Options", "Device", audio.Device);
    ini.WriteInteger("Options", "Volume", audio.Volume);
    ini.WriteBool("Options", "VolumeOverride", audio.VolumeOverride);
    ini.WriteBool("Options", kRepeatSound.Key, audio.RepeatSound);
    ini.WriteInteger("Options", kRepeatMinutes.Key, audio.RepeatMinutes);
    ini.WriteInteger("Options", kSnoozeMinutes.Key, audio.SnoozeMinutes);
    ini.WriteInteger("Options", kFadeInSeconds.Key, audio.FadeInSeconds);
    ini.WriteInteger("Options", kLateMinutes.Key, audio.LateMinutes);
    // Without a state, any [State] already in the file is kept as it is.
    if (state)
        PutState(ini, *state);
    ini.UpdateFile();
}

RunState SettingsFile::ReadState() const {
    const TIniFile ini(path_);
    RunState state;
    if (ini.ValueExists(kState, kDealtWith))
        state.DealtWithMs = ParseMoment(ini.ReadString(kState, kDealtWith, {}));
    // Reading stops at the first missing number; a present key whose value does not parse is
    // skipped and the next one is still read.
    for (int n = 1; n <= kMaxSnoozes && ini.ValueExists(kState, SnoozeKey(n)); ++n) {
        if (auto snooze = ParseSnooze(ini.ReadString(kState, SnoozeKey(n), {})))
            state.Snoozes.push_back(std::move(*snooze));
    }
    return state;
}

void SettingsFile::WriteState(const RunState& state) {
    const auto lock = Lock();
    TIniFile ini(path_);
    PutState(ini, state);
    ini.UpdateFile();
}

std::unique_lock<std::mutex> SettingsFile::Lock() const {
    return std::unique_lock(keeper_->FileMutex());
}

} // namespace dormix
