// The audio options dialog against a real private PulseAudio server with a
// chosen number of null sinks: the device list, the show-time correction of
// the device number, the turned-over volume, the options of ringing and the
// line on waking the machine, and what each way out writes.
#include "DialogTestSupport.h"
#include "Doptions.h"
#include "ForcedDeviceKeeper.h"
#include "ForcedDeviceRecord.h"
#include "Probes.h"
#include "PulseServer.h"
#include "TestFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dormix {

// Compares every one of the eight fields, so that EXPECT_EQ can check a whole settings value at
// once; it is declared in the settings' own namespace so that argument-dependent lookup finds it
// from the tests below.
inline bool operator==(const TAudioSettings& a, const TAudioSettings& b) {
    return a.Device == b.Device && a.Volume == b.Volume && a.VolumeOverride == b.VolumeOverride &&
           a.RepeatSound == b.RepeatSound && a.RepeatMinutes == b.RepeatMinutes &&
           a.SnoozeMinutes == b.SnoozeMinutes && a.FadeInSeconds == b.FadeInSeconds &&
           a.LateMinutes == b.LateMinutes;
}

// Lets gtest print both sides of a failed settings comparison; the order of the printed fields
// follows the order of the fields in the comparison above.
inline std::ostream& operator<<(std::ostream& os, const TAudioSettings& s) {
    return os << "{" << s.Device << ", " << s.Volume << ", " << s.VolumeOverride << ", repeat "
              << s.RepeatSound << " for " << s.RepeatMinutes << ", snooze " << s.SnoozeMinutes
              << ", fade-in " << s.FadeInSeconds << ", late " << s.LateMinutes << "}";
}

} // namespace dormix

using namespace dormix;
using namespace dormix::test;

