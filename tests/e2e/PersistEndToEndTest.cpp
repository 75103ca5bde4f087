// Nothing lost when the installed program dies: each change made as a user
// makes it is in the alarm file before a SIGKILL, exactly as "Exit" would have
// written it; an output forced by an alarm's sound when the SIGKILL came is
// put back at the next start (every channel, levels above 100 %, the mute
// switch), unless the person changed it in between, on PulseAudio and on
// PipeWire; a close after SIGTERM that fails leaves the program running with
// its alarms sounding; a kill during the write of a change leaves the old
// file or the new one whole; and on two monitors a window spread over both is
// written back by "Exit" as it was stored.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "Probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr const char* kLocale = "en_GB.UTF-8";

// A point on the list's first row in the main window's client area (just
// below the 41-pixel toolbar).
constexpr int kRowX = 150;
constexpr int kFirstRowY = 49;

// Selects a row as a user does with the keyboard: a click on the first row,
// then Down.
void Select(InstalledProgram& p, unsigned long window, int row) {
    p.X().ClickAt(window, kRowX, kFirstRowY);
    for (int i = 0; i < row; ++i)
        p.X().Xdo({"key", "Down"});
}

std::vector<std::unique_ptr<TAlarm>> Alarms(const std::vector<std::string>& names,
                                            const std::string& sound,
                                            TDateTime time = EncodeDateTime(2003, 3, 1, 7, 0, 0)) {
    std::vector<std::unique_ptr<TAlarm>> alarms;
    for (const std::string& name : names) {
        alarms.push_back(std::make_unique<TAlarm>());
        alarms.back()->Description = name;
        alarms.back()->Time = time;
        alarms.back()->Enabled = true;
        alarms.back()->Days = {};
        alarms.back()->Days[static_cast<std::size_t>(DayOfTheWeek(time) % 7)] = true;
        alarms.back()->SoundFile = sound;
    }
    return alarms;
}

std::vector<std::string> Descriptions(const std::string& file) {
    std::vector<std::string> names;
    for (const auto& alarm : LoadAlarmFile(file, Now()))
        names.push_back(alarm->Description + (alarm->Enabled ? "" : " (off)"));
    return names;
}

// Opens the list's menu on a row with the context-menu key and picks an item
// by the keys that reach it.
void Menu(InstalledProgram& p, unsigned long window, int row, const std::string& keys) {
    Select(p, window, row);
    const auto before = p.Windows();
    p.X().Xdo({"key", "Menu"});
    // The menu is a new mapped window of the program.
    ASSERT_TRUE(WaitUntil([&] { return p.Windows().size() > before.size(); }, 5s))
        << "the list's menu did not open";
    std::istringstream split(keys);
    for (std::string key; split >> key;)
        p.X().Xdo({"key", key});
}

// Fills the alarm editor that comes up with a description, then OK.
void EditorOk(InstalledProgram& p, const std::string& description) {
    const unsigned long editor = p.X().WaitForWindow("AlarmOptions", 10s);
    ASSERT_NE(editor, 0u) << "the alarm editor did not come up";
    p.X().ClickAt(editor, 180, 34); // the description
    p.X().Xdo({"key", "ctrl+a"});
    p.X().Xdo({"type", "--delay", "30", description});
    p.X().ClickAt(editor, 269, 291); // OK
}

struct Change {
    const char* what;
    std::function<void(InstalledProgram&, unsigned long window)> make;
    std::vector<std::string> after;
};

} // namespace

