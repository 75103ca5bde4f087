#include "SoundThread.h"

#include "Playback.h"

#include <utility>

namespace dormix {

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
    outcome_ = PlayAlarm(settings, alarm, PlayControl{std::move(stop), listener.Started}, journal_);
    finished_.store(true, std::memory_order_release);
    if (listener.Finished) {
        listener.Finished(outcome_);
    }
}

} // namespace dormix
