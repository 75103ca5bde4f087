// The installed program on a private X display with a window manager and a
// tray, started on an alarm file and a settings file full of garbage around
// what it understands: it starts, shows its window, closes on the window
// manager's close, exits with 0, and both files still hold the garbage.
#include "HardeningSupport.h"
#include "InstalledProgram.h"

namespace dormix::test {
namespace {

TEST(InstalledProgram, StartsAndClosesOnGarbageFilesAndKeepsTheGarbage) {
    // No sound server: the address leads nowhere.
    InstalledProgram program({.sinks = 0});

    // Garbage (NULs, CRs, brackets, "=" among it) around content the program
    // understands; the alarm is switched off, so nothing sounds. (Garbage
    // inside the program's own sections is kept line for line, but the keys
    // the save adds go in among it.)
    const std::string g1 = Garbage(32 * 1024, 21), g2 = Garbage(32 * 1024, 22);
    const std::string g3 = Garbage(32 * 1024, 23), g4 = Garbage(32 * 1024, 24);
    const std::string alarms =
        g1 + "\n[Dormi0]\nDescription=Among garbage\nEnabled=0\n[Foreign]\n" + g2;
    const std::string settings = g3 + "\n[Options]\nVolume=99\n[Foreign]\n" + g4;
    WriteBytes(program.File("Dormis.ini"), alarms);
    WriteBytes(program.File("Dormix.ini"), settings);

    program.Start();
    ASSERT_NE(program.WaitForMainWindow(), 0u) << "no window named " << InstalledProgram::Caption();
    ASSERT_TRUE(program.Running());

    program.Close();
    ASSERT_TRUE(program.ExitsWith(0)) << "after its window was closed";

    const std::string alarmsAfter = ReadBytes(program.File("Dormis.ini"));
    const std::string settingsAfter = ReadBytes(program.File("Dormix.ini"));
    for (const std::string* piece : {&g1, &g2})
        EXPECT_NE(alarmsAfter.find(*piece), std::string::npos) << "garbage lost from Dormis.ini";
    for (const std::string* piece : {&g3, &g4})
        EXPECT_NE(settingsAfter.find(*piece), std::string::npos) << "garbage lost from Dormix.ini";
    EXPECT_TRUE(Residue(alarms, AlarmFileOwnership()) ==
                Residue(alarmsAfter, AlarmFileOwnership()));
    EXPECT_TRUE(Residue(settings, SettingsFileOwnership()) ==
                Residue(settingsAfter, SettingsFileOwnership()));
    // What it understood went back in.
    const auto loaded = LoadAlarmFile(program.File("Dormis.ini"), Now());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->Description, "Among garbage");
    EXPECT_EQ(ReadSettings(program.File("Dormix.ini"))[7], 99);
}

} // namespace
} // namespace dormix::test
