// Synchronous sound-file playback on a private PulseAudio and a private
// PipeWire, proven by what the null sinks' monitors recorded.
#include "Probes.h"
#include "PulseServer.h"
#include "TestFiles.h"
#include "WaveOut.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace dormix;
using namespace dormix::test;

namespace {

constexpr std::uint32_t kFlags = SND_FILENAME | SND_NODEFAULT;
// Well above the noise floor of silence (exactly 0 on a null sink) and well
// below a 0.5-amplitude sine.
constexpr float kAudible = 0.01f;

class PlaySoundTest : public ::testing::TestWithParam<ServerKind> {
protected:
    // An interrupt lasts for the process: each test starts without one.
    void SetUp() override { ResetPlaybackInterrupt(); }
    // Writes a 0.5-amplitude sine into this test's folder and returns its path. The defaults give
    // one second-free mono tone at 44100 Hz, and format 0 is passed to WriteSine unchanged.
    std::string Sine(const std::string& name, double seconds, double frequency = 440,
                     int rate = 44100, int channels = 1, int format = 0) {
        const std::string path = Folder_.File(name);
        WriteSine(path, seconds, frequency, rate, channels, 0.5, format);
        return path;
    }
    // The tone was heard whole: its length and frequency. PipeWire here has
    // no real-time scheduling on a loaded machine and may drop or skip a graph
    // cycle (about 21 ms) now and then; there the length may be off by up to
    // three cycles.
    void ExpectTone(const Recording& r, double seconds, double frequency) const {
        // Audible bounds are sample indexes in the recording, so their difference over Rate is the
        // heard length. For example, 44100 samples at 44100 Hz is 1.0 s, which must lie within
        // 0.02 s on PulseAudio or 0.065 s on PipeWire (three 21 ms cycles). The frequency may be
        // off by 2%, so a 440 Hz tone passes between 431.2 and 448.8 Hz.
        const auto first = r.FirstAudible(kAudible);
        const auto end = r.EndOfAudible(kAudible);
        // An ASSERT here only leaves this helper; the calling test goes on, with the failure
        // already recorded.
        ASSERT_TRUE(first && end) << "nothing audible, peak " << r.Peak();
        EXPECT_NEAR(static_cast<double>(*end - *first) / r.Rate, seconds,
                    GetParam() == ServerKind::PipeWire ? 0.065 : 0.02);
        EXPECT_NEAR(r.Frequency(*first, *end), frequency, frequency * 0.02);
    }
    // gtest builds a new fixture for each test and each server kind, so every run writes its files
    // into its own folder and file names can repeat across tests.
    TempDir Folder_;
};

// Converts to double seconds so timings compare directly with the sound lengths given in seconds.
double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Plays and returns how long the call blocked.
template <typename Play> double Timed(Play play, bool expected) {
    // The steady clock cannot jump with wall-clock changes. The time is returned even when the
    // result check fails, so the test also reports how long the call took.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(play(), expected);
    return Seconds(std::chrono::steady_clock::now() - start);
}

} // namespace

// The call must block for at least the one-second sound and at most 0.3 s longer. The second
// sink's monitor must show a peak of exactly 0, the null sink's silence, so nothing leaked there.
TEST_P(PlaySoundTest, BlocksForTheSoundAndPlaysItOnTheDefaultSink) {
    PulseServer server(2, GetParam());
    const std::string file = Sine("one-second.wav", 1.0, 440);
    // Both recorders start before the call and stop after it returns, so the whole tone falls
    // inside what they captured.
    MonitorRecorder s0(server.MonitorName(0)), s1(server.MonitorName(1));
    const double blocked = Timed([&] { return PlaySoundA(file.c_str(), nullptr, kFlags); }, true);
    const Recording r0 = s0.Stop(), r1 = s1.Stop();
    EXPECT_GE(blocked, 1.0);
    EXPECT_LE(blocked, 1.3);
    ExpectTone(r0, 1.0, 440);
    EXPECT_EQ(r1.Peak(), 0.0f);
}