TEST(PersistEndToEnd, EachChangeIsInTheFileWhenKilledAsExitWouldWriteIt) {
    InstalledProgram program({.sinks = 0, .locale = kLocale});
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    const std::string file = program.File("Dormis.ini");
    SaveAlarmFile(file, Alarms({"a", "b", "c"}, program.File("Sounds/ding.wav")));

    // Each change starts from the file the one before left.
    const Change changes[] = {
        {"check box (space)",
         [&](InstalledProgram& p, unsigned long w) {
             Select(p, w, 1);
             p.X().Xdo({"key", "space"});
         },
         {"a", "b (off)", "c"}},
        {"duplicate",
         [&](InstalledProgram& p, unsigned long w) { Menu(p, w, 0, "Down Down Return"); },
         {"a", "a", "b (off)", "c"}},
        {"delete (Yes)",
         [&](InstalledProgram& p, unsigned long w) {
             const auto before = p.Windows();
             Menu(p, w, 2, "Up Up Return");
             // The confirmation, Yes its default button.
             ASSERT_TRUE(WaitUntil([&] { return p.Windows().size() > before.size(); }, 10s))
                 << "no delete confirmation";
             p.X().Xdo({"key", "Return"});
         },
         {"a", "a", "c"}},
        {"add",
         [&](InstalledProgram& p, unsigned long w) {
             Menu(p, w, 2, "Up Return");
             EditorOk(p, "added");
         },
         {"a", "a", "c", "added"}},
        {"insert",
         [&](InstalledProgram& p, unsigned long w) {
             Menu(p, w, 1, "Up Up Up Return");
             EditorOk(p, "inserted");
         },
         {"a", "inserted", "a", "c", "added"}},
        {"edit with OK",
         [&](InstalledProgram& p, unsigned long w) {
             p.X().ClickAt(w, kRowX, kFirstRowY);
             p.X().Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
             EditorOk(p, "edited");
         },
         {"edited", "inserted", "a", "c", "added"}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string before = ReadBytes(file);
        program.Start();
        const unsigned long window = program.WaitForMainWindow();
        ASSERT_NE(window, 0u);
        change.make(program, window);
        // On disk within a second of the change; then killed.
        ASSERT_TRUE(WaitUntil([&] { return ReadBytes(file) != before; }, 10s))
            << "the change never reached the file";
        program.Kill();
        const std::string killed = ReadBytes(file);
        EXPECT_EQ(Descriptions(file), change.after);

        // What "Exit" writes for that list is the same, byte for byte.
        program.Start();
        ASSERT_NE(program.WaitForMainWindow(), 0u);
        program.Close();
        ASSERT_TRUE(program.ExitsWith(0));
        EXPECT_EQ(ReadBytes(file), killed);
    }
}

namespace {

// An alarm with a long sound, due a few seconds after the start, played with
// the override on device 0; true once the device shows the override.
bool StartAndForce(InstalledProgram& program, PulseClient& client, const std::string& sink,
                   const std::vector<std::uint32_t>& own) {
    const TDateTime due = EpochMsToLocal((WallMs() / 1000 + 7) * 1000);
    SaveAlarmFile(program.File("Dormis.ini"), Alarms({"Long"}, program.File("long.wav"), due));
    program.Start();
    if (program.WaitForMainWindow() == 0)
        return false;
    return WaitUntil([&] { return !client.SinkMuted(sink) && client.SinkVolume(sink) != own; },
                     20s);
}

bool HasRecord(const InstalledProgram& program) {
    return ReadBytes(program.File("Dormix.ini")).find("[Forced Device") != std::string::npos;
}

} // namespace

class PersistForcedDevice : public testing::TestWithParam<ServerKind> {};

TEST_P(PersistForcedDevice, KilledWhileForcedTheNextStartPutsTheDeviceBackUnlessChanged) {
    InstalledProgram program({.sinks = 1, .locale = kLocale, .server = GetParam()});
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    WriteSine(program.File("long.wav"), 30.0, 440.0);
    WriteBytes(program.File("Dormix.ini"), "[Options]\nDevice=0\nVolume=128\nVolumeOverride=1\n");
    const std::string sink = program.Pulse()->SinkName(0);
    PulseClient client;
    // Its own state: channels apart, one above 100 %, muted.
    const std::vector<std::uint32_t> own = {70000, 52000};
    client.SetSinkVolume(sink, own);
    client.SetSinkMute(sink, true);
    ASSERT_EQ(client.AwaitSinkVolume(sink, own), own);

    // Killed while the sound plays: the record is on disk, the device forced.
    ASSERT_TRUE(StartAndForce(program, client, sink, own)) << "the override never came";
    EXPECT_TRUE(HasRecord(program));
    program.Kill();
    const std::vector<std::uint32_t> forced = client.SinkVolume(sink);
    EXPECT_NE(forced, own);
    EXPECT_FALSE(client.SinkMuted(sink));

    // The next start puts it back and removes the record.
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    EXPECT_EQ(client.AwaitSinkVolume(sink, own), own);
    EXPECT_TRUE(client.AwaitSinkMuted(sink, true));
    // The record goes once the server has confirmed the device back.
    EXPECT_TRUE(WaitUntil([&] { return !HasRecord(program); }, 30s)) << "the record stayed";
    program.Kill();

    // Killed again while forced; the person sets the output in between.
    ASSERT_TRUE(StartAndForce(program, client, sink, own)) << "the override never came";
    program.Kill();
    const std::vector<std::uint32_t> person = {40000, 40000};
    client.SetSinkVolume(sink, person);
    ASSERT_EQ(client.AwaitSinkVolume(sink, person), person);
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !HasRecord(program); }, 30s)) << "the record stayed";
    EXPECT_EQ(client.SinkVolume(sink), person) << "the person's setting was undone";
    EXPECT_FALSE(client.SinkMuted(sink));
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(Servers, PersistForcedDevice, testing::ValuesIn(kBothServers),
                         [](const auto& info) { return KindName(info.param); });

