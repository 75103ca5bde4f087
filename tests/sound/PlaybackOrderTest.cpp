// The order of PlayAlarm's steps when the device misbehaves: failures that a
// working sound server cannot be made to produce on cue; and where the record
// of a forced device is written and removed among them.
#include "Playback.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace dormix;

namespace {

// Each value but None makes exactly one fake call fail or throw. SecondOpenFails hits OpenSink,
// which reopens the device by the sink name held in the saved state.
enum class Fault { None, OpenFails, ReadFails, StateFails, SetThrows, PlayThrows, SecondOpenFails };

// The fake server's default output: device 1 of two.
constexpr std::int32_t kDefaultDevice = 1;

// All the fakes share this record. Each call appends its entry to Calls before it fails, so a
// failing step still appears in the list, and tests compare the whole list against the expected
// one.
struct Journal {
    std::vector<std::string> Calls;
    int Opens = 0;
    // The device's mute switch as the fake server shows it.
    bool Muted = true;
};

// The lambdas capture the journal by reference, so it must outlive the returned api. The fault is
// captured by value and fixed for the whole run.
detail::WaveApi FakeApi(Journal& journal, Fault fault) {
    detail::WaveApi api;
    // Devices 0 and 1 stay as they are; any other number goes to device 1. For example, -1 (the
    // wave mapper) and 5 both resolve to 1, so those cases expect "open 1" and "play a.wav on 1".
    api.Resolve = [&journal](std::int32_t device) {
        journal.Calls.push_back("resolve " + std::to_string(device));
        return device >= 0 && device < 2 ? device : kDefaultDevice;
    };
    // The saved state always names sink "s0" and takes its mute flag from the journal. Its first
    // channel, 98304, is the value the record cases show as "at 98304".
    api.SaveState = [&journal, fault](const HWAVEOUT&, WaveOutDeviceState* state) -> MMRESULT {
        journal.Calls.push_back("save");
        if (fault == Fault::StateFails) {
            return MMSYSERR_NODRIVER;
        }
        *state = {{98304, 1234, 40000, 40001, 0, 65536}, {1, 2, 5, 6, 3, 7}, journal.Muted, "s0"};
        return MMSYSERR_NOERROR;
    };
    api.SetMute = [&journal](const HWAVEOUT&, bool mute) -> MMRESULT {
        journal.Calls.push_back(mute ? "mute" : "unmute");
        return MMSYSERR_NOERROR;
    };
    // Logs a bare "restore" only for exactly the saved state with Muted set. Otherwise it logs the
    // first channel. So with Muted false, a put-back of the fresh state logs "restore 98304", and
    // one of an older record logs "restore 52000".
    api.RestoreState = [&journal](const HWAVEOUT&, const WaveOutDeviceState& state) -> MMRESULT {
        const bool exact =
            state.Volume == std::vector<std::uint32_t>{98304, 1234, 40000, 40001, 0, 65536} &&
            state.Positions == std::vector<std::int32_t>{1, 2, 5, 6, 3, 7} && state.Muted;
        journal.Calls.push_back(exact ? "restore" : "restore " + std::to_string(state.Volume[0]));
        return MMSYSERR_NOERROR;
    };
    // Unless a non-null format is all zero and callback, instance and flags are zero too, the
    // entry gets " (not zero)". This means every expected "open N" also checks that the device is
    // opened with a zeroed format.
    api.Open = [&journal, fault](HWAVEOUT*, std::int32_t device, const WAVEFORMATEX* format,
                                 std::uintptr_t callback, std::uintptr_t instance,
                                 std::uint32_t flags) -> MMRESULT {
        ++journal.Opens;
        const bool zero = format && format->wFormatTag == 0 && format->nChannels == 0 &&
                          format->nSamplesPerSec == 0 && format->nAvgBytesPerSec == 0 &&
                          format->nBlockAlign == 0 && format->wBitsPerSample == 0 &&
                          format->cbSize == 0 && callback == 0 && instance == 0 && flags == 0;
        journal.Calls.push_back("open " + std::to_string(device) + (zero ? "" : " (not zero)"));
        // After this failure the expected lists go straight to play, with no save or set.
        return fault == Fault::OpenFails ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
    };
    // If this fails, the expected lists end here: no restore is written and no other device is
    // opened.
    api.OpenSink = [&journal, fault](HWAVEOUT*, const std::string& sink) -> MMRESULT {
        journal.Calls.push_back("open " + sink);
        return fault == Fault::SecondOpenFails ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
    };
    // 0x12345678 is the volume the device shows as forced. stillForced uses it as its Override.
    api.GetVolume = [&journal, fault](const HWAVEOUT&, std::uint32_t* volume) -> MMRESULT {
        journal.Calls.push_back("get");
        if (fault == Fault::ReadFails) {
            return MMSYSERR_NODRIVER;
        }
        *volume = 0x12345678;
        return MMSYSERR_NOERROR;
    };
    api.SetVolume = [&journal, fault](const HWAVEOUT&, std::uint32_t volume) -> MMRESULT {
        char text[32];
        std::snprintf(text, sizeof text, "set %08X", volume);
        journal.Calls.push_back(text);
        // Only a write that differs from the read value throws. The override write throws; a write
        // of 0x12345678 would not.
        if (fault == Fault::SetThrows && volume != 0x12345678) {
            throw std::runtime_error("volume");
        }
        return MMSYSERR_NOERROR;
    };
    api.Play = [&journal, fault](const char* path,
                                 std::optional<std::int32_t> device) -> PlayOutcome {
        // " on N" appears only when a device is passed. With the override off, the expected list
        // is just "play a.wav".
        journal.Calls.push_back("play " + std::string(path) +
                                (device ? " on " + std::to_string(*device) : ""));
        if (fault == Fault::PlayThrows) {
            throw std::runtime_error("play");
        }
        return PlayOutcome::Played;
    };
    return api;
}

} // namespace

