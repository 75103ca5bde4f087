// The record of a forced device: while an alarm holds an output at the
// override volume, the output's own state (which sink, every channel's volume,
// the mute switch) and the override forced on it are kept in a section of the
// settings file of their own, written in one step as every profile file is.
// The section goes once the output is put back. Should the program die with
// the output forced, the next start puts it back, unless the person has
// changed that output since, and removes the section either way.
#include "ForcedDeviceRecord.h"

#include "IniFile.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dormix {

namespace {

constexpr char kSection[] = "Forced Device";

template <typename T> std::string Join(const std::vector<T>& values) {
    std::string text;
    for (const T value : values) {
        if (!text.empty())
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

// Numbers separated by commas; nothing when any of them does not read.
template <typename T> std::optional<std::vector<T>> SplitNumbers(const std::string& text) {
    std::vector<T> values;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        T value{};
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || (next != end && *next != ','))
            return std::nullopt;
        values.push_back(value);
        at = next == end ? end : next + 1;
    }
    return values;
}

} // namespace

void ForcedDeviceRecord::Record(const ForcedDevice& device) {
    const std::lock_guard lock(Mutex);
    TIniFile ini(file_);
    ini.EraseSection(kSection);
    ini.WriteString(kSection, "Sink", device.Before.Sink);
    ini.WriteString(kSection, "Volume", Join(device.Before.Volume));
    ini.WriteString(kSection, "Positions", Join(device.Before.Positions));
    ini.WriteBool(kSection, "Muted", device.Before.Muted);
    ini.WriteString(kSection, "Override", std::to_string(device.Override));
    ini.UpdateFile();
}

void ForcedDeviceRecord::Remove() {
    const std::lock_guard lock(Mutex);
    TIniFile ini(file_);
    ini.EraseSection(kSection);
    ini.UpdateFile();
}

std::optional<ForcedDevice> ForcedDeviceRecord::Read() const {
    const std::lock_guard lock(Mutex);
    const TIniFile ini(file_);
    if (!ini.SectionExists(kSection))
        return std::nullopt;
    ForcedDevice device;
    device.Before.Sink = ini.ReadString(kSection, "Sink", "");
    const auto volume = SplitNumbers<std::uint32_t>(ini.ReadString(kSection, "Volume", ""));
    const auto positions = SplitNumbers<std::int32_t>(ini.ReadString(kSection, "Positions", ""));
    const auto override = SplitNumbers<std::uint32_t>(ini.ReadString(kSection, "Override", ""));
    if (device.Before.Sink.empty() || !volume || !positions || !override || override->size() != 1)
        return std::nullopt;
    device.Before.Volume = *volume;
    device.Before.Positions = *positions;
    device.Before.Muted = ini.ReadBool(kSection, "Muted", false);
    device.Override = override->front();
    return device;
}

bool ForcedDeviceRecord::Present() const {
    const std::lock_guard lock(Mutex);
    return TIniFile(file_).SectionExists(kSection);
}

} // namespace dormix
