// dormix_pulse_probe: watches the sound server from its own process while the
// test process is busy playing a sound.
//
//   record <source> <file>        raw float32 stereo 44100 Hz into <file>, and
//                                 "<arrival ns> <frames so far>" per chunk into <file>.t
//   watch <sink> <file>           "<ns> <mute 0|1> <channel volumes...>" at start and
//                                 per change
//   streams <file>                per new or changed playback stream: "index=<n>",
//                                 "sink=<sink name>" and its properties, one
//                                 "key = \"value\"" a line, then ""
//   set-volume <sink> <v...>      once a playback stream plays on <sink>, sets the
//                                 sink's channel volumes (fails when none comes)
//   signal <pid> <signal> <ms>    sends a signal after <ms>
//   move <application> <sink> <ms> after <ms>, moves the playback streams of that
//                                 application.name to <sink>, as a mixer does, and
//                                 again while the move does not show
//
// Each prints "ready" once it is in place and runs until done or SIGTERM.
#include "Probes.h"
#include "PulseLoop.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace dormix::test;

namespace {

volatile sig_atomic_t gStop = 0;

void OnTerm(int) {
    gStop = 1;
}

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

int Record(const char* source, const std::string& path) {
    PulseLoop loop("dormix-probe-record");
    FILE* data = std::fopen(path.c_str(), "wb");
    FILE* times = std::fopen((path + ".t").c_str(), "w");
    if (!data || !times) {
        return 2;
    }
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 44100, 2};
    pa_stream* stream = pa_stream_new(loop.Context(), "probe", &sampleFormat, nullptr);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &sampleFormat));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_record(stream, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0 ||
        !loop.RunUntil([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; },
                       5000) ||
        pa_stream_get_state(stream) != PA_STREAM_READY) {
        return 3;
    }
    long long frames = 0;
    bool announced = false;
    while (!gStop) {
        if (!loop.Iterate(20)) {
            break;
        }
        const void* chunk = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &chunk, &bytes) == 0 &&
               bytes > 0) {
            const long long now = MonotonicNs();
            if (chunk) {
                std::fwrite(chunk, 1, bytes, data);
            } else {
                std::vector<char> zeros(bytes, 0);
                std::fwrite(zeros.data(), 1, bytes, data);
            }
            frames += static_cast<long long>(bytes / pa_frame_size(&sampleFormat));
            std::fprintf(times, "%lld %lld\n", now, frames);
            pa_stream_drop(stream);
        }
        // Ready once data flows, so nothing played after "ready" is missed.
        if (!announced && frames > 0) {
            announced = true;
            Ready();
        }
    }
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    std::fclose(data);
    std::fclose(times);
    return 0;
}

struct Watch {
    PulseLoop* Loop;
    std::string Sink;
    FILE* Out;
    uint32_t Index = PA_INVALID_INDEX;
    int Pending = 0;
    std::optional<pa_cvolume> Last;
    int LastMute = -1;
};

void QueryVolume(Watch& w) {
    ++w.Pending;
    pa_operation* op = pa_context_get_sink_info_by_name(
        w.Loop->Context(), w.Sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* w = static_cast<Watch*>(userdata);
            if (eol != 0 || !info) {
                if (eol != 0) {
                    --w->Pending;
                }
                return;
            }
            w->Index = info->index;
            // Sinks announce other changes too (state, latency): only a new
            // volume is a line.
            if (w->Last && pa_cvolume_equal(&*w->Last, &info->volume) &&
                w->LastMute == info->mute) {
                return;
            }
            w->Last = info->volume;
            w->LastMute = info->mute;
            std::fprintf(w->Out, "%lld %d", static_cast<long long>(MonotonicNs()), info->mute);
            for (unsigned i = 0; i < info->volume.channels; ++i) {
                std::fprintf(w->Out, " %u", info->volume.values[i]);
            }
            std::fprintf(w->Out, "\n");
            std::fflush(w->Out);
        },
        &w);
    if (op) {
        pa_operation_unref(op);
    }
}

