// One program per install folder and user, found through its socket: a
// second claim from the same folder (by any spelling of it) hands over to the
// first, which is asked to restore; another folder runs on its own. The
// socket lives in a folder only the user can enter, and another user who
// takes its old name or tries its place changes nothing.
#include "SingleInstance.h"
#include "OtherUser.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dormix::test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or unsets it: nullopt) for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The runtime folder of the tests' own, private as a session's is.
class RuntimeFolder {
public:
    RuntimeFolder() : variable_("XDG_RUNTIME_DIR", folder_.Path().string()) {
        fs::permissions(folder_.Path(), fs::perms::owner_all, fs::perm_options::replace);
    }
    const TempDir& Folder() const { return folder_; }

private:
    TempDir folder_;
    ScopedVariable variable_;
};

std::string FolderOf(const QString& socketPath) {
    return fs::path(socketPath.toStdString()).parent_path().string();
}

TEST(ProgramLifetime, OneProgramPerInstallFolderAndUser) {
    RuntimeFolder runtime;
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
        EXPECT_EQ(second.Path() == first.Path(), !c.SecondRuns);
        EXPECT_EQ(FolderOf(first.Path()), runtime.Folder().Path().string());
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
bool SendRaw(const QString& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray utf8 = path.toUtf8();
    std::memcpy(address.sun_path, utf8.constData(), utf8.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + utf8.size() + 1);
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
    RuntimeFolder runtime;
    TempDir dir;
    TSingleInstance running(QString::fromStdString(dir.Path().string()));
    ASSERT_TRUE(running.Claim());
    QSignalSpy restore(&running, &TSingleInstance::RestoreRequested);
    ASSERT_TRUE(SendRaw(running.Path(), "hello\n"));
    ASSERT_TRUE(SendRaw(running.Path(), std::string(100, 'x') + "restore\n"));
    ASSERT_TRUE(SendRaw(running.Path(), "restore\nrestore\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() >= 2; }, 5000));
    ASSERT_TRUE(SendRaw(running.Path(), "restore\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() >= 3; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(restore.count(), 3);
}

} // namespace
} // namespace dormix::test

namespace dormix::test {
namespace {

std::string Own() {
    return "dormix-" + std::to_string(::geteuid());
}

unsigned Mode(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The runtime folder when only the user can enter it; else a folder of the
// user's own, made private, in the temporary folder, or in the cache folder
// when that name is taken by something that is not such a folder.
TEST(ProgramLifetime, TheSocketLivesInAFolderOnlyTheUserCanEnter) {
    TempDir tmp, home;
    ScopedVariable tmpdir("TMPDIR", tmp.Path().string());
    ScopedVariable homeVariable("HOME", home.Path().string());
    const std::string inTmp = tmp.File(Own());
    const std::string inCache = home.File(".cache/" + Own());
    struct Case {
        const char* Name;
        std::optional<fs::perms> RuntimeMode; // none: XDG_RUNTIME_DIR unset
        bool Relative;
        bool TmpTaken;
        std::string Expected; // empty: the runtime folder
    };
    const Case cases[] = {
        {"a private runtime folder", fs::perms::owner_all, false, false, ""},
        {"a runtime folder others may enter",
         fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, false, false,
         inTmp},
        {"a relative runtime folder", fs::perms::owner_all, true, false, inTmp},
        {"no runtime folder", std::nullopt, false, false, inTmp},
        {"no runtime folder, the temporary one taken", std::nullopt, false, true, inCache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(inTmp);
        fs::remove_all(inCache);
        if (c.TmpTaken) {
            fs::create_directory(inTmp);
            fs::permissions(inTmp, fs::perms::all, fs::perm_options::replace);
        }
        TempDir runtime, install;
        if (c.RuntimeMode)
            fs::permissions(runtime.Path(), *c.RuntimeMode, fs::perm_options::replace);
        const std::string runtimeValue =
            c.Relative ? fs::relative(runtime.Path()).string() : runtime.Path().string();
        ScopedVariable variable("XDG_RUNTIME_DIR",
                                c.RuntimeMode ? std::optional(runtimeValue) : std::nullopt);
        TSingleInstance first(QString::fromStdString(install.Path().string()));
        const std::string folder = FolderOf(first.Path());
        EXPECT_EQ(folder, c.Expected.empty() ? runtime.Path().string() : c.Expected);
        EXPECT_EQ(Mode(folder), 0700u);
        ASSERT_TRUE(first.Claim());
        QSignalSpy restore(&first, &TSingleInstance::RestoreRequested);
        TSingleInstance second(QString::fromStdString(install.Path().string()));
        EXPECT_FALSE(second.Claim());
        EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() == 1; }, 5000));
    }
}

// The name the guard once listened on, in the abstract namespace, where any
// local user can compute it and take it first.
std::string AbstractName(const std::string& installFolder) {
    const QByteArray digest = QCryptographicHash::hash(
        QFileInfo(QString::fromStdString(installFolder)).canonicalFilePath().toUtf8(),
        QCryptographicHash::Sha256);
    return "dormix-" + std::to_string(::getuid()) + "-" + digest.toHex().left(32).toStdString();
}

bool Reports(const std::vector<std::string>& report, const std::string& line) {
    return std::find(report.begin(), report.end(), line) != report.end();
}

// Another user takes the old abstract name, and tries the socket's folder
// and path, or makes the folder the guard would use without a runtime folder
// and listens in it: the guard still holds, one program runs and a second
// start hands over to it.
TEST(ProgramLifetime, AnotherUserWhoTakesTheOldNameOrTriesTheSocketsPlaceChangesNothing) {
    if (!OtherUser::Possible())
        GTEST_SKIP() << "a second user can be made only by root";
    OtherUser other;
    TempDir tmp, home, logs;
    fs::permissions(tmp.Path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    ScopedVariable tmpdir("TMPDIR", tmp.Path().string());
    ScopedVariable homeVariable("HOME", home.Path().string());
    for (const bool withRuntimeFolder : {true, false}) {
        SCOPED_TRACE(withRuntimeFolder ? "with a runtime folder" : "without one");
        RuntimeFolder runtime;
        std::optional<ScopedVariable> unset;
        if (!withRuntimeFolder)
            unset.emplace("XDG_RUNTIME_DIR", std::nullopt);
        TempDir install;
        const std::string folder =
            withRuntimeFolder ? runtime.Folder().File("taken") : tmp.File(Own());
        const std::string socket = (withRuntimeFolder ? runtime.Folder().Path().string() : folder) +
                                   "/" + AbstractName(install.Path().string());
        const auto report = other.Squat(AbstractName(install.Path().string()), folder, socket,
                                        logs.File(withRuntimeFolder ? "with" : "without"));
        ASSERT_TRUE(Reports(report, "abstract ok")) << "the old name was not taken";
        if (withRuntimeFolder) {
            EXPECT_TRUE(Reports(report, "mkdir Permission denied"));
            EXPECT_TRUE(Reports(report, "bind Permission denied"));
        } else {
            ASSERT_TRUE(Reports(report, "bind ok")) << "the other user's folder has no socket";
        }

        TSingleInstance first(QString::fromStdString(install.Path().string()));
        EXPECT_EQ(FolderOf(first.Path()), withRuntimeFolder ? runtime.Folder().Path().string()
                                                            : home.File(".cache/" + Own()));
        ASSERT_TRUE(first.Claim());
        QSignalSpy restore(&first, &TSingleInstance::RestoreRequested);
        TSingleInstance second(QString::fromStdString(install.Path().string()));
        EXPECT_FALSE(second.Claim()) << "a second program runs beside the first";
        EXPECT_TRUE(QTest::qWaitFor([&] { return restore.count() == 1; }, 5000));
        fs::remove_all(home.File(".cache"));
    }
}

} // namespace
} // namespace dormix::test
