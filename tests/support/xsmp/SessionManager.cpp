/*
 * Runs an XSMP session manager on libICE and libSM inside the test's own thread, with a single
 * State shared by every callback. The constructor installs error handlers that keep the process
 * alive, starts libSM with OnNewClient, and listens on every transport libICE offers. Pump polls
 * the listening sockets and accepted connections: Accept adds new connections, and Dispatch hands
 * ready ones to IceProcessMessages, which runs the callbacks. The callbacks record each client
 * message as text in State::received and track the registered client and its properties. The
 * public send methods need a registered client, and lastSave marks where the replies to the latest
 * save begin.
 */
#include "SessionManager.h"

#include <X11/SM/SMlib.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace dormix::test {

// Owned by SessionManager through a unique_ptr, and passed to libSM as the opaque callback data,
// so every callback reaches this one object.
struct SessionManager::State {
    std::string address;
    int listenCount = 0;
    // Filled by IceListenForConnections together with listenCount, and freed only in the
    // destructor.
    IceListenObj* listeners = nullptr;
    // Accepted ICE connections. Dispatch removes each one once it is closed or lost, and the
    // destructor closes whatever remains.
    std::vector<IceConn> connections;
    // The most recently registered client. It is null before registration and after LoseClient,
    // which is what RequireClient tests.
    SmsConn client = nullptr;
    // Reset on each registration and set by any SaveYourselfDone, so Registered() becomes true
    // only once the first save has been answered.
    bool firstSaveDone = false;
    std::vector<std::string> received;
    std::size_t lastSave = 0; // received.size() when the last save was sent
    // Property name to its values joined by NUL. A later SetProperties for the same name replaces
    // the earlier value.
    std::map<std::string, std::string> properties;

    void Drop(IceConn connection) { std::erase(connections, connection); }
    // Cleans up the libSM side and nulls the pointer, so a second call does nothing and later
    // sends throw through RequireClient. The ICE connection stays in connections and is closed
    // elsewhere.
    void LoseClient() {
        if (client == nullptr)
            return;
        SmsCleanUp(client);
        client = nullptr;
    }
};

namespace {

using State = SessionManager::State;

// Any client on this machine may connect: the tests' programs have no
// authorisation data (their ICEAUTHORITY leads nowhere).
Bool AcceptAnyHost(char*) {
    // Registered for both libSM and each listener, so host-based authorisation always admits the
    // connecting host.
    return True;
}

// libICE's default handlers end the process when a client goes away; here a
// lost connection is only recorded.
void IgnoreIoError(IceConn) {}
// Installing these no-op handlers means an error neither prints nor exits. The loss shows up later
// as IceProcessMessagesIOError in Dispatch.
void IgnoreIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void IgnoreSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

// The SmPointer is the State pointer passed to SmsInitialize, which OnNewClient hands back
// unchanged to every callback.
State& Of(SmPointer data) {
    return *static_cast<State*>(data);
}

// A previous id from the client is ignored. The client is given a fresh id and immediately asked
// for the local save the protocol expects. Returning 0 when no id can be generated refuses the
// registration.
Status OnRegister(SmsConn connection, SmPointer data, char* previousId) {
    // A client's earlier id is not known here: it gets a new one.
    std::free(previousId);
    // If a second client registers, its connection replaces the one held in client.
    State& state = Of(data);
    char* id = SmsGenerateClientID(connection);
    if (id == nullptr)
        return 0;
    SmsRegisterClientReply(connection, id);
    std::free(id);
    // Example: after the first registration received is {"RegisterClient"} and lastSave is 1, so
    // ReceivedSinceSave() leaves out the registration and holds only the save's replies.
    state.client = connection;
    state.firstSaveDone = false;
    state.received.emplace_back("RegisterClient");
    // A new client's first save, as the protocol asks of a session manager.
    state.lastSave = state.received.size();
    SmsSaveYourself(connection, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void OnInteractRequest(SmsConn, SmPointer data, int dialogType) {
    Of(data).received.emplace_back(dialogType == SmDialogError ? "InteractRequest(error)"
                                                               : "InteractRequest(normal)");
}

void OnInteractDone(SmsConn, SmPointer data, Bool cancelShutdown) {
    Of(data).received.emplace_back(cancelShutdown ? "InteractDone(cancel shutdown)"
                                                  : "InteractDone");
}

void OnSaveYourselfRequest(SmsConn, SmPointer data, int, Bool, int, Bool, Bool) {
    Of(data).received.emplace_back("SaveYourselfRequest");
}

// The phase-two request is answered immediately, in the same callback, instead of waiting on other
// clients.
void OnPhase2Request(SmsConn connection, SmPointer data) {
    Of(data).received.emplace_back("SaveYourselfPhase2Request");
    // The only client: its second phase may start at once.
    SmsSaveYourselfPhase2(connection);
}

// Any SaveYourselfDone counts here, including the answer to the first save sent by OnRegister.
void OnSaveYourselfDone(SmsConn, SmPointer data, Bool success) {
    State& state = Of(data);
    state.received.emplace_back(success ? "SaveYourselfDone(success)"
                                        : "SaveYourselfDone(failure)");
    state.firstSaveDone = true;
}

// Frees the reasons libSM allocated, cleans up the session side, then closes the ICE connection
// without negotiation. IceProcessMessages then reports the connection closed, and Dispatch drops
// it from connections.
void OnCloseConnection(SmsConn connection, SmPointer data, int count, char** reasons) {
    State& state = Of(data);
    SmFreeReasons(count, reasons);
    state.received.emplace_back("CloseConnection");
    IceConn ice = SmsGetIceConnection(connection);
    if (connection == state.client)
        state.LoseClient();
    else
        SmsCleanUp(connection);
    // Closed once the message is handled: IceProcessMessages then says so.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

// Each property's values are joined in order with a NUL between them. Example: values "a" and "b"
// are stored as "a\0b", and a single empty value is stored as "". Each property and the array are
// freed here because the callback receives them.
void OnSetProperties(SmsConn, SmPointer data, int count, SmProp** props) {
    State& state = Of(data);
    for (int i = 0; i < count; ++i) {
        std::string value;
        for (int v = 0; v < props[i]->num_vals; ++v) {
            if (v > 0)
                value += '\0';
            value.append(static_cast<const char*>(props[i]->vals[v].value),
                         static_cast<std::size_t>(props[i]->vals[v].length));
        }
        state.properties[props[i]->name] = value;
        SmFreeProperty(props[i]);
    }
    std::free(props);
}

// Deleting a name that was never set does nothing. Each name and the array are freed.
void OnDeleteProperties(SmsConn, SmPointer data, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        Of(data).properties.erase(names[i]);
        std::free(names[i]);
    }
    std::free(names);
}

// Always answers with an empty list; the stored properties are reachable only through Property().
void OnGetProperties(SmsConn connection, SmPointer) {
    SmsReturnProperties(connection, 0, nullptr);
}

// Accepts every new client and gives all ten callbacks the same State pointer. The mask must list
// exactly the callbacks filled in below.
Status OnNewClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client = {OnRegister, data};
    callbacks->interact_request = {OnInteractRequest, data};
    callbacks->interact_done = {OnInteractDone, data};
    callbacks->save_yourself_request = {OnSaveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {OnPhase2Request, data};
    callbacks->save_yourself_done = {OnSaveYourselfDone, data};
    callbacks->close_connection = {OnCloseConnection, data};
    callbacks->set_properties = {OnSetProperties, data};
    callbacks->delete_properties = {OnDeleteProperties, data};
    callbacks->get_properties = {OnGetProperties, data};
    return 1;
}

// A connection whose accept reports any status other than success is not kept.
void Accept(State& state, IceListenObj listener) {
    IceAcceptStatus status = IceAcceptSuccess;
    IceConn connection = IceAcceptConnection(listener, &status);
    // The connection's setup and the protocol's follow as messages on it.
    if (connection != nullptr && status == IceAcceptSuccess)
        state.connections.push_back(connection);
}

// A successfully processed message leaves the connection in the list. An I/O error closes the
// connection and records ConnectionLost only when it belonged to the registered client. A
// connection already closed by OnCloseConnection is only dropped.
void Dispatch(State& state, IceConn connection) {
    switch (IceProcessMessages(connection, nullptr, nullptr)) {
    case IceProcessMessagesSuccess:
        return;
    case IceProcessMessagesIOError:
        if (state.client != nullptr && SmsGetIceConnection(state.client) == connection) {
            state.received.emplace_back("ConnectionLost");
            state.LoseClient();
        }
        IceSetShutdownNegotiation(connection, False);
        IceCloseConnection(connection);
        break;
    case IceProcessMessagesConnectionClosed:
        break;
    }
    state.Drop(connection);
}

// Used by every send method so that a send attempted before registration fails loudly with the
// method's name in the message.
void RequireClient(const State& state, const char* what) {
    if (state.client == nullptr)
        throw std::logic_error(std::string(what) + " without a registered client");
}

} // namespace

// The error handlers are process-wide and are set before SmsInitialize so they already apply to
// the first connection. A listen that succeeds with zero listeners is treated as a failure.
SessionManager::SessionManager() : state_(std::make_unique<State>()) {
    IceSetIOErrorHandler(IgnoreIoError);
    IceSetErrorHandler(IgnoreIceError);
    SmsSetErrorHandler(IgnoreSmsError);
    char error[256] = "";
    if (!SmsInitialize("dormix-tests", "1", OnNewClient, state_.get(), AcceptAnyHost, sizeof error,
                       error))
        throw std::runtime_error(std::string("SmsInitialize failed: ") + error);
    if (!IceListenForConnections(&state_->listenCount, &state_->listeners, sizeof error, error) ||
        state_->listenCount == 0)
        throw std::runtime_error(std::string("IceListenForConnections failed: ") + error);
    for (int i = 0; i < state_->listenCount; ++i)
        IceSetHostBasedAuthProc(state_->listeners[i], AcceptAnyHost);
    // libICE's network id list, in the form a client reads from SESSION_MANAGER. It is copied and
    // then freed.
    char* ids = IceComposeNetworkIdList(state_->listenCount, state_->listeners);
    state_->address = ids;
    std::free(ids);
}

// LoseClient runs first. The client's ICE connection is still in connections, so the loop closes
// it along with the others before the listeners are freed.
SessionManager::~SessionManager() {
    state_->LoseClient();
    for (IceConn connection : state_->connections) {
        IceSetShutdownNegotiation(connection, False);
        IceCloseConnection(connection);
    }
    IceFreeListenObjs(state_->listenCount, state_->listeners);
}

const std::string& SessionManager::Address() const {
    return state_->address;
}

// The first round waits up to timeout and later rounds wait 0. Pump therefore keeps handling while
// anything is ready and returns at the first poll that finds nothing or fails.
void SessionManager::Pump(std::chrono::milliseconds timeout) {
    for (int wait = static_cast<int>(timeout.count());; wait = 0) {
        std::vector<pollfd> fds;
        for (int i = 0; i < state_->listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(state_->listeners[i]), POLLIN, 0});
        // A copy, because Accept and Dispatch change state_->connections during the round.
        // Listener descriptors come first in fds, so connection c is at index listenCount + c.
        const std::vector<IceConn> connections = state_->connections;
        for (IceConn connection : connections)
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), wait) <= 0)
            return;
        for (int i = 0; i < state_->listenCount; ++i)
            if (fds[static_cast<std::size_t>(i)].revents != 0)
                Accept(*state_, state_->listeners[i]);
        for (std::size_t c = 0; c < connections.size(); ++c)
            if (fds[static_cast<std::size_t>(state_->listenCount) + c].revents != 0)
                Dispatch(*state_, connections[c]);
    }
}

