/*
 * Plays one alarm's sound on a jthread of its own. The constructor copies the settings and the
 * alarm into that thread. Run plays them through PlayAlarm, with a PlayControl built by
 * RingingControl around the thread's stop token, then publishes the outcome and calls Finished.
 * Stop and the destructor only request a stop, which PlayAlarm watches; the jthread joins when it
 * is destroyed.
 */
#include "SoundThread.h"

#include "Playback.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace dormix {

PlayControl RingingControl(const TAudioSettings& settings, std::stop_token stop,
                           std::function<void()> started) {
    PlayControl control{std::move(stop), std::move(started)};
    // Settings outside their ranges are clamped, not refused; RepeatFor keeps its default when
    // RepeatSound is off.
    control.FadeIn = std::chrono::seconds(
        std::clamp(settings.FadeInSeconds, kFadeInSeconds.Min, kFadeInSeconds.Max));
    if (settings.RepeatSound) {
        control.RepeatFor = std::chrono::minutes(
            std::clamp(settings.RepeatMinutes, kRepeatMinutes.Min, kRepeatMinutes.Max));
    }
    return control;
}

// thread_ is declared last, so journal_ is set before Run can read it.
SoundThread::SoundThread(const TAudioSettings& settings, const TAlarm& alarm, Listener listener,
                         ForcedDeviceJournal* journal)
    : journal_(journal),
      thread_([this](std::stop_token stop, TAudioSettings s, TAlarm a,
                     Listener l) { Run(std::move(stop), s, std::move(a), std::move(l)); },
              settings, alarm, std::move(listener)) {}

SoundThread::~SoundThread() {
    Stop();
    // The jthread joins as it goes.
}

void SoundThread::Stop() noexcept {
    thread_.request_stop();
}

void SoundThread::Run(std::stop_token stop, TAudioSettings settings, TAlarm alarm,
                      Listener listener) {
    outcome_ = PlayAlarm(settings, alarm,
                         RingingControl(settings, std::move(stop), listener.Started), journal_);
    // This release store pairs with the acquire load in Finished(), so a reader who sees true also
    // sees outcome_.
    finished_.store(true, std::memory_order_release);
    if (listener.Finished) {
        listener.Finished(outcome_);
    }
}

} // namespace dormix
