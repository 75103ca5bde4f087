// play_sound_probe <file>: plays a sound file on device 0 and exits 0 when it
// was played, 1 otherwise. Lets a test watch the playback's system calls.
#include "WaveOut.h"

int main(int argc, char** argv) {
    return argc == 2 && dormix::PlaySoundOnDevice(argv[1], 0) ? 0 : 1;
}