TEST(PersistEndToEnd, AFailedCloseAfterASignalLeavesTheProgramAsBeforeItsAlarmsSounding) {
    InstalledProgram program({.sinks = 1, .locale = kLocale});
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    // The settings file's place taken by a folder: no close can write it.
    std::filesystem::create_directory(program.File("Dormix.ini"));
    const TDateTime due = EpochMsToLocal((WallMs() / 1000 + 8) * 1000);
    SaveAlarmFile(program.File("Dormis.ini"),
                  Alarms({"After"}, program.File("Sounds/ding.wav"), due));
    MonitorRecorder recorder(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);

    // SIGTERM: the close fails and says so; the box is answered.
    const auto before = program.Windows();
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    std::vector<unsigned long> now;
    ASSERT_TRUE(WaitUntil(
        [&] {
            now = program.Windows();
            return now.size() > before.size();
        },
        10s))
        << "no error box";
    for (const unsigned long window : now) {
        if (std::find(before.begin(), before.end(), window) == before.end())
            program.X().Xdo({"windowactivate", "--sync", std::to_string(window)});
    }
    program.X().Xdo({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return program.Windows().size() == before.size(); }, 10s))
        << "the box stayed";
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(program.X().Visible(InstalledProgram::Caption()));

    // The alarm due after it sounds.
    EXPECT_TRUE(recorder.AwaitAudible(1e-4f, 20s)) << "silent after the failed close";
    program.Kill();
}

// A change, then SIGKILL at a random moment around its write (the file of
// 1000 alarms takes some milliseconds to write and flush): the file is the
// old one or the new one, whole, never a mix.
TEST(PersistEndToEnd, KilledDuringTheWriteOfAChangeTheFileIsTheOldOrTheNewWhole) {
    InstalledProgram program({.sinks = 0, .locale = kLocale});
    ProcessLocale locale(kLocale);
    ASSERT_TRUE(locale.Ok()) << kLocale << " is not installed";
    const std::string file = program.File("Dormis.ini");
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("Alarm " + std::to_string(i));
    SaveAlarmFile(file, Alarms(names, program.File("Sounds/ding.wav")));
    const std::string old = ReadBytes(file);
    // The change: the first alarm switched off, its one key rewritten.
    std::string changed = old;
    const std::size_t enabled = changed.find("Enabled=1");
    ASSERT_NE(enabled, std::string::npos);
    changed.replace(enabled, 9, "Enabled=0");

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 12);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        WriteBytes(file, old);
        program.Start();
        const unsigned long window = program.WaitForMainWindow();
        ASSERT_NE(window, 0u);
        Select(program, window, 0);
        program.X().Xdo({"key", "space"});
        // The kill lands anywhere around the write; what is checked does not
        // depend on where.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        program.Kill();
        const std::string bytes = ReadBytes(file);
        ASSERT_TRUE(bytes == old || bytes == changed)
            << "neither the old nor the new file: " << bytes.size() << " bytes";
        sawOld += bytes == old;
        sawNew += bytes == changed;
    }
    // Which one each round left is chance: only reported.
    std::cout << "[ info ] seed " << seed << ": old file " << sawOld << " times, new file "
              << sawNew << " times\n";
}

