// One program per install folder and user, found through its socket: a
// second claim from the same folder (by any spelling of it) hands over to the
// first, which is asked to restore; another folder runs on its own.
#include "SingleInstance.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

namespace dormix::test {
namespace {

// Writes `bytes` on a connection of its own to the running program's socket.
bool SendRaw(const QString& name, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray utf8 = name.toUtf8();
    std::memcpy(address.sun_path + 1, utf8.constData(), utf8.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + utf8.size());
    const bool sent =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    return sent;
}

// Only the exact request restores, one restore per request, whether it comes
// in pieces or with others on one connection; other text, and a request
// buried in more than a request's length, restores nothing.
TEST(ProgramLifetime, OnlyTheRestoreRequestRestores) {
    TempDir dir;
    TSingleInstance running(QString::fromStdString(dir.Path().string()));
    ASSERT_TRUE(running.Claim());
    QSignalSpy restore(&running, &TSingleInstance::RestoreRequested);
    ASSERT_TRUE(SendRaw(running.Name(), "hello\n"));
    ASSERT_TRUE(SendRaw(running.Name(), std::string(100, 'x') + "restore\n"));
    ASSERT_TRUE(SendRaw(running.Name(), "restore\nrestore\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() >= 2; }, 5000));
    ASSERT_TRUE(SendRaw(running.Name(), "restore\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() >= 3; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(restore.count(), 3);
}

} // namespace
} // namespace dormix::test
