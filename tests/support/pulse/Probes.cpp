/*
 * These are test probes around sound: child processes that run the pulse probe helper and wait for
 * its ready line, recorders and watchers whose helper writes to a file in a private temporary
 * folder, and analysis of recorded float samples. Other parts are a one-shot SIGALRM timer that
 * runs an action inside the signal handler and writers of test tones through libsndfile. A
 * recorder or watcher reads its file while polling; its Stop ends the helper, then reads the whole
 * file and deletes the folder, so nothing can be read from it after Stop.
 */
#include "Probes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace dormix::test {

namespace {
// Rate and channel count assumed for the record helper's raw data: interleaved floats, two per
// frame.
constexpr int kRecordRate = 44100;
constexpr int kRecordChannels = 2;
} // namespace

// Nanoseconds on the monotonic clock: 2 s and 5 ns give 2000000005.
std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {
// Globals, because a signal handler gets no context; a second SignalHandlerAfter overwrites the
// action and fired time of the first.
std::atomic<void (*)()> gAlarmAction{nullptr};
std::atomic<std::int64_t> gAlarmFiredNs{0};

// The time is stored after the action returns, so FiredNs marks the action's end; it stays 0 until
// the alarm fires.
void OnAlarm(int) {
    if (auto action = gAlarmAction.load()) {
        action();
    }
    gAlarmFiredNs.store(MonotonicNs()); // clock_gettime is async-signal-safe
}
} // namespace

// The fired time is reset before the timer is armed, so 0 from FiredNs means not yet fired.
// sa_flags is zero, so a blocking call that the alarm interrupts is not restarted.
SignalHandlerAfter::SignalHandlerAfter(int delayMs, void (*action)()) {
    gAlarmAction.store(action);
    gAlarmFiredNs.store(0);
    struct sigaction handler {};
    handler.sa_handler = OnAlarm;
    sigemptyset(&handler.sa_mask);
    if (sigaction(SIGALRM, &handler, &Previous_) != 0) {
        throw std::runtime_error("cannot install the SIGALRM handler");
    }
    itimerval timer{};
    // 1500 ms becomes 1 s and 500000 µs; with it_interval zero the timer fires once, and a delay
    // of 0 leaves it disarmed.
    timer.it_value.tv_sec = delayMs / 1000;
    timer.it_value.tv_usec = (delayMs % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// The timer is disarmed before the previous handler is restored, so a late alarm does not reach
// the old disposition.
SignalHandlerAfter::~SignalHandlerAfter() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &Previous_, nullptr);
    gAlarmAction.store(nullptr);
}

std::int64_t SignalHandlerAfter::FiredNs() const {
    return gAlarmFiredNs.load();
}

// Wall-clock milliseconds; unlike MonotonicNs this jumps when the system clock is set.
std::int64_t WallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string MakeTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR when it is set and non-empty, else /tmp; mkdtemp fills in the X's inside pattern's
    // own buffer.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    chmod(pattern.c_str(), 0700);
    return pattern;
}

// ---- child processes ----

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::optional<std::string>& readyLine) {
    int pipeFds[2];
    // O_CLOEXEC on both ends means the child keeps only its dup2 copy on descriptor 1, so the read
    // end sees end of file once the child's output closes.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // A copy, because posix_spawnp takes non-const char* arguments.
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = -1;
    // argv[0] is looked up on PATH; the child inherits environ and standard error.
    const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or reads would never see end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv.at(0));
    }
    Pid_ = pid;
    Stdout_ = pipeFds[0];
    // Without a ready line the constructor returns at once and the output is left unread.
    if (!readyLine) {
        return;
    }
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Output accumulates across reads, so "ready\n" split over two reads is still found, and lines
    // before it are allowed; the whole wait is bounded by 10 s from here.
    while (seen.find(*readyLine + "\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{Stdout_, POLLIN, 0};
        char buffer[256];
        ssize_t n = 0;
        // A timeout, a poll error, end of file or a read error stops the child, which Stop also
        // reaps, and then throws.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0 ||
            (n = read(Stdout_, buffer, sizeof buffer)) <= 0) {
            Stop();
            throw std::runtime_error(argv.at(0) + " did not become ready");
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
}

// The moved-from object gets -1 in both fields, so its destructor's Stop does nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : Pid_(other.Pid_), Stdout_(other.Stdout_) {
    other.Pid_ = -1;
    other.Stdout_ = -1;
}

ChildProcess::~ChildProcess() {
    Stop();
}

