// A ringing alarm end to end, on the installed program with real tray hosts,
// a real notification server (dunst) and real sound servers:
//   - while a long sound plays the window answers the window manager's ping
//     and repaints what was uncovered, and takes input as at any other time:
//     a double click opens the alarm editor, whose Escape cancels it while
//     the sound rings on; the notification tells the alarm's description and
//     time as plain text; Escape in the main window stops the sound; the
//     close box stops the next one and closes as Exit does;
//   - Stop from trayer's menu and from the icon's activation, for two alarms
//     at the same second, with the forced device's volume and mute exactly
//     as before, on PulseAudio and PipeWire;
//   - Stop from xfce4-panel's menu, its activation, and the notification's
//     own Stop, and the notification's Snooze (the tooltip then tells of
//     it), for alarms at the same second; an alarm without its sound file
//     is missed, and its notification says why;
//   - an alarm nobody answers is missed: its notification stays, the
//     tooltip tells of it, and Snooze on that notification rings it again
//     after the snooze length the options give;
//   - a sound rung until answered starts over at its end until Stop, then
//     is heard no more; unanswered, it rings until its ceiling and is told
//     missed;
//   - a faded-in sound grows from silence on its own stream, the sink's
//     volume untouched;
//   - without a notification server, or with one that takes the program's
//     calls and never answers, the sound is heard, the window answers the
//     ping and Stop silences it, while the call stays unanswered;
//   - while an alarm rings, logind (mocked on a private system bus) lists the
//     program's sleep inhibitor, and after Stop no longer does;
//   - a notification server killed while an alarm rings and started again
//     shows the ringing one (whose Stop works) and the next; a sound server
//     killed and started again between two alarms plays the second;
//   - a wave module that is missing or of another build is told as such, in
//     the notification and on the error output.
#include "AlarmFile.h"
#include "Alarms.h"
#include "DateTime.h"
#include "DbusMock.h"
#include "InstalledProgram.h"
#include "LateAlarms.h"
#include "NotificationServer.h"
#include "Probes.h"
#include "SessionBus.h"
#include "StalledNotificationServer.h"
#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

constexpr float kAudible = 1e-4f;
// The first alarm is due this long after the program starts; it rings four
// to five seconds after its due time (the first tick's rule).
constexpr int kDueAfterStartSeconds = 6;
constexpr auto kRingsWithin = 20s;

struct Sound {
    std::string description;
    double seconds; // 0: no sound file there
    double frequency;
    int dueAfterSeconds = 0; // after the first due time
    double pause = 0;        // silence after the tone, so that each repetition shows apart
};

// Writes the alarms, each due once at its second from now, with a tone of its
// own; returns the first due time.
TDateTime WriteAlarms(const InstalledProgram& program, const std::vector<Sound>& sounds) {
    const std::int64_t dueMs = (WallMs() / 1000 + kDueAfterStartSeconds) * 1000;
    std::vector<std::unique_ptr<TAlarm>> alarms;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const TDateTime due = EpochMsToLocal(dueMs + sounds[i].dueAfterSeconds * 1000LL);
        auto alarm = std::make_unique<TAlarm>();
        alarm->Description = sounds[i].description;
        alarm->Time = due;
        alarm->Enabled = true;
        alarm->Days = {};
        alarm->Days[static_cast<std::size_t>(DayOfTheWeek(due) % 7)] = true;
        alarm->SoundFile = program.File("sound" + std::to_string(i) + ".wav");
        if (sounds[i].pause > 0)
            WriteBeep(alarm->SoundFile, sounds[i].seconds, sounds[i].pause, sounds[i].frequency);
        else if (sounds[i].seconds > 0)
            WriteSine(alarm->SoundFile, sounds[i].seconds, sounds[i].frequency);
        alarms.push_back(std::move(alarm));
    }
    SaveAlarmFile(program.File("Dormis.ini"), alarms);
    return EpochMsToLocal(dueMs);
}

// Waits until the sink sounds, then until it has been silent for a moment.
testing::AssertionResult Rings(MonitorRecorder& monitor) {
    if (!monitor.AwaitAudible(kAudible, kRingsWithin))
        return testing::AssertionFailure() << "no sound came";
    return testing::AssertionSuccess();
}

