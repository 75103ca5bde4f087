// A private sound server with null sinks for tests, plus a second client to
// look at it and helpers that record what its sinks played. The server is
// either PulseAudio or PipeWire with its PulseAudio service (pipewire-pulse)
// and its session manager (WirePlumber) on a private session bus; clients see
// the same protocol on both.
//
// Each server lives in its own fresh folder (HOME and XDG_RUNTIME_DIR, both
// 0700), so tests running in parallel never share one. While a PulseServer
// exists, the test process's environment points every libpulse client at it
// (PULSE_SERVER and friends); Environment() gives the same settings for a
// child process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dormix::test {

struct NullSink {
    std::string Name;
    // Extra module-null-sink arguments, e.g. "channels=1" or
    // "channel_map=front-left,front-right,lfe channels=3".
    std::string Options;
};

// The module-null-sink argument that gives a sink a human name
// (device.description), quoted so that both servers read it whole.
std::string DescriptionOption(const std::string& description);

enum class ServerKind { PulseAudio, PipeWire };
// "PulseAudio" / "PipeWire", for test names and messages.
const char* KindName(ServerKind kind);
// Both kinds, for parameterised tests.
inline constexpr ServerKind kBothServers[] = {ServerKind::PulseAudio, ServerKind::PipeWire};

// Whether the server keeps each output's volume and mute by its name, across
// its own restarts and an output's return, as a desktop's PulseAudio does
// (module-device-restore, loaded before the sinks). PipeWire keeps them for
// an output that returns while it runs, whatever this says, and makes its
// null sinks afresh when it starts again.
enum class DeviceMemory { None, Restore };

class PulseClient;

class PulseServer {
public:
    // `sinks` null sinks named s0, s1, ...; s0 is the default sink.
    explicit PulseServer(int sinks = 2, ServerKind kind = ServerKind::PulseAudio,
                         DeviceMemory memory = DeviceMemory::None);
    // The given null sinks, loaded in this order (ascending sink index); the
    // first is the default sink.
    explicit PulseServer(std::vector<NullSink> sinks, ServerKind kind = ServerKind::PulseAudio,
                         DeviceMemory memory = DeviceMemory::None);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Stops the server by its PID and waits for it (the folder is kept).
    void Stop();
    // Starts it again in the same folder with the same sinks; throws
    // std::runtime_error when it does not answer within a few seconds.
    void Start();
    bool Running() const { return Pid_ > 0; }
    // The process that serves the PulseAudio protocol (pulseaudio, or
    // pipewire-pulse): killing it takes the server away from its clients.
    pid_t Pid() const { return Pid_; }
    ServerKind Kind() const { return Kind_; }

    // Makes the server keep per-stream volumes and mutes as a desktop does:
    // loads module-stream-restore on PulseAudio; PipeWire's service has the
    // same store built in (kept by WirePlumber).
    void EnableStreamRestore();
    // Waits (up to a few seconds) until the session manager has taken in
    // stream settings a client stored: at once on PulseAudio, where the
    // server itself acts before it answers; on PipeWire once WirePlumber has
    // saved settings under `wirePlumberKey` (as "Output/Audio:media.role:
    // Notification" for the event role), which it does after it took them
    // from PipeWire's metadata, with no event a client of the PulseAudio
    // protocol sees. False on timeout.
    bool AwaitStoredStreamSettings(const std::string& wirePlumberKey) const;
    // Waits (up to a few seconds) until the server has taken in that the
    // streams of an application (by application.id) go to `sink` when they
    // start: at once on PulseAudio, whose stream-restore module stores a
    // move as it makes it; on PipeWire once WirePlumber has saved the target
    // it keeps for new streams. False on timeout.
    bool AwaitRememberedTarget(const std::string& applicationId, const std::string& sink) const;

    const std::string& Folder() const { return Folder_; }
    const std::string& RuntimeDir() const { return RuntimeDir_; }
    // "unix:<runtime dir>/pulse/native"
    std::string Address() const;
    // Variables a child process needs to use this server.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    const std::string& SinkName(std::size_t i) const { return Sinks_.at(i).Name; }
    std::string MonitorName(std::size_t i) const { return SinkName(i) + ".monitor"; }

private:
    void SetEnvironment();
    void RestoreEnvironment();
    std::vector<std::string> ServerEnvironment() const;
    pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env,
                const std::string& log) const;
    void StartPulseAudio();
    void StartPipeWire();
    void WaitUntilServing(const std::string& what);
    void AskForMissingSinks(PulseClient& client, std::vector<bool>& asked) const;
    std::string LogTails() const;
    std::string SinkArguments(const NullSink& sink) const;

    std::vector<NullSink> Sinks_;
    ServerKind Kind_;
    DeviceMemory Memory_;
    std::string Folder_, HomeDir_, RuntimeDir_;
    pid_t Pid_ = -1;
    // PipeWire only: the session bus, pipewire and WirePlumber (stopped after Pid_).
    std::vector<pid_t> Helpers_;
    std::vector<std::pair<std::string, std::optional<std::string>>> SavedEnv_;
};

// A second client for the test process: reads and changes sinks directly.
// Every call throws std::runtime_error when the server does not answer.
class PulseClient {
public:
    PulseClient();
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Raw channel volumes (PA_VOLUME_NORM = 65536 is 100 %).
    std::vector<std::uint32_t> SinkVolume(const std::string& sink);
    void SetSinkVolume(const std::string& sink, const std::vector<std::uint32_t>& volume);
    // The default sink as a new connection sees it.
    std::string DefaultSink();
    void SetDefaultSink(const std::string& sink);
    bool SinkMuted(const std::string& sink);
    void SetSinkMute(const std::string& sink, bool mute);
    // What the sink shows once it shows `expected`, or after two seconds
    // what it shows then: a change another client made is acknowledged to
    // that client before every client sees it (PipeWire).
    std::vector<std::uint32_t> AwaitSinkVolume(const std::string& sink,
                                               const std::vector<std::uint32_t>& expected);
    bool AwaitSinkMuted(const std::string& sink, bool expected);
    // Loads a module; throws when the server refuses it.
    void LoadModule(const std::string& name, const std::string& arguments);
    // Asks the server to load a module: false when it refuses. Throws when it
    // does not answer in time, which does not mean it will not load it.
    bool TryLoadModule(const std::string& name, const std::string& arguments);
    // Stores a stream-restore entry as a desktop mixer does (PA_UPDATE_REPLACE),
    // e.g. "sink-input-by-media-role:event" or
    // "sink-input-by-application-name:Dormix": all channels at `volume`
    // (stereo), muted or not, and the sink the streams go to (empty: none;
    // what a mixer stores when the person moves the program's sound).
    void WriteStreamRestoreEntry(const std::string& key, std::uint32_t volume, bool muted,
                                 const std::string& device = "");
    // Sink names in ascending sink index.
    std::vector<std::string> Sinks();
    // Whether the sink shows, once it does or after the patience.
    bool AwaitSink(const std::string& sink);
    // How many playback streams the server has now.
    std::size_t PlaybackStreams();
    // Removes a sink: unloads the module that made it (a null sink's own).
    void UnloadSink(const std::string& sink);

    struct Impl;

private:
    std::unique_ptr<Impl> Impl_;
};

} // namespace dormix::test
