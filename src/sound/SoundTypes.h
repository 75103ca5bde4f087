// What the sound layer tells the program about sounds and outputs, in its own
// terms: how a sound ended and which output devices there are. The windows and
// the program's parts use these, never the wave layer's types below.
#pragma once

#include <string>
#include <vector>

namespace dormix {

// How an alarm's sound ended.
enum class PlayOutcome {
    Played,   // to its last sample
    Stopped,  // cut off by a stop (PlayControl::Stop or InterruptSound)
    NoFile,   // no path, or no regular file that can be opened for reading there
    BadFile,  // a file the sound library cannot decode
    NoOutput, // no sound server, no such device, or the server gave up on it
    Ceiling,  // repeated until its repeat time had passed, then cut off
    NoModule, // the sound module is missing or of another build (SoundModuleFault)
};

// An output device as the options dialog offers it: entry i is device i.
struct OutputDevice {
    std::string Description; // the output's human name
    bool Default = false;    // the desktop's default output
};

// The output devices present now; empty when no sound server answers.
std::vector<OutputDevice> OutputDevices() noexcept;

// Why sounds cannot play at all ("Sound module missing: <path>", "Sound module
// belongs to another version: <path>"); empty when they can.
std::string SoundModuleFault();

// Loads what playing needs (the wave module) ahead of a sound that is about to
// come, so that its first samples do not wait for the load. Asks no sound
// server; the first call costs the load, later ones nothing.
void PrepareSound() noexcept;

} // namespace dormix
