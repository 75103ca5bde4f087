// An alarm's sound while the program stays alive: the sound plays on its own
// thread (dormix::SoundThread) and the user-interface thread waits for its end
// in an event loop of its own that handles only what the desktop needs to see
// a live program and what ends the sound:
//
// - passed: the window system's messages (the window manager's ping and close
//   request, expose and repaint, focus and activation), the sound server's and
//   session bus's traffic (the tray icon drawn by a StatusNotifierItem host,
//   its menu and activation, the notification's buttons), posted calls and
//   Qt's own timers;
// - input (keys, mouse, wheel, touch) is dropped, not queued, except for the
//   windows PassesInput accepts (the tray icon's window and its menu); Escape
//   pressed in any other window of the program stops the sound.
//
// What the program's own timers and commands do meanwhile is for the caller
// to decide (Active() tells it a sound plays).
#pragma once

#include "Alarms.h"
#include "AudioSettings.h"
#include "SoundTypes.h"

#include <QObject>

#include <functional>
#include <memory>

namespace dormix {
class ForcedDeviceJournal;
class SoundThread;
} // namespace dormix

class TRinging : public QObject {
    Q_OBJECT

public:
    explicit TRinging(QObject* parent = nullptr);
    ~TRinging() override;

    // Whether input for a top-level window passes while a sound plays.
    std::function<bool(const QWidget* window)> PassesInput;
    // Where a forced device is recorded while a sound holds it; none when null.
    dormix::ForcedDeviceJournal* Journal = nullptr;

    // Plays the alarm's sound with these settings and returns once it has
    // ended or was stopped, the device put back. Started and Ended are emitted
    // meanwhile. A call while a sound plays plays nothing (Stopped).
    dormix::PlayOutcome Ring(const dormix::TAudioSettings& settings, const dormix::TAlarm& alarm);
    // Stops the sound that plays; nothing when none does.
    void Stop();
    // A sound plays (Ring has not returned).
    bool Active() const { return sound_ != nullptr; }

signals:
    // The sound's first samples went out.
    void Started();
    // The sound has ended (played to its end, stopped, or could not play).
    void Ended(dormix::PlayOutcome outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<dormix::SoundThread> sound_;
    unsigned serial_ = 0;
};
