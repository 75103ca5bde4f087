/*
 * Starts a private PulseAudio or PipeWire sound server with null sinks in a fresh temporary
 * folder, points the test process's environment at it, and provides a second client that reads and
 * changes its sinks. The constructor makes the home and runtime folders, saves and overrides the
 * client variables, then calls Start. Start either launches pulseaudio with its sinks on the
 * command line, or launches the chain dbus-daemon, pipewire, WirePlumber and pipewire-pulse and
 * loads the sinks over the protocol. WaitUntilServing polls with a fresh PulseClient until every
 * sink shows, then makes the first one the default. The destructor stops the processes, restores
 * the environment and removes the folder.
 */
#include "PulseServer.h"

#include "Probes.h"
#include "PulseLoop.h"

#include <pulse/ext-stream-restore.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace dormix::test {

namespace {

// Builds `count` sinks named s0, s1, ... with no extra options; 3 gives s0, s1 and s2, and zero or
// a negative count gives none.
std::vector<NullSink> NumberedSinks(int count) {
    std::vector<NullSink> sinks;
    for (int i = 0; i < count; ++i) {
        sinks.push_back({"s" + std::to_string(i), ""});
    }
    return sinks;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How long a server, or a second client, is given to show what it was asked
// for. Generous, as a loaded machine can be slow: each wait ends as soon as
// the thing shows.
constexpr auto kPatience = std::chrono::seconds(30);

// Polls until shown() holds, for up to kPatience; whether it holds.
bool AwaitShown(const std::function<bool()>& shown) {
    // The deadline is fixed once; shown() runs before any sleep, so a condition that already holds
    // returns true at once, and each failed check waits 5 ms before the next.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!shown()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        SleepMs(5);
    }
    return true;
}

} // namespace

const char* KindName(ServerKind kind) {
    // Any value other than PipeWire is named PulseAudio.
    return kind == ServerKind::PipeWire ? "PipeWire" : "PulseAudio";
}

PulseServer::PulseServer(int sinks, ServerKind kind, DeviceMemory memory)
    : PulseServer(NumberedSinks(sinks), kind, memory) {}

