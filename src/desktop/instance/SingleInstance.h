// One running Dormix per install folder and user. The first start listens on
// a local socket named after the user and the canonical install folder; a
// later start connects to it, asks the running program to come to the front,
// and ends without touching the alarm or settings file.
//
// The socket is a plain AF_UNIX stream socket in the abstract namespace: it
// has no file, so a program that was killed (SIGKILL, power loss) leaves
// nothing behind that could stop the next start. A name held by a process of
// another user never counts as a running Dormix: this start then runs on its
// own. Neither side ever waits: a local connect and a short write complete at
// once, and the running program reads the request from its event loop.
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

    // The socket's name: the user id and a digest of the canonical folder.
    const QString& Name() const { return name_; }

    // True when this is the one running Dormix (it now listens); false when
    // another is running and has been asked to restore its main window.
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

    bool Listen();
    // Tells the running program to restore; false when nobody of ours answers.
    bool HandOver() const;
    void Accept();
    void Read(Connection* connection);
    void Drop(Connection* connection);

    QString name_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
};
