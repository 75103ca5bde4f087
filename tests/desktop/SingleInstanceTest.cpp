// One program per install folder and user, found through its socket: a
// second claim from the same folder (by any spelling of it) hands over to the
// first, which is asked to restore; another folder runs on its own.
#include "SingleInstance.h"
#include "TestFiles.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace dormix::test {
namespace {

namespace fs = std::filesystem;

TEST(ProgramLifetime, OneProgramPerInstallFolderAndUser) {
    TempDir dir;
    fs::create_directory(dir.File("install"));
    fs::create_directory(dir.File("other"));
    fs::create_directory_symlink(dir.File("install"), dir.File("link"));
    struct Case {
        const char* Name;
        std::string Folder;
        bool SecondRuns;
    };
    const Case cases[] = {
        {.Name = "the same folder", .Folder = dir.File("install"), .SecondRuns = false},
        {.Name = "the same folder by a link", .Folder = dir.File("link"), .SecondRuns = false},
        {.Name = "the same folder with a trailing /",
         .Folder = dir.File("install") + "/",
         .SecondRuns = false},
        {.Name = "another folder", .Folder = dir.File("other"), .SecondRuns = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSingleInstance first(QString::fromStdString(dir.File("install")));
        ASSERT_TRUE(first.Claim());
        QSignalSpy restore(&first, &TSingleInstance::RestoreRequested);
        TSingleInstance second(QString::fromStdString(c.Folder));
        EXPECT_EQ(second.Claim(), c.SecondRuns);
        EXPECT_EQ(second.Name() == first.Name(), !c.SecondRuns);
        if (c.SecondRuns) {
            QTest::qWait(200);
            EXPECT_EQ(restore.count(), 0);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() == 1; }, 5000));
        }
    }
    // Once the first has gone, the name is free again at once.
    {
        TSingleInstance first(QString::fromStdString(dir.File("install")));
        ASSERT_TRUE(first.Claim());
    }
    TSingleInstance next(QString::fromStdString(dir.File("install")));
    EXPECT_TRUE(next.Claim());
}

} // namespace
} // namespace dormix::test