namespace {

// Two monitors side by side, the right one less tall.
const std::vector<WindowGeometry> kTwoMonitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

// The placement a settings file holds ([Form]: Left, Top, Width, Height).
WindowGeometry PlacementIn(const std::string& settingsFile) {
    WindowGeometry placement{-1, -1, -1, -1};
    const std::map<std::string, int*> keys = {{"Left", &placement.X},
                                              {"Top", &placement.Y},
                                              {"Width", &placement.Width},
                                              {"Height", &placement.Height}};
    bool inForm = false;
    for (const std::string& line : ReadLines(settingsFile)) {
        if (line.starts_with("["))
            inForm = line == "[Form]";
        const auto equals = line.find('=');
        if (inForm && equals != std::string::npos && keys.contains(line.substr(0, equals)))
            *keys.at(line.substr(0, equals)) = std::stoi(line.substr(equals + 1));
    }
    return placement;
}

bool Inside(const WindowGeometry& inner, const WindowGeometry& outer) {
    return inner.X >= outer.X && inner.Y >= outer.Y &&
           inner.X + inner.Width <= outer.X + outer.Width &&
           inner.Y + inner.Height <= outer.Y + outer.Height;
}

std::string Text(const WindowGeometry& g) {
    return std::to_string(g.X) + "," + std::to_string(g.Y) + " " + std::to_string(g.Width) + "x" +
           std::to_string(g.Height);
}

} // namespace

// On an X display split into two monitors (as Qt sees them: two screens), a
// placement that lies on the two together is shown so and written back as
// stored by "Exit"; one that fits neither and leaves them (below the lower
// monitor's edge) is brought onto one monitor, which it would not be if the
// two were seen as one screen.
TEST(PersistEndToEnd, OnTwoMonitorsAPlacementOverBothIsWrittenBackAsStored) {
    const struct {
        const char* what;
        WindowGeometry stored;
        bool kept;
    } cases[] = {
        {"over both, wider than either", {700, 100, 2400, 500}, true},
        {"wider than either, below the right one's edge", {700, 500, 2000, 560}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledProgram program({.sinks = 0, .locale = kLocale, .monitors = kTwoMonitors});
        WriteBytes(program.File("Dormix.ini"), "[Form]\nTop=" + std::to_string(c.stored.Y) +
                                                   "\nLeft=" + std::to_string(c.stored.X) +
                                                   "\nHeight=" + std::to_string(c.stored.Height) +
                                                   "\nWidth=" + std::to_string(c.stored.Width) +
                                                   "\nMaximized=0\nMinimized=0\n");
        program.Start();
        const unsigned long window = program.WaitForMainWindow();
        ASSERT_NE(window, 0u);
        const WindowGeometry shown = program.X().Geometry(window);
        program.TrayMenu("Exit");
        ASSERT_TRUE(program.ExitsWith(0));
        const WindowGeometry written = PlacementIn(program.File("Dormix.ini"));
        if (c.kept) {
            EXPECT_GT(shown.Width, kTwoMonitors[0].Width) << "shrunk onto one monitor";
            EXPECT_EQ(Text(written), Text(c.stored));
        } else {
            EXPECT_TRUE(Inside(written, kTwoMonitors[0]) || Inside(written, kTwoMonitors[1]))
                << "not brought onto one monitor: " << Text(written);
        }
    }
}