testing::AssertionResult FallsSilent(MonitorRecorder& monitor) {
    if (!monitor.AwaitSilence(kAudible, 300ms, 3s))
        return testing::AssertionFailure() << "the sound did not stop";
    return testing::AssertionSuccess();
}

// Waits until the last 200 ms recorded are a tone of this pitch: the alarm
// with that tone rings now.
testing::AssertionResult NowRings(const MonitorRecorder& monitor, double pitch) {
    double heard = 0;
    const bool rings = WaitUntil(
        [&] {
            const Recording r = monitor.SoFar();
            const std::size_t tail = static_cast<std::size_t>(r.Rate) / 5;
            heard = r.Frames() > tail ? r.Frequency(r.Frames() - tail, r.Frames()) : 0;
            return std::abs(heard - pitch) < pitch / 20;
        },
        kRingsWithin);
    if (!rings)
        return testing::AssertionFailure()
               << pitch << " Hz not heard; last heard " << heard << " Hz";
    return testing::AssertionSuccess();
}

// The pitch of what a recording holds.
double PitchOf(Recording recording) {
    const auto first = recording.FirstAudible(kAudible), end = recording.EndOfAudible(kAudible);
    if (!first || !end)
        return 0;
    return recording.Frequency(*first, *end);
}

} // namespace