// done() is checked before every round. Example: with a 10 s timeout and nothing arriving, Pump
// runs about 200 rounds of 50 ms before false is returned.
bool SessionManager::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0))
            return false;
        // Short rounds: done() may hold for reasons outside this manager.
        Pump(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

bool SessionManager::Registered() const {
    return state_->client != nullptr && state_->firstSaveDone;
}

const std::vector<std::string>& SessionManager::Received() const {
    return state_->received;
}

// lastSave never exceeds received.size(), because it is only ever set to the size at some earlier
// point.
std::vector<std::string> SessionManager::ReceivedSinceSave() const {
    const auto& all = state_->received;
    return {all.begin() + static_cast<std::ptrdiff_t>(state_->lastSave), all.end()};
}

// Looks only at messages after the latest save, so an earlier save's Done does not count.
bool SessionManager::SaveDone() const {
    for (const std::string& message : ReceivedSinceSave())
        if (message.starts_with("SaveYourselfDone"))
            return true;
    return false;
}

std::optional<std::string> SessionManager::Property(const std::string& name) const {
    const auto found = state_->properties.find(name);
    if (found == state_->properties.end())
        return std::nullopt;
    return found->second;
}

// lastSave is moved before the message is sent, so any reply from the client falls after the mark.
void SessionManager::SaveYourself(const SaveRequest& request) {
    RequireClient(*state_, "SaveYourself");
    state_->lastSave = state_->received.size();
    SmsSaveYourself(state_->client, request.saveType, request.shutdown ? True : False,
                    request.interactStyle, request.fast ? True : False);
}

void SessionManager::Interact() {
    RequireClient(*state_, "Interact");
    SmsInteract(state_->client);
}

void SessionManager::ShutdownCancelled() {
    RequireClient(*state_, "ShutdownCancelled");
    SmsShutdownCancelled(state_->client);
}

void SessionManager::SaveComplete() {
    RequireClient(*state_, "SaveComplete");
    SmsSaveComplete(state_->client);
}

void SessionManager::Die() {
    RequireClient(*state_, "Die");
    SmsDie(state_->client);
}

} // namespace dormix::test
