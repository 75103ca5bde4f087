// Watching a sound server from outside the test process. A call under test
// blocks the test's only thread for the length of a sound, so the recording
// of a sink's monitor and the watch on a sink's volume run in a helper
// process (dormix_pulse_probe) that uses the server from the environment.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dormix::test {

// Monotonic clock (CLOCK_MONOTONIC) in nanoseconds, shared by all processes.
std::int64_t MonotonicNs();
// Wall-clock time (CLOCK_REALTIME) in milliseconds since the epoch.
std::int64_t WallMs();

// A running child process; stopped with SIGTERM (SIGKILL after a grace
// period) and reaped when Stop() is called or the object goes.
class ChildProcess {
public:
    // Starts argv[0] (searched in PATH) with the current environment. When
    // readyLine is set, waits up to 10 s for the child to print that line on
    // its standard output; throws std::runtime_error otherwise.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::optional<std::string>& readyLine = std::nullopt);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return Pid_; }
    // Sends SIGTERM, waits, returns the exit status as waitpid reports it.
    int Stop();
    // Waits for the child to end by itself (up to timeoutMs); its status, or
    // nothing on timeout.
    std::optional<int> Wait(int timeoutMs);

private:
    pid_t Pid_ = -1;
    int Stdout_ = -1;
};

// What a sink played, as its monitor recorded it: 32-bit float, interleaved.
struct Recording {
    int Rate = 0;
    int Channels = 0;
    std::vector<float> Samples;
    // Arrival of each recorded chunk: monotonic ns, frames recorded so far.
    std::vector<std::pair<std::int64_t, std::int64_t>> Chunks;
    // Estimated monotonic time (ns) of frame 0: the earliest arrival less the
    // length of what came before it.
    std::int64_t StartNs = 0;
    // Re-estimates StartNs from the chunks that arrived before `ns` only. A
    // sink renders ahead of time while a stream plays; anchored on the idle
    // time before a sound, frame times are the times the frames are due.
    void AnchorBefore(std::int64_t ns);

    std::size_t Frames() const { return Channels ? Samples.size() / Channels : 0; }
    float Peak() const;
    // The level of a steady sound: the median of the peaks of its 10 ms
    // blocks, so that a dropped buffer or the seam after it does not count.
    float TypicalPeak() const;
    // First frame / one past the last frame with a sample above threshold.
    std::optional<std::size_t> FirstAudible(float threshold) const;
    std::optional<std::size_t> EndOfAudible(float threshold) const;
    // Frequency of channel 0 between two frames, from the median period
    // between its rising zero crossings.
    double Frequency(std::size_t from, std::size_t to) const;
    std::int64_t TimeOfFrameNs(std::size_t frame) const;

    // A stretch of sound, frames [Begin, End).
    struct Burst {
        std::size_t Begin = 0;
        std::size_t End = 0;
    };
    // The audible stretches: runs of frames with a sample above threshold,
    // split where at least `gap` frames in a row have none.
    std::vector<Burst> Bursts(float threshold, std::size_t gap) const;
    // The root-mean-square level of frames [from, to) over all channels, in
    // dB of full scale; -200 for silence.
    double LevelDb(std::size_t from, std::size_t to) const;
};

// Records a source (a sink's monitor, "<sink>.monitor") from construction
// until Stop(), at 44100 Hz stereo.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const std::string& source);
    // Waits until what was recorded so far holds a sample above threshold;
    // false when none came within the timeout.
    bool AwaitAudible(float threshold, std::chrono::milliseconds timeout);
    // Waits until the last `quiet` of what was recorded holds no sample above
    // threshold, after something did; false when that did not come.
    bool AwaitSilence(float threshold, std::chrono::milliseconds quiet,
                      std::chrono::milliseconds timeout);
    // What was recorded so far, the recording going on.
    Recording SoFar() const;
    Recording Stop();

private:
    std::string Folder_;
    std::string DataFile_;
    ChildProcess Child_;
};

// One observed state of a sink's volume.
struct VolumeSample {
    std::int64_t TimeNs;
    std::vector<std::uint32_t> Channels; // raw, PA_VOLUME_NORM = 100 %
    bool Muted;
};

// Watches a sink's volume from construction until Stop(): the value at the
// start, then the value after every change the server announces.
class VolumeWatcher {
public:
    explicit VolumeWatcher(const std::string& sink);
    // Waits up to timeoutMs for the latest sample seen to satisfy `done`:
    // the watcher hears of a change a moment after the server made it.
    bool AwaitLatest(const std::function<bool(const VolumeSample&)>& done, int timeoutMs = 3000);
    std::vector<VolumeSample> Stop();

private:
    std::string Folder_;
    std::string DataFile_;
    ChildProcess Child_;
};

// One playback stream as the server saw it when it appeared.
struct StreamSeen {
    std::string Sink;                                       // the sink it played on
    std::vector<std::pair<std::string, std::string>> Props; // its properties
    // The value of a property; nothing when the stream does not carry it.
    std::optional<std::string> Prop(const std::string& key) const;
};

// Notes every playback stream that appears from construction until Stop(),
// as it was last seen (PipeWire links a stream to its sink after it appears).
class StreamWatcher {
public:
    StreamWatcher();
    std::vector<StreamSeen> Stop();

private:
    std::string Folder_;
    std::string DataFile_;
    ChildProcess Child_;
};

// Sets a sink's channel volumes from a helper process as soon as a playback
// stream plays on the sink: stands for another program changing the volume
// while a sound plays. The helper exits with 0 once it did, 1 when no stream
// came within 10 s.
ChildProcess SetSinkVolumeWhilePlaying(const std::string& sink,
                                       const std::vector<std::uint32_t>& volume);

// Moves the playback streams of an application (by application.name) to
// `sink` delayMs after they show in the mixer, from a helper process, as a
// person does.
ChildProcess MoveStreamsLater(const std::string& application, const std::string& sink, int delayMs);

// Sends `signal` to `pid` after delayMs, from a helper process.
ChildProcess SignalLater(pid_t pid, int signal, int delayMs);

// Runs `action` from a SIGALRM handler in this process after delayMs (a real
// signal, delivered while the test's thread is busy in the call under test).
// The previous handler and timer come back when the object goes.
class SignalHandlerAfter {
public:
    SignalHandlerAfter(int delayMs, void (*action)());
    ~SignalHandlerAfter();
    SignalHandlerAfter(const SignalHandlerAfter&) = delete;
    SignalHandlerAfter& operator=(const SignalHandlerAfter&) = delete;
    // MonotonicNs() when the handler ran; 0 while it has not.
    std::int64_t FiredNs() const;

private:
    struct sigaction Previous_ {};
};

// Writes a sine-wave sound file with libsndfile (format: SF_FORMAT_* major |
// subtype; default 16-bit PCM WAV).
void WriteSine(const std::string& path, double seconds, double frequency, int rate = 44100,
               int channels = 1, double amplitude = 0.5, int format = 0);
// Writes a beep: a 0.5-amplitude sine of `seconds`, then `pause` seconds of
// silence, 44100 Hz mono 16-bit WAV (a sound that repeated shows each
// repetition apart).
void WriteBeep(const std::string& path, double seconds, double pause, double frequency = 440);

// A fresh private temporary folder (0700) under TMPDIR or /tmp.
std::string MakeTempFolder(const std::string& prefix);

} // namespace dormix::test