// Each case sets the default sink, then checks which monitor heard the tone.
TEST_P(PlaySoundTest, PlaysOnTheSinkTheDeviceNumberNames) {
    PulseServer server(2, GetParam());
    PulseClient client;
    const std::string file = Sine("tone.wav", 0.4, 660);
    struct Case {
        std::int32_t Device;
        std::size_t Sink;
        std::string DefaultSink;
    };
    // Traced by the table: device 1 goes to sink 1 even while s0 is the default. Device 0 stays on
    // sink 0 even while s1 is the default. WAVE_MAPPER, 2 and 9 follow the default sink, so
    // numbers past the two sinks land there.
    const Case cases[] = {
        {1, 1, "s0"}, {0, 0, "s0"},           {WAVE_MAPPER, 0, "s0"}, {2, 0, "s0"},
        {0, 0, "s1"}, {WAVE_MAPPER, 1, "s1"}, {9, 1, "s1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.Device) + ", default " + c.DefaultSink);
        client.SetDefaultSink(c.DefaultSink);
        MonitorRecorder s0(server.MonitorName(0)), s1(server.MonitorName(1));
        const double blocked =
            Timed([&] { return PlaySoundOnDevice(file.c_str(), c.Device); }, true);
        // Only two sinks exist, so 1 - c.Sink is the other one, and it must stay silent.
        const Recording recorded[] = {s0.Stop(), s1.Stop()};
        EXPECT_GE(blocked, 0.4);
        ExpectTone(recorded[c.Sink], 0.4, 660);
        EXPECT_EQ(recorded[1 - c.Sink].Peak(), 0.0f);
    }
    // PlaySoundA is the default device.
    client.SetDefaultSink("s1");
    // Fresh recorders, so the checks below see only the PlaySoundA call made with s1 as the
    // default.
    MonitorRecorder s0(server.MonitorName(0)), s1(server.MonitorName(1));
    EXPECT_TRUE(PlaySoundA(file.c_str(), nullptr, kFlags));
    const Recording r0 = s0.Stop(), r1 = s1.Stop();
    ExpectTone(r1, 0.4, 660);
    EXPECT_EQ(r0.Peak(), 0.0f);
}

TEST_P(PlaySoundTest, DecodesTheFormatsTheSoundLibraryReads) {
    PulseServer server(1, GetParam());
    struct Case {
        std::string Name;
        int Rate, Channels, Format;
    };
    // The cases vary rate (8 to 96 kHz), channel count and encoding. Each must still be heard as
    // 0.5 s of 500 Hz and block between 0.5 and 0.8 s.
    const Case cases[] = {
        {"pcm8.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"float.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"pcm24.flac", 96000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"vorbis.ogg", 44100, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"pcm16.aiff", 22050, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Sine(c.Name, 0.5, 500, c.Rate, c.Channels, c.Format);
        MonitorRecorder monitor(server.MonitorName(0));
        const double blocked =
            Timed([&] { return PlaySoundA(file.c_str(), nullptr, kFlags); }, true);
        const Recording r = monitor.Stop();
        EXPECT_GE(blocked, 0.5);
        EXPECT_LE(blocked, 0.8);
        ExpectTone(r, 0.5, 500);
    }
}

TEST_P(PlaySoundTest, PlaysTheShippedDefaultSound) {
    PulseServer server(1, GetParam());
    const std::string file = std::string(DORMIX_DATA_DIR) + "/Sounds/ding.wav";
    // libsndfile reads the shipped file's header to get the expected length. For example, 22050
    // frames at 44100 Hz is 0.5 s, so blocking must fall between 0.495 and 0.8 s. Only the peak is
    // checked, not a tone.
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    sf_close(f);
    const double length = static_cast<double>(info.frames) / info.samplerate;
    MonitorRecorder monitor(server.MonitorName(0));
    const double blocked = Timed([&] { return PlaySoundA(file.c_str(), nullptr, kFlags); }, true);
    const Recording r = monitor.Stop();
    EXPECT_GE(blocked, length - 0.005);
    EXPECT_LE(blocked, length + 0.3);
    EXPECT_GT(r.Peak(), kAudible);
}

TEST_P(PlaySoundTest, WhatCannotBePlayedReturnsAtOnceInSilence) {
    PulseServer server(1, GetParam());
    // Each input below exists but is not a playable sound. The missing path is never created.
    const std::string text = Folder_.File("notes.wav");
    std::ofstream(text) << "This is a text file, not a sound.\n";
    const std::string empty = Folder_.File("empty.wav");
    std::ofstream(empty).flush();
    const std::string good = Sine("good.wav", 0.5);
    const std::string pipe = Folder_.File("pipe.wav");
    // A FIFO with no writer would block a plain read-only open. The under-0.2 s limit proves
    // playback never waits on it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string What;
        const char* Path;
        std::uint32_t Flags;
    };
    const std::string missing = Folder_.File("missing.wav");
    const Case cases[] = {
        {"missing file", missing.c_str(), kFlags},
        {"empty path", "", kFlags},
        {"null path", nullptr, kFlags},
        {"text file named .wav", text.c_str(), kFlags},
        {"empty file", empty.c_str(), kFlags},
        {"a folder", Folder_.Path().c_str(), kFlags},
        {"a named pipe nobody writes to", pipe.c_str(), kFlags},
        {"a device", "/dev/zero", kFlags},
        {"no SND_FILENAME", good.c_str(), SND_NODEFAULT},
        {"asynchronous", good.c_str(), kFlags | SND_ASYNC},
    };
    MonitorRecorder monitor(server.MonitorName(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case must fail in under 0.2 s through both entry points.
        EXPECT_LT(Timed([&] { return PlaySoundA(c.Path, nullptr, c.Flags); }, false), 0.2);
        // PlaySoundOnDevice takes no flags, so the two flag-only cases pass a null path to it
        // instead, rather than the good file.
        EXPECT_LT(Timed([&] { return PlaySoundOnDevice(c.Flags == kFlags ? c.Path : nullptr, 0); },
                        false),
                  0.2);
    }
    // One monitor spans all the cases, so a peak of exactly 0 means none of them made any sound.
    EXPECT_EQ(monitor.Stop().Peak(), 0.0f);
}

// The file is written before the server stops. Both calls must fail in under the tone's own
// second, so neither waits out the sound. Device 1 names a second sink that this one-sink server
// lacks.
TEST_P(PlaySoundTest, WithoutAServerReturnsAtOnce) {
    PulseServer server(1, GetParam());
    const std::string file = Sine("tone.wav", 1.0);
    server.Stop();
    EXPECT_LT(Timed([&] { return PlaySoundA(file.c_str(), nullptr, kFlags); }, false), 1.0);
    EXPECT_LT(Timed([&] { return PlaySoundOnDevice(file.c_str(), 1); }, false), 1.0);
}

TEST_P(PlaySoundTest, AServerThatDiesMidSoundEndsThePlayback) {
    PulseServer server(1, GetParam());
    const std::string file = Sine("long.wav", 5.0);
    // The server is killed 500 ms into a 5 s sound. Blocking from 0.4 s up to 2.0 s shows the loss
    // ended playback instead of running to the file's end. The Stop call afterwards cleans up the
    // dead server.
    ChildProcess killer = SignalLater(server.Pid(), SIGKILL, 500);
    const double blocked = Timed([&] { return PlaySoundA(file.c_str(), nullptr, kFlags); }, false);
    EXPECT_GE(blocked, 0.4);
    EXPECT_LT(blocked, 2.0);
    server.Stop();
}

TEST_P(PlaySoundTest, StreamsInsteadOfLoadingTheWholeFile) {
    PulseServer server(1, GetParam());
    // 3 s of 8-channel float at 192 kHz: about 18 MB once decoded.
    const std::string file = Sine("big.wav", 3.0, 440, 192000, 8, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // ru_maxrss is the peak resident size, in kilobytes on Linux. The growth across the call is
    // compared with the decoded size: 192000 × 8 channels × 4 bytes × 3 s is about 18 MB, against
    // a limit of 6 MB.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_TRUE(PlaySoundA(file.c_str(), nullptr, kFlags));
    getrusage(RUSAGE_SELF, &after);
    const long grownKb = after.ru_maxrss - before.ru_maxrss;
    EXPECT_LT(grownKb, 6 * 1024) << "peak memory grew by " << grownKb << " kB";
}

TEST_P(PlaySoundTest,
       AnInterruptFromASignalHandlerCutsTheSoundShortAndLaterSoundsPlayWholeAfterAReset) {
    PulseServer server(1, GetParam());
    const std::string longSound = Sine("long.wav", 5.0, 440);
    MonitorRecorder monitor(server.MonitorName(0));
    std::int64_t fired = 0;
    {
        // The handler fires about 600 ms into the five-second sound, and the call must return
        // false. FiredNs records when it ran.
        SignalHandlerAfter handler(600, InterruptPlayback);
        EXPECT_FALSE(PlaySoundA(longSound.c_str(), nullptr, kFlags));
        fired = handler.FiredNs();
    }
    // The return time is taken on the same nanosecond scale as FiredNs, and their difference is
    // divided by 1e9 to give seconds.
    const std::int64_t returned = MonotonicNs();
    const Recording cut = monitor.Stop();
    ASSERT_NE(fired, 0) << "the handler never ran";
    // Returns soon after the handler (the latency figure is the benchmark's),
    // and what was heard stops long before the sound's own end.
    EXPECT_LT((returned - fired) / 1e9, 1.0);
    const auto first = cut.FirstAudible(kAudible), end = cut.EndOfAudible(kAudible);
    ASSERT_TRUE(first && end);
    // Less than 2 s heard out of 5 s shows the cut happened in the sound, not at its end.
    EXPECT_LT(static_cast<double>(*end - *first) / cut.Rate, 2.0);

    // Once reset, the next sound plays whole.
    ResetPlaybackInterrupt();
    const std::string tone = Sine("tone.wav", 0.4, 660);
    MonitorRecorder again(server.MonitorName(0));
    EXPECT_TRUE(PlaySoundOnDevice(tone.c_str(), 0));
    ExpectTone(again.Stop(), 0.4, 660);
}

// A signal that comes before a sound starts (between a caller's last check and
// its call) is not lost: that playback, and every later one, returns at once
// without a sound, until the interrupt is reset.
TEST_P(PlaySoundTest, AnInterruptBeforeThePlaybackStartsMakesItReturnAtOnce) {
    PulseServer server(1, GetParam());
    const std::string longSound = Sine("long.wav", 5.0, 440);
    {
        // The handler fires before any playback. The loop waits up to 200 × 10 ms = 2 s for it.
        SignalHandlerAfter handler(1, InterruptPlayback);
        for (int i = 0; i < 200 && handler.FiredNs() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(handler.FiredNs(), 0) << "the handler never ran";
    }
    struct Case {
        const char* Name;
        std::function<bool()> Play;
    };
    const Case cases[] = {
        {.Name = "PlaySoundA",
         .Play = [&] { return PlaySoundA(longSound.c_str(), nullptr, kFlags); }},
        {.Name = "PlaySoundOnDevice",
         .Play = [&] { return PlaySoundOnDevice(longSound.c_str(), 0); }},
    };
    // The interrupt persists, so each entry point in turn must return false in under 1 s, with
    // silence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MonitorRecorder monitor(server.MonitorName(0));
        const double blocked = Timed(c.Play, false);
        EXPECT_LT(blocked, 1.0) << "the five-second sound played";
        EXPECT_EQ(monitor.Stop().Peak(), 0.0f);
    }
    // Without this reset the fixture's next playback would also return at once, so the whole-tone
    // check proves the reset took effect.
    ResetPlaybackInterrupt();
    const std::string tone = Sine("tone.wav", 0.4, 660);
    MonitorRecorder again(server.MonitorName(0));
    EXPECT_TRUE(PlaySoundOnDevice(tone.c_str(), 0));
    ExpectTone(again.Stop(), 0.4, 660);
}

// The sound file is opened once, without blocking, and decoded from that
// descriptor: there is no check by name before it that a named pipe swapped
// in afterwards could get past. strace shows every call naming the file.
TEST(SoundFileOpen, OnceWithoutBlockingAndDecodedFromTheOpenFile) {
    // This test is not parameterized, so it uses the server kind that PulseServer picks by
    // default.
    PulseServer server(1);
    TempDir folder;
    const std::string wav = folder.File("tone.wav"), pipe = folder.File("pipe.wav");
    WriteSine(wav, 0.2, 440);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const std::string& Path;
        int Exit; // the probe's: 0 played, 1 not
    };
    // The real WAV must play (exit 0). The writerless FIFO must fail (exit 1) and not hang, which
    // the nonblocking open allows.
    for (const Case& c : {Case{wav, 0}, Case{pipe, 1}}) {
        SCOPED_TRACE(c.Path);
        const std::string log = folder.File("strace.log");
        // strace follows children (-f) and logs every listed path-taking call to the file. Any
        // stat, access or readlink of the path before the open would show up as an extra line.
        ChildProcess probe({"strace", "-f", "-qq", "-o", log, "-e",
                            "trace=open,openat,openat2,creat,stat,lstat,newfstatat,statx,access,"
                            "faccessat,faccessat2,readlink,truncate",
                            DORMIX_PLAY_SOUND_PROBE, c.Path});
        const auto status = probe.Wait(10000);
        ASSERT_TRUE(status) << "the probe hung";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.Exit) << *status;
        std::ifstream in(log);
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);) {
            // strace prints path arguments in quotes, so only calls naming this exact path match.
            if (line.find('"' + c.Path + '"') != std::string::npos) {
                calls.push_back(line);
            }
        }
        // Exactly one call names the file, and it must be an open that is read-only, nonblocking
        // and close-on-exec.
        ASSERT_EQ(calls.size(), 1u) << (calls.empty() ? "" : calls.back());
        for (const char* part : {"open", "O_RDONLY", "O_NONBLOCK", "O_CLOEXEC"}) {
            EXPECT_NE(calls[0].find(part), std::string::npos) << part << " in " << calls[0];
        }
    }
}

// Each PlaySoundTest runs once per server kind, and KindName puts that kind into the test's name.
INSTANTIATE_TEST_SUITE_P(Servers, PlaySoundTest, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });
