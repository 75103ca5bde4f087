// One running Dormix per install folder and user. The first start owns a
// local socket named after the user and the canonical install folder; a later
// start finds it, asks the running program to come to the front, and ends
// without touching the alarm or settings file.
//
// The socket lives in the abstract namespace: it has no file, so a program
// that was killed (SIGKILL, power loss) leaves nothing behind that could stop
// the next start. A name held by a process of another user never counts as a
// running Dormix: this start then runs on its own.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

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
    // Tells the running program to restore; false when nobody of ours answers.
    bool HandOver();
    void Accept();

    QString name_;
    QLocalServer* server_ = nullptr;
};