int WatchVolume(const char* sink, const std::string& path) {
    PulseLoop loop("dormix-probe-watch");
    Watch w{&loop, sink, std::fopen(path.c_str(), "w"), PA_INVALID_INDEX, 0, std::nullopt, -1};
    if (!w.Out) {
        return 2;
    }
    pa_context_set_subscribe_callback(
        loop.Context(),
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
            auto* w = static_cast<Watch*>(userdata);
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK &&
                index == w->Index) {
                QueryVolume(*w);
            }
        },
        &w);
    loop.Wait(pa_context_subscribe(loop.Context(), PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr),
              "subscribe");
    QueryVolume(w);
    if (!loop.RunUntil([&w] { return w.Pending == 0; }, 5000) || w.Index == PA_INVALID_INDEX) {
        return 3;
    }
    Ready();
    while (!gStop && loop.Iterate(20)) {
    }
    // Let answers already asked for arrive.
    loop.RunUntil([&w] { return w.Pending == 0; }, 500);
    std::fclose(w.Out);
    return 0;
}

struct StreamLog {
    PulseLoop* Loop;
    FILE* Out;
};

void LogSinkInput(StreamLog& log, std::uint32_t index) {
    pa_operation* op = pa_context_get_sink_input_info(
        log.Loop->Context(), index,
        [](pa_context* c, const pa_sink_input_info* info, int eol, void* userdata) {
            if (eol != 0 || !info) {
                return;
            }
            auto* log = static_cast<StreamLog*>(userdata);
            // The sink's name is asked for separately; the line order is kept
            // by writing everything once it arrives.
            struct Pending {
                FILE* Out;
                std::uint32_t Index;
                std::string Props;
            };
            char* props = pa_proplist_to_string_sep(info->proplist, "\n");
            auto* pending = new Pending{log->Out, info->index, props ? props : ""};
            pa_xfree(props);
            pa_operation* sinkOp = pa_context_get_sink_info_by_index(
                c, info->sink,
                [](pa_context*, const pa_sink_info* sink, int eol, void* userdata) {
                    auto* p = static_cast<Pending*>(userdata);
                    if (eol == 0 && sink) {
                        std::fprintf(p->Out, "index=%u\nsink=%s\n%s\n\n", p->Index, sink->name,
                                     p->Props.c_str());
                        std::fflush(p->Out);
                    } else if (eol != 0) {
                        delete p;
                    }
                },
                pending);
            if (sinkOp) {
                pa_operation_unref(sinkOp);
            } else {
                delete pending;
            }
        },
        &log);
    if (op) {
        pa_operation_unref(op);
    }
}

int WatchStreams(const std::string& path) {
    PulseLoop loop("dormix-probe-streams");
    StreamLog log{&loop, std::fopen(path.c_str(), "w")};
    if (!log.Out) {
        return 2;
    }
    pa_context_set_subscribe_callback(
        loop.Context(),
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
            // A stream may be linked to its sink after it appears: changes count too.
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
                (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE) {
                LogSinkInput(*static_cast<StreamLog*>(userdata), index);
            }
        },
        &log);
    loop.Wait(
        pa_context_subscribe(loop.Context(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr),
        "subscribe");
    Ready();
    while (!gStop && loop.Iterate(20)) {
    }
    // Answers already on their way.
    for (int i = 0; i < 10 && loop.Iterate(20); ++i) {
    }
    std::fclose(log.Out);
    return 0;
}

// How long a probe waits for the stream it is to act on.
constexpr int kStreamWaitMs = 10000;

// The playback streams that match, as the server lists them now.
std::vector<std::uint32_t> Streams(PulseLoop& loop,
                                   const std::function<bool(const pa_sink_input_info&)>& match) {
    struct Found {
        const std::function<bool(const pa_sink_input_info&)>* Match;
        std::vector<std::uint32_t> Inputs;
    } found{&match, {}};
    loop.Wait(pa_context_get_sink_input_info_list(
                  loop.Context(),
                  [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                      auto* f = static_cast<Found*>(userdata);
                      if (eol == 0 && info && (*f->Match)(*info)) {
                          f->Inputs.push_back(info->index);
                      }
                  },
                  &found),
              "sink inputs");
    return found.Inputs;
}

