// One running Dormix per install folder and user. The first start listens on
// a local socket named after the user and the canonical install folder; a
// later start connects to it, asks the running program to come to the front,
// and ends without touching the alarm or settings file.
//
// The socket and a lock file beside it live in a folder only the user can
// enter: $XDG_RUNTIME_DIR, or else a folder of the user's own made private
// (mode 0700) for it, so no other user can take the name first or listen in
// its place. The running program holds the lock; the kernel lets it go when
// the program ends however it ends (SIGKILL, power loss), so a socket file
// left behind never stops the next start, which takes the lock and replaces
// it. A peer of another user is never answered nor asked. A local connect
// and a short write complete at once, and the running program reads the
// request from its event loop; only a start that finds the lock held by a
// program not yet listening (starting at the same moment) waits for it, a
// second at most.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

class TSingleInstance : public QObject {
    Q_OBJECT

public:
    // `directory`: the install folder (the executable's); made canonical here.
    explicit TSingleInstance(const QString& directory, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The socket's path: the private folder, then the user id and a digest
    // of the canonical install folder; empty when the user has no private
    // folder (no guard then).
    const QString& Path() const { return path_; }

    // True when this is the one running Dormix (it now listens, or runs
    // unguarded without a private folder); false when another is running and
    // has been asked to restore its main window.
    bool Claim();

signals:
    // A later start asked for the main window, as the tray menu's Restore.
    void RestoreRequested();

private:
    // One later start's connection, read until it closes.
    struct Connection {
        int Fd = -1;
        std::unique_ptr<QSocketNotifier> Notifier;
        QByteArray Received;
    };

    bool Lock();
    bool Listen();
    // Tells the running program to restore; false when nobody of ours answers.
    bool HandOver() const;
    void Accept();
    void Read(Connection* connection);
    void Drop(Connection* connection);

    QString path_;
    int lock_ = -1;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
};
