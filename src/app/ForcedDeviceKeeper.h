// The forced devices' keeper: the journal the alarm sounds note forced
// devices in (ForcedDeviceRecord keeps them in the settings file), and the
// part that puts each device back once it can be: at start for the records a
// run left behind, whenever a connection to the sound server is made again
// (the server restarted, or another took its place), whenever an output with
// a recorded name appears, and when a sound could not put its device back.
// A record goes only once the server confirmed the device back (or showed it
// set otherwise since, which stays); a device that is absent keeps its record
// until it appears. A device that has just shown is given a few seconds to
// take the state the server kept for it before one that shows otherwise is
// taken as set by the person: it is tried again whenever it changes
// meanwhile, and once more when they have passed. The server is watched only
// while a record is pending or a sound holds a device.
#pragma once

#include "ForcedDeviceRecord.h"
#include "Playback.h"

#include <QObject>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dormix {

class SinkWatcher;

class ForcedDeviceKeeper : public QObject, public ForcedDeviceJournal {
    Q_OBJECT

public:
    explicit ForcedDeviceKeeper(std::string settingsFile, QObject* parent = nullptr);
    ~ForcedDeviceKeeper() override;

    // The journal, used on the sound's thread.
    std::optional<ForcedDevice> Pending(const std::string& sink) override;
    void Record(const ForcedDevice& device) override;
    void Remove(const std::string& sink) override;
    void Release(const std::string& sink) override;

    // On the interface thread. Puts back every recorded device that is there
    // (the first call: the records a run left behind) and watches the server
    // while anything is pending.
    void Check();
    // The sinks of pending records whose output was absent when last tried.
    std::vector<std::string> Waiting() const;
    // Drops the record of that sink: its device is not put back.
    void Forget(const std::string& sink);
    // Held by every writer of the settings file, which the records share.
    std::mutex& FileMutex() const { return record_.Mutex; }

signals:
    // What Waiting() tells may have changed; told after every check and
    // every answer of the server to a put-back.
    void Changed();

private:
    bool Held(const std::string& sink) const;
    void CheckLater();
    void Settle(const std::string& sink);
    void TryPutBack();
    void Answered(const std::string& sink, PutBackOutcome outcome);

    ForcedDeviceRecord record_;
    // While a record is pending or a sound holds a device.
    SinkWatcher* watcher_ = nullptr;
    // Sinks a sound holds forced now (written on the sound's thread).
    mutable std::mutex heldMutex_;
    std::set<std::string> held_;
    std::set<std::string> asked_;  // put-backs under way
    std::set<std::string> absent_; // absent when last tried
    std::set<std::string> failed_; // not answered on this connection
    // Outputs that showed a moment ago and not yet as forced: the server may
    // still be setting them as it kept them; their put-back waits for a
    // change (quiet), or for the settling time to pass.
    std::set<std::string> settling_;
    std::set<std::string> quiet_;
};

} // namespace dormix