PulseServer::PulseServer(std::vector<NullSink> sinks, ServerKind kind, DeviceMemory memory)
    : Sinks_(std::move(sinks)), Kind_(kind), Memory_(memory) {
    Folder_ = MakeTempFolder("dormix-pulse");
    HomeDir_ = Folder_ + "/home";
    RuntimeDir_ = Folder_ + "/run";
    for (const auto& dir : {HomeDir_, RuntimeDir_}) {
        // A failure here throws before the environment is touched, so nothing has to be restored.
        if (mkdir(dir.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot create " + dir);
        }
    }
    // An empty client configuration: nothing from the user's own settings.
    std::ofstream(Folder_ + "/client.conf").flush();
    // The variables are set before Start, so the PulseClient that WaitUntilServing opens connects
    // to this server and not to the user's.
    SetEnvironment();
    try {
        Start();
    } catch (...) {
        // A failed start is undone in reverse order: spawned processes first, then the saved
        // variables, then the folder. The exception is then rethrown.
        Stop();
        RestoreEnvironment();
        std::filesystem::remove_all(Folder_);
        throw;
    }
}

PulseServer::~PulseServer() {
    Stop();
    RestoreEnvironment();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(Folder_, ignored);
}

std::string PulseServer::Address() const {
    return "unix:" + RuntimeDir_ + "/pulse/native";
}

std::vector<std::pair<std::string, std::string>> PulseServer::Environment() const {
    // These are the same four settings that SetEnvironment applies to the test process. The cookie
    // path lies inside the private home.
    return {
        {"PULSE_SERVER", Address()},
        {"XDG_RUNTIME_DIR", RuntimeDir_},
        {"PULSE_CLIENTCONFIG", Folder_ + "/client.conf"},
        {"PULSE_COOKIE", HomeDir_ + "/.config/pulse/cookie"},
    };
}

void PulseServer::SetEnvironment() {
    for (const auto& [name, value] : Environment()) {
        const char* old = std::getenv(name.c_str());
        // Each variable's earlier value is saved, or its absence is recorded as nullopt, before it
        // is overwritten.
        SavedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
}

void PulseServer::RestoreEnvironment() {
    for (const auto& [name, value] : SavedEnv_) {
        // A saved value is put back and a variable that was unset before is removed. Clearing the
        // list makes a second call do nothing.
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    SavedEnv_.clear();
}

std::vector<std::string> PulseServer::ServerEnvironment() const {
    // The server's own environment: the private folders, nothing else of ours.
    return {"HOME=" + HomeDir_,
            "XDG_RUNTIME_DIR=" + RuntimeDir_,
            "XDG_CONFIG_HOME=" + HomeDir_ + "/.config",
            "XDG_STATE_HOME=" + HomeDir_ + "/.state",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + RuntimeDir_ + "/bus",
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")};
}

pid_t PulseServer::Spawn(std::vector<std::string> args, const std::vector<std::string>& env,
                         const std::string& log) const {
    // argv and envp need non-const char*, so they point into these local copies, which outlive the
    // posix_spawnp call.
    std::vector<std::string> envCopy = env;
    std::vector<char*> argv, envp;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    // Both arrays must end with a null pointer.
    argv.push_back(nullptr);
    for (auto& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string logPath = Folder_ + "/" + log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null; stdout and stderr are both appended to one log in the folder, created
    // 0600, so output from an earlier run survives a restart.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting
    // errno. The file actions are destroyed whether or not the spawn succeeded.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + args.front());
    }
    return pid;
}

std::string DescriptionOption(const std::string& description) {
    // Double quotes sit inside single quotes; "Desk" gives
    // sink_properties='device.description="Desk"'.
    return "sink_properties='device.description=\"" + description + "\"'";
}

std::string PulseServer::SinkArguments(const NullSink& sink) const {
    // Options follow after one space, so an empty Options leaves a trailing space, as in
    // "sink_name=s0 ".
    return "sink_name=" + sink.Name + " " + sink.Options;
}

void PulseServer::Start() {
    // A second Start while the serving process runs does nothing.
    if (Running()) {
        return;
    }
    if (Kind_ == ServerKind::PipeWire) {
        StartPipeWire();
    } else {
        StartPulseAudio();
    }
}

void PulseServer::StartPulseAudio() {
    // --daemonize=no keeps pulseaudio as a direct child, so Pid_ is its PID and waitpid works on
    // it; --exit-idle-time=-1 keeps it up with no clients.
    std::vector<std::string> args = {
        "pulseaudio",        "-n",
        "--daemonize=no",    "--exit-idle-time=-1",
        "--use-pid-file=no", "--log-target=file:" + Folder_ + "/server.log"};
    if (Memory_ == DeviceMemory::Restore) {
        // --load options run in order, so the restore module is in place before the first sink is
        // made.
        args.push_back("--load=module-device-restore");
    }
    for (const auto& sink : Sinks_) {
        args.push_back("--load=module-null-sink norewinds=1 " + SinkArguments(sink));
    }
    // The protocol module loads last, so its socket only appears once every sink exists.
    args.push_back("--load=module-native-protocol-unix");
    Pid_ = Spawn(args, ServerEnvironment(), "stderr.log");
    WaitUntilServing("pulseaudio");
}

void PulseServer::StartPipeWire() {
    const auto env = ServerEnvironment();
    const std::string bus = RuntimeDir_ + "/bus";
    // A stale bus socket from an earlier run in this folder is removed, so the wait below is for
    // the new daemon and not for a leftover file.
    std::filesystem::remove(bus);
    Helpers_.push_back(
        Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus},
              env, "dbus.log"));
    // The result is ignored: if the socket never shows, the start goes on and WaitUntilServing
    // later fails with the logs.
    AwaitShown([&] { return std::filesystem::exists(bus); });
    Helpers_.push_back(Spawn({"pipewire"}, env, "pipewire.log"));
    // WirePlumber and the PulseAudio service connect to pipewire's socket.
    const std::string socket = RuntimeDir_ + "/pipewire-0";
    AwaitShown([&] { return std::filesystem::exists(socket); });
    // WirePlumber and pipewire-pulse are not waited for here; WaitUntilServing covers them.
    // Helpers_ now holds bus, pipewire and WirePlumber in start order, which Stop walks in
    // reverse.
    Helpers_.push_back(Spawn({"wireplumber"}, env, "wireplumber.log"));
    // pipewire-pulse goes in Pid_ and not in Helpers_, so Stop ends it first and Pid() names it.
    Pid_ = Spawn({"pipewire-pulse"}, env, "pipewire-pulse.log");
    WaitUntilServing("pipewire-pulse");
}

std::string PulseServer::LogTails() const {
    // The folder goes with the failed server: its logs go into the message.
    std::string text;
    // Each .log file in the folder contributes its last 1500 characters under its name; a
    // 4000-byte log gives bytes 2500 to 3999, and a shorter log is given whole. The order is
    // directory-iteration order.
    for (const auto& entry : std::filesystem::directory_iterator(Folder_)) {
        if (entry.path().extension() != ".log") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text += "--- " + entry.path().filename().string() + "\n" +
                content.substr(content.size() > 1500 ? content.size() - 1500 : 0);
    }
    return text;
}

void PulseServer::WaitUntilServing(const std::string& what) {
    // Wait until it answers with every sink, then pin the default sink to the
    // first one.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // `asked` lives across rounds, so a sink requested in one round is not requested again in a
    // later one.
    std::vector<bool> asked(Sinks_.size(), false);
    std::vector<std::string> shown;
    while (true) {
        int status = 0;
        // WNOHANG reaps a server that has already died. Pid_ is cleared before Stop, so Stop sends
        // no signal to the reaped PID but still ends the helpers.
        if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
            Pid_ = -1;
            Stop();
            throw std::runtime_error(what + " exited at start:\n" + LogTails());
        }
        try {
            // Each round uses a new connection. Any runtime_error from connecting or asking, as
            // while the socket is not yet up, is swallowed and the round is retried after 20 ms.
            PulseClient client;
            if (Kind_ == ServerKind::PipeWire) {
                AskForMissingSinks(client, asked);
            }
            shown = client.Sinks();
            // Only the count is compared. With no sinks, the first answer with an empty list ends
            // the wait, and no default is set.
            if (shown.size() == Sinks_.size()) {
                if (!Sinks_.empty()) {
                    // SetDefaultSink waits until a new connection shows the change, so the default
                    // is in place when the constructor returns.
                    client.SetDefaultSink(Sinks_.front().Name);
                }
                return;
            }
        } catch (const std::runtime_error&) {
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            std::string listed;
            // `shown` holds the last list any round obtained, which is empty if no round got an
            // answer; for example, " s0" when one sink of two showed.
            for (const auto& name : shown) {
                listed += " " + name;
            }
            throw std::runtime_error(what + " does not answer with its " +
                                     std::to_string(Sinks_.size()) + " sinks (it shows:" + listed +
                                     "):\n" + LogTails());
        }
        SleepMs(20);
    }
}

void PulseServer::AskForMissingSinks(PulseClient& client, std::vector<bool>& asked) const {
    // The service starts empty: the sinks are loaded through the protocol,
    // each once and in order. A request left without an answer on a loaded
    // machine may still make its sink, so it is not asked again (a second
    // sink of that name would leave the count wrong for good); the sinks
    // after it wait until it shows.
    const auto shown = client.Sinks();
    // Sinks are requested in order. For example, if s0 shows and s1 was requested earlier but does
    // not show yet, the method returns without requesting s2, so the sink indexes follow the
    // listed order.
    for (std::size_t i = 0; i < Sinks_.size(); ++i) {
        if (std::ranges::find(shown, Sinks_[i].Name) != shown.end()) {
            continue;
        }
        if (asked[i]) {
            return;
        }
        asked[i] = true;
        if (!client.TryLoadModule("module-null-sink", SinkArguments(Sinks_[i]))) {
            // A refusal clears the mark so that a later round requests the sink again. If the call
            // throws instead, the mark stays set and the exception reaches WaitUntilServing.
            asked[i] = false;
            return;
        }
    }
}

namespace {

void StopProcess(pid_t pid) {
    // SIGTERM comes first, then up to 500 polls 10 ms apart (about 5 s). SIGKILL and a blocking
    // wait follow, so the process is reaped either way.
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        SleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

void PulseServer::Stop() {
    // The serving process is stopped first, then the helpers from last started to first. The
    // folder is kept so that Start can run again in it.
    if (Running()) {
        StopProcess(Pid_);
        Pid_ = -1;
    }
    // WirePlumber, pipewire, then the bus.
    while (!Helpers_.empty()) {
        StopProcess(Helpers_.back());
        Helpers_.pop_back();
    }
}

namespace {

// Polls WirePlumber's restore-stream state (saved from the table it restores
// new streams from) for a line.
bool AwaitRestoreStreamLine(const std::string& state,
                            const std::function<bool(const std::string&)>& match) {
    return AwaitShown([&] {
        // The file is read again from the start on each poll; a file that does not exist yet reads
        // as empty and does not match.
        std::ifstream in(state);
        for (std::string line; std::getline(in, line);) {
            if (match(line)) {
                return true;
            }
        }
        return false;
    });
}

} // namespace

bool PulseServer::AwaitStoredStreamSettings(const std::string& wirePlumberKey) const {
    if (Kind_ != ServerKind::PipeWire) {
        // On PulseAudio the server has already acted before it answered, so there is nothing to
        // wait for.
        return true;
    }
    // The colon keeps a key from matching a longer key that begins with it; rfind at position 0
    // tests only the start of the line.
    const std::string prefix = wirePlumberKey + ":";
    return AwaitRestoreStreamLine(
        HomeDir_ + "/.state/wireplumber/restore-stream",
        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

bool PulseServer::AwaitRememberedTarget(const std::string& applicationId,
                                        const std::string& sink) const {
    if (Kind_ != ServerKind::PipeWire) {
        return true;
    }
    // The line must match exactly; application id "app" and sink "s1" give
    // Output/Audio:application.id:app:target=s1.
    const std::string entry = "Output/Audio:application.id:" + applicationId + ":target=" + sink;
    return AwaitRestoreStreamLine(HomeDir_ + "/.state/wireplumber/restore-stream",
                                  [&](const std::string& line) { return line == entry; });
}

void PulseServer::EnableStreamRestore() {
    if (Kind_ == ServerKind::PulseAudio) {
        // On PipeWire nothing is loaded. A short-lived connection loads the module and throws if
        // the server refuses it.
        PulseClient().LoadModule("module-stream-restore", "");
    }
}

// ---- second client ----

struct PulseClient::Impl {
    PulseLoop Loop{"dormix-test-client", 2000};
};

// Impl is defined only in this file, so the header does not depend on libpulse types.
PulseClient::PulseClient() : Impl_(std::make_unique<Impl>()) {}
PulseClient::~PulseClient() = default;

namespace {

struct SinkQuery {
    // Found stays false when the server returns no entry for the name.
    bool Found = false;
    pa_cvolume Volume{};
    pa_channel_map Map{};
};

SinkQuery QuerySink(PulseLoop& loop, const std::string& sink) {
    SinkQuery query;
    loop.Wait(pa_context_get_sink_info_by_name(
                  loop.Context(), sink.c_str(),
                  [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                      // The callback runs once per entry and once more with eol nonzero; only a
                      // real entry fills the query.
                      if (eol == 0 && info) {
                          auto* q = static_cast<SinkQuery*>(userdata);
                          q->Found = true;
                          q->Volume = info->volume;
                          q->Map = info->channel_map;
                      }
                  },
                  &query),
              "sink info");
    // An unknown sink name leaves Found false and throws.
    if (!query.Found) {
        throw std::runtime_error("no sink " + sink);
    }
    return query;
}

// Callers start `success` at 0, so a callback that never ran reads as failure.
void StoreSuccess(pa_context*, int success, void* userdata) {
    *static_cast<int*>(userdata) = success;
}

} // namespace

// PipeWire acknowledges a change before its sinks show it: what this client
// sets is waited for (bounded), so that the program under test reads it.

std::vector<std::uint32_t> PulseClient::SinkVolume(const std::string& sink) {
    const SinkQuery q = QuerySink(Impl_->Loop, sink);
    // Only the first `channels` values are returned; a stereo sink gives two.
    return std::vector<std::uint32_t>(q.Volume.values, q.Volume.values + q.Volume.channels);
}

void PulseClient::SetSinkVolume(const std::string& sink, const std::vector<std::uint32_t>& volume) {
    pa_cvolume cv;
    pa_cvolume_init(&cv);
    // The channel count comes from the vector's size; {65536, 32768} sets the first channel to 100
    // % and the second to 50 %.
    cv.channels = static_cast<std::uint8_t>(volume.size());
    for (std::size_t i = 0; i < volume.size(); ++i) {
        cv.values[i] = volume[i];
    }
    int success = 0;
    Impl_->Loop.Wait(pa_context_set_sink_volume_by_name(Impl_->Loop.Context(), sink.c_str(), &cv,
                                                        StoreSuccess, &success),
                     "set sink volume");
    if (!success) {
        throw std::runtime_error("cannot set the volume of " + sink);
    }
    // The wait's result is ignored, so a change the sink never shows still returns normally.
    AwaitShown([&] { return SinkVolume(sink) == volume; });
}

std::vector<std::uint32_t>
PulseClient::AwaitSinkVolume(const std::string& sink, const std::vector<std::uint32_t>& expected) {
    AwaitShown([&] { return SinkVolume(sink) == expected; });
    // The sink is read once more so the caller gets what it actually shows, whether or not it
    // matches.
    return SinkVolume(sink);
}

bool PulseClient::AwaitSink(const std::string& sink) {
    // The count must be exactly 1, so a name shown twice does not count as shown.
    return AwaitShown([&] { return std::ranges::count(Sinks(), sink) == 1; });
}

bool PulseClient::AwaitSinkMuted(const std::string& sink, bool expected) {
    AwaitShown([&] { return SinkMuted(sink) == expected; });
    return SinkMuted(sink);
}

std::string PulseClient::DefaultSink() {
    // Asked on a connection of its own, as the program asks on each device it
    // opens: a connection PipeWire's pulse service took while WirePlumber was
    // still starting can keep showing an older default for good (seen: 30 s
    // without the change while a new connection showed it at once).
    PulseLoop loop{"dormix-test-client", 2000};
    // This stays empty when the server reports no default sink.
    std::string name;
    loop.Wait(pa_context_get_server_info(
                  loop.Context(),
                  [](pa_context*, const pa_server_info* info, void* userdata) {
                      if (info && info->default_sink_name) {
                          *static_cast<std::string*>(userdata) = info->default_sink_name;
                      }
                  },
                  &name),
              "server info");
    return name;
}

void PulseClient::SetDefaultSink(const std::string& sink) {
    int success = 0;
    Impl_->Loop.Wait(
        pa_context_set_default_sink(Impl_->Loop.Context(), sink.c_str(), StoreSuccess, &success),
        "set default sink");
    if (!success) {
        throw std::runtime_error("cannot make " + sink + " the default sink");
    }
    // PipeWire's session manager makes the choice the default a moment later.
    if (!AwaitShown([&] { return DefaultSink() == sink; })) {
        throw std::runtime_error(sink + " did not become the default sink");
    }
}

bool PulseClient::SinkMuted(const std::string& sink) {
    // An unknown sink leaves this false rather than throwing, unlike SinkVolume.
    bool muted = false;
    Impl_->Loop.Wait(pa_context_get_sink_info_by_name(
                         Impl_->Loop.Context(), sink.c_str(),
                         [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                             if (eol == 0 && info) {
                                 *static_cast<bool*>(userdata) = info->mute != 0;
                             }
                         },
                         &muted),
                     "sink mute");
    return muted;
}

void PulseClient::SetSinkMute(const std::string& sink, bool mute) {
    int success = 0;
    Impl_->Loop.Wait(pa_context_set_sink_mute_by_name(Impl_->Loop.Context(), sink.c_str(), mute,
                                                      StoreSuccess, &success),
                     "set sink mute");
    if (!success) {
        throw std::runtime_error("cannot set the mute of " + sink);
    }
    // The wait's result is ignored, as in SetSinkVolume.
    AwaitShown([&] { return SinkMuted(sink) == mute; });
}

void PulseClient::LoadModule(const std::string& name, const std::string& arguments) {
    // This method differs from TryLoadModule only in turning a refusal into an exception.
    if (!TryLoadModule(name, arguments)) {
        throw std::runtime_error("the server refused " + name + " " + arguments);
    }
}

bool PulseClient::TryLoadModule(const std::string& name, const std::string& arguments) {
    // The callback receives PA_INVALID_INDEX when the server refuses the load, so the initial
    // value and a refusal both read as false.
    std::uint32_t index = PA_INVALID_INDEX;
    Impl_->Loop.Wait(pa_context_load_module(
                         Impl_->Loop.Context(), name.c_str(), arguments.c_str(),
                         [](pa_context*, std::uint32_t idx, void* userdata) {
                             *static_cast<std::uint32_t*>(userdata) = idx;
                         },
                         &index),
                     "load " + name);
    return index != PA_INVALID_INDEX;
}

void PulseClient::WriteStreamRestoreEntry(const std::string& key, std::uint32_t volume, bool muted,
                                          const std::string& device) {
    // The entry points into `key` and `device`, which live until the write below is waited for.
    pa_ext_stream_restore_info entry{};
    entry.name = key.c_str();
    pa_channel_map_init_stereo(&entry.channel_map);
    // Both stereo channels get the same volume. The empty `device` check below passes null, so no
    // sink is stored.
    pa_cvolume_set(&entry.volume, 2, volume);
    entry.device = device.empty() ? nullptr : device.c_str();
    entry.mute = muted;
    int success = 0;
    // The call writes one entry, in replace mode, and applies it at once to matching streams.
    Impl_->Loop.Wait(pa_ext_stream_restore_write(Impl_->Loop.Context(), PA_UPDATE_REPLACE, &entry,
                                                 1, 1, StoreSuccess, &success),
                     "stream-restore write");
    if (!success) {
        throw std::runtime_error("the server did not store " + key);
    }
}

std::vector<std::string> PulseClient::Sinks() {
    std::vector<std::pair<std::uint32_t, std::string>> found;
    Impl_->Loop.Wait(pa_context_get_sink_info_list(
                         Impl_->Loop.Context(),
                         [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                             if (eol == 0 && info) {
                                 // Index and name are kept together so the list can be sorted by
                                 // sink index.
                                 static_cast<decltype(found)*>(userdata)->emplace_back(info->index,
                                                                                       info->name);
                             }
                         },
                         &found),
                     "sink list");
    // Pairs sort by index first, so names come back in the order the sinks were made, as
    // WaitUntilServing's count expects.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [index, name] : found) {
        names.push_back(name);
    }
    return names;
}

std::size_t PulseClient::PlaybackStreams() {
    std::size_t count = 0;
    Impl_->Loop.Wait(pa_context_get_sink_input_info_list(
                         Impl_->Loop.Context(),
                         [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                             if (eol == 0 && info) {
                                 // Only real entries are counted; the final eol call is skipped.
                                 ++*static_cast<std::size_t*>(userdata);
                             }
                         },
                         &count),
                     "sink inputs");
    return count;
}

void PulseClient::UnloadSink(const std::string& sink) {
    // The sink's owning module is looked up first; an unknown sink leaves the invalid index and
    // throws.
    std::uint32_t module = PA_INVALID_INDEX;
    Impl_->Loop.Wait(pa_context_get_sink_info_by_name(
                         Impl_->Loop.Context(), sink.c_str(),
                         [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                             if (eol == 0 && info) {
                                 *static_cast<std::uint32_t*>(userdata) = info->owner_module;
                             }
                         },
                         &module),
                     "sink module");
    if (module == PA_INVALID_INDEX) {
        throw std::runtime_error("no module made " + sink);
    }
    int success = 0;
    Impl_->Loop.Wait(
        pa_context_unload_module(Impl_->Loop.Context(), module, StoreSuccess, &success),
        "unload module");
    if (!success) {
        throw std::runtime_error("cannot unload the module of " + sink);
    }
    // The wait's result is ignored; the method returns once the name is gone or kPatience has
    // passed.
    AwaitShown([&] {
        const auto names = Sinks();
        return std::ranges::find(names, sink) == names.end();
    });
}

} // namespace dormix::test
