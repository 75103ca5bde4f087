// The sink watch: a libpulse main loop that is never run by itself. Each
// dispatch prepares it, polls its descriptors without waiting (the owner
// waited for them already), dispatches what is ready and hands back what the
// next poll would have waited for.
#include "SinkLevels.h"
#include "WaveOut.h"

#include <poll.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dormix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(5);
// Rounds of one dispatch: enough for every callback that is ready to run;
// bounds a dispatch however busy the connection is.
constexpr int kMostRounds = 64;

} // namespace

struct SinkWatch;

namespace {

// One device being put back: read, then (when it shows the override) its
// volume and its mute written back, each confirmed by the server. Answered
// once the read has ended and no write is waiting.
struct PutBackJob {
    SinkWatch* Watch = nullptr;
    WaveOutDeviceState Before;
    std::uint32_t Forced = 0;
    bool Reading = true;
    bool Seen = false;
    int WritesLeft = 0;
    bool WriteFailed = false;
    std::optional<PutBackOutcome> Outcome;
};

} // namespace

struct SinkWatch {
    pa_mainloop* Loop = pa_mainloop_new();
    pa_context* Context = nullptr;
    bool Lost = false;
    Clock::time_point NextTry = Clock::now();
    Clock::duration Retry = kFirstRetry;
    SinkWatchNews News;
    std::vector<pollfd> Polled;
    int PollTimeout = -1;
    std::list<PutBackJob> Jobs;
    // When the connection was made, and when each output the server made
    // since (by its number) showed: until kSettlingTime has passed, the
    // server may still be setting it as it kept it.
    Clock::time_point ConnectedAt;
    std::map<std::uint32_t, Clock::time_point> Made;

    ~SinkWatch() {
        DropContext();
        if (Loop != nullptr)
            pa_mainloop_free(Loop);
    }

    void Answer(const PutBackJob& job, PutBackOutcome outcome) {
        News.Answers.emplace_back(job.Before.Sink, outcome);
        Jobs.remove_if([&job](const PutBackJob& j) { return &j == &job; });
    }

    void DropContext() {
        if (Context == nullptr)
            return;
        pa_context_set_state_callback(Context, nullptr, nullptr);
        pa_context_set_subscribe_callback(Context, nullptr, nullptr);
        pa_context_disconnect(Context);
        pa_context_unref(Context);
        Context = nullptr;
        Made.clear(); // a new server numbers its outputs afresh
        // Requests in flight are cancelled with the connection.
        for (const PutBackJob& job : Jobs)
            News.Answers.emplace_back(job.Before.Sink, PutBackOutcome::Failed);
        Jobs.clear();
        NextTry = Clock::now() + Retry;
        Retry = std::min<Clock::duration>(Retry * 2, kLongestRetry);
    }

    void Connect();
    void Ready();

    void Shown(std::uint32_t index) {
        const auto now = Clock::now();
        std::erase_if(Made, [now](const auto& made) { return now - made.second >= kSettlingTime; });
        Made[index] = now;
    }

    bool Settling(std::uint32_t index) const {
        const auto now = Clock::now();
        const auto made = Made.find(index);
        return now - ConnectedAt < kSettlingTime ||
               (made != Made.end() && now - made->second < kSettlingTime);
    }
};

namespace {

void SinkAppeared(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol == 0 && info != nullptr && info->name != nullptr)
        static_cast<SinkWatch*>(userdata)->News.Appeared.emplace_back(info->name);
}

void SinkChanged(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol == 0 && info != nullptr && info->name != nullptr)
        static_cast<SinkWatch*>(userdata)->News.Changed.emplace_back(info->name);
}

void SinkEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
               void* userdata) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK)
        return;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        return;
    // Noted before any later answer about it is read: those come after this
    // on the connection.
    if (kind == PA_SUBSCRIPTION_EVENT_NEW)
        static_cast<SinkWatch*>(userdata)->Shown(index);
    pa_operation* op = pa_context_get_sink_info_by_index(
        context, index, kind == PA_SUBSCRIPTION_EVENT_NEW ? SinkAppeared : SinkChanged, userdata);
    if (op != nullptr)
        pa_operation_unref(op);
}

void StateChanged(pa_context* context, void* userdata) {
    auto* watch = static_cast<SinkWatch*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        watch->Ready();
    else if (!PA_CONTEXT_IS_GOOD(state))
        watch->Lost = true; // dropped after the dispatch, outside the context's own call
}

int PollNow(pollfd* fds, unsigned long count, int timeout, void* userdata) {
    auto* watch = static_cast<SinkWatch*>(userdata);
    watch->Polled.assign(fds, fds + count);
    watch->PollTimeout = timeout;
    return ::poll(fds, count, 0);
}

void Finish(PutBackJob& job) {
    if (!job.Reading && job.WritesLeft == 0 && job.Outcome)
        job.Watch->Answer(job, *job.Outcome);
}

void WriteConfirmed(pa_context*, int success, void* userdata) {
    auto& job = *static_cast<PutBackJob*>(userdata);
    job.WriteFailed = job.WriteFailed || success == 0;
    if (--job.WritesLeft == 0)
        job.Outcome = job.WriteFailed ? PutBackOutcome::Failed : PutBackOutcome::PutBack;
    Finish(job);
}