TEST(PlayAlarmOrder, StepsAndWhatIsLeftWhenADeviceStepFails) {
    struct Case {
        const char* What;
        TAudioSettings Settings;
        Fault Injected;
        std::vector<std::string> Calls;
    };
    // Settings read as device, volume, override switch. The volume is written as volume times
    // 0x01000100, so 25 gives "set 19001900".
    const Case cases[] = {
        {"override off: the volume is not touched, the server routes the sound",
         {1, 25, false},
         Fault::None,
         {"play a.wav"}},
        {"override off with the wave mapper", {-1, 25, false}, Fault::None, {"play a.wav"}},
        {"override on",
         {1, 25, true},
         Fault::None,
         {"resolve 1", "open 1", "get", "save", "set 19001900", "unmute", "play a.wav on 1",
          "open s0", "restore"}},
        {"wave mapper: the default device, looked up once for all three steps",
         {-1, 255, true},
         Fault::None,
         {"resolve -1", "open 1", "get", "save", "set FF00FF00", "unmute", "play a.wav on 1",
          "open s0", "restore"}},
        {"a number that names no device: the default device too",
         {5, 25, true},
         Fault::None,
         {"resolve 5", "open 1", "get", "save", "set 19001900", "unmute", "play a.wav on 1",
          "open s0", "restore"}},
        {"device cannot be opened: nothing made up is written",
         {0, 25, true},
         Fault::OpenFails,
         {"resolve 0", "open 0", "play a.wav on 0"}},
        {"volume cannot be read: neither forced nor written back",
         {0, 25, true},
         Fault::ReadFails,
         {"resolve 0", "open 0", "get", "play a.wav on 0"}},
        {"state cannot be read: neither forced nor written back",
         {0, 25, true},
         Fault::StateFails,
         {"resolve 0", "open 0", "get", "save", "play a.wav on 0"}},
        {"the override call fails: the alarm still sounds and the state goes back",
         {0, 25, true},
         Fault::SetThrows,
         {"resolve 0", "open 0", "get", "save", "set 19001900", "play a.wav on 0", "open s0",
          "restore"}},
        {"playback fails: the state is put back",
         {0, 0, true},
         Fault::PlayThrows,
         {"resolve 0", "open 0", "get", "save", "set 00000000", "unmute", "play a.wav on 0",
          "open s0", "restore"}},
        {"the sink is gone by the end: nothing written, no other device touched",
         {0, 25, true},
         Fault::SecondOpenFails,
         {"resolve 0", "open 0", "get", "save", "set 19001900", "unmute", "play a.wav on 0",
          "open s0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Journal journal;
        TAlarm alarm;
        alarm.SoundFile = "a.wav";
        // The outcome is ignored; only the order of the calls is checked.
        detail::PlayAlarmWith(FakeApi(journal, c.Injected), c.Settings, alarm);
        EXPECT_EQ(journal.Calls, c.Calls);
    }
}

// The record of a forced device, in the same list of calls; an older record
// of the device when given.
class RecordingJournal : public ForcedDeviceJournal {
public:
    // Writes into the same journal as the device fakes, so record calls are checked in their place
    // among the device steps. Pending returns the given older record for any sink.
    RecordingJournal(Journal& journal, std::optional<ForcedDevice> older)
        : journal_(journal), older_(std::move(older)) {}
    std::optional<ForcedDevice> Pending(const std::string& sink) override {
        journal_.Calls.push_back("pending " + sink);
        return older_;
    }
    // Logs the override in hex, the sink and the first volume channel. at(0) throws on an empty
    // volume list.
    void Record(const ForcedDevice& device) override {
        char text[64];
        std::snprintf(text, sizeof text, "record %08X of %s at %u", device.Override,
                      device.Before.Sink.c_str(), device.Before.Volume.at(0));
        journal_.Calls.push_back(text);
    }
    void Remove(const std::string& sink) override { journal_.Calls.push_back("remove " + sink); }
    void Release(const std::string& sink) override { journal_.Calls.push_back("release " + sink); }

private:
    Journal& journal_;
    std::optional<ForcedDevice> older_;
};

TEST(PlayAlarmOrder, AForcedDeviceIsRecordedBeforeItIsForcedAndTheRecordGoesOnceItIsBack) {
    // Forced by an earlier sound that could not put it back: 0x12345678 is
    // what the fake device shows.
    const ForcedDevice stillForced{{{52000, 52000}, {1, 2}, false, "s0"}, 0x12345678};
    // Its override 0x80008000 differs from the 0x12345678 the device reads, so the device has been
    // set otherwise since. The expected list therefore removes the older record before recording
    // the freshly saved 98304.
    const ForcedDevice setSince{{{52000, 52000}, {1, 2}, false, "s0"}, 0x80008000};
    struct Case {
        const char* What;
        Fault Injected;
        // This decides the saved state's mute flag. With false, the RestoreState fake logs a
        // volume instead of the bare "restore".
        bool Muted;
        std::optional<ForcedDevice> Older;
        std::vector<std::string> Calls;
    };
    const Case cases[] = {
        {"recorded before the override, removed after the restore",
         Fault::None,
         true,
         std::nullopt,
         {"resolve 0", "open 0", "get", "save", "pending s0", "record 19001900 of s0 at 98304",
          "set 19001900", "unmute", "play a.wav on 0", "open s0", "restore", "remove s0"}},
        {"state cannot be read: nothing to record",
         Fault::StateFails,
         true,
         std::nullopt,
         {"resolve 0", "open 0", "get", "save", "play a.wav on 0"}},
        {"not put back: the record stays for a later put-back",
         Fault::SecondOpenFails,
         true,
         std::nullopt,
         {"resolve 0", "open 0", "get", "save", "pending s0", "record 19001900 of s0 at 98304",
          "set 19001900", "unmute", "play a.wav on 0", "open s0", "release s0"}},
        {"still forced from before: the older record's own state is kept and put back",
         Fault::None,
         false,
         stillForced,
         {"resolve 0", "open 0", "get", "save", "pending s0", "record 19001900 of s0 at 52000",
          "set 19001900", "unmute", "play a.wav on 0", "open s0", "restore 52000", "remove s0"}},
        {"set otherwise since the older record: that state is the device's own now",
         Fault::None,
         false,
         setSince,
         {"resolve 0", "open 0", "get", "save", "pending s0", "remove s0",
          "record 19001900 of s0 at 98304", "set 19001900", "unmute", "play a.wav on 0", "open s0",
          "restore 98304", "remove s0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Journal journal;
        journal.Muted = c.Muted;
        RecordingJournal record(journal, c.Older);
        detail::WaveApi api = FakeApi(journal, c.Injected);
        // Without a journal, as in the test above, no pending, record, remove or release entries
        // appear.
        api.Journal = &record;
        TAlarm alarm;
        alarm.SoundFile = "a.wav";
        detail::PlayAlarmWith(api, {0, 25, true}, alarm);
        EXPECT_EQ(journal.Calls, c.Calls);
    }
}

// Multiplication in 32 bits puts volume times 256 in each 16-bit half. For example, -1 wraps to
// 0xFEFFFF00, and 256 gives 0x0100010000 truncated to 0x00010000.
TEST(PlayAlarmOrder, OverrideVolumeIsVolumeTimes0x01000100In32Bits) {
    struct Case {
        std::int16_t Volume;
        std::uint32_t Expected;
    };
    const Case cases[] = {{0, 0x00000000},   {1, 0x01000100},  {25, 0x19001900}, {128, 0x80008000},
                          {255, 0xFF00FF00}, {-1, 0xFEFFFF00}, {256, 0x00010000}};
    for (const Case& c : cases) {
        EXPECT_EQ(OverrideVolume(c.Volume), c.Expected) << c.Volume;
    }
    // Per channel: 25 -> 6400, 255 -> 65280.
    EXPECT_EQ(OverrideVolume(25) & 0xFFFF, 6400u);
    // The high half carries the same per-channel value as the low half: 25 times 256 is 6400.
    EXPECT_EQ(OverrideVolume(25) >> 16, 6400u);
    EXPECT_EQ(OverrideVolume(255) & 0xFFFF, 65280u);
    EXPECT_EQ(OverrideVolume(255) >> 16, 65280u);
}
