#include "SessionClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

SmcConn Sm(void* connection) {
    return static_cast<SmcConn>(connection);
}

// A broken connection is seen by IceProcessMessages' answer, not by the
// default handler's exit().
void IgnoreIoError(IceConn /*connection*/) {}

void SetProperty(SmcConn connection, const char* name, const char* type,
                 std::vector<std::string> values) {
    std::vector<SmPropValue> parts;
    for (std::string& value : values)
        parts.push_back({static_cast<int>(value.size()), value.data()});
    SmProp property{const_cast<char*>(name), const_cast<char*>(type),
                    static_cast<int>(parts.size()), parts.data()};
    SmProp* properties[] = {&property};
    SmcSetProperties(connection, 1, properties);
}

} // namespace

// libSM's callbacks, each with the client as its data.
struct TSessionClient::Callbacks {
    static TSessionClient* Of(SmPointer data) { return static_cast<TSessionClient*>(data); }

    static void SaveYourself(SmcConn, SmPointer data, int saveType, Bool /*shutdown*/,
                             int interactStyle, Bool /*fast*/) {
        TSessionClient* client = Of(data);
        client->globalSave_ = saveType != SmSaveLocal;
        client->interactStyle_ = interactStyle;
        // Handled on the event loop, out of the message handling.
        QTimer::singleShot(0, client, [client] { client->Save(); });
    }
    static void Die(SmcConn, SmPointer data) {
        TSessionClient* client = Of(data);
        if (client->grantWait_ != nullptr)
            client->grantWait_->exit();
        QTimer::singleShot(0, client, [client] { emit client->DieRequested(); });
    }
    static void SaveComplete(SmcConn, SmPointer) {}
    static void ShutdownCancelled(SmcConn, SmPointer data) {
        // A wait for a grant ends without one.
        if (TSessionClient* client = Of(data); client->grantWait_ != nullptr)
            client->grantWait_->exit();
    }
    static void Interact(SmcConn, SmPointer data) {
        TSessionClient* client = Of(data);
        client->interacting_ = true;
        if (client->grantWait_ != nullptr)
            client->grantWait_->exit();
    }
};

QByteArray TSessionClient::TakeAddress() {
    const QByteArray address = qgetenv("SESSION_MANAGER");
    qunsetenv("SESSION_MANAGER");
    return address;
}

TSessionClient::TSessionClient(const QByteArray& address, QObject* parent) : QObject(parent) {
    if (address.isEmpty())
        return;
    IceSetIOErrorHandler(IgnoreIoError);
    SmcCallbacks callbacks{};
    callbacks.save_yourself = {Callbacks::SaveYourself, this};
    callbacks.die = {Callbacks::Die, this};
    callbacks.save_complete = {Callbacks::SaveComplete, this};
    callbacks.shutdown_cancelled = {Callbacks::ShutdownCancelled, this};
    const unsigned long mask = SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                               SmcShutdownCancelledProcMask;
    QByteArray addressText = address;
    std::array<char, 256> error{};
    char* id = nullptr;
    const SmcConn connection =
        SmcOpenConnection(addressText.data(), this, SmProtoMajor, SmProtoMinor, mask, &callbacks,
                          nullptr, &id, static_cast<int>(error.size()), error.data());
    std::free(id);
    if (connection == nullptr) {
        std::fprintf(stderr, "dormix: no session manager: %s\n", error.data());
        return;
    }
    connection_ = connection;
    notifier_ = std::make_unique<QSocketNotifier>(
        IceConnectionNumber(SmcGetIceConnection(connection)), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TSessionClient::ProcessMessages);
}

TSessionClient::~TSessionClient() {
    Close();
}

void TSessionClient::Close() {
    if (connection_ == nullptr)
        return;
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater(); // may be the sender being handled
    SmcCloseConnection(Sm(connection_), 0, nullptr);
    connection_ = nullptr;
    if (grantWait_ != nullptr)
        grantWait_->exit();
}

void TSessionClient::ProcessMessages() {
    if (connection_ == nullptr)
        return;
    if (IceProcessMessages(SmcGetIceConnection(Sm(connection_)), nullptr, nullptr) ==
        IceProcessMessagesIOError)
        Close(); // the session manager went
}

void TSessionClient::Save() {
    if (connection_ == nullptr)
        return;
    saving_ = true;
    interacting_ = false;
    failed_ = false;
    SetProperties();
    // A local save asks for the program's own state, which it has none of
    // beside the user's data.
    if (globalSave_)
        emit SaveRequested();
    saving_ = false;
    if (connection_ == nullptr)
        return;
    if (interacting_)
        SmcInteractDone(Sm(connection_), False);
    interacting_ = false;
    // A failure is told as such; the log-out is the session manager's to end.
    SmcSaveYourselfDone(Sm(connection_), failed_ ? False : True);
}

void TSessionClient::SetProperties() {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const passwd* user = ::getpwuid(::geteuid());
    SmcConn connection = Sm(connection_);
    SetProperty(connection, SmProgram, SmARRAY8, {program});
    SetProperty(connection, SmUserID, SmARRAY8, {user != nullptr ? user->pw_name : ""});
    SetProperty(connection, SmRestartCommand, SmLISTofARRAY8, {program});
    SetProperty(connection, SmCloneCommand, SmLISTofARRAY8, {program});
    // The autostart entry starts Dormix at the next log-in; a restart by the
    // session manager as well would only be handed over to it.
    SetProperty(connection, SmRestartStyleHint, SmCARD8, {std::string(1, SmRestartNever)});
}

bool TSessionClient::ErrorInteractionAllowed() {
    if (!saving_ || connection_ == nullptr)
        return false;
    if (interacting_)
        return true;
    if (interactStyle_ == SmInteractStyleNone ||
        !SmcInteractRequest(Sm(connection_), SmDialogError, Callbacks::Interact, this))
        return false;
    // Until the grant, a cancelled log-out, the Die or a lost connection.
    QEventLoop wait;
    grantWait_ = &wait;
    wait.exec();
    grantWait_ = nullptr;
    return interacting_ && connection_ != nullptr;
}

void TSessionClient::SaveFailed() {
    if (saving_)
        failed_ = true;
}
