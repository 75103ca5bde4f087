#include "WaveOut.h"

#include "PulseConnection.h"
#include "SinkLevels.h"

#include <fcntl.h>
#include <pulse/channelmap.h>
#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace dormix {

using wave::Clock;
using wave::PulseConnection;

struct WaveOutDevice {
    std::unique_ptr<PulseConnection> Connection;
    std::string Sink;
    // Ends the waits for a written volume or mute to show (SetDeviceStop).
    std::stop_token Stop;
};

void WaveOutDeviceClose::operator()(WaveOutDevice* device) const noexcept {
    delete device;
}

namespace {

// A local server answers in milliseconds; these only bound a server that
// stopped answering.
constexpr auto kConnectTimeout = std::chrono::milliseconds(1000);
constexpr auto kRequestTimeout = std::chrono::milliseconds(1000);
// How long a change may take to show after the server acknowledged it
// (PipeWire applies it a moment later, longer on a busy machine); the wait
// ends as soon as it shows.
constexpr auto kSettleTimeout = std::chrono::milliseconds(1000);
// Slack beyond a sound's own length before playback is given up.
constexpr auto kPlaybackSlack = std::chrono::seconds(5);
// The server-side buffer a playing sound keeps filled, and the size of one
// read from the file.
constexpr double kBufferSeconds = 0.25;
constexpr sf_count_t kChunkFrames = 4096;

// Set by InterruptPlayback (a signal handler may be the caller) and left set:
// cleared only by ResetPlaybackInterrupt.
std::atomic<int> gInterrupt{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

bool Interrupted() {
    return gInterrupt.load(std::memory_order_relaxed) != 0;
}

std::unique_ptr<PulseConnection> Connect() {
    auto connection = std::make_unique<PulseConnection>(kConnectTimeout);
    if (!connection->Ready()) {
        return nullptr;
    }
    return connection;
}

Clock::time_point RequestDeadline() {
    return Clock::now() + kRequestTimeout;
}

struct SinkEntry {
    std::uint32_t Index;
    std::string Name;
    std::string Description;
};

// The server's sinks in ascending index: device i is entry i.
std::optional<std::vector<SinkEntry>> ListSinks(PulseConnection& connection) {
    struct Result {
        std::vector<SinkEntry> Sinks;
        bool Failed = false;
    } result;
    pa_operation* op = pa_context_get_sink_info_list(
        connection.Context(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* r = static_cast<Result*>(userdata);
            if (eol < 0) {
                r->Failed = true;
            } else if (eol == 0 && info) {
                r->Sinks.push_back({info->index, info->name ? info->name : "",
                                    info->description ? info->description : ""});
            }
        },
        &result);
    if (!connection.Wait(op, RequestDeadline()) || result.Failed) {
        return std::nullopt;
    }
    std::sort(result.Sinks.begin(), result.Sinks.end(),
              [](const SinkEntry& a, const SinkEntry& b) { return a.Index < b.Index; });
    return result.Sinks;
}

std::optional<std::string> DefaultSinkName(PulseConnection& connection) {
    std::optional<std::string> name;
    pa_operation* op = pa_context_get_server_info(
        connection.Context(),
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* n = static_cast<std::optional<std::string>*>(userdata);
            if (info && info->default_sink_name && *info->default_sink_name) {
                *n = info->default_sink_name;
            }
        },
        &name);
    if (!connection.Wait(op, RequestDeadline())) {
        return std::nullopt;
    }
    return name;
}

// The sink a device number stands for: entry `device` of the sink list, or
// the default sink for WAVE_MAPPER and numbers that name no sink.
std::optional<std::string> ResolveSink(PulseConnection& connection, std::int32_t device) {
    if (device >= 0) {
        const auto sinks = ListSinks(connection);
        if (!sinks) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(device) < sinks->size()) {
            return (*sinks)[static_cast<std::size_t>(device)].Name;
        }
    }
    return DefaultSinkName(connection);
}

struct SinkVolume {
    pa_cvolume Volume;
    pa_channel_map Map;
    bool Muted;
    std::uint32_t Index;
};

