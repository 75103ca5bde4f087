// A session manager for tests: it listens for XSMP clients (a Qt program
// registers with it when started with SESSION_MANAGER set to Address()),
// sends them what an X session manager sends at a checkpoint or a log-out, and
// records what they answer, in order.
//
// It has no thread and no event loop of its own: messages are read and
// handled only inside Pump() and WaitFor(). A client blocks in its
// registration until they run, so a test waits for Registered() right after
// starting the client:
//
//     SessionManager manager;
//     program.Start({}, {{"SESSION_MANAGER", manager.Address()}});
//     ASSERT_TRUE(manager.WaitFor([&] { return manager.Registered(); }));
//     manager.SaveYourself({.shutdown = true});
//     ASSERT_TRUE(manager.WaitFor([&] { return manager.SaveDone(); }));
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dormix::test {

// A SaveYourself message's arguments. The values are XSMP's (X11/SM/SM.h):
// save type 0 global, 1 local, 2 both; interact style 0 none, 1 errors, 2 any.
struct SaveRequest {
    int saveType = 2;
    bool shutdown = false;
    int interactStyle = 0;
    bool fast = false;
};

// Throws std::runtime_error when it cannot listen.
class SessionManager {
public:
    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    static constexpr int kSaveGlobal = 0, kSaveLocal = 1, kSaveBoth = 2;
    static constexpr int kInteractNone = 0, kInteractErrors = 1, kInteractAny = 2;

    // The SESSION_MANAGER value that leads a client here.
    const std::string& Address() const;

    // Reads and handles what arrived, waiting up to `timeout` for something.
    void Pump(std::chrono::milliseconds timeout);
    // Pumps until done() holds; false when it did not within the timeout.
    bool WaitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // A client has registered, answered the first save a session manager
    // asks of a new client (local, no shutdown, no interaction), and is
    // still connected.
    bool Registered() const;
    // The messages the client sent, in order, as text:
    //   "RegisterClient", "InteractRequest(error)", "InteractRequest(normal)",
    //   "InteractDone", "InteractDone(cancel shutdown)",
    //   "SaveYourselfRequest", "SaveYourselfPhase2Request",
    //   "SaveYourselfDone(success)", "SaveYourselfDone(failure)",
    //   "CloseConnection", and "ConnectionLost" when it went without a word.
    const std::vector<std::string>& Received() const;
    // The messages received since the last SaveYourself sent.
    std::vector<std::string> ReceivedSinceSave() const;
    // The last SaveYourself sent has been answered with SaveYourselfDone.
    bool SaveDone() const;
    // The last value the client set for a property (its values' bytes, joined
    // by a NUL), if any.
    std::optional<std::string> Property(const std::string& name) const;

    // What a session manager sends; each needs a registered client.
    void SaveYourself(const SaveRequest& request);
    void Interact();
    void ShutdownCancelled();
    void SaveComplete();
    void Die();

    // The libICE and libSM state (their headers stay out of the tests).
    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace dormix::test
