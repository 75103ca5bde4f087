// The alarm editor and bytes that are not valid UTF-8 (a file name from an
// older system, say): a description or sound file the person did not edit
// comes back from OK byte for byte, and the test button plays the very file.
#include "Aoptions.h"
#include "DialogTestSupport.h"
#include "TestFiles.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace dormix;
using namespace dormix::test;

namespace {

// Latin-1 "café" and two bytes that start no UTF-8 sequence.
const std::string kDescription = "Caf\xE9 at seven \xFF\xFE";
const std::string kSoundName = "caf\xE9.wav";

struct EditCase {
    const char* name;
    // What the person does in the open editor (nothing at all, for one).
    std::function<void(TAlarmOptions&, const std::string& folder)> edit;
    // The expected fields after OK; empty: the alarm's own bytes.
    std::string description = {};
    std::string soundName = {};
};

const std::vector<EditCase>& EditCases() {
    static const std::vector<EditCase> cases = {
        {.name = "nothing edited", .edit = [](TAlarmOptions&, const std::string&) {}},
        {.name = "only the description edited",
         .edit = [](TAlarmOptions& d, const std::string&) { d.Description->setText("Tea"); },
         .description = "Tea"},
        {.name = "only the sound file edited",
         .edit =
             [](TAlarmOptions& d, const std::string& folder) {
                 d.eAudioFile->setText(QString::fromStdString(folder + "/bell.wav"));
             },
         .soundName = "bell.wav"},
        {.name = "both typed over and typed back",
         .edit =
             [](TAlarmOptions& d, const std::string&) {
                 const QString description = d.Description->text();
                 const QString sound = d.eAudioFile->text();
                 d.Description->setText("x");
                 d.eAudioFile->setText("y");
                 d.Description->setText(description);
                 d.eAudioFile->setText(sound);
             }},
    };
    return cases;
}

} // namespace

TEST(AlarmEditorBytes, FieldsThePersonDidNotEditKeepTheirExactBytesOnOk) {
    TempDir folder;
    const std::string sound = folder.File(kSoundName);
    WriteBytes(sound, "RIFF");
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.name);
        TAlarmOptions dialog;
        TAlarm alarm;
        alarm.Description = kDescription;
        alarm.SoundFile = sound;
        dialog.Alarm = &alarm;
        ASSERT_EQ(ExecWith(dialog,
                           [&] {
                               c.edit(dialog, folder.Path().string());
                               dialog.BitBtn1->click();
                           }),
                  QDialog::Accepted);
        EXPECT_EQ(alarm.Description, c.description.empty() ? kDescription : c.description);
        const std::string expectedSound = c.soundName.empty() ? sound : folder.File(c.soundName);
        EXPECT_EQ(alarm.SoundFile, expectedSound);
        if (c.soundName.empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(alarm.SoundFile))
                << "the alarm no longer names the file";
        }
    }
}

TEST(AlarmEditorBytes, TestPlaysTheUneditedFileByItsOwnBytes) {
    TempDir folder;
    const std::string sound = folder.File(kSoundName);
    WriteBytes(sound, "RIFF");
    TAlarmOptions dialog;
    TAlarm alarm;
    alarm.SoundFile = sound;
    dialog.Alarm = &alarm;
    std::vector<std::string> played;
    dialog.TestSound = [&](const std::string& file) { played.push_back(file); };
    ExecWith(dialog, [&] {
        dialog.btnTest->click();
        dialog.BitBtn2->click();
    });
    EXPECT_EQ(played, std::vector<std::string>{sound});
}