std::optional<SinkVolume> ReadSinkVolume(PulseConnection& connection, const std::string& sink) {
    struct Result {
        std::optional<SinkVolume> Value;
    } result;
    pa_operation* op = pa_context_get_sink_info_by_name(
        connection.Context(), sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            if (eol == 0 && info) {
                static_cast<Result*>(userdata)->Value =
                    SinkVolume{info->volume, info->channel_map, info->mute != 0, info->index};
            }
        },
        &result);
    if (!connection.Wait(op, RequestDeadline())) {
        return std::nullopt;
    }
    return result.Value;
}

// Waits until the server reports what was just set: PipeWire acknowledges a
// change before its sink shows it, and a read right after must not see the old
// state (an alarm right after another would save the override as the
// person's volume). Bounded; PulseAudio shows it at once.
// A stop on the device's token ends the wait at once.
void AwaitSinkState(const WaveOutDevice& device,
                    const std::function<bool(const SinkVolume&)>& shown) {
    PulseConnection& connection = *device.Connection;
    const auto deadline = Clock::now() + kSettleTimeout;
    const auto stopped = [&device] { return device.Stop.stop_requested(); };
    while (!stopped()) {
        const auto now = ReadSinkVolume(connection, device.Sink);
        if (!now || shown(*now) || Clock::now() >= deadline) {
            return;
        }
        connection.RunUntil(stopped, Clock::now() + std::chrono::milliseconds(5));
    }
}

// Sets the sink's channel volumes; false when the server refuses or does not answer.
bool WriteSinkVolume(const WaveOutDevice& device, const pa_cvolume& volume) {
    PulseConnection& connection = *device.Connection;
    bool succeeded = false;
    pa_operation* op = pa_context_set_sink_volume_by_name(
        connection.Context(), device.Sink.c_str(), &volume,
        [](pa_context*, int success, void* userdata) {
            *static_cast<bool*>(userdata) = success != 0;
        },
        &succeeded);
    if (!connection.Wait(op, RequestDeadline()) || !succeeded) {
        return false;
    }
    AwaitSinkState(device, [&volume](const SinkVolume& now) {
        return pa_cvolume_equal(&now.Volume, &volume) != 0;
    });
    return true;
}

bool WriteSinkMute(const WaveOutDevice& device, bool mute) {
    PulseConnection& connection = *device.Connection;
    bool succeeded = false;
    pa_operation* op = pa_context_set_sink_mute_by_name(
        connection.Context(), device.Sink.c_str(), mute,
        [](pa_context*, int success, void* userdata) {
            *static_cast<bool*>(userdata) = success != 0;
        },
        &succeeded);
    if (!connection.Wait(op, RequestDeadline()) || !succeeded) {
        return false;
    }
    AwaitSinkState(device, [mute](const SinkVolume& now) { return now.Muted == mute; });
    return true;
}

enum class Side { Left, Right, Other };

Side SideOf(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return Side::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return Side::Right;
    default:
        return Side::Other;
    }
}

std::uint32_t WaveVolumeOf(const SinkVolume& sink) {
    return wave::WaveVolumeOf(sink.Volume, sink.Map);
}

pa_cvolume PulseVolumeOf(std::uint32_t volume, const pa_channel_map& map) {
    const pa_volume_t left = PulseVolumeFromWaveLevel(static_cast<std::uint16_t>(volume & 0xFFFF));
    const pa_volume_t right = PulseVolumeFromWaveLevel(static_cast<std::uint16_t>(volume >> 16));
    pa_cvolume result;
    pa_cvolume_init(&result);
    result.channels = map.channels;
    for (unsigned i = 0; i < map.channels; ++i) {
        switch (SideOf(map.map[i])) {
        case Side::Left:
            result.values[i] = left;
            break;
        case Side::Right:
            result.values[i] = right;
            break;
        case Side::Other:
            result.values[i] = std::max(left, right);
            break;
        }
    }
    return result;
}

} // namespace

