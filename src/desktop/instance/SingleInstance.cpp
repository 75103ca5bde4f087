#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// What a later start sends.
constexpr char kRestore[] = "restore\n";
// A start racing a program that ends at the same moment tries again.
constexpr int kAttempts = 5;
constexpr int kConnectTimeoutMs = 2000;

// The user at the other end of a connected local socket; -1 when unknown.
long PeerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
        0)
        return -1;
    return static_cast<long>(credentials.uid);
}

bool OurUser(qintptr descriptor) {
    return PeerUser(descriptor) == static_cast<long>(::getuid());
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

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Claim() {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (server->listen(name_)) {
            server_ = server;
            connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
            return true;
        }
        delete server;
        // Taken: by a running Dormix of ours, or by someone else's process.
        if (HandOver())
            return false;
    }
    // The name is held by a process that is not ours: run without the
    // guard rather than not at all.
    return true;
}

bool TSingleInstance::HandOver() {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectTimeoutMs) || !OurUser(socket.socketDescriptor()))
        return false;
    // The running program reads it once its user-interface thread is free
    // (a sound may be playing); the request waits in the socket till then.
    socket.write(kRestore);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

void TSingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!OurUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        auto read = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine(64) == kRestore)
                    emit RestoreRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}