// Polls until a matching playback stream exists; false when none came in time
// or on SIGTERM.
bool AwaitStream(PulseLoop& loop, const std::function<bool(const pa_sink_input_info&)>& match,
                 int waitMs = kStreamWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!gStop && std::chrono::steady_clock::now() < deadline) {
        if (!Streams(loop, match).empty()) {
            return true;
        }
        loop.Iterate(10);
    }
    return false;
}

std::uint32_t SinkIndex(PulseLoop& loop, const char* sink) {
    std::uint32_t index = PA_INVALID_INDEX;
    loop.Wait(pa_context_get_sink_info_by_name(
                  loop.Context(), sink,
                  [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                      if (eol == 0 && info) {
                          *static_cast<std::uint32_t*>(userdata) = info->index;
                      }
                  },
                  &index),
              "sink");
    return index;
}

std::function<bool(const pa_sink_input_info&)> OfApplication(const std::string& application) {
    return [application](const pa_sink_input_info& info) {
        const char* name = pa_proplist_gets(info.proplist, "application.name");
        return name && application == name;
    };
}

int SetVolume(const char* sink, char** values, int count) {
    PulseLoop loop("dormix-probe-set");
    pa_cvolume cv;
    pa_cvolume_init(&cv);
    cv.channels = static_cast<std::uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        cv.values[i] = static_cast<pa_volume_t>(std::strtoul(values[i], nullptr, 10));
    }
    const std::uint32_t index = SinkIndex(loop, sink);
    Ready();
    if (index == PA_INVALID_INDEX ||
        !AwaitStream(loop, [index](const pa_sink_input_info& i) { return i.sink == index; })) {
        return 1;
    }
    loop.Wait(pa_context_set_sink_volume_by_name(loop.Context(), sink, &cv, nullptr, nullptr),
              "set volume");
    return 0;
}

// How long a mixer's move may take to show before the person moves again.
constexpr int kMoveShowsMs = 1000;

int Move(const std::string& application, const char* sink, int delayMs) {
    PulseLoop loop("dormix-probe-move");
    const std::uint32_t target = SinkIndex(loop, sink);
    Ready();
    // The person moves the stream some time into the sound, counted from
    // when it shows in the mixer (on a busy machine it comes late).
    const auto ofApplication = OfApplication(application);
    if (target == PA_INVALID_INDEX || !AwaitStream(loop, ofApplication)) {
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // PipeWire's pulse service acknowledges a move before the move is made,
    // and on a loaded machine now and then it is never made (no target
    // reaches the session manager): a person who sees the stream stay where
    // it was moves it again, for as long as it plays.
    const auto moved = [&](const pa_sink_input_info& i) {
        return ofApplication(i) && i.sink == target;
    };
    while (!gStop) {
        const auto inputs = Streams(loop, ofApplication);
        if (inputs.empty()) {
            return 1;
        }
        for (std::uint32_t index : inputs) {
            loop.Wait(
                pa_context_move_sink_input_by_name(loop.Context(), index, sink, nullptr, nullptr),
                "move");
        }
        if (AwaitStream(loop, moved, kMoveShowsMs)) {
            return 0;
        }
    }
    return 1;
}

int Signal(pid_t pid, int sig, int delayMs) {
    Ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (gStop) {
        return 1;
    }
    return kill(pid, sig) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "record" && argc == 4) {
            return Record(argv[2], argv[3]);
        }
        if (command == "watch" && argc == 4) {
            return WatchVolume(argv[2], argv[3]);
        }
        if (command == "move" && argc == 5) {
            return Move(argv[2], argv[3], std::atoi(argv[4]));
        }
        if (command == "streams" && argc == 3) {
            return WatchStreams(argv[2]);
        }
        if (command == "set-volume" && argc >= 4) {
            return SetVolume(argv[2], argv + 3, argc - 3);
        }
        if (command == "signal" && argc == 5) {
            return Signal(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dormix_pulse_probe: %s\n", e.what());
        return 4;
    }
    std::fprintf(stderr, "usage: dormix_pulse_probe record|watch|set-volume|signal ...\n");
    return 1;
}
