// The ends of a session that do not come through the main window: SIGTERM,
// SIGINT and SIGHUP (a systemd user session stopping, a Wayland session
// ending, `kill`) reach the user-interface thread as EndRequested, on which
// the program closes as "Exit" does; the X session manager's save request
// comes as CommitDataRequested (the session may still go on; a save that
// fails is answered as failed, without cancelling the log-out) and its Die
// as SessionOver. The program talks to the session manager itself
// (SessionClient.h): TakeSessionManager runs before the application object.
//
// The signal handler does only async-signal-safe work: it stops a sound that
// is playing, and every later one (so the device's volume and mute are put
// back and the thread is free at once), and writes the signal's number into a
// pipe. A socket notifier on the pipe's other end raises EndRequested on the
// user-interface thread.
// Later signals only add to the pipe: they never interrupt the close.
#pragma once

#include <QObject>

class QEvent;
class QSocketNotifier;
class TSessionClient;

class TSessionEnd : public QObject {
    Q_OBJECT

public:
    // Takes the session manager's address from the environment, so that the
    // toolkit leaves the session to the session end. Before the application
    // object is made.
    static void TakeSessionManager();

    // Installs the handlers for SIGTERM, SIGINT and SIGHUP and registers with
    // the session manager taken. One at a time per process: while one lives,
    // making another throws std::logic_error.
    explicit TSessionEnd(QObject* parent = nullptr);
    // Puts the signals' previous handling back.
    ~TSessionEnd() override;

    // The signals handled.
    static const int Signals[3];

    // A signal has arrived since the start (EndRequested may still be queued).
    bool Requested() const;
    // The end a signal asked for did not come (the close failed and the
    // program runs on): sounds play again, and Requested() is false until the
    // next signal.
    void Resume();
    // Inside CommitDataRequested: whether the session manager lets the
    // program show an error now (it may ask the session manager and wait for
    // its answer). False at any other time.
    bool ErrorInteractionAllowed();
    // Inside CommitDataRequested: the save failed, and the session manager is
    // told so.
    void SaveFailed();

signals:
    // Close the program as "Exit" does.
    void EndRequested();
    // The session manager asks for the user's data before the session ends;
    // the session may still be cancelled, so the program keeps running.
    void CommitDataRequested();
    // The session manager ends the program now (its Die at the end of a
    // log-out, which the toolkit delivers as a Quit from the window system,
    // as it does the Quit that follows the program's own close): whatever
    // happens next, nobody is left to answer a box.
    void SessionOver();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadPipe();
    void CommitData();

    QSocketNotifier* notifier_ = nullptr;
    TSessionClient* client_ = nullptr;
};