namespace {

// Points libpulse at a socket where no server listens, for the scope.
class NoSoundServer {
public:
    // MakeTempFolder supplies an empty folder, and the socket path points inside it, so libpulse
    // finds nothing to connect to there.
    NoSoundServer() : Folder_(MakeTempFolder("dormix-nopulse")) {
        // getenv's pointer can be invalidated by the setenv below, so the old value is copied into
        // a string first.
        if (const char* old = std::getenv("PULSE_SERVER"))
            Old_ = old;
        setenv("PULSE_SERVER", ("unix:" + Folder_ + "/native").c_str(), 1);
    }
    // Restores the variable exactly: the old value if there was one, and otherwise no variable at
    // all.
    ~NoSoundServer() {
        if (Old_)
            setenv("PULSE_SERVER", Old_->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
        // The folder was only named in the socket path and never filled, so rmdir, which removes
        // only empty folders, is enough.
        rmdir(Folder_.c_str());
    }

private:
    std::string Folder_;
    // An empty optional means the variable was unset, which is kept apart from a variable that was
    // set to an empty string.
    std::optional<std::string> Old_;
};

// A snapshot taken while the dialog is open, before any edit, so it holds what showing alone did.
struct Shown {
    QStringList Entries;
    // The combo box's current index, which is -1 when nothing is selected.
    int Selected;
    QString Text;
    // The raw value of the volume slider, which runs opposite to the volume: the position is 255
    // minus the volume.
    int Position;
    bool Override;
    // A copy of the settings at snapshot time, which reveals anything the dialog already wrote
    // back while showing, such as a corrected device number.
    TAudioSettings AfterShow;
};

// Reads the combo box's item texts in order, so a test can compare the whole list with one
// QStringList.
QStringList Entries(const TDormixOptions& d) {
    QStringList list;
    for (int i = 0; i < d.cbDeviceNumber->count(); ++i)
        list << d.cbDeviceNumber->itemText(i);
    return list;
}

// Shows the dialog on `settings`, records what it shows, lets `edit` change
// the controls, then closes it the given way.
Shown ShowAndClose(TDormixOptions& dialog, TAudioSettings& settings, TClose how,
                   const std::function<void()>& edit = {}) {
    Shown shown;
    // The dialog reads and writes through this pointer, so `settings` must outlive the exec.
    dialog.Settings = &settings;
    const int result = ExecWith(dialog, [&] {
        // The snapshot is taken before `edit` runs, so edits never show up in it.
        shown = {Entries(dialog),
                 dialog.cbDeviceNumber->currentIndex(),
                 dialog.cbDeviceNumber->currentText(),
                 dialog.tbVolume->value(),
                 dialog.cbOverrideMixer->isChecked(),
                 settings};
        if (edit)
            edit();
        CloseDialog(dialog, dialog.BitBtn2, dialog.BitBtn1, how);
    });
    // Only OK accepts; Cancel, Escape and the close box must all end as Rejected.
    EXPECT_EQ(result, how == TClose::Ok ? QDialog::Accepted : QDialog::Rejected);
    return shown;
}

// Entries are named by index and not by sink name, so two null sinks always list these two texts.
const QStringList kTwo = {"Device 0", "Device 1"};

} // namespace

TEST(AudioOptions, EdgeCasesOfShowingAndClosing) {
    struct Case {
        const char* what;
        // For example, with a stored volume of 300 the slider sits at position 0, and OK then
        // stores 255 - 0 = 255; with -5 it sits at 255 and OK stores 0. Cancel leaves the raw 300
        // or -5 as it was.
        int sinks; // -1: no sound server at all
        TAudioSettings in;
        TClose close;
        QStringList entries;
        int selected;
        int position;
        // What the settings hold once the dialog is showing: for example, device 3 of two sinks is
        // already corrected to 0 here, which is why Cancel then keeps 0.
        TAudioSettings afterShow;
        TAudioSettings afterClose;
    };
    const std::vector<Case> cases = {
        {.what = "no server: OK stores -1",
         .sinks = -1,
         .in = {.Device = 0, .Volume = 25, .VolumeOverride = false},
         .close = TClose::Ok,
         .entries = {},
         .selected = -1,
         .position = 230,
         .afterShow = {.Device = 0, .Volume = 25, .VolumeOverride = false},
         .afterClose = {.Device = -1, .Volume = 25, .VolumeOverride = false}},
        {.what = "no device: shown as 0, OK stores -1",
         .sinks = 0,
         .in = {.Device = 2, .Volume = 25, .VolumeOverride = false},
         .close = TClose::Ok,
         .entries = {},
         .selected = -1,
         .position = 230,
         .afterShow = {.Device = 0, .Volume = 25, .VolumeOverride = false},
         .afterClose = {.Device = -1, .Volume = 25, .VolumeOverride = false}},
        {.what = "no device: Cancel keeps the corrected 0",
         .sinks = 0,
         .in = {.Device = 2, .Volume = 25, .VolumeOverride = true},
         .close = TClose::Cancel,
         .entries = {},
         .selected = -1,
         .position = 230,
         .afterShow = {.Device = 0, .Volume = 25, .VolumeOverride = true},
         .afterClose = {.Device = 0, .Volume = 25, .VolumeOverride = true}},
        {.what = "device 3 of two: 0 selected, Cancel keeps 0",
         .sinks = 2,
         .in = {.Device = 3, .Volume = 25, .VolumeOverride = false},
         .close = TClose::Cancel,
         .entries = kTwo,
         .selected = 0,
         .position = 230,
         .afterShow = {.Device = 0, .Volume = 25, .VolumeOverride = false},
         .afterClose = {.Device = 0, .Volume = 25, .VolumeOverride = false}},
        {.what = "device 1 of two kept",
         .sinks = 2,
         .in = {.Device = 1, .Volume = 25, .VolumeOverride = false},
         .close = TClose::Ok,
         .entries = kTwo,
         .selected = 1,
         .position = 230,
         .afterShow = {.Device = 1, .Volume = 25, .VolumeOverride = false},
         .afterClose = {.Device = 1, .Volume = 25, .VolumeOverride = false}},
        {.what = "device -1: nothing selected, OK stores -1",
         .sinks = 2,
         .in = {.Device = -1, .Volume = 25, .VolumeOverride = true},
         .close = TClose::Ok,
         .entries = kTwo,
         .selected = -1,
         .position = 230,
         .afterShow = {.Device = -1, .Volume = 25, .VolumeOverride = true},
         .afterClose = {.Device = -1, .Volume = 25, .VolumeOverride = true}},
        {.what = "volume 300 shows at the top, OK stores 255",
         .sinks = 2,
         .in = {.Device = 0, .Volume = 300, .VolumeOverride = false},
         .close = TClose::Ok,
         .entries = kTwo,
         .selected = 0,
         .position = 0,
         .afterShow = {.Device = 0, .Volume = 300, .VolumeOverride = false},
         .afterClose = {.Device = 0, .Volume = 255, .VolumeOverride = false}},
        {.what = "volume -5 shows at the bottom, OK stores 0",
         .sinks = 2,
         .in = {.Device = 0, .Volume = -5, .VolumeOverride = false},
         .close = TClose::Ok,
         .entries = kTwo,
         .selected = 0,
         .position = 255,
         .afterShow = {.Device = 0, .Volume = -5, .VolumeOverride = false},
         .afterClose = {.Device = 0, .Volume = 0, .VolumeOverride = false}},
        {.what = "volume 300, Cancel keeps it",
         .sinks = 2,
         .in = {.Device = 0, .Volume = 300, .VolumeOverride = false},
         .close = TClose::Cancel,
         .entries = kTwo,
         .selected = 0,
         .position = 0,
         .afterShow = {.Device = 0, .Volume = 300, .VolumeOverride = false},
         .afterClose = {.Device = 0, .Volume = 300, .VolumeOverride = false}},
        {.what = "volume -5, close box keeps it",
         .sinks = 2,
         .in = {.Device = 0, .Volume = -5, .VolumeOverride = false},
         .close = TClose::CloseBox,
         .entries = kTwo,
         .selected = 0,
         .position = 255,
         .afterShow = {.Device = 0, .Volume = -5, .VolumeOverride = false},
         .afterClose = {.Device = 0, .Volume = -5, .VolumeOverride = false}},
    };
    // One server is shared by consecutive cases that need the same number of sinks; `running`
    // starts at -2, a count no case uses, so the first case always sets things up.
    std::unique_ptr<PulseServer> server;
    int running = -2;
    // One dialog serves every case, so each show must rebuild the list and reselect from the
    // settings; any state left from the previous case would make a later case fail.
    TDormixOptions dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are ordered by sink count, so servers are started only three times and not
        // once per case.
        if (c.sinks != running) {
            // The old server is stopped before a new one starts, so two servers never run at once.
            server.reset();
            if (c.sinks >= 0)
                server = std::make_unique<PulseServer>(c.sinks);
            running = c.sinks;
        }
        // `none` is declared inside the loop, so PULSE_SERVER is restored at the end of each case
        // and only the no-server case sees the dead socket.
        std::optional<NoSoundServer> none;
        if (c.sinks < 0)
            none.emplace();
        TAudioSettings settings = c.in;
        const Shown shown = ShowAndClose(dialog, settings, c.close);
        EXPECT_EQ(shown.Entries, c.entries);
        EXPECT_EQ(shown.Selected, c.selected);
        // With nothing selected the combo's text is an empty QString; QStringList::value returns
        // one for -1 as well.
        EXPECT_EQ(shown.Text, c.selected < 0 ? QString() : c.entries.value(c.selected));
        EXPECT_EQ(shown.Position, c.position);
        // The mixer switch is shown exactly as stored in every case, whatever happens to the
        // device.
        EXPECT_EQ(shown.Override, c.in.VolumeOverride);
        EXPECT_EQ(shown.AfterShow, c.afterShow);
        EXPECT_EQ(settings, c.afterClose);
    }
}