namespace wave {

// Left level: the loudest left channel; a sink without one reports its
// loudest channel on that side. Likewise for the right.
std::uint32_t WaveVolumeOf(const pa_cvolume& volume, const pa_channel_map& map) {
    pa_volume_t left = PA_VOLUME_MUTED, right = PA_VOLUME_MUTED, all = PA_VOLUME_MUTED;
    bool hasLeft = false, hasRight = false;
    for (unsigned i = 0; i < volume.channels; ++i) {
        const pa_volume_t v = volume.values[i];
        all = std::max(all, v);
        const Side side = i < map.channels ? SideOf(map.map[i]) : Side::Other;
        if (side == Side::Left) {
            left = std::max(left, v);
            hasLeft = true;
        } else if (side == Side::Right) {
            right = std::max(right, v);
            hasRight = true;
        }
    }
    const std::uint32_t l = WaveLevelFromPulseVolume(hasLeft ? left : all);
    const std::uint32_t r = WaveLevelFromPulseVolume(hasRight ? right : all);
    return l | (r << 16);
}

// The saved volume for the sink's present channels: as saved when the channels
// are the same, otherwise carried over by channel position.
std::optional<pa_cvolume> SavedVolumeFor(const WaveOutDeviceState& state,
                                         const pa_channel_map& now) {
    if (state.Volume.empty() || state.Volume.size() != state.Positions.size() ||
        state.Volume.size() > PA_CHANNELS_MAX) {
        return std::nullopt;
    }
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    pa_channel_map map;
    pa_channel_map_init(&map);
    volume.channels = map.channels = static_cast<std::uint8_t>(state.Volume.size());
    for (std::size_t i = 0; i < state.Volume.size(); ++i) {
        volume.values[i] = state.Volume[i];
        map.map[i] = static_cast<pa_channel_position_t>(state.Positions[i]);
    }
    if (!pa_cvolume_valid(&volume) || !pa_channel_map_valid(&map)) {
        return std::nullopt;
    }
    if (!pa_channel_map_equal(&map, &now)) {
        pa_cvolume_remap(&volume, &map, &now);
    }
    return volume;
}

} // namespace wave

std::uint32_t PulseVolumeFromWaveLevel(std::uint16_t level) noexcept {
    // floor(level * NORM / 65535): every level but 65535 maps onto itself.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(level) * PA_VOLUME_NORM / 65535);
}

std::uint16_t WaveLevelFromPulseVolume(std::uint32_t volume) noexcept {
    if (volume >= PA_VOLUME_NORM) {
        return 65535;
    }
    // ceil(volume * 65535 / NORM), the inverse of the map above.
    return static_cast<std::uint16_t>(
        (static_cast<std::uint64_t>(volume) * 65535 + PA_VOLUME_NORM - 1) / PA_VOLUME_NORM);
}

std::uint32_t waveOutGetNumDevs() noexcept {
    try {
        const auto connection = Connect();
        if (!connection) {
            return 0;
        }
        const auto sinks = ListSinks(*connection);
        return sinks ? static_cast<std::uint32_t>(sinks->size()) : 0;
    } catch (...) {
        return 0;
    }
}

