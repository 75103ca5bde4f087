#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// What a later start sends.
constexpr char kRestore[] = "restore\n";
// A start that finds the lock held by a program that is still starting (not
// yet listening) or ending asks again, for about a second in all.
constexpr int kAttempts = 50;
constexpr auto kAttemptPause = std::chrono::milliseconds(20);
// Longer from one start is not a request of ours.
constexpr qsizetype kMaxRequest = 64;

// The address of a socket file.
sockaddr_un Address(const QByteArray& path, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min<std::size_t>(path.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.constData(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + 1);
    return address;
}

int StreamSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Whether the process at the other end of a connected socket is our user's.
bool OurUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

QString CanonicalFolder(const QString& directory) {
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(directory).absolutePath()) : canonical;
}

// A folder that only this user can enter: a folder itself (not a link to
// one), owned by the user, with no access for anyone else.
bool OnlyOurs(const QString& folder) {
    struct stat status {};
    return ::lstat(QFile::encodeName(folder).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// Where the socket lives: $XDG_RUNTIME_DIR when only the user can enter it;
// else a folder of the user's own made for it, in the temporary folder or
// (when someone else took that name first) in the user's cache folder. Empty
// when none will do, or a socket's path there would be too long.
QString PrivateFolder(qsizetype nameLength) {
    QStringList candidates;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); runtime.startsWith('/'))
        candidates << QDir::cleanPath(runtime);
    const QString own = QStringLiteral("dormix-%1").arg(::geteuid());
    QStringList made{QDir::tempPath() + '/' + own, QDir::homePath() + "/.cache/" + own};
    candidates << made;
    for (const QString& folder : candidates) {
        if (made.contains(folder)) {
            QDir().mkpath(QFileInfo(folder).path());
            ::mkdir(QFile::encodeName(folder).constData(), 0700);
        }
        const qsizetype length = QFile::encodeName(folder).size() + 1 + nameLength;
        if (OnlyOurs(folder) && length < qsizetype(sizeof(sockaddr_un{}.sun_path)))
            return folder;
    }
    return {};
}

} // namespace

TSingleInstance::TSingleInstance(const QString& directory, QObject* parent) : QObject(parent) {
    const QByteArray digest =
        QCryptographicHash::hash(CanonicalFolder(directory).toUtf8(), QCryptographicHash::Sha256);
    const QString name = QStringLiteral("dormix-%1-%2")
                             .arg(::getuid())
                             .arg(QString::fromLatin1(digest.toHex().left(32)));
    if (const QString folder = PrivateFolder(QFile::encodeName(name).size()); !folder.isEmpty())
        path_ = folder + '/' + name;
}

TSingleInstance::~TSingleInstance() {
    for (const auto& connection : connections_)
        ::close(connection->Fd);
    notifier_.reset();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(QFile::encodeName(path_).constData());
    }
    // Let go only once the socket is gone: the next holder makes its own.
    if (lock_ >= 0)
        ::close(lock_);
}

bool TSingleInstance::Claim() {
    if (path_.isEmpty()) {
        std::fprintf(stderr, "dormix: no private folder for the single-instance guard\n");
        return true;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Lock()) {
            // Without a socket the program still runs, unguarded.
            Listen();
            return true;
        }
        if (HandOver())
            return false;
        std::this_thread::sleep_for(kAttemptPause);
    }
    // The holder of the lock does not listen: run rather than not at all.
    return true;
}

bool TSingleInstance::Lock() {
    const QByteArray path = QFile::encodeName(path_ + ".lock");
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lock_ = fd;
    return true;
}

bool TSingleInstance::Listen() {
    const QByteArray path = QFile::encodeName(path_);
    // A socket file left by a program that ended without removing it.
    ::unlink(path.constData());
    const int fd = StreamSocket();
    if (fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_un address = Address(path, length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TSingleInstance::Accept);
    return true;
}

bool TSingleInstance::HandOver() const {
    const int fd = StreamSocket();
    if (fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_un address = Address(QFile::encodeName(path_), length);
    // A local connect completes at once (or fails: nobody listens, or the
    // listener's queue is full); the request fits the socket's buffer, and the
    // running program reads it once its user-interface thread is free.
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                      OurUser(fd) &&
                      ::send(fd, kRestore, sizeof kRestore - 1, MSG_NOSIGNAL) ==
                          static_cast<ssize_t>(sizeof kRestore - 1);
    ::close(fd);
    return sent;
}

void TSingleInstance::Accept() {
    int fd = -1;
    while ((fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        if (!OurUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->Fd = fd;
        connection->Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Connection* const raw = connection.get();
        connect(raw->Notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
        connections_.push_back(std::move(connection));
        Read(raw);
    }
}

void TSingleInstance::Read(Connection* connection) {
    char bytes[64];
    ssize_t n = 0;
    while ((n = ::recv(connection->Fd, bytes, sizeof bytes, 0)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            connection->Received.append(bytes, n);
    }
    qsizetype end = -1;
    while ((end = connection->Received.indexOf('\n')) >= 0) {
        const QByteArray line = connection->Received.left(end + 1);
        connection->Received.remove(0, end + 1);
        if (line == kRestore)
            emit RestoreRequested();
    }
    // Closed by the other side, failed, or more than a request of ours.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
        connection->Received.size() > kMaxRequest)
        Drop(connection);
}

void TSingleInstance::Drop(Connection* connection) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [connection](const auto& c) { return c.get() == connection; });
    if (it == connections_.end())
        return;
    // The notifier may be the sender of the signal being handled.
    connection->Notifier->setEnabled(false);
    connection->Notifier.release()->deleteLater();
    ::close(connection->Fd);
    connections_.erase(it);
}
