// The records of forced devices: while an alarm holds an output at the
// override volume, the output's own state (which sink, every channel's
// volume and position, the mute switch) and the override forced on it are
// kept in a section of the settings file, one section per output
// ("Forced Device 1", "Forced Device 2"...; a file written before there were
// several holds one section "Forced Device", read as one more record). Each
// write replaces the file in one step, as every profile file is written. A
// section goes once its output has been put back.
#include "ForcedDeviceRecord.h"

#include "IniFile.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dormix {

namespace {

constexpr char kSingleSection[] = "Forced Device";
// More outputs than any machine has at once.
constexpr int kMostRecords = 32;

std::string Section(int number) {
    return std::string(kSingleSection) + " " + std::to_string(number);
}

// Every section a record may be in, the oldest first.
std::vector<std::string> Sections() {
    std::vector<std::string> sections{kSingleSection};
    for (int number = 1; number <= kMostRecords; ++number)
        sections.push_back(Section(number));
    return sections;
}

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

std::optional<ForcedDevice> ReadSection(const TIniFile& ini, const std::string& section) {
    if (!ini.SectionExists(section))
        return std::nullopt;
    ForcedDevice device;
    device.Before.Sink = ini.ReadString(section, "Sink", "");
    const auto volume = SplitNumbers<std::uint32_t>(ini.ReadString(section, "Volume", ""));
    const auto positions = SplitNumbers<std::int32_t>(ini.ReadString(section, "Positions", ""));
    const auto override = SplitNumbers<std::uint32_t>(ini.ReadString(section, "Override", ""));
    if (device.Before.Sink.empty() || !volume || !positions || !override || override->size() != 1)
        return std::nullopt;
    device.Before.Volume = *volume;
    device.Before.Positions = *positions;
    device.Before.Muted = ini.ReadBool(section, "Muted", false);
    device.Override = override->front();
    return device;
}

// The section holding that sink's record; empty when none does.
std::string SectionOf(const TIniFile& ini, const std::string& sink) {
    for (const std::string& section : Sections())
        if (ini.SectionExists(section) && ini.ReadString(section, "Sink", "") == sink)
            return section;
    return {};
}

} // namespace

void ForcedDeviceRecord::Record(const ForcedDevice& device) {
    const std::lock_guard lock(Mutex);
    TIniFile ini(file_);
    if (!SectionOf(ini, device.Before.Sink).empty())
        return;
    for (int number = 1; number <= kMostRecords; ++number) {
        const std::string section = Section(number);
        if (ini.SectionExists(section))
            continue;
        ini.EraseSection(section);
        ini.WriteString(section, "Sink", device.Before.Sink);
        ini.WriteString(section, "Volume", Join(device.Before.Volume));
        ini.WriteString(section, "Positions", Join(device.Before.Positions));
        ini.WriteBool(section, "Muted", device.Before.Muted);
        ini.WriteString(section, "Override", std::to_string(device.Override));
        ini.UpdateFile();
        return;
    }
}

void ForcedDeviceRecord::Remove(const std::string& sink) {
    const std::lock_guard lock(Mutex);
    TIniFile ini(file_);
    const std::string section = SectionOf(ini, sink);
    if (section.empty())
        return;
    ini.EraseSection(section);
    ini.UpdateFile();
}

std::optional<ForcedDevice> ForcedDeviceRecord::Find(const std::string& sink) const {
    const std::lock_guard lock(Mutex);
    const TIniFile ini(file_);
    const std::string section = SectionOf(ini, sink);
    return section.empty() ? std::nullopt : ReadSection(ini, section);
}

std::vector<ForcedDevice> ForcedDeviceRecord::Pending() const {
    const std::lock_guard lock(Mutex);
    const TIniFile ini(file_);
    std::vector<ForcedDevice> devices;
    for (const std::string& section : Sections())
        if (auto device = ReadSection(ini, section))
            devices.push_back(std::move(*device));
    return devices;
}

} // namespace dormix
