// The installed program for a person without a mouse, with a screen reader,
// or in another language:
//   - a screen reader's view through AT-SPI (the accessibility bus on a
//     private session bus, read with pyatspi): every shown control named, the
//     toolbar's pictures as buttons with an action, the list's rows as the
//     alarm file has them, the dialogs' fields named by their labels, and a
//     failed write announced as the status bar's change;
//   - the keyboard alone (xdotool keys, no pointer event): an alarm edited,
//     added and deleted, the audio options and the about box opened and
//     closed, a ringing alarm stopped (Escape) and snoozed (S), the program
//     hidden to the tray (Ctrl+H);
//   - German captions and message box under a German desktop locale.
#include "AccessibilityBus.h"
#include "InstalledProgram.h"
#include "LocaleGuards.h"
#include "Probes.h"
#include "SessionBus.h"
#include "TestAlarms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace std::chrono_literals;
using namespace dormix;
using namespace dormix::test;

namespace {

// The alarm file's alarms: times of day alone (the day does not show).
const std::vector<AlarmEntry> kAlarms = {
    {"Wake up", EncodeDateTime(2003, 3, 1, 6, 45), {1, 2, 3, 4, 5}, true, ""},
    {"Piano lesson", EncodeDateTime(2003, 3, 1, 16, 15), {5}, false, ""},
    {"Bins", EncodeDateTime(2003, 3, 1, 19, 0), {3}, true, ""},
};

// The row texts as the program shows them in its locale (en_GB), up to the
// next time (which depends on the day the test runs).
std::vector<std::string> RowTexts() {
    ThreadLocale locale("en_GB.UTF-8");
    std::vector<std::string> rows;
    for (const AlarmEntry& entry : kAlarms) {
        const std::string text = MakeAlarm(entry)->GetDisplayText();
        rows.push_back(text.substr(0, text.find("next time")));
    }
    return rows;
}

// Roles a person works with: each needs a name.
const std::set<std::string> kControls = {"push button", "check box",    "combo box",
                                         "text",        "list item",    "spin button",
                                         "slider",      "radio button", "menu item"};

std::vector<const AccessibleObject*> Find(const std::vector<AccessibleObject>& tree,
                                          const std::string& role) {
    std::vector<const AccessibleObject*> found;
    for (const AccessibleObject& o : tree)
        if (o.role == role)
            found.push_back(&o);
    return found;
}

const AccessibleObject* Named(const std::vector<AccessibleObject>& tree, const std::string& role,
                              const std::string& name) {
    for (const AccessibleObject& o : tree)
        if (o.role == role && o.name == name)
            return &o;
    return nullptr;
}

// Named as a screen reader names it: by its own name or by its label (a
// combo box's own name is its current entry).
bool LabelledBy(const std::vector<AccessibleObject>& tree, const std::string& role,
                const std::string& label) {
    return std::any_of(tree.begin(), tree.end(), [&](const AccessibleObject& o) {
        return o.role == role &&
               std::find(o.labels.begin(), o.labels.end(), label) != o.labels.end();
    });
}

testing::AssertionResult EveryControlIsNamed(const std::vector<AccessibleObject>& tree) {
    if (tree.empty())
        return testing::AssertionFailure() << "the program is not on the accessibility bus";
    for (const AccessibleObject& o : tree)
        if (kControls.count(o.role) != 0 && o.name.empty() && o.labels.empty())
            return testing::AssertionFailure()
                   << "a " << o.role << " without a name (description \"" << o.description << "\")";
    return testing::AssertionSuccess();
}

// Waits until the tree holds an object of that role and name; the tree then.
std::vector<AccessibleObject> TreeWith(const AccessibilityBus& a11y, pid_t pid,
                                       const std::string& role, const std::string& name) {
    std::vector<AccessibleObject> tree;
    WaitUntil(
        [&] {
            tree = a11y.Tree(pid);
            return Named(tree, role, name) != nullptr;
        },
        15s);
    return tree;
}

// The program with the alarms, on a private session bus with the
// accessibility bus, its window mapped and given the keyboard.
struct AccessibleProgram {
    explicit AccessibleProgram(ProgramOptions options = {.sinks = 1})
        : program(options), a11y(bus) {
        WriteAlarmFile(program.File("Dormis.ini"), kAlarms);
    }
    unsigned long Start() {
        program.Start({}, a11y.ProgramEnvironment());
        const unsigned long window = program.WaitForMainWindow();
        if (window != 0)
            program.X().Xdo({"windowactivate", "--sync", std::to_string(window)});
        return window;
    }
    int Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> args = {"key", "--delay", "120"};
        args.insert(args.end(), keys.begin(), keys.end());
        return program.X().Xdo(args);
    }