TEST(RingingEndToEnd, TheWindowStaysAliveTakesInputAndEscapeOrTheCloseBoxStops) {
    TrayDesktop desktop(TrayHost::XEmbed);
    InstalledProgram& program = desktop.Program();
    NotificationServer notifications(program.X().Display(), desktop.Bus().Address());
    // Late falls due well after Escape has stopped Wake, and during Wake's
    // sound had it played on.
    const TDateTime due = WriteAlarms(program, {{"Wake <b>up</b> & go", 30.0, 440},
                                                {"Late", 15.0, 880, 16},
                                                {"Tomorrow", 1.0, 660, 3600}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    const std::vector<unsigned long> before = program.Windows();
    // Answered at once before the sound.
    ASSERT_TRUE(program.X().Ping(window, 5s).has_value());
    ASSERT_TRUE(Rings(monitor));

    // The notification as the server received it: what rings as its summary
    // (plain text, which the server shows as written), its time as the body.
    ASSERT_TRUE(notifications.AwaitReceived(1, 5s));
    const ReceivedNotification ringing = notifications.Received().front();
    EXPECT_EQ(ringing.AppName, "dormix");
    EXPECT_EQ(ringing.Summary, "Wake <b>up</b> & go");
    EXPECT_EQ(ringing.Body, TimeToStr(due));
    EXPECT_EQ(ringing.Urgency, "CRITICAL");
    EXPECT_EQ(ringing.Category, "alarm.ringing");

    // The window manager's ping is answered, again and again.
    std::chrono::milliseconds worst{0};
    for (int i = 0; i < 5; ++i) {
        const auto answer = program.X().Ping(window, 5s);
        ASSERT_TRUE(answer.has_value()) << "ping " << i << " not answered during the sound";
        worst = std::max(worst, *answer);
    }
    std::printf("worst ping answer during the sound: %lld ms\n",
                static_cast<long long>(worst.count()));
    EXPECT_TRUE(program.X().RepaintsAfterExpose(window, 5s)) << "no repaint during the sound";

    // A double click on the list opens the alarm editor during the sound; its
    // Escape cancels it, and the sound rings on.
    program.X().ClickAt(window, 60, 60);
    program.X().Xdo({"click", "--repeat", "2", "1"});
    std::vector<unsigned long> opened;
    ASSERT_TRUE(WaitUntil(
        [&] {
            opened = program.Windows();
            return opened.size() > before.size();
        },
        10s))
        << "the double click did not open the editor";
    for (const unsigned long w : opened)
        if (std::find(before.begin(), before.end(), w) == before.end())
            program.X().Xdo({"key", "--window", std::to_string(w), "Escape"});
    ASSERT_TRUE(WaitUntil([&] { return program.Windows() == before; }, 10s))
        << "the editor did not close";
    MonitorRecorder still(program.Pulse()->MonitorName(0));
    EXPECT_TRUE(still.AwaitAudible(kAudible, 3s)) << "the sound ended with the editor";
    still.Stop();

    // Escape in the main window stops the first alarm; the next one rings at
    // its time. Right after the editor closed, on a busy machine, the first
    // press was seen to go unheard now and then (the program never received
    // it): a person presses again, and so does this test, at most three times.
    int presses = 0;
    bool silent = false;
    while (!silent && presses < 3) {
        program.X().Xdo({"key", "--window", std::to_string(window), "Escape"});
        ++presses;
        silent = FallsSilent(monitor);
    }
    ASSERT_TRUE(silent) << "Escape pressed " << presses << " times";
    if (presses > 1)
        std::printf("Escape pressed %d times before the sound stopped\n", presses);
    EXPECT_TRUE(notifications.AwaitDisplayed(0, 5s)) << "the notification stayed";
    MonitorRecorder second(program.Pulse()->MonitorName(0));
    ASSERT_TRUE(Rings(second));
    EXPECT_EQ(program.Windows(), before) << "a dialog opened or a window went";

    // The close box stops it and closes as Exit does.
    program.Close();
    ASSERT_TRUE(program.ExitsWith(0));
    EXPECT_NEAR(PitchOf(second.Stop()), 880, 40);
    const auto alarms = LoadAlarmFile(program.File("Dormis.ini"), Now());
    ASSERT_EQ(alarms.size(), 3u) << "the cancelled editor changed the list";
    EXPECT_EQ(alarms[0]->Description, "Wake <b>up</b> & go");
    // Both count as played: they moved on a week.
    EXPECT_GT(alarms[0]->NextTime, due + 6);
    EXPECT_GT(alarms[1]->NextTime, due + 6);
}

class StopOnTrayer : public ::testing::TestWithParam<ServerKind> {};

TEST_P(StopOnTrayer, FromItsMenuAndTheIconsActivationWithTheForcedDevicePutBack) {
    InstalledProgram program({.server = GetParam()});
    PulseClient client;
    const std::string sink = program.Pulse()->SinkName(1);
    const std::vector<std::uint32_t> volume = {45000, 30000};
    client.SetSinkVolume(sink, volume);
    client.SetSinkMute(sink, true);
    WriteBytes(program.File("Dormix.ini"), "[Options]\nDevice=1\nVolume=128\nVolumeOverride=1\n");
    WriteAlarms(program, {{"First", 15.0, 440}, {"Second", 15.0, 880}});
    MonitorRecorder first(program.Pulse()->MonitorName(1));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(Rings(first));

    ASSERT_TRUE(NowRings(first, 440));

    // The second alarm of the same second rings right after the first's Stop.
    program.TrayMenu("Stop Alarm");
    ASSERT_TRUE(NowRings(first, 880)) << "the second alarm of the same second did not ring";
    program.ClickTrayIcon("1", 2);
    ASSERT_TRUE(FallsSilent(first));
    EXPECT_EQ(client.AwaitSinkVolume(sink, volume), volume);
    EXPECT_TRUE(client.AwaitSinkMuted(sink, true));
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(Servers, StopOnTrayer, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST(RingingEndToEnd, WhileAnAlarmRingsLogindListsItsInhibitorUntilStop) {
    SessionBus systemBus(BusActivation::None);
    DbusMock logind(MockedService::Logind, systemBus);
    logind.Start();
    InstalledProgram program;
    WriteAlarms(program, {{"Wake", 30.0, 440}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start({}, {{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.Address()}});
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(Rings(monitor));
    EXPECT_TRUE(WaitUntil([&] { return logind.ListsInhibitor("Dormix"); }, 10s))
        << "no inhibitor while the alarm rings: " << logind.Inhibitors();

    program.TrayMenu("Stop Alarm");
    ASSERT_TRUE(FallsSilent(monitor));
    EXPECT_TRUE(WaitUntil([&] { return !logind.ListsInhibitor("Dormix"); }, 10s))
        << "the inhibitor outlived the alarm";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

TEST(RingingEndToEnd, StopFromXfcePanelAndTheNotificationAndSnoozeFromTheNotification) {
    TrayDesktop desktop(TrayHost::StatusNotifier);
    InstalledProgram& program = desktop.Program();
    NotificationServer notifications(program.X().Display(), desktop.Bus().Address());
    // The first of four at the same second has no sound file: it rings
    // silently, and its notification says why.
    WriteAlarms(program, {{"Missing", 0, 0},
                          {"One", 15.0, 440},
                          {"Two", 15.0, 660},
                          {"Three", 15.0, 880},
                          {"Four", 15.0, 550}});
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    const StatusNotifierItem item = desktop.Item();
    struct Way {
        const char* what;
        std::function<bool()> stop;
        double pitch;
    } ways[] = {
        {"the panel's menu", [&] { return desktop.Sni().ClickMenuEntry(item, "Stop Alarm"); }, 440},
        {"the panel's activation", [&] { return desktop.Sni().Activate(item); }, 660},
        {"the notification's Stop", [&] { return notifications.PressDefault(); }, 880},
        {"the notification's Snooze", [&] { return notifications.PickAction("Snooze", "Four"); },
         550},
    };
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    ASSERT_TRUE(notifications.AwaitReceived(1, kRingsWithin));
    const ReceivedNotification missing = notifications.Received().front();
    EXPECT_NE(missing.Body.find("Missing\nSound file not found: " + program.File("sound0.wav")),
              std::string::npos)
        << missing.Body;
    EXPECT_EQ(missing.Summary, "Missed alarm");
    EXPECT_EQ(missing.Urgency, "NORMAL");
    std::size_t count = 1;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Each alarm rings with a notification of its own.
        ASSERT_TRUE(NowRings(monitor, way.pitch));
        ASSERT_TRUE(notifications.AwaitReceived(++count, 5s)) << "no notification while it rings";
        EXPECT_EQ(notifications.Received().back().Urgency, "CRITICAL");
        ASSERT_TRUE(way.stop());
    }
    ASSERT_TRUE(FallsSilent(monitor));
    // The ringing ones closed; the missed one (its file missing) stays.
    EXPECT_TRUE(notifications.AwaitDisplayed(1, 5s)) << "a ringing notification stayed";
    // The snooze is pending: the icon's tooltip, as the panel reads it, says so.
    const std::string tooltip =
        desktop.Bus().Call(item.Service, item.Path, "org.freedesktop.DBus.Properties.Get",
                           {"string:org.kde.StatusNotifierItem", "string:ToolTip"});
    EXPECT_NE(tooltip.find("Snoozed: Four at "), std::string::npos) << tooltip;
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

TEST(RingingEndToEnd, AMissedAlarmIsToldAndSnoozeFromItsNotificationRingsItAgain) {
    TrayDesktop desktop(TrayHost::StatusNotifier);
    InstalledProgram& program = desktop.Program();
    NotificationServer notifications(program.X().Display(), desktop.Bus().Address());
    WriteBytes(program.File("Dormix.ini"), "[Options]\nSnoozeMinutes=1\n");
    const TDateTime due = WriteAlarms(program, {{"Tea <i>now</i>", 0.5, 440}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    const StatusNotifierItem item = desktop.Item();
    const auto tooltip = [&] {
        return desktop.Bus().Call(item.Service, item.Path, "org.freedesktop.DBus.Properties.Get",
                                  {"string:org.kde.StatusNotifierItem", "string:ToolTip"});
    };

    // The sound plays to its end and nobody answers: the ringing notification
    // gives way to the missed one, which stays.
    ASSERT_TRUE(Rings(monitor));
    ASSERT_TRUE(notifications.AwaitReceived(2, 10s));
    const ReceivedNotification missed = notifications.Received()[1];
    EXPECT_EQ(missed.Summary, "Missed alarm");
    EXPECT_EQ(missed.Body, TimeToStr(due) + " Tea &lt;i&gt;now&lt;/i&gt;");
    EXPECT_EQ(missed.Urgency, "NORMAL");
    EXPECT_TRUE(notifications.AwaitDisplayed(1, 5s));
    const std::string line = "Missed: " + TimeToStr(due) + " Tea <i>now</i>";
    std::string said;
    EXPECT_TRUE(WaitUntil(
        [&] {
            said = tooltip();
            return said.find(line) != std::string::npos;
        },
        5s))
        << said;

    // Snooze on it: the missed line goes, the snooze is told, and a minute
    // later the alarm rings again.
    monitor.Stop();
    MonitorRecorder again(program.Pulse()->MonitorName(0));
    ASSERT_TRUE(notifications.PickAction("Snooze", "Missed alarm"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            said = tooltip();
            return said.find("Snoozed: Tea <i>now</i> at ") != std::string::npos &&
                   said.find("Missed: ") == std::string::npos;
        },
        5s))
        << said;
    EXPECT_FALSE(again.AwaitAudible(kAudible, 45s)) << "it rang again long before its snooze ended";
    ASSERT_TRUE(again.AwaitAudible(kAudible, 30s)) << "the snoozed alarm did not ring again";
    ASSERT_TRUE(notifications.AwaitReceived(4, 10s));
    EXPECT_EQ(notifications.Received()[2].Summary, "Tea <i>now</i>");
    EXPECT_EQ(notifications.Received()[3].Summary, "Missed alarm");
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

// Ring until answered: a short sound starts over at its end, heard again and
// again until the notification's Stop, and then no more; the next alarm,
// which nobody answers, rings until the ceiling (RepeatMinutes, at least a
// minute) and is then told missed.
TEST(RingingEndToEnd, ARepeatedSoundRingsUntilStopOrUntilItsCeilingAndIsThenToldMissed) {
    InstalledProgram program;
    SessionBus bus(BusActivation::None);
    program.Environment()["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    NotificationServer notifications(program.X().Display(), bus.Address());
    WriteBytes(program.File("Dormix.ini"), "[Options]\nRepeatSound=1\nRepeatMinutes=1\n");
    // Half a second of tone and half of silence: each repetition an onset of
    // its own. The second is due once the first has been stopped.
    WriteAlarms(program, {{"Answered", 0.5, 440, 0, 0.5}, {"Unanswered", 0.5, 880, 15, 0.5}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    const auto gap = static_cast<std::size_t>(44100 / 5); // 0.2 s, within the pause
    Recording heard;
    std::vector<Recording::Burst> onsets;
    ASSERT_TRUE(WaitUntil(
        [&] {
            heard = monitor.SoFar();
            onsets = heard.Bursts(kAudible, gap);
            return onsets.size() >= 3;
        },
        kRingsWithin))
        << "heard " << onsets.size() << " times";
    for (std::size_t i = 0; i + 1 < onsets.size(); ++i) {
        EXPECT_NEAR(heard.Frequency(onsets[i].Begin, onsets[i].End), 440, 20) << "ring " << i;
        std::printf("ring %zu: %.3f s, the next %.3f s after its start\n", i,
                    static_cast<double>(onsets[i].End - onsets[i].Begin) / heard.Rate,
                    static_cast<double>(onsets[i + 1].Begin - onsets[i].Begin) / heard.Rate);
    }
    ASSERT_TRUE(notifications.AwaitReceived(1, 5s));
    EXPECT_EQ(notifications.Received()[0].Summary, "Answered");
    ASSERT_TRUE(notifications.PressDefault());
    ASSERT_TRUE(FallsSilent(monitor));
    monitor.Stop();
    MonitorRecorder after(program.Pulse()->MonitorName(0));
    // Longer than the tone and its pause: a repetition would have begun.
    EXPECT_FALSE(after.AwaitAudible(kAudible, 1500ms)) << "it rang on after Stop";

    // Unanswered: it rings on for the minute, then stops and is told missed.
    ASSERT_TRUE(NowRings(after, 880)) << "the second alarm did not ring";
    ASSERT_TRUE(notifications.AwaitReceived(3, 75s)) << "no missed alarm after the ceiling";
    const ReceivedNotification missed = notifications.Received()[2];
    EXPECT_EQ(missed.Summary, "Missed alarm");
    EXPECT_NE(missed.Body.find(" Unanswered"), std::string::npos) << missed.Body;
    const Recording ceiling = after.Stop();
    MonitorRecorder over(program.Pulse()->MonitorName(0));
    EXPECT_FALSE(over.AwaitAudible(kAudible, 1500ms)) << "it rang on past its ceiling";
    const auto rang = ceiling.Bursts(kAudible, gap);
    ASSERT_FALSE(rang.empty());
    const double seconds = static_cast<double>(rang.back().End - rang.front().Begin) / ceiling.Rate;
    std::printf("the unanswered alarm rang %zu times over %.2f s\n", rang.size(), seconds);
    // A minute from the stream's start; the first and the last ring may be
    // cut short, and the stream takes a moment to start on a busy machine.
    EXPECT_NEAR(seconds, 60, 2.5);
    EXPECT_TRUE(notifications.AwaitDisplayed(1, 5s)) << "the missed alarm's notification went";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

// A fade-in grows the stream's own level from silence to full over the
// seconds the options give; the sink's volume stays as it was.
TEST(RingingEndToEnd, AFadedInSoundGrowsFromSilenceWithTheSinkVolumeUntouched) {
    InstalledProgram program;
    WriteBytes(program.File("Dormix.ini"), "[Options]\nFadeInSeconds=4\n");
    constexpr double kToneSeconds = 7.0;
    WriteAlarms(program, {{"Fade", kToneSeconds, 440}});
    VolumeWatcher volume(program.Pulse()->SinkName(0));
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(Rings(monitor));
    ASSERT_TRUE(monitor.AwaitSilence(kAudible, 300ms, 15s)) << "the sound did not end";
    const Recording heard = monitor.Stop();

    // The sound's first frame: its end less its length (the first frames of
    // a fade are below any threshold).
    const auto end = heard.EndOfAudible(kAudible);
    ASSERT_TRUE(end);
    const auto length = static_cast<std::size_t>(kToneSeconds * heard.Rate);
    ASSERT_GE(*end, length);
    const std::size_t start = *end - length;
    const auto level = [&](double from, double to) {
        return heard.LevelDb(start + static_cast<std::size_t>(from * heard.Rate),
                             start + static_cast<std::size_t>(to * heard.Rate));
    };
    const double first = level(0, 0.5), endOfFade = level(3.5, 4), steady = level(5, 6);
    std::printf("fade-in: %.1f dB at first, %.1f dB at its end, %.1f dB after\n", first, endOfFade,
                steady);
    EXPECT_LE(first, endOfFade - 20);
    EXPECT_LE(first, steady - 20);
    // Full level after the fade: a sine of amplitude 0.5 is -9 dB.
    EXPECT_NEAR(steady, -9.0, 1.0);
    EXPECT_EQ(volume.Stop().size(), 1u) << "the sink's volume changed";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

TEST(RingingEndToEnd, AtStartWhatFellDueMeanwhileRingsWithinTheLateWindowOrIsToldMissed) {
    TrayDesktop desktop(TrayHost::StatusNotifier);
    InstalledProgram& program = desktop.Program();
    NotificationServer notifications(program.X().Display(), desktop.Bus().Address());
    // The last run dealt with the alarms up to an hour ago.
    WriteBytes(program.File("Dormix.ini"), "[Options]\nLateMinutes=15\n[State]\nDealtWith=" +
                                               FormatMoment(WallMs() - 3600 * 1000) + "\n");
    WriteAlarms(program, {{"Within", 1.0, 440, -3 * 60 - kDueAfterStartSeconds},
                          {"Beyond", 1.0, 880, -40 * 60},
                          {"Before", 1.0, 660, -90 * 60}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    const std::int64_t startMs = WallMs();
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);

    // Within the window: rings at the first tick, then goes unanswered.
    ASSERT_TRUE(NowRings(monitor, 440));
    ASSERT_TRUE(FallsSilent(monitor));
    ASSERT_TRUE(notifications.AwaitReceived(3, 10s));
    std::vector<std::string> told;
    // A missed alarm's body is its time and description; a ringing one's
    // summary is its description.
    for (const ReceivedNotification& n : notifications.Received()) {
        told.push_back(n.Summary == "Missed alarm" ? "missed " + n.Body.substr(n.Body.find(' ') + 1)
                                                   : "rang " + n.Summary);
    }
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"missed Beyond", "missed Within", "rang Within"}));
    program.Close();
    ASSERT_TRUE(program.ExitsWith(0));
    // Dealt with up to the close, for the next start.
    const auto lines = ReadLines(program.File("Dormix.ini"));
    const auto kept = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("DealtWith=");
    });
    ASSERT_NE(kept, lines.end());
    const std::optional<std::int64_t> dealtWith = ParseMoment(kept->substr(10));
    ASSERT_TRUE(dealtWith);
    EXPECT_GE(*dealtWith, startMs / 1000 * 1000);
}

TEST(RingingEndToEnd, ASnoozePendingAtTheCloseRingsAtItsMomentAfterTheNextStart) {
    TrayDesktop desktop(TrayHost::StatusNotifier);
    InstalledProgram& program = desktop.Program();
    NotificationServer notifications(program.X().Display(), desktop.Bus().Address());
    WriteBytes(program.File("Dormix.ini"), "[Options]\nSnoozeMinutes=1\n");
    WriteAlarms(program, {{"Nap", 30.0, 440}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(Rings(monitor));
    ASSERT_TRUE(notifications.AwaitReceived(1, 10s));
    ASSERT_TRUE(notifications.PickAction("Snooze", "Nap"));
    ASSERT_TRUE(FallsSilent(monitor));
    const std::int64_t snoozedMs = WallMs();
    program.Close();
    ASSERT_TRUE(program.ExitsWith(0));
    // Kept with its moment, a minute on, and its alarm's section.
    std::string settings = ReadBytes(program.File("Dormix.ini"));
    const std::string key = "\nSnooze1=";
    const std::size_t at = settings.find(key);
    ASSERT_NE(at, std::string::npos) << "the snooze was not kept: " << settings;
    const std::size_t valueAt = at + key.size();
    const std::string value = settings.substr(valueAt, settings.find('\n', valueAt) - valueAt);
    ASSERT_TRUE(value.ends_with(",Dormi0")) << value;
    const std::optional<std::int64_t> due = ParseMoment(value.substr(0, value.find(',')));
    ASSERT_TRUE(due) << value;
    EXPECT_NEAR(static_cast<double>(*due), static_cast<double>(snoozedMs + 60 * 1000), 5000.0);

    // Brought forward to a few seconds after the next start, so as not to
    // wait out the minute; the alarm itself is next due in a week, so what
    // rings then is the snooze.
    const std::int64_t soonMs = WallMs() + 12 * 1000;
    settings.replace(valueAt, value.size(), FormatMoment(soonMs) + ",Dormi0");
    WriteBytes(program.File("Dormix.ini"), settings);
    monitor.Stop();
    MonitorRecorder again(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    const auto early = std::chrono::milliseconds(soonMs - 2000 - WallMs());
    if (early.count() > 0) {
        EXPECT_FALSE(again.AwaitAudible(kAudible, early)) << "it rang before its snooze ended";
    }
    EXPECT_TRUE(again.AwaitAudible(kAudible, 40s)) << "the kept snooze did not ring";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

// What answers the program's notifications on its session bus: nothing (the
// name has no owner and the bus starts no server for it), or a server that
// takes every call and holds it unanswered.
enum class NotificationBus { NoServer, StalledServer };

class WithoutAnAnsweringServer : public ::testing::TestWithParam<NotificationBus> {};

// The sound does not wait for the bus: the first alarm is heard, the window
// answers the ping, Escape stops it, the second of the same second rings and
// the tray menu's Stop silences it, all while the stalled server still holds
// the calls it received.
TEST_P(WithoutAnAnsweringServer, TheSoundPlaysTheWindowAnswersAndStopSilences) {
    InstalledProgram program;
    SessionBus bus(BusActivation::None);
    program.Environment()["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    std::optional<StalledNotificationServer> stalled;
    if (GetParam() == NotificationBus::StalledServer)
        stalled.emplace(bus.Address());
    ASSERT_EQ(bus.HasOwner("org.freedesktop.Notifications"), stalled.has_value());
    WriteAlarms(program, {{"First", 30.0, 440}, {"Second", 30.0, 880}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(NowRings(monitor, 440));
    if (stalled) {
        ASSERT_TRUE(stalled->AwaitHeld(1, 5s)) << "the program never called the server";
    }
    EXPECT_TRUE(program.X().Ping(window, 5s).has_value()) << "no answer while the call is held";
    program.X().Xdo({"key", "--window", std::to_string(window), "Escape"});
    ASSERT_TRUE(NowRings(monitor, 880)) << "the second alarm of the same second did not ring";
    EXPECT_TRUE(program.X().Ping(window, 5s).has_value()) << "no answer during the second sound";
    program.TrayMenu("Stop Alarm");
    ASSERT_TRUE(FallsSilent(monitor));
    if (stalled) {
        // Still running, so nothing it received has been answered yet.
        EXPECT_TRUE(stalled->Running()) << "the stalled server went, and its calls with it";
        for (const std::string& call : stalled->HeldCalls())
            std::printf("held unanswered: %s\n", call.c_str());
    }
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(
    Notifications, WithoutAnAnsweringServer,
    ::testing::Values(NotificationBus::NoServer, NotificationBus::StalledServer),
    [](const auto& info) {
        return std::string(info.param == NotificationBus::NoServer ? "NoServer" : "StalledServer");
    });

// dunst killed while an alarm rings, and started again: the new server shows
// what rings, its Stop stops it, the next alarm of the same second comes to
// it too, and nothing of an alarm that is over stays on the screen.
TEST(RingingEndToEnd, ANotificationServerKilledAndStartedAgainShowsWhatRingsAndTheNext) {
    InstalledProgram program;
    SessionBus bus(BusActivation::None);
    program.Environment()["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    auto first = std::make_unique<NotificationServer>(program.X().Display(), bus.Address());
    WriteAlarms(program, {{"First", 30.0, 440}, {"Second", 30.0, 880}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(NowRings(monitor, 440));
    ASSERT_TRUE(first->AwaitReceived(1, 5s));

    first->Kill();
    first.reset();
    NotificationServer second(program.X().Display(), bus.Address());
    ASSERT_TRUE(second.AwaitReceived(1, 10s)) << "the ringing alarm is not shown on the new server";
    EXPECT_EQ(second.Received()[0].Summary, "First");
    ASSERT_TRUE(second.PressDefault());
    ASSERT_TRUE(NowRings(monitor, 880)) << "the new server's Stop did not stop the alarm";
    ASSERT_TRUE(second.AwaitReceived(2, 5s)) << "the next alarm is not shown on the new server";
    EXPECT_EQ(second.Received()[1].Summary, "Second");
    EXPECT_TRUE(second.AwaitDisplayed(1, 5s)) << "the first alarm's notification stayed";
    ASSERT_TRUE(second.PressDefault());
    ASSERT_TRUE(FallsSilent(monitor));
    EXPECT_TRUE(second.AwaitDisplayed(0, 5s)) << "a notification stayed";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

// The sound server killed after one alarm and started again before the next:
// the next rings on the new server.
TEST(RingingEndToEnd, ASoundServerKilledAndStartedAgainBetweenTwoAlarmsPlaysTheNext) {
    InstalledProgram program;
    WriteAlarms(program, {{"Before", 1.0, 440}, {"After", 2.0, 880, 14}});
    auto before = std::make_unique<MonitorRecorder>(program.Pulse()->MonitorName(0));
    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    ASSERT_TRUE(NowRings(*before, 440));
    ASSERT_TRUE(FallsSilent(*before));
    before.reset();

    ::kill(program.Pulse()->Pid(), SIGKILL);
    program.Pulse()->Stop();
    program.Pulse()->Start();
    MonitorRecorder after(program.Pulse()->MonitorName(0));
    EXPECT_TRUE(NowRings(after, 880)) << "the next alarm was not heard on the new server";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

// A wave module that is missing, or that another build made, plays nothing
// and says so: in the alarm's notification and on the error output.
TEST(RingingEndToEnd, AWaveModuleMissingOrOfAnotherBuildIsToldAsSuch) {
    struct Case {
        const char* name;
        bool foreign;
        const char* text;
    } const cases[] = {
        {"missing", false, "Sound module missing: "},
        {"of another build", true, "Sound module belongs to another version: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledProgram program;
        SessionBus bus(BusActivation::None);
        program.Environment()["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
        NotificationServer notifications(program.X().Display(), bus.Address());
        const std::string module = program.File("libdormix_wave.so");
        std::filesystem::remove(module);
        if (c.foreign)
            std::filesystem::copy_file(DORMIX_FOREIGN_WAVE_MODULE, module);
        const TDateTime due = WriteAlarms(program, {{"Wake", 1.0, 440}});
        program.Start();
        ASSERT_NE(program.WaitForMainWindow(), 0u);
        ASSERT_TRUE(notifications.AwaitReceived(1, kRingsWithin));
        EXPECT_EQ(notifications.Received().front().Body,
                  TimeToStr(due) + " Wake\n" + c.text + module);
        EXPECT_NE(program.ErrorOutput().find(std::string("dormix: ") + c.text + module),
                  std::string::npos)
            << program.ErrorOutput();
        program.Close();
        EXPECT_TRUE(program.ExitsWith(0));
    }
}