// Sends the volume and then the mute back; both are sent even when one is
// refused.
void WriteBack(pa_context* context, PutBackJob& job, const pa_sink_info& info) {
    const auto volume = wave::SavedVolumeFor(job.Before, info.channel_map);
    if (!volume) {
        job.Outcome = PutBackOutcome::Failed;
        return;
    }
    const char* sink = job.Before.Sink.c_str();
    pa_operation* ops[] = {
        pa_context_set_sink_volume_by_name(context, sink, &*volume, WriteConfirmed, &job),
        pa_context_set_sink_mute_by_name(context, sink, job.Before.Muted, WriteConfirmed, &job)};
    for (pa_operation* op : ops) {
        if (op != nullptr) {
            ++job.WritesLeft;
            pa_operation_unref(op);
        } else {
            job.WriteFailed = true;
        }
    }
    if (job.WritesLeft == 0)
        job.Outcome = PutBackOutcome::Failed;
}

void SinkRead(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& job = *static_cast<PutBackJob*>(userdata);
    if (eol == 0 && info != nullptr && !job.Seen) {
        job.Seen = true;
        const bool forced =
            !info->mute && job.Forced == wave::WaveVolumeOf(info->volume, info->channel_map);
        if (forced)
            WriteBack(context, job, *info);
        else if (job.Watch->Settling(info->index))
            job.Outcome = PutBackOutcome::Unsettled;
        else
            job.Outcome = PutBackOutcome::LeftAsSet;
        return;
    }
    if (eol == 0)
        return;
    job.Reading = false;
    if (!job.Seen) {
        // The list ended without the sink: absent, or the server failed.
        const bool absent = eol > 0 || pa_context_errno(context) == PA_ERR_NOENTITY;
        job.Outcome = absent ? PutBackOutcome::Absent : PutBackOutcome::Failed;
    }
    Finish(job);
}

} // namespace

void SinkWatch::Connect() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Dormix");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "dormix");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "dormix");
    Context = pa_context_new_with_proplist(pa_mainloop_get_api(Loop), "Dormix", props);
    pa_proplist_free(props);
    if (Context == nullptr) {
        NextTry = Clock::now() + Retry;
        return;
    }
    pa_context_set_state_callback(Context, StateChanged, this);
    if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        DropContext();
}

void SinkWatch::Ready() {
    Retry = kFirstRetry;
    ConnectedAt = Clock::now();
    News.Connected = true;
    pa_context_set_subscribe_callback(Context, SinkEvent, this);
    if (pa_operation* op =
            pa_context_subscribe(Context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
        pa_operation_unref(op);
}

void SinkWatchClose::operator()(SinkWatch* watch) const noexcept {
    delete watch;
}

SinkWatchPtr OpenSinkWatch() noexcept {
    try {
        SinkWatchPtr watch(new SinkWatch);
        if (watch->Loop == nullptr)
            return nullptr;
        pa_mainloop_set_poll_func(watch->Loop, PollNow, watch.get());
        return watch;
    } catch (...) {
        return nullptr;
    }
}

SinkWatchNews DispatchSinkWatch(SinkWatch& watch) noexcept {
    try {
        if (watch.Context == nullptr && Clock::now() >= watch.NextTry)
            watch.Connect();
        // Until a round dispatches nothing: its poll (never skipped then for
        // work already due) tells what to wait for.
        bool more = true;
        for (int round = 0; more && round < kMostRounds; ++round) {
            if (pa_mainloop_prepare(watch.Loop, -1) < 0 || pa_mainloop_poll(watch.Loop) < 0)
                break;
            const int dispatched = pa_mainloop_dispatch(watch.Loop);
            if (watch.Lost) {
                watch.Lost = false;
                watch.DropContext();
            }
            more = dispatched > 0;
        }
        SinkWatchNews news = std::exchange(watch.News, {});
        for (const pollfd& fd : watch.Polled)
            news.Waits.push_back({fd.fd, (fd.events & POLLIN) != 0, (fd.events & POLLOUT) != 0});
        // Cut short by the bound on rounds: the rest at once.
        news.TimeoutMs = more ? 0 : watch.PollTimeout;
        if (watch.Context == nullptr) {
            const auto untilTry = std::chrono::ceil<std::chrono::milliseconds>(
                std::max(watch.NextTry - Clock::now(), Clock::duration::zero()));
            const int tryMs = static_cast<int>(untilTry.count());
            news.TimeoutMs = news.TimeoutMs < 0 ? tryMs : std::min(news.TimeoutMs, tryMs);
        }
        return news;
    } catch (...) {
        return {};
    }
}

void PutBackOnWatch(SinkWatch& watch, const WaveOutDeviceState& before,
                    std::uint32_t forced) noexcept {
    try {
        PutBackJob& job = watch.Jobs.emplace_back();
        job.Watch = &watch;
        job.Before = before;
        job.Forced = forced;
        pa_operation* op = nullptr;
        if (watch.Context != nullptr && pa_context_get_state(watch.Context) == PA_CONTEXT_READY)
            op = pa_context_get_sink_info_by_name(watch.Context, before.Sink.c_str(), SinkRead,
                                                  &job);
        if (op != nullptr)
            pa_operation_unref(op);
        else
            watch.Answer(job, PutBackOutcome::Failed);
    } catch (...) {
    }
}

} // namespace dormix