    InstalledProgram program;
    SessionBus bus{BusActivation::None};
    AccessibilityBus a11y;
};

} // namespace

TEST(ScreenReader, EveryShownControlIsNamedAndTheRowsAreTheAlarmFiles) {
    AccessibleProgram p;
    ASSERT_NE(p.Start(), 0u);
    const std::vector<AccessibleObject> tree = p.a11y.Tree(p.program.Pid());
    EXPECT_TRUE(EveryControlIsNamed(tree));

    // The toolbar's pictures: buttons a screen reader can reach and press.
    for (const char* name : {"Options", "About", "Help"}) {
        const AccessibleObject* button = Named(tree, "push button", name);
        ASSERT_NE(button, nullptr) << "no push button " << name;
        EXPECT_TRUE(button->Has("focusable")) << name;
        EXPECT_EQ(button->actions, std::vector<std::string>{"Press"}) << name;
    }
    for (const AccessibleObject& o : tree)
        EXPECT_FALSE(o.role == "filler" && (o.description == "Options" ||
                                            o.description == "About" || o.description == "Help"))
            << "a toolbar picture still shows as a filler";

    // The list's rows: the alarm file's alarms with their switches.
    const std::vector<std::string> rows = RowTexts();
    const std::vector<const AccessibleObject*> items = Find(tree, "list item");
    ASSERT_EQ(items.size(), kAlarms.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->name.substr(0, rows[i].size()), rows[i]);
        EXPECT_EQ(items[i]->Has("checked"), kAlarms[i].Enabled) << rows[i];
    }
    EXPECT_NE(Named(tree, "list", "Alarms"), nullptr);

    // The status bar: its panels as labels, the time and date filled in.
    ASSERT_EQ(Find(tree, "status bar").size(), 1u);
    std::size_t filled = 0;
    for (std::size_t i = 0; i + 1 < tree.size(); ++i)
        if (tree[i].role == "status bar")
            for (std::size_t j = i + 1; j < tree.size() && tree[j].depth > tree[i].depth; ++j)
                filled += tree[j].role == "label" && !tree[j].name.empty() ? 1 : 0;
    EXPECT_GE(filled, 2u) << "the time and date panels";

    // The options dialog, opened as a screen reader's user does: its device
    // field named by its label.
    ASSERT_TRUE(p.a11y.Press(p.program.Pid(), "push button", "Options"));
    const std::vector<AccessibleObject> options =
        TreeWith(p.a11y, p.program.Pid(), "dialog", "Dormix Options");
    EXPECT_TRUE(EveryControlIsNamed(options));
    EXPECT_TRUE(LabelledBy(options, "combo box", "Output Device Number"));
    EXPECT_NE(Named(options, "slider", "Mixer Wave-Out Volume"), nullptr);
    EXPECT_EQ(p.Keys({"Escape"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !p.program.X().Visible("Dormix Options"); }, 10s));

    // The editor on the first row: its fields named by their labels.
    EXPECT_EQ(p.Keys({"Home", "Return"}), 0);
    const std::vector<AccessibleObject> editor =
        TreeWith(p.a11y, p.program.Pid(), "dialog", "AlarmOptions");
    EXPECT_TRUE(EveryControlIsNamed(editor));
    EXPECT_NE(Named(editor, "text", "Description"), nullptr);
    EXPECT_NE(Named(editor, "spin button", "Time"), nullptr);
    EXPECT_EQ(p.Keys({"Escape"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !p.program.X().Visible("AlarmOptions"); }, 10s));

    p.program.Close();
    EXPECT_TRUE(p.program.ExitsWith(0));
}

TEST(ScreenReader, AFailedWriteIsAnnouncedByTheStatusBar) {
    AccessibleProgram p;
    ASSERT_NE(p.Start(), 0u);
    ASSERT_FALSE(p.a11y.Tree(p.program.Pid()).empty());
    // A folder in the alarm file's place: the next write fails.
    std::filesystem::remove(p.program.File("Dormis.ini"));
    std::filesystem::create_directory(p.program.File("Dormis.ini"));
    AccessibilityBus::NameWatch watch(p.a11y, p.program.Pid(), "Unable to write to", 20s);
    // The first alarm switched off with the keyboard.
    EXPECT_EQ(p.Keys({"Home", "space"}), 0);
    const std::string heard = watch.Heard();
    EXPECT_NE(heard.find(p.program.File("Dormis.ini")), std::string::npos)
        << "heard: \"" << heard << "\"";
    std::filesystem::remove(p.program.File("Dormis.ini"));
    p.program.Close();
    EXPECT_TRUE(p.program.ExitsWith(0));
}