TEST(AudioOptions, OkWritesTheChosenDeviceTheTurnedOverVolumeAndTheSwitch) {
    PulseServer server(3);
    TDormixOptions dialog;
    struct Case {
        int select;
        int position;
        bool override;
        TAudioSettings expected;
    };
    const std::vector<Case> cases = {
        // The thumb at the top: loudest.
        {.select = 2,
         .position = 0,
         .override = true,
         .expected = {.Device = 2, .Volume = 255, .VolumeOverride = true}},
        // At the bottom: silent.
        {.select = 0,
         .position = 255,
         .override = false,
         .expected = {.Device = 0, .Volume = 0, .VolumeOverride = false}},
        {.select = 1,
         .position = 55,
         .override = true,
         .expected = {.Device = 1, .Volume = 200, .VolumeOverride = true}},
    };
    for (const Case& c : cases) {
        // The switch starts opposite to the one the case sets, so setting it is a real change;
        // volume 25 gives the shown position 230 checked below.
        TAudioSettings settings{0, 25, !c.override};
        const Shown shown = ShowAndClose(dialog, settings, TClose::Ok, [&] {
            dialog.cbDeviceNumber->setCurrentIndex(c.select);
            dialog.tbVolume->setValue(c.position);
            dialog.cbOverrideMixer->setChecked(c.override);
        });
        EXPECT_EQ(shown.Entries, (QStringList{"Device 0", "Device 1", "Device 2"}));
        EXPECT_EQ(shown.Position, 230);
        EXPECT_EQ(settings, c.expected);
    }
}

