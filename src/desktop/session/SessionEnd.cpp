#include "SessionEnd.h"

#include "Playback.h"
#include "SessionClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// The handler's state, owned by the one TSessionEnd alive (gOwner): the pipe
// from the handler to the user-interface thread ([0] read, [1] write), the
// request flag and the handling the signals had before.
const TSessionEnd* gOwner = nullptr;
// The session manager's address, taken before the application object.
QByteArray gSessionManager;
int gPipe[2] = {-1, -1};
volatile std::sig_atomic_t gRequested = 0;
struct sigaction gPrevious[3];

void OnSignal(int number) {
    const int savedErrno = errno;
    gRequested = 1;
    // A sound that is playing stops now, and none plays after it (also one
    // about to start): the playing call puts the device's volume and mute
    // back and returns, and the close follows at once.
    dormix::InterruptSound();
    const char byte = static_cast<char>(number);
    // A full pipe already holds a request: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

const int TSessionEnd::Signals[3] = {SIGTERM, SIGINT, SIGHUP};

void TSessionEnd::TakeSessionManager() {
    gSessionManager = TSessionClient::TakeAddress();
}

TSessionEnd::TSessionEnd(QObject* parent) : QObject(parent) {
    // A signal has one handler: a second owner would take the first's pipe.
    if (gOwner != nullptr)
        throw std::logic_error("a TSessionEnd is already installed");
    gRequested = 0;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe2 failed");
    gOwner = this;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSessionEnd::ReadPipe);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    // Interrupted system calls (file writes of a close in progress) go on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : Signals)
        sigaddset(&action.sa_mask, number);
    for (int i = 0; i < 3; ++i)
        ::sigaction(Signals[i], &action, &gPrevious[i]);

    client_ = new TSessionClient(gSessionManager, this);
    connect(client_, &TSessionClient::SaveRequested, this, &TSessionEnd::CommitData);
    connect(client_, &TSessionClient::DieRequested, this, [this] {
        emit SessionOver();
        QCoreApplication::quit();
    });
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TSessionEnd::~TSessionEnd() {
    for (int i = 0; i < 3; ++i)
        ::sigaction(Signals[i], &gPrevious[i], nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
    gOwner = nullptr;
}

bool TSessionEnd::Requested() const {
    return gRequested != 0;
}

void TSessionEnd::Resume() {
    // The gate opens first: a signal from here on shuts it again.
    dormix::ResumeSound();
    gRequested = 0;
}

bool TSessionEnd::ErrorInteractionAllowed() {
    return client_->ErrorInteractionAllowed();
}

void TSessionEnd::SaveFailed() {
    client_->SaveFailed();
}

bool TSessionEnd::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the application closes its windows for it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit &&
        event->spontaneous())
        emit SessionOver();
    return QObject::eventFilter(watched, event);
}

void TSessionEnd::ReadPipe() {
    char bytes[64];
    bool any = false;
    ssize_t n = 0;
    while ((n = ::read(gPipe[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        any = any || n > 0;
    if (any)
        emit EndRequested();
}

void TSessionEnd::CommitData() {
    // The session manager is answered when this returns, as failed when a
    // receiver said so: a save that fails never holds the log-out up.
    try {
        emit CommitDataRequested();
    } catch (...) {
        SaveFailed();
    }
}