TEST(Keyboard, EditAddDeleteOptionsAndAboutWithoutAPointer) {
    InstalledProgram program({.sinks = 1});
    WriteAlarmFile(program.File("Dormis.ini"),
                   {{"Tea", EncodeDateTime(2003, 3, 1, 16, 0), {1}, true, ""}});
    const XDisplay& x = program.X();
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(x.Xdo({"windowactivate", "--sync", std::to_string(window)}), 0);
    auto keys = [&](std::vector<std::string> k) {
        k.insert(k.begin(), {"key", "--delay", "120"});
        return x.Xdo(k);
    };
    auto type = [&](const std::string& text) { return x.Xdo({"type", "--delay", "40", text}); };
    auto alarms = [&] { return ReadLines(program.File("Dormis.ini")); };
    auto holds = [&](const std::string& line) {
        return WaitUntil(
            [&] {
                const auto lines = alarms();
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            10s);
    };

    // Edit: the arrow selects the only row, Return opens the editor, Alt+D
    // is the description's label, Enter is OK.
    EXPECT_EQ(keys({"Down", "Return"}), 0);
    ASSERT_NE(x.WaitForWindow("AlarmOptions", 10s), 0u) << "Return did not open the editor";
    EXPECT_EQ(keys({"alt+d", "ctrl+a"}), 0);
    EXPECT_EQ(type("Green tea"), 0);
    EXPECT_EQ(keys({"Return"}), 0);
    ASSERT_TRUE(holds("Description=Green tea"));

    // F2 opens it as well; Escape cancels.
    EXPECT_EQ(keys({"F2"}), 0);
    ASSERT_NE(x.WaitForWindow("AlarmOptions", 10s), 0u) << "F2 did not open the editor";
    EXPECT_EQ(keys({"alt+d", "ctrl+a"}), 0);
    EXPECT_EQ(type("Not this"), 0);
    EXPECT_EQ(keys({"Escape"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !x.Visible("AlarmOptions"); }, 10s));

    // Add: the list's menu key, its last item.
    EXPECT_EQ(keys({"Menu"}), 0);
    EXPECT_EQ(keys({"Up", "Return"}), 0);
    ASSERT_NE(x.WaitForWindow("AlarmOptions", 10s), 0u) << "Add did not open the editor";
    EXPECT_EQ(keys({"alt+d", "ctrl+a"}), 0);
    EXPECT_EQ(type("Walk"), 0);
    EXPECT_EQ(keys({"Return"}), 0);
    ASSERT_TRUE(holds("Description=Walk"));

    // Delete the first: Home, the menu key, Delete (the one before Add), Yes.
    EXPECT_EQ(keys({"Home", "Menu"}), 0);
    EXPECT_EQ(keys({"Up", "Up", "Return"}), 0);
    EXPECT_EQ(keys({"Return"}), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto lines = alarms();
            return std::find(lines.begin(), lines.end(), "Description=Green tea") == lines.end();
        },
        10s))
        << "the edited alarm was not deleted";

    // The toolbar's pictures in the Tab order: Options (Space), About (Enter).
    EXPECT_EQ(keys({"Tab", "space"}), 0);
    ASSERT_NE(x.WaitForWindow("Dormix Options", 10s), 0u) << "Options not reached";
    EXPECT_EQ(keys({"Escape"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !x.Visible("Dormix Options"); }, 10s));
    EXPECT_EQ(keys({"Tab", "Return"}), 0);
    ASSERT_NE(x.WaitForWindow("About Dormix", 10s), 0u) << "About not reached";
    EXPECT_EQ(keys({"Return"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !x.Visible("About Dormix"); }, 10s));

    program.Close();
    ASSERT_TRUE(program.ExitsWith(0));
    const std::vector<std::string> lines = alarms();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Description=Walk"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("[Dormi", 0) == 0; }),
              1);
}

TEST(Keyboard, ARingingAlarmStopsOnEscapeWithoutAPointer) {
    InstalledProgram program({.sinks = 1});
    // Due six seconds after now; it rings at the first tick after its time.
    const std::int64_t dueMs = (WallMs() / 1000 + 6) * 1000;
    const TDateTime due = EpochMsToLocal(dueMs);
    std::vector<int> days = {DayOfTheWeek(due) % 7};
    WriteSine(program.File("ring.wav"), 30.0, 440);
    WriteAlarmFile(program.File("Dormis.ini"),
                   {{"Wake", due, days, true, program.File("ring.wav")}});
    MonitorRecorder monitor(program.Pulse()->MonitorName(0));
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(program.X().Xdo({"windowactivate", "--sync", std::to_string(window)}), 0);
    ASSERT_TRUE(monitor.AwaitAudible(1e-4f, 20s)) << "the alarm did not ring";
    EXPECT_EQ(program.X().Xdo({"key", "Escape"}), 0);
    EXPECT_TRUE(monitor.AwaitSilence(1e-4f, 300ms, 5s)) << "Escape did not stop the sound";
    program.Close();
    EXPECT_TRUE(program.ExitsWith(0));
}