MMRESULT waveOutOpen(HWAVEOUT* handle, std::int32_t device, const WAVEFORMATEX* /*format*/,
                     std::uintptr_t callback, std::uintptr_t instance,
                     std::uint32_t flags) noexcept {
    if (!handle) {
        return MMSYSERR_INVALPARAM;
    }
    handle->reset();
    if (callback != 0 || instance != 0 || flags != 0) {
        return MMSYSERR_INVALPARAM;
    }
    try {
        auto connection = Connect();
        if (!connection) {
            return MMSYSERR_NODRIVER;
        }
        auto sink = ResolveSink(*connection, device);
        if (!sink) {
            return MMSYSERR_BADDEVICEID;
        }
        handle->reset(new WaveOutDevice{std::move(connection), std::move(*sink), {}});
        return MMSYSERR_NOERROR;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT waveOutOpenSink(HWAVEOUT* handle, const std::string& sink) noexcept {
    if (!handle) {
        return MMSYSERR_INVALPARAM;
    }
    handle->reset();
    try {
        auto connection = Connect();
        if (!connection) {
            return MMSYSERR_NODRIVER;
        }
        const auto sinks = ListSinks(*connection);
        if (!sinks) {
            return MMSYSERR_NODRIVER;
        }
        if (std::none_of(sinks->begin(), sinks->end(),
                         [&sink](const SinkEntry& entry) { return entry.Name == sink; })) {
            return MMSYSERR_BADDEVICEID;
        }
        handle->reset(new WaveOutDevice{std::move(connection), sink, {}});
        return MMSYSERR_NOERROR;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT waveOutClose(HWAVEOUT& handle) noexcept {
    if (!handle) {
        return MMSYSERR_INVALHANDLE;
    }
    handle.reset();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(const HWAVEOUT& handle, std::uint32_t* volume) noexcept {
    if (!handle) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!volume) {
        return MMSYSERR_INVALPARAM;
    }
    try {
        const auto sink = ReadSinkVolume(*handle->Connection, handle->Sink);
        if (!sink) {
            return MMSYSERR_NODRIVER;
        }
        *volume = WaveVolumeOf(*sink);
        return MMSYSERR_NOERROR;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT waveOutSetVolume(const HWAVEOUT& handle, std::uint32_t volume) noexcept {
    if (!handle) {
        return MMSYSERR_INVALHANDLE;
    }
    try {
        PulseConnection& connection = *handle->Connection;
        const auto sink = ReadSinkVolume(connection, handle->Sink);
        if (!sink) {
            return MMSYSERR_NODRIVER;
        }
        const pa_cvolume target = PulseVolumeOf(volume, sink->Map);
        return WriteSinkVolume(*handle, target) ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT SaveDeviceState(const HWAVEOUT& handle, WaveOutDeviceState* state) noexcept {
    if (!handle) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!state) {
        return MMSYSERR_INVALPARAM;
    }
    try {
        const auto sink = ReadSinkVolume(*handle->Connection, handle->Sink);
        if (!sink || sink->Volume.channels != sink->Map.channels) {
            return MMSYSERR_NODRIVER;
        }
        WaveOutDeviceState saved;
        for (unsigned i = 0; i < sink->Volume.channels; ++i) {
            saved.Volume.push_back(sink->Volume.values[i]);
            saved.Positions.push_back(sink->Map.map[i]);
        }
        saved.Muted = sink->Muted;
        saved.Sink = handle->Sink;
        saved.Index = sink->Index;
        *state = std::move(saved);
        return MMSYSERR_NOERROR;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT RestoreDeviceState(const HWAVEOUT& handle, const WaveOutDeviceState& state) noexcept {
    if (!handle) {
        return MMSYSERR_INVALHANDLE;
    }
    try {
        PulseConnection& connection = *handle->Connection;
        const auto sink = ReadSinkVolume(connection, handle->Sink);
        if (!sink) {
            return MMSYSERR_NODRIVER;
        }
        if (state.Index && *state.Index != sink->Index) {
            return MMSYSERR_BADDEVICEID;
        }
        const auto volume = wave::SavedVolumeFor(state, sink->Map);
        if (!volume) {
            return MMSYSERR_INVALPARAM;
        }
        // Both are written even when one fails.
        const bool volumeBack = WriteSinkVolume(*handle, *volume);
        const bool muteBack = WriteSinkMute(*handle, state.Muted);
        return volumeBack && muteBack ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT SetDeviceMute(const HWAVEOUT& handle, bool mute) noexcept {
    if (!handle) {
        return MMSYSERR_INVALHANDLE;
    }
    try {
        return WriteSinkMute(*handle, mute) ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

std::int32_t ResolveDevice(std::int32_t device) noexcept {
    try {
        const auto connection = Connect();
        if (!connection) {
            return device;
        }
        const auto sinks = ListSinks(*connection);
        if (!sinks) {
            return device;
        }
        if (device >= 0 && static_cast<std::size_t>(device) < sinks->size()) {
            return device;
        }
        const auto name = DefaultSinkName(*connection);
        for (std::size_t i = 0; name && i < sinks->size(); ++i) {
            if ((*sinks)[i].Name == *name) {
                return static_cast<std::int32_t>(i);
            }
        }
        return device;
    } catch (...) {
        return device;
    }
}

std::vector<WaveOutDeviceInfo> ListDevices() noexcept {
    try {
        const auto connection = Connect();
        if (!connection) {
            return {};
        }
        const auto sinks = ListSinks(*connection);
        if (!sinks) {
            return {};
        }
        const auto defaultName = DefaultSinkName(*connection);
        std::vector<WaveOutDeviceInfo> devices;
        for (const SinkEntry& sink : *sinks) {
            devices.push_back({sink.Description.empty() ? sink.Name : sink.Description,
                               defaultName && sink.Name == *defaultName});
        }
        return devices;
    } catch (...) {
        return {};
    }
}

namespace {

struct SndfileClose {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct StreamRelease {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
using StreamPtr = std::unique_ptr<pa_stream, StreamRelease>;

bool StreamGood(pa_stream* stream) {
    return PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
}

// An open file descriptor, closed when it goes.
struct FileDescriptor {
    int Fd = -1;
    explicit FileDescriptor(int fd) : Fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (Fd >= 0) {
            close(Fd);
        }
    }
};

// A sound file open for decoding, with the stream format it plays in.
struct Decoder {
    explicit Decoder(FileDescriptor descriptor) : Descriptor(std::move(descriptor)) {}

    FileDescriptor Descriptor; // outlives the decoder reading from it
    std::unique_ptr<SNDFILE, SndfileClose> File;
    SF_INFO Info{};
    pa_sample_spec Format{};
    pa_channel_map Map{};

    std::size_t FrameBytes() const { return pa_frame_size(&Format); }
    // The sound's own length, capped at a week.
    Clock::duration Length() const {
        const double seconds = static_cast<double>(Info.frames) / Info.samplerate;
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::min(seconds, 7.0 * 24 * 3600)));
    }
};

// Opens a sound file for decoding into 32-bit float frames; nothing when it is
// not a regular file the sound library can decode in a format the server takes,
// *why then telling which.
std::optional<Decoder> OpenDecoder(const char* path, WaveOutcome* why) {
    *why = WaveOutcome::NoFile;
    if (!path || !*path) {
        return std::nullopt;
    }
    // Opened once, without blocking (a named pipe or a device in the file's
    // place cannot hold the open), and the open file itself is checked and
    // decoded: nothing can be swapped in between the check and the use.
    FileDescriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (fd.Fd < 0 || fstat(fd.Fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    *why = WaveOutcome::BadFile;
    Decoder decoder{std::move(fd)};
    decoder.File.reset(sf_open_fd(decoder.Descriptor.Fd, SFM_READ, &decoder.Info, SF_FALSE));
    const SF_INFO& info = decoder.Info;
    if (!decoder.File || info.channels < 1 || info.channels > static_cast<int>(PA_CHANNELS_MAX) ||
        info.samplerate <= 0) {
        return std::nullopt;
    }
    decoder.Format.format = PA_SAMPLE_FLOAT32NE;
    decoder.Format.rate = static_cast<std::uint32_t>(info.samplerate);
    decoder.Format.channels = static_cast<std::uint8_t>(info.channels);
    if (!pa_sample_spec_valid(&decoder.Format)) {
        return std::nullopt;
    }
    if (!pa_channel_map_init_auto(&decoder.Map, decoder.Format.channels, PA_CHANNEL_MAP_DEFAULT)) {
        pa_channel_map_init_extend(&decoder.Map, decoder.Format.channels, PA_CHANNEL_MAP_DEFAULT);
    }
    return decoder;
}

// Connects a playback stream for the decoder's format to `sink` (nullptr: where
// the server routes the program's sounds) and waits until it is ready.
StreamPtr ConnectStream(PulseConnection& connection, const Decoder& decoder, const char* path,
                        const char* sink) {
    // No media role: an alarm is not an event sound, and a desktop's settings
    // for event sounds (often muted) must not reach it. The application's own
    // name, id and icon come from the connection.
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_FILENAME, path);
    StreamPtr stream(pa_stream_new_with_proplist(connection.Context(), "Alarm", &decoder.Format,
                                                 &decoder.Map, props));
    pa_proplist_free(props);
    if (!stream) {
        return nullptr;
    }
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(kBufferSeconds * PA_USEC_PER_SEC), &decoder.Format));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(stream.get(), sink, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0) {
        return nullptr;
    }
    pa_stream* s = stream.get();
    if (!connection.RunUntil([s] { return pa_stream_get_state(s) != PA_STREAM_CREATING; },
                             Clock::now() + kConnectTimeout) ||
        pa_stream_get_state(s) != PA_STREAM_READY) {
        return nullptr;
    }
    return stream;
}

// How a stream plays its file beyond once at full level: growing from
// silence, and starting over at the end until a ceiling.
struct Shape {
    sf_count_t FadeFrames = 0; // frames over which the level grows to full; 0: none
    std::optional<Clock::time_point> RepeatUntil; // start over at the end until then
};

Shape ShapeOf(const PlayControl& control, const Decoder& decoder) {
    Shape shape;
    const double fade = std::chrono::duration<double>(control.FadeIn).count();
    shape.FadeFrames = static_cast<sf_count_t>(std::max(0.0, fade) * decoder.Format.rate);
    if (control.RepeatFor > Clock::duration::zero()) {
        shape.RepeatUntil = Clock::now() + control.RepeatFor;
    }
    return shape;
}

// Scales `frames` frames that follow the first `played` frames of the sound
// for the fade-in: the level is (t / fade)^3 at frame t, which grows from
// silence and sounds as an even rise rather than a jump followed by a crawl.
void FadeIn(float* samples, sf_count_t frames, int channels, sf_count_t played,
            sf_count_t fadeFrames) {
    for (sf_count_t i = 0; i < frames && played + i < fadeFrames; ++i) {
        const float x = static_cast<float>(played + i) / static_cast<float>(fadeFrames);
        const float gain = x * x * x;
        for (int c = 0; c < channels; ++c) {
            samples[i * channels + c] *= gain;
        }
    }
}

enum class Streamed { ToTheEnd, AtCeiling, Failed };

// Decodes the file in chunks as the stream takes them, to its end, or with a
// repeat again from its start until the ceiling.
Streamed StreamAll(PulseConnection& connection, pa_stream* s, Decoder& decoder, const Shape& shape,
                   const std::function<bool()>& stopped) {
    const std::size_t frameBytes = decoder.FrameBytes();
    const int channels = decoder.Format.channels;
    std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames) * channels);
    const auto ceiling = shape.RepeatUntil.value_or(Clock::time_point::max());
    const auto atCeiling = [&ceiling] { return Clock::now() >= ceiling; };
    // The sound's own length bounds each pass over the file, with some slack.
    auto deadline = Clock::now() + decoder.Length() + kPlaybackSlack;
    sf_count_t played = 0, pass = 0;
    for (bool end = false; !end;) {
        const bool writable = connection.RunUntil(
            [s, frameBytes, &stopped, &atCeiling] {
                if (!StreamGood(s) || stopped() || atCeiling()) {
                    return true;
                }
                const std::size_t n = pa_stream_writable_size(s);
                return n != static_cast<std::size_t>(-1) && n >= frameBytes;
            },
            std::min(deadline, ceiling));
        if (shape.RepeatUntil && atCeiling() && !stopped()) {
            return Streamed::AtCeiling;
        }
        if (!writable || stopped() || pa_stream_get_state(s) != PA_STREAM_READY) {
            return Streamed::Failed;
        }
        const sf_count_t wanted =
            std::min<sf_count_t>(kChunkFrames, pa_stream_writable_size(s) / frameBytes);
        const sf_count_t got = sf_readf_float(decoder.File.get(), buffer.data(), wanted);
        if (got > 0) {
            FadeIn(buffer.data(), got, channels, played, shape.FadeFrames);
            if (pa_stream_write(s, buffer.data(), static_cast<std::size_t>(got) * frameBytes,
                                nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                return Streamed::Failed;
            }
            played += got;
            pass += got;
        }
        end = got < wanted;
        if (end && shape.RepeatUntil) {
            // A pass that gave nothing would start over for ever.
            if (pass == 0 || sf_seek(decoder.File.get(), 0, SEEK_SET) != 0) {
                return Streamed::Failed;
            }
            end = false;
            pass = 0;
            deadline = Clock::now() + decoder.Length() + kPlaybackSlack;
        }
    }
    return Streamed::ToTheEnd;
}

// Waits until the last sample written has been played: the server drains the
// stream, then the device still holds its own latency's worth of sound.
bool WaitForLastSample(PulseConnection& connection, pa_stream* s, Clock::time_point deadline,
                       const std::function<bool()>& stopped) {
    bool drained = false;
    pa_operation* op = pa_stream_drain(
        s, [](pa_stream*, int success, void* userdata) { *static_cast<bool*>(userdata) = success; },
        &drained);
    if (!connection.Wait(op, deadline, stopped) || !drained) {
        return false;
    }
    op = pa_stream_update_timing_info(s, nullptr, nullptr);
    if (connection.Wait(op, deadline)) {
        const pa_timing_info* timing = pa_stream_get_timing_info(s);
        if (timing) {
            const auto rest = std::chrono::microseconds(
                std::min<pa_usec_t>(timing->sink_usec, 2 * PA_USEC_PER_SEC));
            connection.RunUntil(stopped, std::min(Clock::now() + rest, deadline));
        }
    }
    return !stopped();
}

// Plays a sound file on the sink a device number names, or where the server
// routes the program's sounds when there is no device number.
WaveOutcome PlayFile(const char* path, std::optional<std::int32_t> device,
                     const PlayControl& control) {
    const auto stopped = [&control] { return Interrupted() || control.Stop.stop_requested(); };
    if (stopped()) {
        return WaveOutcome::Stopped;
    }
    WaveOutcome why = WaveOutcome::NoFile;
    auto decoder = OpenDecoder(path, &why);
    if (!decoder) {
        return why;
    }
    if (decoder->Info.frames <= 0) {
        return WaveOutcome::Played; // nothing to play
    }
    const auto connection = Connect();
    if (!connection) {
        return WaveOutcome::NoOutput;
    }
    std::optional<std::string> sink;
    if (device) {
        sink = ResolveSink(*connection, *device);
        if (!sink) {
            return WaveOutcome::NoOutput;
        }
    }
    const StreamPtr stream =
        ConnectStream(*connection, *decoder, path, sink ? sink->c_str() : nullptr);
    if (!stream) {
        return WaveOutcome::NoOutput;
    }
    if (control.Started) {
        control.Started();
    }
    const Streamed streamed =
        StreamAll(*connection, stream.get(), *decoder, ShapeOf(control, *decoder), stopped);
    if (streamed == Streamed::AtCeiling) {
        return WaveOutcome::Ceiling;
    }
    // What is left to hear is the stream's buffer and the device's latency.
    const auto deadline = Clock::now() + kPlaybackSlack;
    if (streamed == Streamed::ToTheEnd &&
        WaitForLastSample(*connection, stream.get(), deadline, stopped)) {
        return WaveOutcome::Played;
    }
    return stopped() ? WaveOutcome::Stopped : WaveOutcome::NoOutput;
}

} // namespace

void InterruptPlayback() noexcept {
    gInterrupt.store(1, std::memory_order_relaxed);
}

void ResetPlaybackInterrupt() noexcept {
    gInterrupt.store(0, std::memory_order_relaxed);
}

bool PlaySoundA(const char* path, void* /*module*/, std::uint32_t flags) noexcept {
    if ((flags & SND_FILENAME) == 0 || (flags & SND_ASYNC) != 0) {
        return false;
    }
    try {
        return PlayFile(path, std::nullopt, {}) == WaveOutcome::Played;
    } catch (...) {
        return false;
    }
}

bool PlaySoundOnDevice(const char* path, std::int32_t device) noexcept {
    try {
        return PlayFile(path, device, {}) == WaveOutcome::Played;
    } catch (...) {
        return false;
    }
}

WaveOutcome PlaySoundFile(const char* path, std::optional<std::int32_t> device,
                          const PlayControl& control) noexcept {
    try {
        return PlayFile(path, device, control);
    } catch (...) {
        return WaveOutcome::NoOutput;
    }
}

void SetDeviceStop(const HWAVEOUT& handle, std::stop_token stop) noexcept {
    if (handle) {
        handle->Stop = std::move(stop);
    }
}

void PrepareWave() noexcept {
    // Linked in: nothing to load.
}

std::string WaveModuleFault() {
    return {}; // linked in: nothing can be missing
}

} // namespace dormix
