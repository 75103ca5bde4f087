#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What a later start sends.
constexpr char kRestore[] = "restore\n";
// A start racing a program that ends at the same moment tries again.
constexpr int kAttempts = 5;
// Longer from one start is not a request of ours.
constexpr qsizetype kMaxRequest = 64;

// The abstract address: a leading NUL, then the name (not NUL-terminated).
sockaddr_un Address(const QString& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8();
    const std::size_t size = std::min<std::size_t>(bytes.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, bytes.constData(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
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

} // namespace

TSingleInstance::TSingleInstance(const QString& directory, QObject* parent) : QObject(parent) {
    const QByteArray digest =
        QCryptographicHash::hash(CanonicalFolder(directory).toUtf8(), QCryptographicHash::Sha256);
    name_ = QStringLiteral("dormix-%1-%2")
                .arg(::getuid())
                .arg(QString::fromLatin1(digest.toHex().left(32)));
}

TSingleInstance::~TSingleInstance() {
    for (const auto& connection : connections_)
        ::close(connection->Fd);
    notifier_.reset();
    if (listener_ >= 0)
        ::close(listener_);
}

bool TSingleInstance::Claim() {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Listen())
            return true;
        // Taken: by a running Dormix of ours, or by someone else's process.
        if (HandOver())
            return false;
    }
    // The name is held by a process that is not ours: run without the
    // guard rather than not at all.
    return true;
}

bool TSingleInstance::Listen() {
    const int fd = StreamSocket();
    if (fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_un address = Address(name_, length);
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
    const sockaddr_un address = Address(name_, length);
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