TEST(Keyboard, ARingingAlarmSnoozesOnSWithoutAPointer) {
    AccessibleProgram p;
    const std::int64_t dueMs = (WallMs() / 1000 + 6) * 1000;
    const TDateTime due = EpochMsToLocal(dueMs);
    std::vector<int> days = {DayOfTheWeek(due) % 7};
    WriteSine(p.program.File("ring.wav"), 30.0, 440);
    WriteAlarmFile(p.program.File("Dormis.ini"),
                   {{"Wake", due, days, true, p.program.File("ring.wav")}});
    MonitorRecorder monitor(p.program.Pulse()->MonitorName(0));
    ASSERT_NE(p.Start(), 0u);
    ASSERT_FALSE(p.a11y.Tree(p.program.Pid()).empty());
    ASSERT_TRUE(monitor.AwaitAudible(1e-4f, 20s)) << "the alarm did not ring";
    // A snooze, not a stop: the status bar tells of it.
    AccessibilityBus::NameWatch watch(p.a11y, p.program.Pid(), "Snoozed: Wake", 20s);
    EXPECT_EQ(p.Keys({"s"}), 0);
    EXPECT_TRUE(monitor.AwaitSilence(1e-4f, 300ms, 5s)) << "S did not stop the sound";
    EXPECT_NE(watch.Heard(), "") << "S stopped the alarm without snoozing it";
    p.program.Close();
    EXPECT_TRUE(p.program.ExitsWith(0));
}

TEST(Keyboard, CtrlHHidesToTheTrayWithoutAPointer) {
    InstalledProgram program({.sinks = 1});
    program.Start();
    const unsigned long window = program.WaitForMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_NE(program.TrayIcon(), 0u) << "no icon in the notification area";
    ASSERT_EQ(program.X().Xdo({"windowactivate", "--sync", std::to_string(window)}), 0);
    EXPECT_EQ(program.X().Xdo({"key", "ctrl+h"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return program.HiddenToTray(window); }, 10s))
        << "a window of the program is still mapped";
    program.TrayMenu("Exit");
    EXPECT_TRUE(program.ExitsWith(0));
    EXPECT_NE(ReadBytes(program.File("Dormix.ini")).find("Minimized=1"), std::string::npos);
}

TEST(Translation, UnderAGermanLocaleTheCaptionsAndMessageBoxAreGerman) {
    AccessibleProgram p({.sinks = 1, .locale = "de_DE.UTF-8"});
    // No help file: F1 shows the help's message box.
    std::filesystem::remove(p.program.File("DORMIX.HLP"));
    p.program.Environment()["LANGUAGE"] = "";
    ASSERT_NE(p.Start(), 0u);
    const XDisplay& x = p.program.X();

    EXPECT_EQ(p.Keys({"Tab", "space"}), 0);
    EXPECT_NE(x.WaitForWindow("Dormix-Optionen", 10s), 0u);
    const std::vector<AccessibleObject> options =
        TreeWith(p.a11y, p.program.Pid(), "dialog", "Dormix-Optionen");
    EXPECT_TRUE(LabelledBy(options, "combo box", "Nummer des Ausgabegeräts"));
    EXPECT_NE(Named(options, "push button", "Abbrechen"), nullptr);
    EXPECT_EQ(p.Keys({"Escape"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !x.Visible("Dormix-Optionen"); }, 10s));

    EXPECT_EQ(p.Keys({"Tab", "Return"}), 0);
    EXPECT_NE(x.WaitForWindow("Über Dormix", 10s), 0u);
    EXPECT_EQ(p.Keys({"Return"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !x.Visible("Über Dormix"); }, 10s));

    EXPECT_EQ(p.Keys({"F1"}), 0);
    EXPECT_NE(x.WaitForWindow("Dormix-Hilfe", 10s), 0u);
    const std::vector<AccessibleObject> box =
        TreeWith(p.a11y, p.program.Pid(), "push button", "OK");
    const bool german = std::any_of(box.begin(), box.end(), [](const AccessibleObject& o) {
        return o.name.find("kann nicht gelesen werden") != std::string::npos;
    });
    EXPECT_TRUE(german) << "the message box's text is not German";
    EXPECT_EQ(p.Keys({"Return"}), 0);

    p.program.Close();
    EXPECT_TRUE(p.program.ExitsWith(0));
}