TEST(AudioOptions, NotOkAfterChangesWritesNothing) {
    PulseServer server(2);
    TDormixOptions dialog;
    for (TClose how : {TClose::Cancel, TClose::Escape, TClose::CloseBox}) {
        SCOPED_TRACE(CloseName(how));
        // Every stored value differs from what the edits set, so any write from the dialog would
        // show in the comparison below.
        TAudioSettings settings{1, 100, true};
        ShowAndClose(dialog, settings, how, [&] {
            dialog.cbDeviceNumber->setCurrentIndex(0);
            dialog.tbVolume->setValue(3);
            dialog.cbOverrideMixer->setChecked(false);
        });
        EXPECT_EQ(settings, (TAudioSettings{1, 100, true}));
    }
}

TEST(AudioOptions, OnlyTheSelectionCountsNotTheTypedText) {
    PulseServer server(2);
    TDormixOptions dialog;
    TAudioSettings settings{0, 25, false};
    dialog.Settings = &settings;
    // Typing a device name and pressing Enter: Enter is OK (the default
    // button); the typed text becomes no entry and is not read.
    const int result = ExecWith(dialog, [&] {
        // The combo box is editable; otherwise lineEdit would return null here.
        QLineEdit* edit = dialog.cbDeviceNumber->lineEdit();
        edit->setFocus();
        edit->selectAll();
        // "Device 7" matches no entry of the two sinks, so only an insertion or a read of the text
        // could change anything.
        QTest::keyClicks(edit, "Device 7");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The count stays at 2, so pressing Enter inserted nothing into the list.
    EXPECT_EQ(dialog.cbDeviceNumber->count(), 2);
    // Device 0 was selected before the typing, and the stored value still follows that selection.
    EXPECT_EQ(settings.Device, 0);
}

TEST(AudioOptions, EveryShowAsksForTheDevicesAgain) {
    TDormixOptions dialog;
    // Device 2 is valid with three sinks but out of range with one.
    TAudioSettings settings{2, 25, false};
    {
        PulseServer server(3);
        // The three-sink server is stopped at the end of this block, before the one-sink server
        // starts.
        EXPECT_EQ(ShowAndClose(dialog, settings, TClose::Cancel).Selected, 2);
    }
    PulseServer server(1);
    const Shown shown = ShowAndClose(dialog, settings, TClose::Cancel);
    EXPECT_EQ(shown.Entries, QStringList{"Device 0"});
    EXPECT_EQ(shown.Selected, 0);
    // Even though this show is cancelled, the corrected 0 is already in the settings, because the
    // correction is written when the dialog is shown, not when it is closed.
    EXPECT_EQ(settings.Device, 0);
}

namespace {

// Runs each device test once for each server kind in kBothServers.
class AudioOptionsDevices : public ::testing::TestWithParam<ServerKind> {};

// The tooltip text as a person reads it.
QString ToolTipText(const TDormixOptions& dialog, int entry) {
    // The tooltip is stored as item data under ToolTipRole and may carry markup, so it is
    // converted to plain text before it is compared.
    const QString tip = dialog.cbDeviceNumber->itemData(entry, Qt::ToolTipRole).toString();
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

} // namespace

TEST_P(AudioOptionsDevices, EachEntryCarriesTheOutputsNameWithTheDefaultMarked) {
    // Two named sinks with descriptions; entry 0 is "hdmi" and entry 1 is "builtin", in the order
    // given here.
    PulseServer server({{"hdmi", DescriptionOption("HDMI Output")},
                        {"builtin", DescriptionOption("Built-in Audio Analog Stereo")}},
                       GetParam());
    // The default is set through a client before the dialog is shown, since the marking is read
    // when the list is built.
    PulseClient().SetDefaultSink("builtin");
    TDormixOptions dialog;
    TAudioSettings settings{0, 25, false};
    QStringList tips;
    dialog.Settings = &settings;
    ExecWith(dialog, [&] {
        for (int i = 0; i < dialog.cbDeviceNumber->count(); ++i)
            tips << ToolTipText(dialog, i);
        CloseDialog(dialog, dialog.BitBtn2, dialog.BitBtn1, TClose::Cancel);
    });
    // Entries are still named by index even when the sinks have names; the names appear only in
    // the tooltips.
    EXPECT_EQ(Entries(dialog), kTwo);
    EXPECT_EQ(tips, (QStringList{"HDMI Output", "Built-in Audio Analog Stereo (default output)"}));
}

// Each instance is named after its server kind, so a failure shows which server kind it came from.
INSTANTIATE_TEST_SUITE_P(Servers, AudioOptionsDevices, ::testing::ValuesIn(kBothServers),
                         [](const auto& info) { return std::string(KindName(info.param)); });

namespace {

// The texts of the waiting devices' lines the dialog shows now.
QStringList WaitingLines(const TDormixOptions& dialog) {
    QStringList lines;
    // Only labels with this object name count, and only those visible within the dialog, so a
    // label that is present but hidden adds no line.
    for (const QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("WaitingDevice")))
        if (label->isVisibleTo(&dialog))
            lines << label->text();
    return lines;
}

} // namespace

TEST(AudioOptions, ADeviceWaitingToBePutBackShowsWithAButtonThatForgetsIt) {
    PulseServer server(1);
    TempDir folder;
    ForcedDeviceRecord record(folder.SettingsFile());
    // Two records for two sink names in one settings file; the line order in the test follows this
    // order.
    for (const char* sink : {"headset", "speaker"})
        record.Record({{{52000, 52000}, {1, 2}, false, sink}, 0x80008000});
    // The keeper reads the same settings file the records were written to.
    ForcedDeviceKeeper keeper(folder.SettingsFile());
    keeper.Check();
    // Check is followed by a wait of up to 30 seconds until both records are pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keeper.Waiting().size() == 2; }, 30000));

    TDormixOptions dialog;
    // Measured before any show and without a keeper, as the reference for the dialog's own height.
    const int plainHeight = dialog.height();
    TAudioSettings settings{0, 25, true};
    dialog.Settings = &settings;
    // With a keeper set, the dialog adds one line and one forget button for each waiting device.
    dialog.Keeper = &keeper;
    QStringList before, after;
    int heightShown = 0;
    ExecWith(dialog, [&] {
        before = WaitingLines(dialog);
        heightShown = dialog.height();
        // The first button belongs to headset, the first line in `before`.
        dialog.findChildren<QPushButton*>(QStringLiteral("ForgetDevice")).front()->click();
        // The line count is awaited for up to 5 seconds rather than read at once, so a removal
        // that completes later still passes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return WaitingLines(dialog).size() == 1; }, 5000));
        after = WaitingLines(dialog);
        CloseDialog(dialog, dialog.BitBtn2, dialog.BitBtn1, TClose::Ok);
    });
    EXPECT_EQ(before,
              (QStringList{"Device headset will be put back to its own volume when it returns",
                           "Device speaker will be put back to its own volume when it returns"}));
    // The waiting lines make the dialog taller than its plain height.
    EXPECT_GT(heightShown, plainHeight);
    EXPECT_EQ(after,
              QStringList{"Device speaker will be put back to its own volume when it returns"});
    EXPECT_FALSE(keeper.Pending("headset")) << "the forgotten record stayed";
    EXPECT_TRUE(keeper.Pending("speaker"));
    // The rest of the dialog works as before.
    EXPECT_EQ(settings, (TAudioSettings{0, 25, true}));

    // Nothing waiting: no line, and the dialog at its own height.
    keeper.Forget("speaker");
    ExecWith(dialog, [&] {
        before = WaitingLines(dialog);
        heightShown = dialog.height();
        CloseDialog(dialog, dialog.BitBtn2, dialog.BitBtn1, TClose::Cancel);
    });
    EXPECT_TRUE(before.isEmpty());
    // With no line the dialog goes back to exactly its plain height, not merely to a shorter one.
    EXPECT_EQ(heightShown, plainHeight);
}

namespace {

// The options of ringing as the dialog shows them now.
struct RingingShown {
    bool Repeat;
    // Whether the box for the repeat ceiling is enabled, which follows the repeat switch.
    bool CeilingEnabled;
    int RepeatMinutes;
    int SnoozeMinutes;
    int FadeInSeconds;
    int LateMinutes;
    // A defaulted comparison over all six fields, so one EXPECT_EQ checks everything the dialog
    // shows.
    bool operator==(const RingingShown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RingingShown& r) {
    return os << "{repeat " << r.Repeat << (r.CeilingEnabled ? " (ceiling on)" : " (ceiling off)")
              << " for " << r.RepeatMinutes << ", snooze " << r.SnoozeMinutes << ", fade-in "
              << r.FadeInSeconds << ", late " << r.LateMinutes << "}";
}

// Reads the controls directly, so it reflects the dialog's state at the moment of the call, not
// the settings.
RingingShown Ringing(const TDormixOptions& d) {
    return {d.cbRepeatSound->isChecked(), d.seRepeatMinutes->isEnabled(),
            d.seRepeatMinutes->value(),   d.seSnoozeMinutes->value(),
            d.seFadeInSeconds->value(),   d.seLateMinutes->value()};
}

// Replaces the text of a spin box as a person does: all of it selected, the
// new text typed.
void TypeInto(QSpinBox* box, const QString& text) {
    // Focus is set and the whole text selected first, so the typed keys replace the old number
    // instead of being appended to it.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

TEST(AudioOptionsRinging, ShowTheSettingsAndOkHandsTheChangesBack) {
    PulseServer server(1);
    TDormixOptions dialog;
    TAudioSettings settings{.Device = 0,
                            .Volume = 25,
                            .VolumeOverride = false,
                            .RepeatSound = true,
                            .RepeatMinutes = 12,
                            .SnoozeMinutes = 3,
                            .FadeInSeconds = 45,
                            .LateMinutes = 600};
    dialog.Settings = &settings;
    RingingShown shown{};
    const int result = ExecWith(dialog, [&] {
        shown = Ringing(dialog);
        dialog.cbRepeatSound->click();
        dialog.cbRepeatSound->click(); // on again: the ceiling may be changed
        // Each typed value differs from the stored one, and 0 and 1440 are accepted as typed,
        // which shows that both lie within their ranges.
        TypeInto(dialog.seRepeatMinutes, "60");
        TypeInto(dialog.seSnoozeMinutes, "1");
        TypeInto(dialog.seFadeInSeconds, "0");
        TypeInto(dialog.seLateMinutes, "1440");
        CloseDialog(dialog, dialog.BitBtn2, dialog.BitBtn1, TClose::Ok);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(shown, (RingingShown{true, true, 12, 3, 45, 600}));
    EXPECT_EQ(settings, (TAudioSettings{.Device = 0,
                                        .Volume = 25,
                                        .VolumeOverride = false,
                                        .RepeatSound = true,
                                        .RepeatMinutes = 60,
                                        .SnoozeMinutes = 1,
                                        .FadeInSeconds = 0,
                                        .LateMinutes = 1440}));

    // The defaults, and the repeat switched on from there.
    settings = {};
    ExecWith(dialog, [&] {
        shown = Ringing(dialog);
        dialog.cbRepeatSound->click();
        CloseDialog(dialog, dialog.BitBtn2, dialog.BitBtn1, TClose::Ok);
    });
    EXPECT_EQ(shown, (RingingShown{false, false, 5, 10, 0, 15}));
    // Only RepeatSound differs from the defaults, so OK wrote the untouched numbers back
    // unchanged.
    TAudioSettings expected;
    expected.RepeatSound = true;
    EXPECT_EQ(settings, expected);
}

TEST(AudioOptionsRinging, NotOkAfterChangesWritesNothing) {
    PulseServer server(1);
    TDormixOptions dialog;
    for (TClose how : {TClose::Cancel, TClose::Escape, TClose::CloseBox}) {
        SCOPED_TRACE(CloseName(how));
        TAudioSettings settings;
        // Snooze is set to 7 so the stored value is not a default and would show being
        // overwritten.
        settings.SnoozeMinutes = 7;
        const TAudioSettings before = settings;
        ShowAndClose(dialog, settings, how, [&] {
            // Repeat starts off, so this click switches it on and enables the ceiling box that the
            // next line types into.
            dialog.cbRepeatSound->click();
            TypeInto(dialog.seRepeatMinutes, "30");
            TypeInto(dialog.seSnoozeMinutes, "20");
            TypeInto(dialog.seFadeInSeconds, "9");
            TypeInto(dialog.seLateMinutes, "0");
        });
        EXPECT_EQ(settings, before);
    }
}

TEST(AudioOptionsRinging, EnterInANumberIsOkAndTheNumberTyped) {
    PulseServer server(1);
    TDormixOptions dialog;
    TAudioSettings settings;
    dialog.Settings = &settings;
    const int result = ExecWith(dialog, [&] {
        // 90 is typed without leaving the box; Enter both commits the typed number and accepts the
        // dialog.
        TypeInto(dialog.seLateMinutes, "90");
        QTest::keyClick(dialog.seLateMinutes, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(settings.LateMinutes, 90);
}

TEST(AudioOptionsRinging, EachNumberKeepsToItsRange) {
    PulseServer server(1);
    TDormixOptions dialog;
    struct Case {
        const char* what;
        // Pointers to members let one loop reach each spin box and its settings field.
        QSpinBox* TDormixOptions::*box;
        // The option gives the bounds the spin box must carry and that the field is set to.
        const TOption& option;
        std::int32_t TAudioSettings::*field;
    };
    const Case cases[] = {
        {"repeat minutes", &TDormixOptions::seRepeatMinutes, kRepeatMinutes,
         &TAudioSettings::RepeatMinutes},
        {"snooze minutes", &TDormixOptions::seSnoozeMinutes, kSnoozeMinutes,
         &TAudioSettings::SnoozeMinutes},
        {"fade-in seconds", &TDormixOptions::seFadeInSeconds, kFadeInSeconds,
         &TAudioSettings::FadeInSeconds},
        {"late minutes", &TDormixOptions::seLateMinutes, kLateMinutes,
         &TAudioSettings::LateMinutes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSpinBox* const box = dialog.*c.box;
        EXPECT_EQ(box->minimum(), c.option.Min);
        EXPECT_EQ(box->maximum(), c.option.Max);
        for (const bool top : {true, false}) {
            TAudioSettings settings;
            // Repeat is switched on, so the ceiling box is enabled and takes keys like the other
            // boxes.
            settings.RepeatSound = true;
            // The stored value starts exactly at the edge, so any key that passes it would change
            // what OK stores.
            settings.*c.field = top ? c.option.Max : c.option.Min;
            // A step and a page beyond the end.
            ShowAndClose(dialog, settings, TClose::Ok, [&] {
                box->setFocus();
                QTest::keyClick(box, top ? Qt::Key_Up : Qt::Key_Down);
                QTest::keyClick(box, top ? Qt::Key_PageUp : Qt::Key_PageDown);
            });
            // The value stays at the edge: the box neither wraps round nor goes past its range,
            // and OK stores the clamped value.
            EXPECT_EQ(settings.*c.field, top ? c.option.Max : c.option.Min);
        }
    }
}

TEST(AudioOptionsRinging, TheCeilingIsOpenOnlyWhileTheSoundRepeats) {
    PulseServer server(1);
    TDormixOptions dialog;
    TAudioSettings settings;
    std::vector<bool> enabled;
    ShowAndClose(dialog, settings, TClose::Cancel, [&] {
        // Each pass records the state before pressing Space, so three passes see off, on and off
        // again.
        for (int i = 0; i < 3; ++i) {
            // The box and both of its labels must change together; one enabled control alone
            // counts as closed.
            enabled.push_back(dialog.seRepeatMinutes->isEnabled() &&
                              dialog.lRepeatBefore->isEnabled() &&
                              dialog.lRepeatAfter->isEnabled());
            QTest::keyClick(dialog.cbRepeatSound, Qt::Key_Space);
        }
    });
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
}

TEST(AudioOptionsRinging, TheNumbersStandInTheirSentences) {
    TDormixOptions dialog;
    // Joins the two labels with '|' and removes '&', so mnemonic markers do not take part in the
    // comparison.
    const auto sentence = [](const QLabel* before, const QLabel* after) {
        return QString(before->text() + u'|' + after->text()).remove(u'&');
    };
    // The '&' here is the checkbox's mnemonic, kept in the text as the widget stores it.
    EXPECT_EQ(dialog.cbRepeatSound->text(), "&Repeat the sound until stopped");
    EXPECT_EQ(sentence(dialog.lRepeatBefore, dialog.lRepeatAfter), "for at most|minutes");
    EXPECT_EQ(sentence(dialog.lSnoozeBefore, dialog.lSnoozeAfter), "Snooze for|minutes");
    EXPECT_EQ(sentence(dialog.lFadeInBefore, dialog.lFadeInAfter),
              "Start quietly and grow louder over|seconds");
    EXPECT_EQ(sentence(dialog.lLateBefore, dialog.lLateAfter),
              "Ring an alarm that is late by at most|minutes; tell of one that is later as missed");
    // The group stands below the mixer's, the buttons below it, all inside.
    EXPECT_GT(dialog.GroupBox2->y(), dialog.GroupBox1->geometry().bottom());
    EXPECT_GT(dialog.BitBtn2->y(), dialog.GroupBox2->geometry().bottom());
    EXPECT_EQ(dialog.BitBtn1->y(), dialog.BitBtn2->y());
    EXPECT_LE(dialog.BitBtn2->geometry().bottom(), dialog.height());
    // The mixer group's geometry is fixed exactly; the new group is placed below it rather than
    // moving it.
    EXPECT_EQ(dialog.GroupBox1->geometry(), QRect(8, 72, 273, 145));
    EXPECT_EQ(dialog.width(), 291);
}

TEST(AudioOptionsRinging, TheWakeLineSaysWhetherTheSystemLetsTheMachineBeWoken) {
    PulseServer server(1);
    TDormixOptions dialog;
    // The dialog's own check is saved before being replaced, so that the last part can put it
    // back.
    const std::function<bool()> askTheSystem = dialog.WakeAllowed;
    TAudioSettings settings;
    // True, false and true on one dialog check that each show refreshes the line in both
    // directions.
    for (const bool allowed : {true, false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        dialog.WakeAllowed = [allowed] { return allowed; };
        QString line;
        bool visible = false;
        ShowAndClose(dialog, settings, TClose::Cancel, [&] {
            line = dialog.lWake->text();
            // The label must be shown and given real height, not just hold the text.
            visible = dialog.lWake->isVisible() && dialog.lWake->height() > 0;
        });
        EXPECT_EQ(line, allowed
                            ? "Wakes the computer from sleep: yes"
                            : "Wakes the computer from sleep: no (the system does not allow it)");
        EXPECT_TRUE(visible);
    }
    // Unless replaced, the dialog asks the system.
    dialog.WakeAllowed = askTheSystem;
    QString line;
    ShowAndClose(dialog, settings, TClose::Cancel, [&] { line = dialog.lWake->text(); });
    // The restored check must agree with WakeAlarmsAllowed, whichever answer the machine running
    // the tests gives.
    EXPECT_EQ(line.endsWith(": yes"), WakeAlarmsAllowed());
}
