// The program's client of the X session manager (XSMP, through libSM), in
// place of the toolkit's own: the toolkit can answer a save request with
// failure only by cancelling the log-out as well, while XSMP lets a client
// say that its save failed (SaveYourselfDone with success false) and leaves
// the session manager to tell the person and go on.
//
// The session manager's address is taken from SESSION_MANAGER before the
// application object is made (TakeAddress), so that the toolkit does not
// register a client of its own. A save request comes as SaveRequested, out
// of the session manager's message handling, on the event loop; the save is
// answered when its receivers return, with failure if one of them called
// SaveFailed. The session manager's Die comes as DieRequested.
#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QEventLoop;
class QSocketNotifier;

class TSessionClient : public QObject {
    Q_OBJECT

public:
    // Takes SESSION_MANAGER out of the environment; what it held, empty when
    // unset. Called before the application object is made.
    static QByteArray TakeAddress();

    // Registers with the session manager at `address` (none when it is empty
    // or the manager cannot be reached: nothing then happens).
    explicit TSessionClient(const QByteArray& address, QObject* parent = nullptr);
    ~TSessionClient() override;

    bool Connected() const { return connection_ != nullptr; }
    // Inside SaveRequested: whether the session manager lets the program show
    // an error now; asks it and waits for its grant the first time. False at
    // any other time.
    bool ErrorInteractionAllowed();
    // Inside SaveRequested: the save failed; the answer says so.
    void SaveFailed();

signals:
    // The user's data is to be saved (a checkpoint or before a log-out).
    void SaveRequested();
    // The session manager ends the program now.
    void DieRequested();

private:
    struct Callbacks;
    void ProcessMessages();
    void Save();
    void SetProperties();
    void Close();

    void* connection_ = nullptr; // SmcConn
    std::unique_ptr<QSocketNotifier> notifier_;
    // The save request being handled.
    bool saving_ = false;
    bool globalSave_ = false;
    int interactStyle_ = 0;
    bool interacting_ = false;
    bool failed_ = false;
    QEventLoop* grantWait_ = nullptr;
};
