// One alarm's sound on a thread of its own, so that the thread that started it
// stays free to keep the program's windows alive; the sound can be stopped
// from that thread at any moment.
#pragma once

#include "Alarms.h"
#include "AudioSettings.h"
#include "Playback.h"

#include <atomic>
#include <functional>
#include <thread>

namespace dormix {

class ForcedDeviceJournal;

// How an alarm's sound rings under the settings: growing from silence over
// FadeInSeconds, and with RepeatSound played again and again for at most
// RepeatMinutes; stopped through `stop`, `started` told of its first samples.
PlayControl RingingControl(const TAudioSettings& settings, std::stop_token stop,
                           std::function<void()> started);

class SoundThread {
public:
    // Called on the sound's thread: when its first samples go out, and once
    // when it has ended (the device put back as it was), with how it ended.
    struct Listener {
        std::function<void()> Started;
        std::function<void(PlayOutcome)> Finished;
    };

    // Starts playing the alarm's sound (a copy of the alarm and the settings:
    // the thread never reaches the caller's data) as PlayAlarm does, faded in
    // and repeated as the settings say (RingingControl), a forced device
    // recorded in the journal when there is one (used on the sound's thread;
    // it must outlive this object). A forced device is put back once, after
    // the last repetition.
    SoundThread(const TAudioSettings& settings, const TAlarm& alarm, Listener listener,
                ForcedDeviceJournal* journal = nullptr);
    // Stops the sound and waits for the thread.
    ~SoundThread();
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // Cuts this sound off: it falls silent at once, the device's volume and
    // mute go back as after a played sound, then Finished is called. Other
    // sounds are not touched. Safe from any thread, any number of times.
    void Stop() noexcept;
    // The sound has ended and Finished has been called.
    bool Finished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // How it ended (Played or Ceiling: nobody stopped it); meaningful once
    // Finished().
    PlayOutcome Outcome() const noexcept { return outcome_; }

private:
    void Run(std::stop_token stop, TAudioSettings settings, TAlarm alarm, Listener listener);

    ForcedDeviceJournal* journal_;
    std::atomic<bool> finished_{false};
    PlayOutcome outcome_ = PlayOutcome::Stopped;
    std::jthread thread_; // last: started when everything else exists
};

} // namespace dormix