// Polls every 5 ms, and a timeout of 0 still checks once. On success the pipe is closed and Pid_
// cleared, so later calls return nullopt. The value is the raw wait status, to be read with
// WIFEXITED and the like.
std::optional<int> ChildProcess::Wait(int timeoutMs) {
    if (Pid_ <= 0) {
        return std::nullopt;
    }
    for (int waited = 0;; waited += 5) {
        int status = 0;
        if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
            Pid_ = -1;
            if (Stdout_ >= 0) {
                close(Stdout_);
                Stdout_ = -1;
            }
            return status;
        }
        if (waited >= timeoutMs) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// SIGTERM and up to 5 s, then SIGKILL and up to 5 s more; -1 when there was no child or it
// outlived both.
int ChildProcess::Stop() {
    if (Pid_ <= 0) {
        return -1;
    }
    kill(Pid_, SIGTERM);
    auto status = Wait(5000);
    if (!status) {
        kill(Pid_, SIGKILL);
        status = Wait(5000);
    }
    return status.value_or(-1);
}

// ---- recordings ----

float Recording::Peak() const {
    // Largest magnitude over every channel; 0 for an empty recording.
    float peak = 0;
    for (float s : Samples) {
        peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

// Sample index i becomes frame i / Channels: with two channels, sample 7 is frame 3. Only values
// strictly above threshold count.
std::optional<std::size_t> Recording::FirstAudible(float threshold) const {
    for (std::size_t i = 0; i < Samples.size(); ++i) {
        if (std::fabs(Samples[i]) > threshold) {
            return i / static_cast<std::size_t>(Channels);
        }
    }
    return std::nullopt;
}

// One past the last audible frame: sample 7 of a stereo recording gives 4, so [FirstAudible,
// EndOfAudible) spans the sound.
std::optional<std::size_t> Recording::EndOfAudible(float threshold) const {
    for (std::size_t i = Samples.size(); i-- > 0;) {
        if (std::fabs(Samples[i]) > threshold) {
            return i / static_cast<std::size_t>(Channels) + 1;
        }
    }
    return std::nullopt;
}

double Recording::Frequency(std::size_t from, std::size_t to) const {
    // to is clamped to the frames present; fewer than two frames in the range give 0.
    to = std::min(to, Frames());
    if (to <= from + 1) {
        return 0;
    }
    // Rising zero crossings of channel 0, each counted once the signal has
    // clearly been below and then above zero, so that faint ringing around
    // zero (a resampler's, in a short gap) adds none. The frequency is the one
    // of the median period, which a gap or a seam in the sound does not move.
    float peak = 0;
    for (std::size_t f = from; f < to; ++f) {
        peak = std::max(peak, std::fabs(Samples[f * Channels]));
    }
    // The floor is 5 % of the window's peak: with peak 0.5 the signal must go below -0.025 before
    // the next rise counts.
    const float floor = peak / 20;
    std::vector<double> rises;
    bool below = false;
    for (std::size_t f = from + 1; f < to; ++f) {
        const float a = Samples[(f - 1) * Channels];
        const float b = Samples[f * Channels];
        if (b < -floor) {
            below = true;
        }
        if (below && a < 0 && b >= 0) {
            // Linear interpolation between frames: a = -0.2 and b = 0.6 at f = 11 give 10 + 0.2 /
            // 0.8 = 10.25.
            rises.push_back(static_cast<double>(f - 1) + a / (a - b));
            below = false;
        }
    }
    // Fewer than two rises give no period, so 0.
    if (rises.size() < 2) {
        return 0;
    }
    std::vector<double> periods;
    for (std::size_t i = 1; i < rises.size(); ++i) {
        periods.push_back(rises[i] - rises[i - 1]);
    }
    // nth_element puts the upper median at size / 2: periods 100, 300 and 100 give 100, and at
    // 44100 Hz that is 441 Hz.
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return Rate / periods[periods.size() / 2];
}

float Recording::TypicalPeak() const {
    // The audible span is taken at a tenth of the overall peak, then split into 10 ms blocks, and
    // the median block peak is returned, so a short click does not set the level.
    const auto first = FirstAudible(Peak() / 10), end = EndOfAudible(Peak() / 10);
    if (!first || !end) {
        return 0;
    }
    // 441 frames at 44100 Hz; a Rate below 100 gives 0, which the loop's block check turns into no
    // blocks at all.
    const std::size_t block = static_cast<std::size_t>(Rate) / 100;
    std::vector<float> peaks;
    // Only whole blocks count; a partial block at the end is dropped.
    for (std::size_t start = *first; block && start + block <= *end; start += block) {
        float peak = 0;
        for (std::size_t i = start * Channels; i < (start + block) * Channels; ++i) {
            peak = std::max(peak, std::fabs(Samples[i]));
        }
        peaks.push_back(peak);
    }
    if (peaks.empty()) {
        // A span shorter than one block leaves no block peaks, and the plain Peak is used instead.
        return Peak();
    }
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    return peaks[peaks.size() / 2];
}

std::vector<Recording::Burst> Recording::Bursts(float threshold, std::size_t gap) const {
    std::vector<Burst> bursts;
    // A frame is audible when any channel passes threshold. A new burst starts when at least gap
    // frames lie after the last burst's End: with gap 100 and audible frames 0 to 9, frame 109
    // extends the burst to [0, 110), while 110 would start a second.
    for (std::size_t f = 0; f < Frames(); ++f) {
        bool audible = false;
        for (int c = 0; c < Channels; ++c) {
            audible = audible || std::fabs(Samples[f * Channels + c]) > threshold;
        }
        if (!audible) {
            continue;
        }
        if (bursts.empty() || f - bursts.back().End >= gap) {
            bursts.push_back({f, f + 1});
        } else {
            bursts.back().End = f + 1;
        }
    }
    return bursts;
}

double Recording::LevelDb(std::size_t from, std::size_t to) const {
    // Mean square over every channel of frames [from, to), in decibels against full scale 1.0: a
    // constant 0.1 gives 10 * log10(0.01) = -20. Silence, an empty range or from past to give -200
    // instead of minus infinity.
    to = std::min(to, Frames());
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from * Channels; i < to * Channels; ++i, ++n) {
        sum += static_cast<double>(Samples[i]) * Samples[i];
    }
    if (n == 0 || sum == 0) {
        return -200;
    }
    return 10 * std::log10(sum / static_cast<double>(n));
}

void Recording::AnchorBefore(std::int64_t ns) {
    // A chunk's start is its arrival less its length, frames * 1e9 / Rate ns (4410 frames at 44100
    // Hz is 100 ms); the earliest over chunks that arrived before ns becomes StartNs. Without such
    // a chunk StartNs keeps its value.
    std::int64_t start = std::numeric_limits<std::int64_t>::max();
    for (const auto& [arrival, frames] : Chunks) {
        if (arrival < ns) {
            start = std::min(start, arrival - frames * 1000000000 / Rate);
        }
    }
    if (start != std::numeric_limits<std::int64_t>::max()) {
        StartNs = start;
    }
}

std::int64_t Recording::TimeOfFrameNs(std::size_t frame) const {
    // Frame 44100 at 44100 Hz lies 1 s after StartNs.
    return StartNs + static_cast<std::int64_t>(static_cast<double>(frame) * 1e9 / Rate);
}

// The helper gets the monitor source and the raw file to write; construction returns only once it
// printed "ready", and ChildProcess throws otherwise.
MonitorRecorder::MonitorRecorder(const std::string& source)
    : Folder_(MakeTempFolder("dormix-rec")), DataFile_(Folder_ + "/data.raw"),
      Child_({DORMIX_PULSE_PROBE, "record", source, DataFile_}, "ready") {}

namespace {

// The samples of a raw float recording written so far.
std::vector<float> RecordedSoFar(const std::string& path) {
    std::ifstream data(path, std::ios::binary);
    std::vector<float> samples;
    float sample = 0;
    // Only whole floats are kept: a partly written last sample fails the read and ends the loop.
    while (data.read(reinterpret_cast<char*>(&sample), sizeof sample))
        samples.push_back(sample);
    return samples;
}

// Polls check() every 20 ms until it holds or the timeout passes.
bool PollUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // check() runs before the deadline is looked at, so a zero timeout still tests once.
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

Recording MonitorRecorder::SoFar() const {
    Recording r;
    r.Rate = kRecordRate;
    r.Channels = kRecordChannels;
    r.Samples = RecordedSoFar(DataFile_);
    // The helper may still be writing; trimming to a multiple of the channel count drops a
    // half-written frame, so 7 floats keep 6.
    r.Samples.resize(r.Samples.size() / kRecordChannels * kRecordChannels);
    return r;
}

bool MonitorRecorder::AwaitAudible(float threshold, std::chrono::milliseconds timeout) {
    return PollUntil(
        [&] {
            // The whole file is read again on each 20 ms poll; any one sample above threshold ends
            // the wait.
            const auto samples = RecordedSoFar(DataFile_);
            return std::any_of(samples.begin(), samples.end(),
                               [threshold](float s) { return std::fabs(s) > threshold; });
        },
        timeout);
}

bool MonitorRecorder::AwaitSilence(float threshold, std::chrono::milliseconds quiet,
                                   std::chrono::milliseconds timeout) {
    // Counted in samples, not frames: 500 ms is 22050 frames, 44100 floats.
    const auto quietSamples =
        static_cast<std::size_t>(quiet.count()) * kRecordRate / 1000 * kRecordChannels;
    return PollUntil(
        [&] {
            const auto samples = RecordedSoFar(DataFile_);
            const auto loud = [threshold](float s) { return std::fabs(s) > threshold; };
            // Silence counts only after something loud was recorded and at least quiet's length
            // exists; then the last quiet stretch must hold nothing above threshold.
            if (samples.size() < quietSamples || !std::any_of(samples.begin(), samples.end(), loud))
                return false;
            return std::none_of(samples.end() - static_cast<std::ptrdiff_t>(quietSamples),
                                samples.end(), loud);
        },
        timeout);
}

Recording MonitorRecorder::Stop() {
    // The helper is stopped first, so nothing more is appended while the file is read.
    Child_.Stop();
    Recording r;
    r.Rate = kRecordRate;
    r.Channels = kRecordChannels;
    {
        std::ifstream data(DataFile_, std::ios::binary);
        data.seekg(0, std::ios::end);
        const auto bytes = static_cast<std::size_t>(data.tellg());
        data.seekg(0);
        // Bytes past the last whole float are left out by the division; unlike SoFar, no trimming
        // to whole frames is done.
        r.Samples.resize(bytes / sizeof(float));
        data.read(reinterpret_cast<char*>(r.Samples.data()),
                  static_cast<std::streamsize>(r.Samples.size() * sizeof(float)));
    }
    // Each chunk arrived after it was rendered: the earliest arrival less the
    // length of what came before it is the best estimate of frame 0's time.
    std::ifstream times(DataFile_ + ".t");
    std::int64_t arrival = 0, frames = 0;
    // Pairs of arrival time and frame count, one per chunk, read until the first pair that does
    // not parse.
    while (times >> arrival >> frames) {
        r.Chunks.emplace_back(arrival, frames);
    }
    // The largest bound takes every chunk into account.
    r.AnchorBefore(std::numeric_limits<std::int64_t>::max());
    std::filesystem::remove_all(Folder_);
    return r;
}

// The helper gets the sink to watch and the file to append to, and must print "ready" before
// construction returns.
VolumeWatcher::VolumeWatcher(const std::string& sink)
    : Folder_(MakeTempFolder("dormix-vol")), DataFile_(Folder_ + "/volume.txt"),
      Child_({DORMIX_PULSE_PROBE, "watch", sink, DataFile_}, "ready") {}

namespace {
// The samples a watch file holds so far, one "<ns> <mute> <volumes...>" a line.
std::vector<VolumeSample> ReadVolumeSamples(const std::string& path) {
    std::vector<VolumeSample> samples;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        VolumeSample s{};
        int muted = 0;
        // Fields that are missing or do not parse stay zero: TimeNs 0, Muted false, no channels.
        fields >> s.TimeNs >> muted;
        s.Muted = muted != 0;
        std::uint32_t v = 0;
        while (fields >> v) {
            s.Channels.push_back(v);
        }
        samples.push_back(std::move(s));
    }
    return samples;
}
} // namespace

bool VolumeWatcher::AwaitLatest(const std::function<bool(const VolumeSample&)>& done,
                                int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto samples = ReadVolumeSamples(DataFile_);
        // Only the newest line is judged, every 10 ms; a match in an earlier line that a later
        // sample already followed does not count.
        if (!samples.empty() && done(samples.back())) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<VolumeSample> VolumeWatcher::Stop() {
    // Every sample in file order, read after the helper ended; the folder goes with it.
    Child_.Stop();
    auto samples = ReadVolumeSamples(DataFile_);
    std::filesystem::remove_all(Folder_);
    return samples;
}

std::optional<std::string> StreamSeen::Prop(const std::string& key) const {
    // The first property with that name, by linear search; nullopt when there is none.
    for (const auto& [name, value] : Props) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

StreamWatcher::StreamWatcher()
    : Folder_(MakeTempFolder("dormix-streams")), DataFile_(Folder_ + "/streams.txt"),
      Child_({DORMIX_PULSE_PROBE, "streams", DataFile_}, "ready") {}

std::vector<StreamSeen> StreamWatcher::Stop() {
    Child_.Stop();
    // Blocks of "index=", "sink=", then properties; a later block of the same
    // stream replaces the earlier one.
    std::vector<std::pair<std::string, StreamSeen>> streams;
    std::ifstream in(DataFile_);
    std::string line, index;
    std::optional<StreamSeen> current;
    // finish files the open block under its index, replacing an earlier block of that index in
    // place, so streams keep their first-seen order.
    const auto finish = [&] {
        if (!current) {
            return;
        }
        auto same = std::find_if(streams.begin(), streams.end(),
                                 [&](const auto& s) { return s.first == index; });
        if (same != streams.end()) {
            same->second = std::move(*current);
        } else {
            streams.emplace_back(index, std::move(*current));
        }
        current.reset();
    };
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // An empty line, or one without '=', ends the open block.
        if (line.empty() || eq == std::string::npos) {
            finish();
            continue;
        }
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // An index line opens a block only when none is open; inside a block it becomes a
        // property.
        if (key == "index" && !current) {
            index = value;
            current = StreamSeen{};
        } else if (key == "sink" && current && current->Sink.empty()) {
            current->Sink = value;
        } else if (current) {
            // Trailing spaces leave the key and the value is cut to what lies between its first
            // and last double quote: key "media.name " and value " \"Alarm\"" give media.name and
            // Alarm. A value without two quotes stays as it is.
            while (!key.empty() && key.back() == ' ') {
                key.pop_back();
            }
            const auto first = value.find('"'), last = value.rfind('"');
            if (first != std::string::npos && last > first) {
                value = value.substr(first + 1, last - first - 1);
            }
            current->Props.emplace_back(key, value);
        }
    }
    // The last block may end without a blank line.
    finish();
    std::filesystem::remove_all(Folder_);
    std::vector<StreamSeen> result;
    for (auto& [ignored, stream] : streams) {
        result.push_back(std::move(stream));
    }
    return result;
}

ChildProcess MoveStreamsLater(const std::string& application, const std::string& sink,
                              int delayMs) {
    // The helper keeps running in the returned ChildProcess, whose destruction stops it.
    return ChildProcess({DORMIX_PULSE_PROBE, "move", application, sink, std::to_string(delayMs)},
                        "ready");
}

ChildProcess SetSinkVolumeWhilePlaying(const std::string& sink,
                                       const std::vector<std::uint32_t>& volume) {
    // One argument per channel value after the sink name.
    std::vector<std::string> argv = {DORMIX_PULSE_PROBE, "set-volume", sink};
    for (auto v : volume) {
        argv.push_back(std::to_string(v));
    }
    return ChildProcess(argv, "ready");
}

ChildProcess SignalLater(pid_t pid, int signal, int delayMs) {
    // The helper keeps running in the returned ChildProcess, whose destruction stops it.
    return ChildProcess({DORMIX_PULSE_PROBE, "signal", std::to_string(pid), std::to_string(signal),
                         std::to_string(delayMs)},
                        "ready");
}

// ---- sound files ----

namespace {

// A sine of `seconds`, then `pause` seconds of silence.
void WriteTone(const std::string& path, double seconds, double pause, double frequency, int rate,
               int channels, double amplitude, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // A format of 0 selects 16-bit PCM WAV.
    info.format = format ? format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    // Rounded frame counts: a 1.5 s tone and a 0.5 s pause at 44100 Hz give 66150 + 22050 = 88200
    // frames.
    const auto tone = static_cast<sf_count_t>(std::llround(seconds * rate));
    const auto frames = tone + static_cast<sf_count_t>(std::llround(pause * rate));
    std::vector<float> chunk;
    constexpr sf_count_t kChunk = 8192;
    // Written in blocks of 8192 frames; t comes from the absolute frame, so the sine runs on
    // across blocks without a seam.
    for (sf_count_t start = 0; start < frames; start += kChunk) {
        const sf_count_t n = std::min(kChunk, frames - start);
        chunk.assign(static_cast<std::size_t>(n * channels), 0.0f);
        for (sf_count_t f = 0; f < n; ++f) {
            const double t = static_cast<double>(start + f) / rate;
            // Frames past tone stay silent, and every channel gets the same value.
            const auto v = start + f < tone
                               ? static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * t))
                               : 0.0f;
            for (int c = 0; c < channels; ++c) {
                chunk[static_cast<std::size_t>(f * channels + c)] = v;
            }
        }
        sf_writef_float(file, chunk.data(), n);
    }
    sf_close(file);
}

} // namespace

void WriteSine(const std::string& path, double seconds, double frequency, int rate, int channels,
               double amplitude, int format) {
    // The same tone with no silence after it.
    WriteTone(path, seconds, 0, frequency, rate, channels, amplitude, format);
}

void WriteBeep(const std::string& path, double seconds, double pause, double frequency) {
    // Mono at 44100 Hz, amplitude 0.5, as 16-bit WAV.
    WriteTone(path, seconds, pause, frequency, 44100, 1, 0.5, 0);
}

} // namespace dormix::test
